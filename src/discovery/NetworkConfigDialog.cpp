/*
 * Draws the TCP configuration window and forwards the operator's input to a NetworkConfig, which
 * holds the state. build() makes the widgets once and wires their signals to the logic's methods;
 * the changes come back through the observer to render(), which rewrites the widgets from the
 * logic and shows or hides the window. The edits are looked up by group and index, in the order
 * addEditRow() created them. Dragging, border and rounded shape are handled here because the
 * window has no system frame.
 */
#include "discovery/NetworkConfigDialog.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>

#include "skin/Colours.h"
#include "skin/DialogUnits.h"
#include "skin/GradientButton.h"
#include "skin/IconButton.h"
#include "skin/Icons.h"
#include "skin/PlainText.h"

namespace tessaroute {

namespace {

using skin::du;
using skin::duRect;

const QColor kTitleBackground{0x1E, 0x8F, 0xE1};
constexpr int kCornerRadius = 5;

// Layout in dialog units.
constexpr int kGroupX = 14, kGroupY = 19, kGroupW = 159, kGroupH = 136 + NetworkConfigDialog::kExtraRowsUnits;
constexpr int kModeY = 44;
constexpr int kRowLabelX = 40;
// Edits sit this far under their label: the address label at 63 puts its edits at 75.
constexpr int kEditBelowLabel = 12;
constexpr int kAddressLabelY = 63;
constexpr int kMaskLabelY = 94;
constexpr int kGatewayLabelY = 125;
// 94 + 62 = 156, below the gateway edits, which run from 125 + 12 = 137 to 149.
constexpr int kMacLabelY = 94 + NetworkConfigDialog::kExtraRowsUnits;
constexpr int kButtonsY = 133 + NetworkConfigDialog::kExtraRowsUnits;
// Columns must stay evenly spaced, as addEditRow() takes each separator's width from the first
// gap: 25 - 16 = 9 for a dot, 21 - 13 = 8 for a MAC dash.
constexpr std::array<int, 4> kOctetX{40, 65, 90, 115};
constexpr int kOctetW = 16;
constexpr std::array<int, 6> kMacX{39, 60, 81, 102, 123, 144};
constexpr int kMacW = 13;
constexpr int kEditH = 12;

const char* kStyle = R"(
NetworkConfigDialog { background: rgb(30, 144, 225); }
QGroupBox {
    color: white; font-weight: bold;
    border: 1px solid rgba(255, 255, 255, 170); border-radius: 5px;
    margin-top: 9px;
}
QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 10px; padding: 0 4px; }
QLabel { color: white; background: transparent; }
QLabel:disabled { color: rgb(175, 210, 240); }
QLabel#refusal { color: rgb(255, 236, 120); font-weight: bold; }
QLabel#title { background: rgb(30, 143, 225); color: white; font-weight: bold; padding-left: 4px; }
QRadioButton { color: white; }
QRadioButton::indicator { width: 12px; height: 12px; border: 1px solid rgb(20, 70, 130); background: white; border-radius: 7px; }
QRadioButton::indicator:checked {
    background: qradialgradient(cx: 0.5, cy: 0.5, radius: 0.5, fx: 0.5, fy: 0.5,
                                stop: 0 rgb(20, 70, 130), stop: 0.45 rgb(20, 70, 130), stop: 0.55 white, stop: 1 white);
}
QLineEdit { background: white; color: black; border: 1px solid rgb(20, 70, 130); border-radius: 2px; padding: 0; }
QLineEdit:disabled { background: rgb(200, 220, 240); color: rgb(90, 110, 130); }
)";

// Digits only for the octets; two hexadecimal digits, shown in upper case, for a MAC byte.
class UpperHexValidator : public QRegularExpressionValidator {
  public:
    explicit UpperHexValidator(QObject* parent)
        : QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-F]{0,2}")), parent) {}
    State validate(QString& input, int& pos) const override {
        // Upper-cased before matching, since the pattern accepts no lower-case letters: "a" would
        // be rejected, but arrives as "A". Empty text passes, so a field can be cleared.
        input = input.toUpper();
        return QRegularExpressionValidator::validate(input, pos);
    }
};

int groupCount(NetConfigEdits::Group group) {
    return NetConfigEdits::count(group);
}

}  // namespace

NetworkConfigDialog::NetworkConfigDialog(NetworkConfig& logic, QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint), logic_(logic), owner_(owner) {
    setObjectName(QStringLiteral("NetworkConfigDialog"));
    setWindowTitle(QString::fromLatin1(kCaption));
    setAccessibleName(QString::fromLatin1(kCaption));
    setAttribute(Qt::WA_StyledBackground);
    setFixedSize(du(kWidthUnits), du(kHeightUnits));
    setStyleSheet(QString::fromLatin1(kStyle));
    build();
    // Set after build(), because render() uses the widgets made there; the explicit call then
    // shows the state the logic already has.
    logic_.setObserver([this] { render(); });
    render();
}

NetworkConfigDialog::~NetworkConfigDialog() {
    // The logic is only referenced and must outlive the dialog; without this its next change would
    // call render() on a destroyed object.
    logic_.setObserver(nullptr);
}

void NetworkConfigDialog::build() {
    auto* title = new QLabel(QString::fromLatin1(kCaption), this);
    title->setObjectName(QStringLiteral("title"));
    // The strip ends at 177 and overlaps the close button, which starts at 173; the button is
    // created later and so lies on top.
    title->setGeometry(duRect(0, 0, 177, 12));
    title->setAccessibleName(title->text());
    close_ = new skin::IconButton(this);
    close_->setPictures(skin::icons::kClose, skin::icons::kCloseHover);
    close_->setToolTipAndName(QStringLiteral("Close"));
    close_->setHoverBackground(kTitleBackground);
    close_->setGeometry(duRect(173, 0, 15, 12));
    connect(close_, &QAbstractButton::clicked, this, [this] { logic_.closeClicked(); });

    const QRect frame = duRect(kGroupX, kGroupY, kGroupW, kGroupH);
    group_ = new QGroupBox(QStringLiteral("Device Information"), this);
    group_->setGeometry(frame);
    group_->setAccessibleName(group_->title());
    // Positions are given in dialog coordinates; children of the frame are placed relative to it.
    const auto place = [&frame](QWidget* w, int x, int y, int width, int height) {
        w->setGeometry(duRect(x, y, width, height).translated(-frame.topLeft()));
    };

    autoIp_ = new QRadioButton(QStringLiteral("Auto IP"), group_);
    place(autoIp_, 40, kModeY, 55, 10);
    staticIp_ = new QRadioButton(QStringLiteral("Static IP"), group_);
    place(staticIp_, 107, kModeY, 60, 10);
    for (QRadioButton* b : {autoIp_, staticIp_}) b->setAccessibleName(b->text());
    // clicked() is not emitted by setChecked(), so render() cannot feed a mode back into the
    // logic.
    connect(autoIp_, &QRadioButton::clicked, this, [this] { logic_.selectAutoIp(); });
    connect(staticIp_, &QRadioButton::clicked, this, [this] { logic_.selectStaticIp(); });

    addEditRow(Group::Address, kAddressLabelY, QStringLiteral("IP Address"));
    addEditRow(Group::Mask, kMaskLabelY, QStringLiteral("Subnet mask"));
    addEditRow(Group::Gateway, kGatewayLabelY, QStringLiteral("Gateway"));
    addEditRow(Group::Mac, kMacLabelY, QStringLiteral("MAC"));

    // The buttons lie at 195, inside the frame's area of 19 to 217, but belong to the dialog.
    // Created after the frame, they are stacked above it and get the clicks.
    ok_ = new skin::GradientButton(QStringLiteral("OK"), this);
    ok_->setGeometry(duRect(44, kButtonsY, 36, 12));
    cancel_ = new skin::GradientButton(QStringLiteral("Cancel"), this);
    cancel_->setGeometry(duRect(110, kButtonsY, 36, 12));
    connect(ok_, &QPushButton::clicked, this, [this] { logic_.okClicked(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { logic_.cancelClicked(); });
}

void NetworkConfigDialog::addEditRow(Group group, int labelY, const QString& label) {
    const QRect frame = group_->geometry();
    const auto place = [&frame](QWidget* w, int x, int y, int width, int height) {
        w->setGeometry(duRect(x, y, width, height).translated(-frame.topLeft()));
    };
    auto* rowLabel = new QLabel(label, group_);
    place(rowLabel, kRowLabelX, labelY, 100, 10);
    rowLabel->setAccessibleName(label);
    rowLabels_[group] = rowLabel;
    auto* refusal = new QLabel(group_);
    refusal->setTextFormat(Qt::PlainText);
    refusal->setObjectName(QStringLiteral("refusal"));
    // Shares the line with the row's name, and render() shows one of the two. The width, 14 + 159
    // - 40 - 4 = 129, stops 4 units short of the frame's right edge.
    place(refusal, kRowLabelX, labelY - 1, kGroupX + kGroupW - kRowLabelX - 4, 11);
    refusal->hide();
    refusals_[group] = refusal;

    const bool mac = group == Group::Mac;
    const int y = labelY + kEditBelowLabel - (mac ? 1 : 0);
    const QString separator = mac ? QStringLiteral("-") : QStringLiteral(".");
    auto& row = edits_[group];
    for (int i = 0; i < groupCount(group); ++i) {
        const int x = mac ? kMacX[static_cast<std::size_t>(i)] : kOctetX[static_cast<std::size_t>(i)];
        const int width = mac ? kMacW : kOctetW;
        auto* edit = new QLineEdit(group_);
        place(edit, x, y, width, kEditH);
        edit->setAlignment(Qt::AlignCenter);
        // Length and validator limit the characters, not the range: 999 can be typed into an octet
        // and reaches the logic.
        edit->setMaxLength(mac ? 2 : 3);
        if (mac)
            edit->setValidator(new UpperHexValidator(edit));
        else
            edit->setValidator(
                new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), edit));
        edit->setAccessibleName(QString::fromStdString(NetConfigEdits::fieldName(group, i)));
        // textEdited() comes from typing and not from setText(), so render() writing an edit does
        // not call the logic again.
        connect(edit, &QLineEdit::textEdited, this,
                [this, group, i](const QString& text) { logic_.setText(group, i, text.toStdString()); });
        row.push_back(edit);
        if (i + 1 < groupCount(group)) {
            auto* dot = new QLabel(separator, group_);
            place(dot, x + width, y, (mac ? kMacX[1] - kMacX[0] : kOctetX[1] - kOctetX[0]) - width, kEditH);
            dot->setAlignment(Qt::AlignCenter);
            dot->setAccessibleName(QString());
        }
    }
}

QLineEdit* NetworkConfigDialog::edit(Group group, int index) const {
    const auto it = edits_.find(group);
    // An unknown group or an index outside the row gives null, so callers must test the result.
    if (it == edits_.end() || index < 0 || index >= static_cast<int>(it->second.size())) return nullptr;
    return it->second[static_cast<std::size_t>(index)];
}

void NetworkConfigDialog::render() {
    {
        const QSignalBlocker a(autoIp_), b(staticIp_);
        // The checked button of an auto-exclusive pair ignores setChecked(false) and is cleared
        // when the other is checked. Going to Static the second call does the work, going to Auto
        // the first, so both are needed.
        autoIp_->setChecked(logic_.mode() == AddressMode::Auto);
        staticIp_->setChecked(logic_.mode() == AddressMode::Static);
    }
    for (auto& [group, row] : edits_) {
        const bool enabled = logic_.enabled(group);
        rowLabels_[group]->setEnabled(enabled);
        for (int i = 0; i < static_cast<int>(row.size()); ++i) {
            QLineEdit* e = row[static_cast<std::size_t>(i)];
            e->setEnabled(enabled);
            const QString text = QString::fromStdString(logic_.text(group, i));
            // Writing equal text would still move the cursor to the end, which would disturb
            // typing in the middle of a field.
            if (e->text() != text) e->setText(text);
        }
        const bool refused = !logic_.refusal().empty() && logic_.refusalRow() == group;
        const QString why = refused ? QString::fromStdString(logic_.refusal()) : QString();
        QLabel* refusal = refusals_[group];
        refusal->setText(why);
        refusal->setToolTip(skin::plainToolTip(why));
        refusal->setAccessibleName(why);
        refusal->setVisible(refused);
        // The refusal names the row itself and needs the line's width.
        rowLabels_[group]->setVisible(!refused);
        for (QLineEdit* e : row) e->setAccessibleDescription(why);
    }
    if (!logic_.shown()) {
        hide();
        return;
    }
    // render() also runs on every keystroke, so raising and activating are limited to the step
    // from hidden to shown.
    if (!isVisible()) {
        if (!placed_) place();
        show();
        raise();
        activateWindow();
    }
}

void NetworkConfigDialog::place() {
    // Set even without an owner, so the window is centred at most once and later reopens where it
    // was dragged.
    placed_ = true;
    if (!owner_) return;
    const QRect frame = owner_->frameGeometry();
    move(frame.center() - QPoint(width() / 2, height() / 2));
}

void NetworkConfigDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), skin::Colours::background());
    p.setPen(skin::Colours::separatorInner());
    p.drawLine(0, du(12), width(), du(12));
    p.setPen(skin::Colours::frame());
    // A one-pixel pen draws the right and bottom edges one pixel outside the given rectangle,
    // hence the -1.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void NetworkConfigDialog::resizeEvent(QResizeEvent*) {
    // Headless platforms have no window shapes.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) return;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    // The mask clips both painting and mouse input to the rounded outline.
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void NetworkConfigDialog::mousePressEvent(QMouseEvent* event) {
    // Labels leave presses unhandled, so dragging by the title arrives here too; a press the drag
    // declines goes on to QWidget.
    if (!drag_.press(event)) QWidget::mousePressEvent(event);
}

void NetworkConfigDialog::mouseMoveEvent(QMouseEvent* event) {
    if (!drag_.move(event)) QWidget::mouseMoveEvent(event);
}

void NetworkConfigDialog::mouseReleaseEvent(QMouseEvent* event) {
    drag_.release(event);
    QWidget::mouseReleaseEvent(event);
}

}  // namespace tessaroute
