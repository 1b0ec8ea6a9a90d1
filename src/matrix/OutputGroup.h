#pragma once

#include <QGroupBox>
#include <QLabel>
#include <array>

#include "matrix/MatrixPage.h"
#include "names/MatrixNames.h"
#include "names/PortSignal.h"

namespace tessaroute {

namespace skin {
class DigitDisplay;
}
class InputButton;
class StepButton;

// One output's group: its route display, the eight input buttons and the two step buttons.
class OutputGroup : public QGroupBox {
    Q_OBJECT
  public:
    OutputGroup(int output, QWidget* parent = nullptr);

    void render(const MatrixPage::OutputView& view);
    // While the page refuses clicks its buttons show the busy cursor instead of the pointing hand.
    void setRefusing(bool refusing);
    // The name line, the tooltips and the descriptions follow the names.
    void setNames(const MatrixNames& names);
    // The last port reading: the source on each input, the display on this output; `said`:
    // whether a reading can be had at all (no source of readings: nothing is said).
    void setSignals(const std::array<PortSignal, matrix::kInputs>& inputs, PortSignal output, bool said);

    int output() const { return output_; }
    skin::DigitDisplay* display() const { return display_; }
    InputButton* inputButton(int input) const { return inputs_.at(input - 1); }
    StepButton* stepDownButton() const { return stepDown_; }
    StepButton* stepUpButton() const { return stepUp_; }

    static QString outputName(int output);

  signals:
    void inputClicked(int input);
    void stepDownClicked();
    void stepUpClicked();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void showTitle();
    void describeRoute();

    int output_;
    MatrixNames names_;
    PortSignal outputSignal_ = PortSignal::Unknown;
    bool signalSaid_ = false;
    MatrixPage::OutputView view_;
    skin::DigitDisplay* display_;
    // The output's name, whole, between the display and the input buttons.
    QLabel* nameLine_;
    std::array<InputButton*, matrix::kInputs> inputs_{};
    StepButton* stepDown_;
    StepButton* stepUp_;
};

}  // namespace tessaroute
