#pragma once

#include <QLCDNumber>

namespace tessaroute::skin {

// Seven-segment number display with settable background, lit and unlit segment colours.
class DigitDisplay : public QLCDNumber {
    Q_OBJECT
  public:
    explicit DigitDisplay(QWidget* parent = nullptr);
    void setColours(const QColor& background, const QColor& lit, const QColor& unlit);
    // Setting the text it already shows does not redraw.
    void setText(const QString& text);
    QString text() const { return text_; }
    int redraws() const { return redraws_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString text_;
    int redraws_ = 0;
};

}  // namespace tessaroute::skin
