#pragma once

#include <string>

#include "link/LinkState.h"
#include "link/PageLink.h"
#include "link/TcpLink.h"
#include "link/Timers.h"
#include "shell/Popups.h"

namespace tessaroute {

// Numbered notifications the pages and the serial driver send to the main window.
enum class Notification {
    PageBusy = 1049,         // 1: disable the page buttons, 0: enable them
    Configure = 1053,        // 1: a configuration was sent, 3: a serial port failed
    MatrixConfirmed = 1054,  // 1: the matrix confirmed a configuration, 2: a search found a matrix
};

class MainWindowSink {
  public:
    virtual ~MainWindowSink() = default;
    virtual void notify(Notification notification, int parameter) = 0;
};

// What every page gets from the application.
struct PageServices {
    LinkState& state;
    TcpLink& tcp;
    Popups& popups;
    MainWindowSink& mainWindow;
};

class GeneralControl;

// A page as the main window sees it during a page switch.
class Page : public TcpClient {
  public:
    // Called on every created page when any page label is clicked, before the switch.
    virtual void onPageLabelClicked(PageId target) { (void)target; }
    // The take-over step, 150 ms after the switch to this page.
    virtual void takeOver() = 0;
    virtual void releaseSerial() { link().releaseSerial(); }
    // Busy pages keep the main window from switching.
    virtual bool busy() const { return false; }
    virtual PageLink& link() = 0;
    // The "General" page answers with itself; the others have no such role.
    virtual GeneralControl* asGeneral() { return nullptr; }
};

// Shared plumbing of the four pages: their link end, their timers and their notice timer.
class PageBase : public Page {
  public:
    PageBase(PageServices services, SerialPort& serial, Timers& timers, int noticeTimerId)
        : services_(services),
          link_(services.state, services.tcp, serial),
          timers_(timers),
          noticeTimerId_(noticeTimerId) {
        serial.setByteHandler([this](std::uint8_t byte, int port) { onSerialByte(byte, port); });
        timers.setHandler([this](int id) { onTimer(id); });
    }

    PageLink& link() override { return link_; }
    const PageLink& link() const { return link_; }
    Timers& timers() { return timers_; }

    virtual void onSerialByte(std::uint8_t byte, int portNumber) = 0;
    virtual void onTimer(int id) = 0;

  protected:
    // Show(text, delay) of the notice, with this page's own close timer.
    void showNotice(const std::string& text, int delayMs = 1500) {
        timers_.start(noticeTimerId_, delayMs);
        services_.popups.notice.show(text);
    }
    // The notice close timer fired.
    void closeNotice() {
        timers_.stop(noticeTimerId_);
        services_.popups.notice.close();
    }
    int noticeTimerId() const { return noticeTimerId_; }

    LinkState& state() { return services_.state; }
    const LinkState& state() const { return services_.state; }
    Popups& popups() { return services_.popups; }
    void notifyMainWindow(Notification n, int parameter) { services_.mainWindow.notify(n, parameter); }

  private:
    PageServices services_;
    PageLink link_;
    Timers& timers_;
    int noticeTimerId_;
};

}  // namespace tessaroute

namespace tessaroute {

// What the main window asks of the "General" page beyond the page switch.
class GeneralControl {
  public:
    virtual ~GeneralControl() = default;
    // Close COM, run on a serial failure anywhere.
    virtual void closeCom() = 0;
    // The matrix search, also started by the main window after a configuration.
    virtual void search() = 0;
};

}  // namespace tessaroute
