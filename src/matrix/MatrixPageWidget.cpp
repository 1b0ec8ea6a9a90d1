/*
 * Builds the matrix page's widgets and keeps them in step with the page object. Clicks go to the
 * page's methods, the page answers through its change handler, and render() then passes the state
 * on to the groups, the preset panel and the editor. Port readings are fetched through a callback
 * at each render(), while names come in through setNames() without one. The page must outlive this
 * widget, which takes its handler back when destroyed.
 */
#include "matrix/MatrixPageWidget.h"

#include <QPainter>

#include "matrix/InputButton.h"
#include "matrix/OutputGroup.h"
#include "matrix/PresetEditorWindow.h"
#include "matrix/PresetPanel.h"
#include "matrix/StepButton.h"
#include "skin/Colours.h"
#include "skin/DialogUnits.h"
#include "skin/GradientButton.h"
#include "skin/Icons.h"
#include "skin/PlainText.h"

namespace tessaroute {

namespace {
using skin::du;
// Positions and sizes here are in dialog units. The columns are 73 apart, which leaves 12 between
// groups of width 61 and just holds a name line of width 72.
constexpr int kColumnsX[] = {7, 80, 153, 226};
constexpr int kTopRowY = 7;
constexpr int kBottomRowY = 113;
constexpr int kGroupWidth = 61;
constexpr int kGroupHeight = 99;
// The inputs' names in the strip under the groups, 1 to 4 and 5 to 8 in the columns of the groups,
// as the input buttons are laid out.
constexpr int kNamesY = kBottomRowY + kGroupHeight + 3;
// Two rows of names start at 113 + 99 + 3 = 215 and end at 235, one unit inside the page height of
// 236. A taller row would be cut off.
constexpr int kNameRowHeight = 10;
constexpr int kNameWidth = 72;
}  // namespace

MatrixPageWidget::MatrixPageWidget(MatrixPage& page, QWidget* parent) : PageWidget(parent), page_(page) {
    skin::initResources();
    setAccessibleName(pageTitle(PageId::Matrix));
    setMinimumSize(kPageWidth, kPageHeight);
    setStyleSheet(
        "QGroupBox { color: white; font-weight: bold; border: 1px solid rgba(255,255,255,150);"
        " border-radius: 5px; margin-top: 7px; }"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 8px;"
        " padding: 0 3px; }"
        "QLabel#outputName, QLabel#inputName { color: rgb(255, 214, 120); background: transparent; }");

    for (int k = 1; k <= matrix::kOutputs; ++k) {
        auto* g = new OutputGroup(k, this);
        // Outputs 5 to 8 stand below 1 to 4: output 6 gets column index 1, so x is 80 and y is
        // 113.
        const int x = kColumnsX[(k - 1) % 4];
        const int y = k <= 4 ? kTopRowY : kBottomRowY;
        g->setGeometry(skin::duRect(x, y, kGroupWidth, kGroupHeight));
        // k is captured by value, since the loop variable is gone by the time a click arrives; n
        // comes with the signal.
        connect(g, &OutputGroup::inputClicked, this, [this, k](int n) { page_.clickInput(k, n); });
        connect(g, &OutputGroup::stepDownClicked, this, [this, k] { page_.stepDown(k); });
        connect(g, &OutputGroup::stepUpClicked, this, [this, k] { page_.stepUp(k); });
        groups_[k - 1] = g;
    }

    for (int n = 1; n <= matrix::kInputs; ++n) {
        auto* line = new QLabel(this);
        // The object name ties the label to the QLabel#inputName rule in the style sheet above;
        // without it the text loses its colour.
        line->setObjectName(QStringLiteral("inputName"));
        line->setGeometry(skin::duRect(kColumnsX[(n - 1) % 4], kNamesY + (n <= 4 ? 0 : kNameRowHeight),
                                       kNameWidth, kNameRowHeight));
        line->setTextFormat(Qt::PlainText);
        QFont small = line->font();
        small.setPixelSize(11);
        line->setFont(small);
        line->hide();
        inputNames_[static_cast<std::size_t>(n - 1)] = line;
    }

    presetsButton_ = new skin::GradientButton("Presets", this);
    // The side column starts at kPageWidth and is laid out in pixels: 6 free on both sides, and
    // buttons 30 high at steps of 38, which leaves gaps of 8.
    presetsButton_->setGeometry(kPageWidth + 6, du(kTopRowY) + 6, kSideColumn - 12, 30);
    presetsButton_->setToolTip("Presets and output configuration");
    // Reading order: the top row of outputs, "Presets" and "Refresh" at its end, then the bottom row.
    QWidget::setTabOrder(groups_[3]->stepUpButton(), presetsButton_);

    refreshButton_ = new skin::GradientButton("Refresh", this);
    refreshButton_->setGeometry(kPageWidth + 6, du(kTopRowY) + 44, kSideColumn - 12, 30);
    refreshButton_->setToolTip("Read the eight routes from the matrix again");
    refreshButton_->setAccessibleName("Refresh");
    connect(refreshButton_, &QPushButton::clicked, this, [this] { page_.clickRefresh(); });
    // setTabOrder() puts its second widget right behind its first, so the chain is built from the
    // front: "Presets", "Refresh", "Names...".
    QWidget::setTabOrder(presetsButton_, refreshButton_);

    namesButton_ = new skin::GradientButton("Names...", this);
    namesButton_->setGeometry(kPageWidth + 6, du(kTopRowY) + 82, kSideColumn - 12, 30);
    namesButton_->setToolTip("Names of the inputs and outputs");
    namesButton_->setAccessibleName("Names...");
    connect(namesButton_, &QPushButton::clicked, this, &MatrixPageWidget::namesRequested);
    QWidget::setTabOrder(refreshButton_, namesButton_);

    panel_ = new PresetPanel(page_, this);
    editor_ = new PresetEditorWindow(page_, this);
    connect(presetsButton_, &QPushButton::clicked, this, [this] { panel_->openOver(window()); });

    // Comes after the panel and the editor are made, because render() uses both without a null
    // check.
    page_.setChangeHandler([this] { render(); });
    render();
}

MatrixPageWidget::~MatrixPageWidget() {
    // The page outlives its widget: stop it from calling back while children go.
    page_.setChangeHandler({});
}

void MatrixPageWidget::setNames(const MatrixNames& names) {
    for (OutputGroup* group : groups_) group->setNames(names);
    for (int n = 1; n <= matrix::kInputs; ++n) {
        QLabel* line = inputNames_[static_cast<std::size_t>(n - 1)];
        const QString name = QString::fromStdString(names.input(n));
        // Twelve characters fit whole; a longer name is whole in the tooltip and the description.
        const QString text = QStringLiteral("%1: %2").arg(n).arg(name);
        // The text is cut to the width in the label's current font, so the small font and the
        // geometry must be set before names arrive.
        line->setText(line->fontMetrics().elidedText(text, Qt::ElideRight, line->width()));
        // Without a name the line would read just "3: ", so it is hidden.
        line->setVisible(!name.isEmpty());
        const QString caption = QString::fromStdString(inputCaption(names, n));
        line->setAccessibleName(caption);
        line->setToolTip(skin::plainToolTip(caption));
    }
}

// An empty source is allowed: render() then reports every port as Unknown and tells the groups
// that there is no reading to describe.
void MatrixPageWidget::setSignalSource(SignalSource source) {
    signalSource_ = std::move(source);
    render();
}

void MatrixPageWidget::render() {
    // Clicks refused while an exchange runs still show a sign: the busy cursor over the page.
    if (page_.busy())
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
    // A widget with a cursor of its own does not take over the page's, so the button has to be
    // switched separately.
    refreshButton_->setCursor(page_.busy() ? Qt::BusyCursor : Qt::PointingHandCursor);
    std::array<PortSignal, matrix::kInputs> inputs{};
    // The source is asked with true for inputs and false for outputs, 16 calls per render(), so it
    // should answer from a stored reading and not wait for the device.
    for (int n = 1; n <= matrix::kInputs; ++n)
        inputs[static_cast<std::size_t>(n - 1)] =
            signalSource_ ? signalSource_(true, n) : PortSignal::Unknown;
    for (int k = 1; k <= matrix::kOutputs; ++k) {
        groups_[k - 1]->render(page_.output(k));
        // The last argument says whether a source exists. It lets a group tell a port not yet read
        // from a page that has no readings at all.
        groups_[k - 1]->setSignals(inputs, signalSource_ ? signalSource_(false, k) : PortSignal::Unknown,
                                   bool(signalSource_));
        groups_[k - 1]->setRefusing(page_.busy());
    }
    panel_->render();
    // The editor is given the top-level window, not this page, as is the panel when "Presets"
    // opens it.
    editor_->render(window());
}

void MatrixPageWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), skin::Colours::background());
    // A quiet separator between the groups and the side column.
    p.setPen(QColor(255, 255, 255, 70));
    // Runs from the top of the upper groups at 7 to the bottom of the lower ones at 113 + 99 =
    // 212.
    p.drawLine(kPageWidth + 1, du(kTopRowY), kPageWidth + 1, du(kBottomRowY + kGroupHeight));
}

}  // namespace tessaroute
