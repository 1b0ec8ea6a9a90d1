/*
 * Shows one output: its route on a digit display, its name, eight input buttons and two step
 * buttons. Clicks leave as signals, and the look changes when the owner hands in new state. Route,
 * names and port signals arrive separately through render(), setNames() and setSignals(). The
 * latest of each is kept in a member, so that describeRoute() and showTitle() can rebuild texts
 * that combine them, whichever changed last.
 */
#include "matrix/OutputGroup.h"

#include <QFontMetrics>
#include <algorithm>

#include "matrix/InputButton.h"
#include "matrix/StepButton.h"
#include "skin/DialogUnits.h"
#include "skin/DigitDisplay.h"
#include "skin/PageLook.h"
#include "skin/PlainText.h"

namespace tessaroute {

using skin::duRect;

// Outputs are lettered in titles but numbered from 1 in code: 1 gives "OUTPUT A" and 8 gives
// "OUTPUT H".
QString OutputGroup::outputName(int output) {
    return QStringLiteral("OUTPUT %1").arg(QChar('A' + output - 1));
}

OutputGroup::OutputGroup(int output, QWidget* parent)
    : QGroupBox(outputName(output), parent), output_(output) {
    const QString name = outputName(output);
    setAccessibleName(name);

    display_ = new skin::DigitDisplay(this);
    display_->setGeometry(duRect(9, 11, 38, 31));
    display_->setColours(Qt::black, QColor(0, 255, 0), Qt::black);
    display_->setAccessibleName(name + " display");

    nameLine_ = new QLabel(this);
    nameLine_->setObjectName(QStringLiteral("outputName"));
    nameLine_->setGeometry(duRect(2, 43, 57, 9));
    nameLine_->setAlignment(Qt::AlignCenter);
    nameLine_->setTextFormat(Qt::PlainText);
    // Stays hidden until showTitle() has a name to put on it.
    nameLine_->hide();

    for (int n = 1; n <= matrix::kInputs; ++n) {
        auto* button = new InputButton(n, this);
        const int column = (n - 1) % 4;
        // Buttons are as wide as their column step of 13, so they touch. Button 6 has column index
        // 1 and sits at x = 16, y = 68. The step buttons below, at 16 and 29, line up with the two
        // middle columns.
        button->setGeometry(duRect(3 + 13 * column, n <= 4 ? 53 : 68, 13, 12));
        button->setAccessibleName(QStringLiteral("%1 input %2").arg(name).arg(n));
        connect(button, &QPushButton::clicked, this, [this, n] { emit inputClicked(n); });
        inputs_[n - 1] = button;
    }

    stepDown_ = new StepButton(StepButton::Direction::Down, this);
    stepDown_->setGeometry(duRect(16, 82, 13, 12));
    stepDown_->setToolTipAndName(name + " step down");
    connect(stepDown_, &QAbstractButton::clicked, this, &OutputGroup::stepDownClicked);
    stepUp_ = new StepButton(StepButton::Direction::Up, this);
    stepUp_->setGeometry(duRect(29, 82, 13, 12));
    stepUp_->setToolTipAndName(name + " step up");
    connect(stepUp_, &QAbstractButton::clicked, this, &OutputGroup::stepUpClicked);
}

// Changes the cursor and nothing else: the buttons stay enabled, and a click still reaches the
// page, which decides on it.
void OutputGroup::setRefusing(bool refusing) {
    const Qt::CursorShape shape = refusing ? Qt::BusyCursor : Qt::PointingHandCursor;
    // The cursor of stepUp_ serves as the record of the last state, which saves the work on
    // repeated renders. This holds as long as the cursors of all these buttons are changed
    // together, here.
    if (stepUp_->cursor().shape() == shape) return;
    for (InputButton* button : inputs_) button->setCursor(shape);
    stepDown_->setCursor(shape);
    stepUp_->setCursor(shape);
}

void OutputGroup::render(const MatrixPage::OutputView& view) {
    const QString text = QString::fromStdString(view.display);
    // Two digit places keep the usual one-digit route large; "-128" still fits.
    const int places = std::max(2, static_cast<int>(text.size()));
    // "7" gets two places and "-128" gets four.
    if (display_->digitCount() != places) display_->setDigitCount(places);
    display_->setText(text);
    // A route read before the link was lost may no longer hold: dimmed, and said so.
    const QColor lit = view.stale ? QColor(0, 110, 0) : QColor(0, 255, 0);
    if (display_->palette().color(QPalette::WindowText) != lit)
        display_->setColours(Qt::black, lit, Qt::black);
    // Has to be stored before describeRoute(), which reads view_ and not the argument.
    view_ = view;
    describeRoute();
    for (InputButton* button : inputs_) {
        // Buttons are numbered from 1, so a checkedInput of 0 matches none and leaves them all
        // unchecked. The pending mark is compared in the same way.
        button->setChecked(button->input() == view.checkedInput);
        button->setPending(button->input() == view.pendingInput);
        button->setStale(view.stale);
    }
}

// The caption mixes the route with the names, so it is rebuilt after a change of either. The stale
// remark is added to an unknown route as well.
void OutputGroup::describeRoute() {
    QString description = view_.display == MatrixPage::kUnknownRoute
                              ? QStringLiteral("route not known")
                              : QString::fromStdString(routeCaption(names_, view_.display));
    if (view_.stale) description += QStringLiteral(", ") + QLatin1String(skin::kStaleDescription);
    display_->setAccessibleDescription(description);
}

void OutputGroup::setNames(const MatrixNames& names) {
    // Stored first, because showTitle() and describeRoute() below read names_.
    names_ = names;
    for (InputButton* button : inputs_)
        button->setName(QString::fromStdString(inputCaption(names, button->input())));
    showTitle();
    describeRoute();
}

void OutputGroup::showTitle() {
    const QString name = QString::fromStdString(names_.output(output_));
    const QString title = outputName(output_);
    if (title != this->title()) setTitle(title);
    // A name on the title line was cut to a letter or two; on its own line it shows whole, and
    // one longer than the line is still whole in the tooltip.
    const QFontMetrics metrics(nameLine_->font());
    nameLine_->setText(metrics.elidedText(name, Qt::ElideRight, nameLine_->width()));
    nameLine_->setVisible(!name.isEmpty());
    nameLine_->setAccessibleName(name);
    QString description = name;
    // An output named "Stage" without a display gets "Stage, no display connected"; without a name
    // the reason stands alone. A signal that is neither absent nor unknown adds nothing.
    if (signalSaid_) {
        const QString why = outputSignal_ == PortSignal::Absent ? QStringLiteral("no display connected")
                            : outputSignal_ == PortSignal::Unknown
                                ? QStringLiteral("display not known until read")
                                : QString();
        if (!why.isEmpty()) description += (description.isEmpty() ? QString() : QStringLiteral(", ")) + why;
    }
    // With neither a name nor a reason there is no tooltip, as it would just repeat the title.
    setToolTip(description.isEmpty() ? QString()
                                     : skin::plainToolTip(title + QLatin1Char(' ') + description));
    setAccessibleDescription(description);
}

void OutputGroup::setSignals(const std::array<PortSignal, matrix::kInputs>& inputs, PortSignal output,
                             bool said) {
    // The buttons are updated before the early return below, since an input's signal can change
    // while the output's stays the same.
    for (InputButton* button : inputs_)
        button->setSignal(inputs[static_cast<std::size_t>(button->input() - 1)], said);
    // render() of the page calls this every time; returning here avoids setting the style sheet
    // again when nothing changed.
    if (output == outputSignal_ && said == signalSaid_) return;
    // Both members must be set before showTitle(), which takes the reason from them. The group's
    // own style sheet wins over the page's white title colour, and an empty one brings the white
    // back.
    outputSignal_ = output;
    signalSaid_ = said;
    // An output without a display: its group drawn faint, the reason in the tooltip.
    setStyleSheet(output == PortSignal::Absent
                      ? QStringLiteral("QGroupBox { color: rgba(255, 255, 255, 110); }")
                      : QString());
    showTitle();
}

void OutputGroup::resizeEvent(QResizeEvent* event) {
    QGroupBox::resizeEvent(event);
    showTitle();
}

}  // namespace tessaroute
