/*
 * Builds the controls of the connection, switch and device frames once, then keeps them equal to a
 * GeneralPage that owns the state. Clicks, list choices and typed addresses go to the page's
 * methods; the page answers through its change callback, which runs render() to copy its getters
 * into the controls. The port names are the exception: setNames() hands them to the widget, which
 * joins them to the page's port lines. The shown... members remember what the two drop-down lists
 * last displayed, so a render that changes nothing there leaves them alone. The controls must
 * exist before the first render, and the page must outlive the widget.
 */
#include "general/GeneralPageWidget.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyle>
#include <algorithm>

#include "skin/Colours.h"
#include "skin/DialogUnits.h"
#include "skin/GradientButton.h"
#include "skin/Icons.h"
#include "skin/MarkBox.h"
#include "skin/PageLook.h"
#include "skin/PlainText.h"

namespace tessaroute {

namespace {

using skin::du;
using skin::duRect;

// Children of a frame are placed in page units, less the frame's own origin.
QRect inFrame(const QRect& frame, int x, int y, int w, int h) {
    // The rectangle is converted to pixels at its page position and only then shifted, so a child
    // lands on the same pixel as if it were placed directly on the page. The frame passed in must
    // have the same top left corner as the parent's geometry.
    return duRect(x, y, w, h).translated(-frame.topLeft());
}
// The bytes are read as UTF-8, as QString::fromStdString does.
QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

constexpr int kIconUnits = 16;
constexpr int kLineWidthUnits = 80;
constexpr int kLineHeightUnits = 12;
// A port's name sits in the gap between its line and the next, in pixels.
constexpr int kNameBelowLine = 19;
constexpr int kNameHeight = 13;
// Tops of the eight rows in page units, 16 apart. A line is 12 units high, so 4 units stay free
// before the next one.
constexpr std::array<int, 8> kLineRows = {23, 39, 55, 71, 87, 103, 119, 135};

// The placeholders %1 to %7 are filled by pageStyle(). The values of the "line" property must
// match the words lineState() returns, and "stale" is set by renderDeviceLine(); a port line with
// an unmatched word would fall back to the plain white of QLabel.
const char* kStyle = R"(
QWidget#generalPage { background: rgb(30, 144, 225); }
QGroupBox {
    color: white; font-weight: bold;
    border: 1px solid rgba(255, 255, 255, 170); border-radius: 5px;
    margin-top: 9px;
}
QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 10px; padding: 0 4px; }
QGroupBox:disabled, QLabel:disabled, QRadioButton:disabled, QCheckBox:disabled { color: rgb(175, 210, 240); }
QLabel { color: white; background: transparent; }
QRadioButton, QCheckBox { color: white; }
QRadioButton::indicator {
    width: 12px; height: 12px; border: 1px solid rgb(20, 70, 130); background: white; border-radius: 7px;
}
QRadioButton::indicator:checked {
    background: qradialgradient(cx: 0.5, cy: 0.5, radius: 0.5, fx: 0.5, fy: 0.5,
                                stop: 0 rgb(20, 70, 130), stop: 0.45 rgb(20, 70, 130), stop: 0.55 white, stop: 1 white);
}
QRadioButton::indicator:disabled { background: rgb(200, 220, 240); }
/* The tick dark on white (about 9:1), like the radio buttons' dot. */
/* Left empty: skin::MarkBox draws the box, the tick, or a dash while the setting is not known. */
QCheckBox::indicator { width: 12px; height: 12px; border: none; }
/* Where the keyboard is, on every control: a white frame around the focused one. */
QRadioButton:focus, QCheckBox:focus { border: 1px solid white; }
QComboBox:focus { border: 2px solid white; border-radius: 2px; }
/* Dark behind the port lines: pure green and pure red text are hard to read on the page blue. */
QLabel#lineFrame { background: rgb(12, 44, 84); border: 1px solid rgba(255, 255, 255, 90); border-radius: 3px; }
QLabel#deviceLine { color: %6; }
QLabel#deviceLine[stale="true"] { color: %7; }
/* The port lines by state and the names under them: rules of the page's one sheet, not a sheet on
   each of 32 labels (each its own parse and polish at the first show). */
QLabel#portName { color: %1; }
QLabel[line="connected"] { color: %2; }
QLabel[line="disconnected"] { color: %3; }
QLabel[line="staleConnected"] { color: %4; }
QLabel[line="staleDisconnected"] { color: %5; }
)";

QString pageStyle() {
    // Names in a colour of their own, so the line's own text still reads as before.
    const QColor name(255, 214, 120);
    const QColor on = skin::Colours::connected();
    const QColor off = skin::Colours::disconnected();
    const QColor device(225, 240, 255);
    // The arguments follow the placeholder numbers: name, connected, disconnected, the stale forms
    // of those two, device line, stale device line. A colour inserted in the middle shifts all the
    // later ones, so the numbers in the sheet must move with it.
    return QString::fromLatin1(kStyle).arg(name.name(), on.name(), off.name(), skin::Colours::stale(on).name(),
                                           skin::Colours::stale(off).name(), device.name(),
                                           skin::Colours::stale(device).name());
}

// Staleness is tested first but keeps the last reading: a stale line that was connected gives
// "staleConnected", not a neutral state. These words are selectors in kStyle.
const char* lineState(const GeneralPage::PortLine& line) {
    if (line.stale) return line.connected ? "staleConnected" : "staleDisconnected";
    return line.connected ? "connected" : "disconnected";
}

// The text serves as description and tooltip, and showLinkIcon() also compares it to tell whether
// the disc must change.
QString linkStateText(GeneralPage::LinkIcon icon) {
    return icon == GeneralPage::LinkIcon::Open ? QStringLiteral("Connected") : QStringLiteral("Disconnected");
}

// The label's accessible description doubles as the record of the state on display, so an
// unchanged state skips the drawing. A label still without a pixmap is drawn regardless. The
// pixmap takes the label's size, so the geometry has to be set before the first call.
void showLinkIcon(QLabel* label, GeneralPage::LinkIcon icon) {
    const QString path =
        icon == GeneralPage::LinkIcon::Open ? skin::icons::kLinkOpen : skin::icons::kLinkClosed;
    const QString state = linkStateText(icon);
    if (label->accessibleDescription() == state && !label->pixmap().isNull()) return;
    label->setPixmap(skin::icon(path).pixmap(label->size(), label->devicePixelRatioF()));
    label->setAccessibleDescription(state);
    label->setToolTip(state);
}

// The accessible name moves together with the text, so a screen reader hears "Disconnect" as soon
// as the button shows it. Equal text returns early, which keeps repeated renders from touching the
// button.
void setButtonText(QPushButton* button, const std::string& text) {
    const QString t = qs(text);
    if (button->text() == t) return;
    button->setText(t);
    button->setAccessibleName(t);
}

// The device path comes first, with the description on a second line; an empty description adds no
// line break.
QString portTooltip(const GeneralPage::PortEntry& entry) {
    QString tip = qs(entry.devicePath);
    if (!entry.description.empty()) tip += QStringLiteral("\n") + qs(entry.description);
    return skin::plainToolTip(tip);
}

}  // namespace

// The callback is set only after build(), because render() dereferences the controls. The closing
// render() shows the state the page already has, as the callback reports later changes only.
GeneralPageWidget::GeneralPageWidget(GeneralPage& page, QWidget* parent) : PageWidget(parent), page_(page) {
    skin::initResources();
    build();
    page_.setChangeCallback([this] { render(); });
    render();
}

// The callback captures this widget, so it is taken out before the widget goes; a later change in
// the page would otherwise call into a destroyed object.
GeneralPageWidget::~GeneralPageWidget() {
    page_.setChangeCallback({});
}

// Runs once, from the constructor. Controls inside a group box are its children and take their
// positions through inFrame(); those directly on the page use duRect() as it is. Qt's parent
// ownership deletes them, so the members are plain pointers.
void GeneralPageWidget::build() {
    skin::dressPage(*this, QStringLiteral("generalPage"), QSize(du(kWidthUnits), du(kHeightUnits)),
                    pageStyle());

    auto named = [](QWidget* w, const QString& name) {
        w->setAccessibleName(name);
        return w;
    };

    // Control Mode Select
    const QRect modeFrame = duRect(7, 7, 147, 53);
    auto* modeGroup = new QGroupBox(QStringLiteral("Control Mode Select"), this);
    modeGroup->setGeometry(modeFrame);
    named(modeGroup, modeGroup->title());
    comMode_ = new QRadioButton(QStringLiteral("COM Control Mode"), modeGroup);
    comMode_->setGeometry(inFrame(modeFrame, 15, 25, 120, 12));
    named(comMode_, comMode_->text());
    tcpMode_ = new QRadioButton(QStringLiteral("TCP Control Mode"), modeGroup);
    tcpMode_->setGeometry(inFrame(modeFrame, 15, 41, 120, 12));
    named(tcpMode_, tcpMode_->text());
    // clicked comes from the user, not from setChecked(), so render() can set the buttons without
    // selecting a mode again. It also comes when the button already chosen is pressed, so the
    // page's select methods can be called for the current mode.
    connect(comMode_, &QRadioButton::clicked, this, [this] { page_.selectComMode(); });
    connect(tcpMode_, &QRadioButton::clicked, this, [this] { page_.selectTcpMode(); });

    // COM Control Mode
    const QRect comFrame = duRect(7, 69, 147, 53);
    comGroup_ = new QGroupBox(QStringLiteral("COM Control Mode"), this);
    comGroup_->setGeometry(comFrame);
    named(comGroup_, comGroup_->title());
    portLabel_ = new QLabel(QStringLiteral("Port"), comGroup_);
    portLabel_->setGeometry(inFrame(comFrame, 15, 87, 40, 10));
    named(portLabel_, portLabel_->text());
    portList_ = new QComboBox(comGroup_);
    portList_->setGeometry(inFrame(comFrame, 15, 99, 71, 14));
    named(portList_, QStringLiteral("Port"));
    portLabel_->setBuddy(portList_);
    // The link-state discs sit on the page, not in the frame, so a disabled frame never greys them.
    comIcon_ = new QLabel(this);
    comIcon_->setGeometry(duRect(119, 80, kIconUnits, kIconUnits));
    named(comIcon_, QStringLiteral("COM link state"));
    comButton_ = new skin::GradientButton(QStringLiteral("Connect"), comGroup_);
    comButton_->setGeometry(inFrame(comFrame, 103, 99, 46, 14));
    comButton_->setAccessibleDescription(QStringLiteral("Opens or closes the COM link"));
    // activated reports a choice made by the user; setCurrentIndex() in renderPortList() does not
    // raise it.
    connect(portList_, &QComboBox::activated, this, [this](int index) { page_.selectPort(index); });
    connect(comButton_, &QPushButton::clicked, this, [this] { page_.comConnectClicked(); });

    // TCP Control Mode
    const QRect tcpFrame = duRect(7, 131, 147, 68);
    tcpGroup_ = new QGroupBox(QStringLiteral("TCP Control Mode"), this);
    tcpGroup_->setGeometry(tcpFrame);
    named(tcpGroup_, tcpGroup_->title());
    matrixIpLabel_ = new QLabel(QStringLiteral("Matrix  IP"), tcpGroup_);
    matrixIpLabel_->setGeometry(inFrame(tcpFrame, 15, 146, 60, 10));
    named(matrixIpLabel_, matrixIpLabel_->text());
    matrixIpList_ = new QComboBox(tcpGroup_);
    matrixIpList_->setGeometry(inFrame(tcpFrame, 15, 158, 71, 14));
    matrixIpList_->setEditable(true);
    // Without this Qt would add typed text to the list on Return, and the entries would no longer
    // match the page's found addresses by index.
    matrixIpList_->setInsertPolicy(QComboBox::NoInsert);
    named(matrixIpList_, QStringLiteral("Matrix  IP"));
    matrixIpList_->lineEdit()->setAccessibleName(QStringLiteral("Matrix  IP"));
    matrixIpLabel_->setBuddy(matrixIpList_);
    tcpIcon_ = new QLabel(this);
    tcpIcon_->setGeometry(duRect(119, 142, kIconUnits, kIconUnits));
    named(tcpIcon_, QStringLiteral("TCP link state"));
    tcpButton_ = new skin::GradientButton(QStringLiteral("Connect"), tcpGroup_);
    tcpButton_->setGeometry(inFrame(tcpFrame, 103, 162, 46, 14));
    tcpButton_->setAccessibleDescription(QStringLiteral("Opens or closes the TCP link"));
    searchButton_ = new skin::GradientButton(QStringLiteral("Search"), tcpGroup_);
    searchButton_->setGeometry(inFrame(tcpFrame, 15, 178, 30, 14));
    configButton_ = new skin::GradientButton(QStringLiteral("Config..."), tcpGroup_);
    configButton_->setGeometry(inFrame(tcpFrame, 54, 178, 30, 14));
    connect(matrixIpList_, &QComboBox::activated, this, [this](int index) { page_.selectMatrixIp(index); });
    // Committed on Return or when an edited field loses focus, not on each key, so a half-typed
    // address is not judged.
    connect(matrixIpList_->lineEdit(), &QLineEdit::editingFinished, this, [this] { acceptTypedAddress(); });
    connect(tcpButton_, &QPushButton::clicked, this, [this] { page_.tcpConnectClicked(); });
    connect(searchButton_, &QPushButton::clicked, this, [this] { page_.searchClicked(); });
    // The configuration request bypasses the page and leaves as this widget's own signal.
    connect(configButton_, &QPushButton::clicked, this, &GeneralPageWidget::configRequested);

    // Check boxes with a tick; partly checked (a dash) while the setting is not known.
    beepBox_ = new skin::MarkBox(QStringLiteral("Enable Beep "), this);
    beepBox_->setGeometry(duRect(7, 206, 80, 12));
    irBox_ = new skin::MarkBox(QStringLiteral("Enable IR Control"), this);
    irBox_->setGeometry(duRect(7, 220, 80, 12));
    for (QCheckBox* box : {beepBox_, irBox_}) {
        // The third state is the dash for a setting that is not known.
        box->setTristate(true);
        named(box, box->text());
    }
    // The check box changes its own mark on a click, before the page has decided anything.
    // Rendering right after the call puts back what the page holds, even if beepClicked() changed
    // nothing and no callback came.
    connect(beepBox_, &QCheckBox::clicked, this, [this] {
        page_.beepClicked();
        render();
    });
    connect(irBox_, &QCheckBox::clicked, this, [this] {
        page_.irClicked();
        render();
    });

    // Device Information
    const QRect infoFrame = duRect(156, 7, 172, 192);
    auto* infoGroup = new QGroupBox(QStringLiteral("Device Information"), this);
    // One pixel narrower on the right only; the top left corner is unchanged, so the children can
    // still be placed with infoFrame.
    infoGroup->setGeometry(infoFrame.adjusted(0, 0, -1, 0));
    named(infoGroup, infoGroup->title());
    auto* lineFrame = new QLabel(infoGroup);
    lineFrame->setObjectName(QStringLiteral("lineFrame"));
    lineFrame->setGeometry(inFrame(infoFrame, 159, 20, 166, 139));
    lineFrame->setAccessibleName(QString());
    QFont lineFont = font();
    lineFont.setPixelSize(12);
    lineFont.setWeight(QFont::Medium);
    QFont nameFont = font();
    nameFont.setPixelSize(10);
    // Indices 0 to 7 are the inputs in the left column, 8 and up the outputs in the right one.
    // Index 10, for example, gives x 243 and row 10 % 8 = 2, at 55 units: output 3.
    for (int i = 0; i < GeneralPage::kLineCount; ++i) {
        const bool input = i < 8;
        auto* line = new QLabel(infoGroup);
        line->setGeometry(inFrame(infoFrame, input ? 162 : 243, kLineRows[static_cast<std::size_t>(i % 8)],
                                  kLineWidthUnits, kLineHeightUnits));
        line->setFont(lineFont);
        // Plain text is forced because a QLabel otherwise guesses the format and would render text
        // that looks like markup.
        line->setTextFormat(Qt::PlainText);
        // The name stays fixed from here on; the changing reading goes into the accessible
        // description in renderPortLines().
        named(line, qs(page_.portLines()[static_cast<std::size_t>(i)].name));
        lines_[static_cast<std::size_t>(i)] = line;
        auto* name = new QLabel(infoGroup);
        name->setObjectName(QStringLiteral("portName"));
        // The name label keeps the line's left edge and width, starts 19 pixels below the line's
        // top, and has its height corrected from the line's to 13 pixels.
        name->setGeometry(
            line->geometry().translated(0, kNameBelowLine).adjusted(0, 0, 0, kNameHeight - line->height()));
        name->setFont(nameFont);
        name->setTextFormat(Qt::PlainText);
        name->setAccessibleName(QString());
        // Hidden until renderPortLines() finds both a name and a reading to show.
        name->hide();
        nameLines_[static_cast<std::size_t>(i)] = name;
    }
    auto* statusButton = new skin::GradientButton(QStringLiteral("Status"), infoGroup);
    statusButton->setGeometry(inFrame(infoFrame, 176, 162, 39, 14));
    auto* clearButton = new skin::GradientButton(QStringLiteral("Clear"), infoGroup);
    clearButton->setGeometry(inFrame(infoFrame, 251, 162, 39, 14));
    connect(statusButton, &QPushButton::clicked, this, [this] { page_.statusClicked(); });
    connect(clearButton, &QPushButton::clicked, this, [this] { page_.clearClicked(); });

    // The device and version lines, small, in the free strip under the buttons.
    QFont smallFont = font();
    smallFont.setPixelSize(11);
    deviceLine_ = new QLabel(infoGroup);
    deviceLine_->setObjectName(QStringLiteral("deviceLine"));
    deviceLine_->setGeometry(inFrame(infoFrame, 162, 181, 100, 10));
    deviceLine_->setFont(smallFont);
    versionLine_ = new QLabel(infoGroup);
    versionLine_->setObjectName(QStringLiteral("deviceLine"));
    versionLine_->setGeometry(inFrame(infoFrame, 264, 181, 60, 10));
    versionLine_->setFont(smallFont);

    // The discs are siblings of the group boxes they overlap, and Qt stacks later siblings above
    // earlier ones. Raising them at the end keeps them on top whatever order the frames are built
    // in.
    comIcon_->raise();
    tcpIcon_->raise();
}

// Not known outranks the checked value, which has no meaning then: known false with checked true
// still shows the dash. The description spells the state out for a screen reader.
void GeneralPageWidget::renderSwitch(QCheckBox* box, bool known, bool checked) {
    const QSignalBlocker block(box);
    box->setCheckState(!known ? Qt::PartiallyChecked : checked ? Qt::Checked : Qt::Unchecked);
    const QString description =
        !known    ? QStringLiteral("unknown: not read from the matrix since the link opened")
        : checked ? QStringLiteral("on")
                  : QStringLiteral("off");
    if (box->accessibleDescription() != description) box->setAccessibleDescription(description);
}

// Takes the field's text, valid or not, to the page. What shows afterwards is the page's
// matrixIpFieldText(): the refused text if the page keeps one, else the address in use.
void GeneralPageWidget::acceptTypedAddress() {
    page_.enterMatrixAddress(matrixIpList_->currentText().toStdString());
    // A refused address gives way to the one in use.
    shownMatrixIpText_.clear();
    // Typing changed the field without changing the remembered copies, so they are made invalid to
    // force a rewrite. Clearing the text alone would not do when the page's text is empty too; -2
    // equals neither a list index nor the -1 of no selection. This has to follow the page call,
    // since a render during it sets the copies again.
    shownMatrixIpSelection_ = -2;
    render();
}

// The list is refilled only when the entries differ, so an ordinary render does not disturb it.
// The selection and the tooltip are brought up to date either way.
void GeneralPageWidget::renderPortList() {
    const auto& entries = page_.portEntries();
    QSignalBlocker block(portList_);
    if (entries != shownPorts_) {
        portList_->clear();
        for (const auto& entry : entries) {
            portList_->addItem(qs(entry.name));
            portList_->setItemData(portList_->count() - 1, portTooltip(entry), Qt::ToolTipRole);
        }
        shownPorts_ = entries;
    }
    // Needed after a refill as well: Qt selects the first item added to an empty list, so a page
    // selection of -1 would otherwise show as port 0 of the list.
    if (portList_->currentIndex() != page_.portSelection()) portList_->setCurrentIndex(page_.portSelection());
    const int sel = page_.portSelection();
    // The closed list shows the selected port's tooltip. A selection of -1 must not index the
    // entries and clears the tooltip; any other value has to lie within them.
    portList_->setToolTip(sel >= 0 ? portTooltip(entries[static_cast<std::size_t>(sel)]) : QString());
}

// Entries, text and selection are compared with what was last shown, not with the field itself. A
// render caused by something else, such as a port reply, therefore returns early and leaves an
// address being typed untouched.
void GeneralPageWidget::renderMatrixIpList() {
    QStringList entries;
    for (const auto& entry : page_.matrixIpEntryTexts()) entries << qs(entry);
    const QString text = qs(page_.matrixIpFieldText());
    const int selection = page_.matrixIpSelection();
    if (entries == shownMatrixIps_ && text == shownMatrixIpText_ && selection == shownMatrixIpSelection_)
        return;
    QSignalBlocker block(matrixIpList_);
    // The line edit is an object of its own, so blocking the combo box does not silence it.
    QSignalBlocker blockEdit(matrixIpList_->lineEdit());
    if (entries != shownMatrixIps_) {
        matrixIpList_->clear();
        matrixIpList_->addItems(entries);
        shownMatrixIps_ = entries;
        // The drop-down is wider than the field: each entry's MAC shows whole.
        const QFontMetrics metrics(matrixIpList_->view()->font());
        int widest = 0;
        for (const QString& entry : entries) widest = std::max(widest, metrics.horizontalAdvance(entry));
        // The allowance is two average characters beyond the widest entry; with no entries only
        // that allowance remains.
        matrixIpList_->view()->setMinimumWidth(widest + 2 * metrics.averageCharWidth());
    }
    matrixIpList_->setCurrentIndex(selection);
    matrixIpList_->setEditText(text);
    shownMatrixIpText_ = text;
    shownMatrixIpSelection_ = selection;
}

// Only reads the page, so it can run from the page's callback without setting off another change.
// It covers the full state each time, and callers need not say what changed.
void GeneralPageWidget::render() {
    const auto& e = page_.enables();
    {
        // Qt refuses to uncheck the chosen button of an exclusive pair. On a change from COM to
        // TCP the first call therefore does nothing, and checking TCP in the second one unchecks
        // COM.
        QSignalBlocker a(comMode_), b(tcpMode_);
        comMode_->setChecked(page_.comModeChecked());
        tcpMode_->setChecked(page_.tcpModeChecked());
    }
    // A disabled group box disables its children whatever their own flags say, so a control is
    // usable only when both its flag and its group's flag are true.
    comGroup_->setEnabled(e.comGroup);
    portLabel_->setEnabled(e.portLabel);
    portList_->setEnabled(e.portList);
    comButton_->setEnabled(e.comButton);
    tcpGroup_->setEnabled(e.tcpGroup);
    matrixIpLabel_->setEnabled(e.matrixIpLabel);
    matrixIpList_->setEnabled(e.matrixIpList);
    searchButton_->setEnabled(e.searchButton);
    configButton_->setEnabled(e.configButton);
    tcpButton_->setEnabled(e.tcpButton);

    renderPortList();
    setButtonText(comButton_, page_.comButtonText());
    showLinkIcon(comIcon_, page_.comIcon());
    renderMatrixIpList();
    setButtonText(tcpButton_, page_.tcpButtonText());
    showLinkIcon(tcpIcon_, page_.tcpIcon());

    renderSwitch(beepBox_, page_.beepKnown(), page_.beepChecked());
    renderSwitch(irBox_, page_.irKnown(), page_.irChecked());

    renderPortLines();
    renderDeviceLine(deviceLine_, QStringLiteral("Device: ") + qs(page_.deviceText()), page_.deviceStale());
    renderDeviceLine(versionLine_, QStringLiteral("Version: ") + qs(page_.versionText()),
                     page_.versionStale());
}

// The full text, prefix included, is also the accessible name. Staleness is kept out of the text:
// it appears as the description and as the property that selects the paler rule in the sheet.
void GeneralPageWidget::renderDeviceLine(QLabel* line, const QString& text, bool stale) {
    if (line->text() != text) {
        line->setText(text);
        line->setAccessibleName(text);
    }
    line->setAccessibleDescription(stale ? QLatin1String(skin::kStaleDescription) : QString());
    skin::setStyleProperty(*line, "stale", stale);
}

// The names are copied, and only the port lines depend on them, so the page and the other controls
// are left alone.
void GeneralPageWidget::setNames(const MatrixNames& names) {
    names_ = names;
    renderPortLines();
}

// Joins each reading with its port's name by index: 0 to 7 are inputs 1 to 8, then the outputs, so
// index 10 is output 10 % 8 + 1 = 3. Texts and descriptions are compared before they are set,
// because this runs on every render.
void GeneralPageWidget::renderPortLines() {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const auto& line = page_.portLines()[i];
        QLabel* label = lines_[i];
        const int port = static_cast<int>(i % 8) + 1;
        const QString name = qs(i < 8 ? names_.input(port) : names_.output(port));
        const QString text = qs(line.text);
        QString description = text;
        QLabel* nameLine = nameLines_[i];
        // A name shows only under a line that has text, so an empty line leaves no name standing
        // by itself.
        const bool named = !name.isEmpty() && !line.text.empty();
        // The name's own label has no accessible name, so the name is spoken through the line: a
        // reading "X" of a port named "Camera" becomes "X (Camera)", with the stale note after a
        // comma if it applies.
        if (named) description += QStringLiteral(" (") + name + QLatin1Char(')');
        if (line.stale) description += QStringLiteral(", ") + QLatin1String(skin::kStaleDescription);
        if (nameLine->text() != name) nameLine->setText(name);
        nameLine->setVisible(named);
        if (label->text() != text) label->setText(text);
        skin::setStyleProperty(*label, "line", QString::fromLatin1(lineState(line)));
        if (label->accessibleDescription() != description) label->setAccessibleDescription(description);
        // The tooltip carries the name even while the line is empty and the name label is hidden.
        label->setToolTip(skin::plainToolTip(name));
    }
}

}  // namespace tessaroute
