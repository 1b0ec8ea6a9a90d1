#pragma once

#include <QWidget>
#include <initializer_list>

class QHBoxLayout;

namespace tessaroute::skin {

// A modeless window over Qt-free logic that opens and closes it: made once, then shown and hidden
// as the logic says; over its owner the first time, then where the operator left it. Its close
// box is the logic's to answer.
class ToolWindow : public QWidget {
  public:
    explicit ToolWindow(QWidget* owner);

    // A row of buttons: `leading` from the left, `trailing` at the right.
    static QHBoxLayout* buttonRow(std::initializer_list<QWidget*> leading,
                                  std::initializer_list<QWidget*> trailing);

  protected:
    void closeEvent(QCloseEvent* event) override;
    virtual void closeBoxPressed() = 0;
    // Shown and brought forward while `open`; hidden otherwise.
    void showWhile(bool open);

  private:
    bool placed_ = false;
};

}  // namespace tessaroute::skin
