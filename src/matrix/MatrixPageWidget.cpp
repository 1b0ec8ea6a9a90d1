#include "matrix/MatrixPageWidget.h"

#include <QKeyEvent>
#include <QPainter>

#include "matrix/InputButton.h"
#include "matrix/OutputGroup.h"
#include "matrix/PresetEditorWindow.h"
#include "matrix/PresetPanel.h"
#include "matrix/StepButton.h"
#include "skin/Colours.h"
#include "skin/GradientButton.h"
#include "skin/Icons.h"

namespace tessaroute {

namespace {
constexpr int kUnit = 2;
constexpr int kColumnsX[] = {7, 80, 153, 226};
constexpr int kTopRowY = 7;
constexpr int kBottomRowY = 113;
constexpr int kGroupWidth = 61;
constexpr int kGroupHeight = 99;
}  // namespace

MatrixPageWidget::MatrixPageWidget(MatrixPage& page, QWidget* parent) : PageWidget(parent), page_(page) {
    skin::initResources();
    setAccessibleName("Matrix");
    setMinimumSize(kPageWidth, kPageHeight);
    setStyleSheet(
        "QGroupBox { color: white; font-weight: bold; border: 1px solid rgba(255,255,255,150);"
        " border-radius: 5px; margin-top: 7px; }"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 8px;"
        " padding: 0 3px; }");

    for (int k = 1; k <= matrix::kOutputs; ++k) {
        auto* g = new OutputGroup(k, this);
        const int x = kColumnsX[(k - 1) % 4];
        const int y = k <= 4 ? kTopRowY : kBottomRowY;
        g->setGeometry(x * kUnit, y * kUnit, kGroupWidth * kUnit, kGroupHeight * kUnit);
        connect(g, &OutputGroup::inputClicked, this, [this, k](int n) { page_.clickInput(k, n); });
        connect(g, &OutputGroup::stepDownClicked, this, [this, k] { page_.stepDown(k); });
        connect(g, &OutputGroup::stepUpClicked, this, [this, k] { page_.stepUp(k); });
        groups_[k - 1] = g;
    }

    presetsButton_ = new skin::GradientButton("Presets", this);
    presetsButton_->setGeometry(kPageWidth + 6, kTopRowY * kUnit + 6, kSideColumn - 12, 30);
    presetsButton_->setToolTip("Presets and output configuration");

    panel_ = new PresetPanel(page_, this);
    editor_ = new PresetEditorWindow(page_, this);
    connect(presetsButton_, &QPushButton::clicked, this, [this] { panel_->openOver(window()); });

    for (QWidget* root :
         {static_cast<QWidget*>(this), static_cast<QWidget*>(panel_), static_cast<QWidget*>(editor_)})
        swallowDialogKeys(root);

    page_.setChangeHandler([this] { render(); });
    render();
}

MatrixPageWidget::~MatrixPageWidget() {
    // The page outlives its widget: stop it from calling back while children go.
    page_.setChangeHandler({});
}

void MatrixPageWidget::render() {
    for (int k = 1; k <= matrix::kOutputs; ++k) groups_[k - 1]->render(page_.output(k));
    panel_->render();
    editor_->render(window());
}

void MatrixPageWidget::swallowDialogKeys(QWidget* root) {
    root->installEventFilter(this);
    for (QWidget* child : root->findChildren<QWidget*>()) child->installEventFilter(this);
}

bool MatrixPageWidget::eventFilter(QObject* watched, QEvent* event) {
    // As in every dialog of the program, Enter, Escape and Space never reach a control.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Escape:
            case Qt::Key_Space:
                return event->type() == QEvent::KeyPress;
            default:
                break;
        }
    }
    return PageWidget::eventFilter(watched, event);
}

void MatrixPageWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), skin::Colours::background());
    // A quiet separator between the groups and the side column.
    p.setPen(QColor(255, 255, 255, 70));
    p.drawLine(kPageWidth + 1, kTopRowY * kUnit, kPageWidth + 1, (kBottomRowY + kGroupHeight) * kUnit);
}

}  // namespace tessaroute
