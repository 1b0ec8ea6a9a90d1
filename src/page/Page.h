#pragma once

#include <string>
#include <vector>

#include "link/LinkState.h"
#include "link/LinkTraffic.h"
#include "link/PageLink.h"
#include "link/TcpLink.h"
#include "link/Timers.h"
#include "page/ConnectWait.h"
#include "page/LinkLostTexts.h"
#include "page/NoticeTexts.h"
#include "page/Outcome.h"
#include "page/Popups.h"
#include "page/Settings.h"
#include "page/TimedNotice.h"

namespace tessaroute {

// Numbered notifications the pages and the serial driver send to the main window.
enum class Notification {
    PageBusy = 1049,        // 1: disable the page buttons, 0: enable them
    Configure = 1053,       // 1: a configuration was sent, 3: a serial port failed
    MatrixAnswered = 1054,  // kConfigurationConfirmed or kMatrixFound
};

// Parameters of MatrixAnswered.
inline constexpr int kConfigurationConfirmed = 1;  // the matrix confirmed a network configuration
inline constexpr int kMatrixFound = 2;             // a search found a matrix

// Parameters of Configure that report a lost link; the main window passes the loss on to every page.
inline constexpr int kSerialFailedParameter = 3;
inline constexpr int kTcpClosedParameter = 4;

// Which link went away: a serial port failed, or the matrix closed the TCP connection.
enum class LinkLoss { Serial, Tcp };

class MainWindowSink {
  public:
    virtual ~MainWindowSink() = default;
    virtual void notify(Notification notification, int parameter) = 0;
    // An operation of a page ended: how, and with what.
    virtual void outcome(const Outcome& outcome) { (void)outcome; }
    // The link was opened or closed by the operator: "link opened: COM3".
    virtual void linkEvent(const std::string& text) { (void)text; }
};

// What every page gets from the application.
struct PageServices {
    LinkState& state;
    TcpLink& tcp;
    Popups& popups;
    MainWindowSink& mainWindow;
    Settings& settings;
    // Sees the frames a page received while nothing waited for them (nullptr: nobody).
    LinkTraffic* traffic = nullptr;
};

// A page as the main window sees it during a page switch.
class Page : public TcpClient {
  public:
    virtual PageId pageId() const = 0;
    // Called on every created page when any page label is clicked, before the switch.
    virtual void onPageLabelClicked(PageId target) { (void)target; }
    // The take-over step, 150 ms after the switch to this page (and once more when a TCP connect
    // it waited for completes).
    virtual void takeOver() = 0;
    virtual void releaseSerial() { link().releaseSerial(); }
    // Busy pages keep the main window from switching.
    virtual bool busy() const { return false; }
    // Non-empty while closing the program now could do harm: the question to ask first.
    virtual std::string closeWarning() const { return {}; }
    virtual PageLink& link() = 0;
    // A link went away (told to every created page, and possibly twice for one loss).
    virtual void linkLost(LinkLoss loss) { (void)loss; }
};

// A run of a page's timer ids, both ends included.
struct TimerSpan {
    int first;
    int last;
};

// Shared plumbing of the pages: their link end, their timers, their notice with its close timer,
// the take-over check at page entry and the standby rule.
class PageBase : public Page {
  public:
    // Timers 1 to 79 hold most of a page's exchanges, its notice and its progress animation; a page
    // names the ones it keeps outside them in its exchange spans (General 91, EDID 80 to 85).
    static constexpr TimerSpan kPageTimers{1, 79};
    // The take-over's wait for a connect still under way; no page uses this id otherwise.
    static constexpr int kTakeOverWaitTimer = 95;

    // `exchangeTimers`: every timer a standby report must stop, those outside 1 to 79 included.
    PageBase(PageId id, PageServices services, SerialPort& serial, Timers& timers, int noticeTimerId,
             std::vector<TimerSpan> exchangeTimers = {kPageTimers})
        : id_(id),
          services_(services),
          link_(services.state, services.tcp, serial),
          timers_(timers),
          notice_(services.popups.notice, timers, noticeTimerId),
          exchangeTimers_(std::move(exchangeTimers)),
          takeOverWait_(timers, kTakeOverWaitTimer) {
        // A page that is not the active one never acts on what the link brings.
        serial.setByteHandler([this](std::uint8_t byte, int port) {
            if (active()) onSerialByte(byte, port);
        });
        timers.setHandler([this](int id) {
            if (!takeOverWait_.onTimer(id)) onTimer(id);
        });
        link_.setConnectHandler([this](int error) { takeOverWait_.onConnect(error); });
        link_.setCloseHandler([this] { tcpClosed(); });
    }

    PageId pageId() const override { return id_; }
    // The page the operator (or the command line) works on: the only one that acts on frames.
    bool active() const { return services_.state.activePage == id_; }
    PageLink& link() override { return link_; }
    const PageLink& link() const { return link_; }
    Timers& timers() { return timers_; }
    const Timers& timers() const { return timers_; }

    virtual void onSerialByte(std::uint8_t byte, int portNumber) = 0;
    virtual void onTimer(int id) = 0;

    // The link lost rule every page's exchanges honour. A lost link (the main window's serial
    // failure, or the socket's close, which the page bound to it hears first and the main window
    // then tells every page) can bring no answer: an exchange in flight on it ends at once with
    // its exchange timers stopped, the busy popup closed, the page idle (1049 with 0) and one
    // notice, the lost link's own text (LinkLostTexts.h): the program did not try to open it. A loss
    // of the link the page does not use (the other LinkMode) changes nothing here.
    //
    // A page opts in by overriding onLinkLost() to clear its own busy state (and mark what it read
    // as stale), and exchangeInFlight() when busy() does not cover all its exchanges. The base does
    // the rest. A page may hear one loss twice: both hooks must bear that.
    void linkLost(LinkLoss loss) override {
        if ((loss == LinkLoss::Tcp) != state().tcp()) return;
        const bool inFlight = exchangeInFlight();
        if (inFlight) {
            for (const TimerSpan& span : exchangeTimers_) timers_.stopRange(span.first, span.last);
            popups().busy.close();
        }
        onLinkLost(loss);
        if (!inFlight) return;
        showNotice(linkLostText(state()));
        tellPageBusy(false);
    }

  protected:
    // The link this page's operations go on is there: the socket in TCP mode, the page's own port
    // open in serial mode. Otherwise the notice says which is missing and the operation is not
    // started.
    bool linkReadyOrNotice() {
        if (linkReady()) return true;
        showNoLinkNotice();
        return false;
    }
    // What a page that cannot send says: the loss when the link went by itself, else the open or
    // connect that the take-over tried.
    void showNoLinkNotice() { showNotice(noLinkText(state())); }
    bool linkReady() const { return state().tcp() ? state().socketConnected : link_.serial().isOpen(); }
    // A page built while the COM link is open can be used at once: its own port opens now.
    void openPortIfComOpen() {
        if (!state().tcp() && state().comOpen && state().comPortNumber != 0) link_.bindSerial();
    }
    // A frame arrived that no step of the page waits for: it is shown as unexpected, nothing else.
    void unexpected(const CommandFrame& frame) {
        if (services_.traffic) services_.traffic->onUnexpected(id_, frame.view());
    }
    // The operation ended: whoever listens (the command line, the server, the event lines) learns
    // how.
    void publish(Outcome outcome) {
        outcome.page = id_;
        services_.mainWindow.outcome(outcome);
    }
    void linkEvent(const std::string& text) { services_.mainWindow.linkEvent(text); }

    // The take-over's connect failed after its wait: the entry work the page would have done is
    // refused, and a page whose entry is an operation says so in its outcome.
    virtual void entryRefused() {}

    // The page's own part of a lost link, on the link it uses; see linkLost().
    virtual void onLinkLost(LinkLoss loss) { (void)loss; }
    // An exchange of the page waits for an answer.
    virtual bool exchangeInFlight() const { return busy(); }

    // Show(text, delay) of the notice, with this page's own close timer.
    void showNotice(const std::string& text, int delayMs = notice::kNoticeMs) { notice_.show(text, delayMs); }
    // The notice close timer fired.
    void closeNotice() { notice_.close(); }
    int noticeTimerId() const { return notice_.timerId(); }

    // The take-over check every page makes at entry: true when the link is there for the page's
    // entry work (in serial mode the page's own port is then open); otherwise it has shown why not.
    // A TCP connect of the page switch that is still under way is waited for up to 3 s: when it
    // completes, the take-over step runs again (so the step's work belongs after this check); when
    // it fails or does not come, the socket is closed and the notice tells.
    // The serial port is opened afresh, clear of anything stale, unless the page has used it since
    // it was chosen: the answer to what went out may be on its way, and a reopen purges it. Entry
    // work must then not come between an exchange in flight and its answer either.
    bool linkTakenOver() {
        if (state().tcp()) {
            if (state().socketConnected) {
                takeOverWait_.cancel();
                return true;
            }
            if (services_.tcp.client() == this && link_.connectPending()) {
                takeOverWait_.start([this](bool connected) { connected ? takeOver() : takeOverFailed(); });
                return false;
            }
            showNoLinkNotice();
            return false;
        }
        // After a loss nothing is tried here: the notice names the loss, not a failed open.
        if (!state().comOpen) {
            showNoLinkNotice();
            return false;
        }
        if (link().serialBound() && (exchangeInFlight() || link().sentSinceChosen())) return true;
        if (link().bindSerial()) return true;
        showNotice(notice::kOpenComFailed);
        return false;
    }

    // A StandbyNotice ends every exchange of the page: its exchange timers stop, both popups
    // close and the standby notice stays for 2500 ms.
    void enterStandby() {
        for (const TimerSpan& span : exchangeTimers_) timers_.stopRange(span.first, span.last);
        popups().busy.close();
        popups().notice.close();
        showNotice(notice::kStandby, notice::kStandbyNoticeMs);
    }

    LinkState& state() { return services_.state; }
    const LinkState& state() const { return services_.state; }
    Popups& popups() { return services_.popups; }
    const Popups& popups() const { return services_.popups; }
    void notifyMainWindow(Notification n, int parameter) { services_.mainWindow.notify(n, parameter); }
    // The page's busy state as the main window sees it (1049): its page buttons refuse a switch
    // while the page is busy.
    void tellPageBusy(bool busy) { notifyMainWindow(Notification::PageBusy, busy ? 1 : 0); }
    Settings& settings() { return services_.settings; }

  private:
    void tcpClosed() {
        // Said before what it ends.
        if (state().tcp()) linkEvent("link lost: " + linkLostText(state()));
        linkLost(LinkLoss::Tcp);
        notifyMainWindow(Notification::Configure, kTcpClosedParameter);
    }
    void takeOverFailed() {
        // The socket went on to another page meanwhile: nothing of this page's to report.
        if (services_.tcp.client() != this) return;
        link_.disconnectTcp();
        showNotice(notice::kConnectFailed);
        entryRefused();
    }

    PageId id_;
    PageServices services_;
    PageLink link_;
    Timers& timers_;
    TimedNotice notice_;
    std::vector<TimerSpan> exchangeTimers_;
    ConnectWait takeOverWait_;
};

}  // namespace tessaroute
