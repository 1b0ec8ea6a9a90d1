#pragma once

#include <QPoint>
#include <functional>
#include <string>

#include "page/Popups.h"
#include "shell/ConfigurePopup.h"
#include "skin/RoundedPopup.h"

namespace tessaroute {

// A program popup over the main window that follows one popup state: hidden while the state is
// not shown, opened with its text, retexted while open. Application-modal while open, opened with
// show(), never exec(), so timers and link events keep flowing and the code that opened it closes it.
class PopupWindow : public skin::RoundedPopup {
    Q_OBJECT
  public:
    enum class Placement { CentredOverOwner, AtOffset };
    struct Look {
        Shape shape;
        Placement placement;
        QPoint offset;  // in the owner, for AtOffset
        const char* objectName;
    };

    PopupWindow(const Look& look, PopupState& state, std::function<bool()> shown,
                std::function<std::string()> text, QWidget* owner);
    ~PopupWindow() override;

    // The program-wide notice (133 x 50 units, centred over the main window).
    static PopupWindow* notice(NoticeState& notice, QWidget* owner);
    // The program-wide progress popup (66 x 16 units, at 125,130 in the main window).
    static PopupWindow* busy(BusyState& busy, QWidget* owner);
    // The configuration progress popup (168 x 55 units, centred over the main window).
    static PopupWindow* configure(ConfigurePopup& configure, QWidget* owner);

  private:
    void sync();
    void place();

    QWidget* owner_;
    Placement placement_;
    QPoint offset_;
    PopupState& state_;
    std::function<bool()> shown_;
    std::function<std::string()> text_;
};

}  // namespace tessaroute
