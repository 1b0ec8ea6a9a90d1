#pragma once

#include <QPoint>

#include "page/Popups.h"
#include "shell/ConfigurePopup.h"
#include "skin/RoundedPopup.h"

namespace tessaroute {

// A program popup over the main window: application-modal while open, opened with show(), never
// exec(), so timers and link events keep flowing and the code that opened it closes it.
class PopupWindow : public skin::RoundedPopup {
    Q_OBJECT
  public:
    enum class Placement { CentredOverOwner, AtOffset };

    PopupWindow(const Shape& shape, Placement placement, QPoint offset, QWidget* owner);

    void present(const QString& text);
    void dismiss();
    // Follows a popup's state: hidden while not shown, opened with the text, retexted while open.
    void follow(bool shown, const QString& text);

  private:
    void place();

    QWidget* owner_;
    Placement placement_;
    QPoint offset_;
};

// The program-wide notice (133 x 50 units, centred over the main window).
class NoticeWindow : public PopupWindow {
    Q_OBJECT
  public:
    NoticeWindow(NoticeDialog& notice, QWidget* owner);
    ~NoticeWindow() override;

  private:
    void sync();
    NoticeDialog& notice_;
};

// The program-wide progress popup (66 x 16 units, at 125,130 in the main window).
class BusyWindow : public PopupWindow {
    Q_OBJECT
  public:
    BusyWindow(BusyPopup& busy, QWidget* owner);
    ~BusyWindow() override;

  private:
    void sync();
    BusyPopup& busy_;
};

// The configuration progress popup (168 x 55 units, centred over the main window).
class ConfigureWindow : public PopupWindow {
    Q_OBJECT
  public:
    ConfigureWindow(ConfigurePopup& configure, QWidget* owner);
    ~ConfigureWindow() override;

  private:
    void sync();
    ConfigurePopup& configure_;
};

}  // namespace tessaroute
