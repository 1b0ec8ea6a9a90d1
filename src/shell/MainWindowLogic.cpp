/*
 * Turns label clicks, notifications and timer ticks into page switches, link hand-overs and the
 * texts of the configuration popup. A click goes through onPageLabelClicked to switchTo, which
 * shows the page and starts a one-shot; its tick comes back through onTimer and lets that page
 * take the link. The configuration follow-up moves the same way, one step starting the timer for
 * the next. Pages, host and General control are plain pointers that may be null, so attach has to
 * run before clicks have an effect. The observer is told of a change after the fields are set.
 */
#include "shell/MainWindowLogic.h"

#include <algorithm>

#include "page/LinkLostTexts.h"

namespace tessaroute {

namespace {

// Each page its own hand-over timer, below the main window's other timers.
static_assert([] {
    // The hand-over timers run on one timer object and are told apart by id alone, so with a
    // shared id the first table entry would take over for both pages. Comparing addresses keeps an
    // entry from being matched with itself.
    for (const PageName& page : kPageNames) {
        if (page.takeOverTimer < 1 || page.takeOverTimer > 6) return false;
        for (const PageName& other : kPageNames)
            if (&other != &page && other.takeOverTimer == page.takeOverTimer) return false;
    }
    return true;
}());

std::optional<PageId> pageOfTakeOverTimer(int id) {
    for (const PageName& page : kPageNames)
        if (page.takeOverTimer == id) return page.id;
    return std::nullopt;
}

}  // namespace

MainWindowLogic::MainWindowLogic(LinkState& state, Popups& popups, TimerFactory& timers)
    : state_(state),
      popups_(popups),
      timers_(timers.create()),
      configure_(timers.create()),
      notice_(popups.notice, *timers_, kNoticeTimer) {
    timers_->setHandler([this](int id) { onTimer(id); });
}

int MainWindowLogic::takeOverTimer(PageId page) {
    for (const PageName& entry : kPageNames)
        if (entry.id == page) return entry.takeOverTimer;
    return kPageNames[0].takeOverTimer;
}

void MainWindowLogic::attach(PageSet& pages, PageHost& host) {
    pages_ = &pages;
    host_ = &host;
    pages.ensure(PageId::General);
    host.showOnly(PageId::General);
    selected_ = PageId::General;
    changed();
}

// Pages for which created() gives null count as idle, and so does a window with no pages attached.
bool MainWindowLogic::anyPageBusy() const {
    if (!pages_) return false;
    return std::any_of(kPageIds.begin(), kPageIds.end(), [this](PageId id) {
        const Page* page = pages_->created(id);
        return page && page->busy();
    });
}

std::string MainWindowLogic::closeWarning() const {
    if (pages_)
        for (PageId id : kPageIds)
            if (const Page* page = pages_->created(id); page && !page->closeWarning().empty())
                return page->closeWarning();
    return {};
}

// Holds at most one open question. With a warning the first call stores it and returns false, a
// second call returns false without notifying again, and only closeAnswered(true) then gives true.
// Without a warning the first call already gives true.
bool MainWindowLogic::closeRequested() {
    if (!closeQuestion_.empty()) return false;  // already asked
    closeQuestion_ = closeWarning();
    if (closeQuestion_.empty()) return true;
    changed();
    return false;
}

bool MainWindowLogic::closeAnswered(bool close) {
    if (closeQuestion_.empty()) return false;
    closeQuestion_.clear();
    changed();
    return close;
}

// A busy page blocks the click entirely: neither the mark nor the link moves. Otherwise the mark
// is set before the switch, so it moves even when switchTo stops early for lack of a TCP link.
void MainWindowLogic::onPageLabelClicked(PageId target) {
    if (!host_ || !pages_ || anyPageBusy()) return;
    selected_ = target;
    changed();
    for (PageId id : kPageIds)
        if (Page* page = pages_->created(id)) page->onPageLabelClicked(target);
    switchTo(target);
}

void MainWindowLogic::switchTo(PageId target) {
    if (!host_ || !pages_) return;
    state_.activePage = target;
    // Only the page chosen last takes the link over: a quicker second click must not let the first
    // target open the port or report a socket that now belongs to another page.
    for (const PageName& page : kPageNames) timers_->stop(page.takeOverTimer);

    // In serial mode the other pages let go of the port before the target is shown, so that its
    // later take-over does not find the port held. In TCP mode nothing is released here.
    if (!state_.tcp()) {
        for (PageId id : kPageIds) {
            if (id == target) continue;
            if (Page* page = pages_->created(id)) page->releaseSerial();
        }
    }

    Page& page = pages_->ensure(target);
    host_->showOnly(target);
    // A click on the page before its take-over step would otherwise go to a closed port.
    if (!state_.tcp() && state_.comOpen) page.link().serialChosen();

    if (state_.tcp()) {
        if (!state_.linkUp) {
            // Nothing is tried here: after a loss the notice names it.
            notice_.show(noLinkText(state_));
            // The page stays shown and active, but no timer is started, so its take-over step does
            // not run until another switch.
            return;
        }
        page.link().connectTcp(&page);
    }
    // Example: a click on one page and 100 ms later on another stops the first timer at the second
    // click, so only the second page takes over, 250 ms after the first click.
    timers_->start(takeOverTimer(target), kTakeOverDelayMs);
}

void MainWindowLogic::notify(Notification notification, int parameter) {
    using Step = void (MainWindowLogic::*)();
    struct Handler {
        Notification notification;
        int parameter;
        Step run;
    };
    static constexpr Handler kHandlers[] = {
        {Notification::PageBusy, kBusy, &MainWindowLogic::disablePageButtons},
        {Notification::PageBusy, kIdle, &MainWindowLogic::enablePageButtons},
        {Notification::Configure, kConfigurationSent, &MainWindowLogic::openConfigurePopup},
        {Notification::Configure, kSerialFailure, &MainWindowLogic::serialFailed},
        {Notification::Configure, kTcpClosed, &MainWindowLogic::tcpClosed},
        {Notification::MatrixAnswered, kConfigurationConfirmed, &MainWindowLogic::configurationConfirmed},
        {Notification::MatrixAnswered, kMatrixFound, &MainWindowLogic::matrixFound},
    };
    for (const Handler& h : kHandlers) {
        if (h.notification == notification && h.parameter == parameter) {
            (this->*h.run)();
            return;
        }
    }
}

void MainWindowLogic::outcome(const Outcome& outcome) {
    for (const auto& observer : outcomeObservers_) observer(outcome);
}

void MainWindowLogic::onTimer(int id) {
    // Every main-window timer is a one-shot.
    timers_->stop(id);
    if (id == notice_.timerId()) {
        notice_.close();
        return;
    }
    if (auto page = pageOfTakeOverTimer(id)) {
        takeOver(*page);
        return;
    }
    using Step = void (MainWindowLogic::*)();
    struct Handler {
        int timer;
        Step run;
    };
    // With no answer to the search the delays add up from the confirmation: 2000 ms to the search
    // text, 2500 ms to the search, 7500 ms to the failure text and 8000 ms to the closing of the
    // popup.
    static constexpr Handler kHandlers[] = {
        {kConfirmedTimer, &MainWindowLogic::announceSearch},
        {kSearchStartTimer, &MainWindowLogic::startSearch},
        {kSearchLimitTimer, &MainWindowLogic::searchFailed},
        {kConfigureCloseTimer, &MainWindowLogic::closeConfigurePopup},
    };
    for (const Handler& h : kHandlers) {
        if (h.timer == id) {
            (this->*h.run)();
            return;
        }
    }
}

void MainWindowLogic::takeOver(PageId id) {
    if (!pages_) return;
    if (Page* page = pages_->created(id)) page->takeOver();
}

void MainWindowLogic::showInConfigurePopup(const std::string& text) {
    popups_.notice.setText(text);
    configure_.setText(text);
}

void MainWindowLogic::changed() {
    if (observer_) observer_();
}

void MainWindowLogic::disablePageButtons() {
    pageButtonsEnabled_ = false;
    changed();
}

void MainWindowLogic::enablePageButtons() {
    pageButtonsEnabled_ = true;
    changed();
}

void MainWindowLogic::openConfigurePopup() {
    // A configuration was just sent: an earlier confirmation says nothing about this one.
    configure_.setConfigurationSucceeded(false);
    configure_.open();
}

void MainWindowLogic::tellLinkLost(LinkLoss loss) {
    // The page that had the socket said a TCP loss as it heard it.
    if (loss == LinkLoss::Serial && !state_.tcp()) linkEvent("link lost: " + linkLostText(state_));
    // Set before the pages are told, so a page that reads it in linkLost already sees which link
    // failed.
    state_.lostByItself = loss == LinkLoss::Tcp ? LinkMode::Tcp : LinkMode::Serial;
    for (PageId id : kPageIds)
        if (Page* page = pages_->created(id)) page->linkLost(loss);
}

void MainWindowLogic::tcpClosed() {
    if (pages_) tellLinkLost(LinkLoss::Tcp);
}

void MainWindowLogic::serialFailed() {
    if (!pages_) return;
    // Exchanges on the port end first; the COM disconnect below then restarts the port probing.
    tellLinkLost(LinkLoss::Serial);
    // General is left out because its port is closed below, through closeCom() or its own
    // releaseSerial().
    for (PageId id : kPageIds)
        if (Page* page = pages_->created(id); page && id != PageId::General) page->releaseSerial();
    Page* general = pages_->created(PageId::General);
    if (!general) return;
    if (general_) {
        general_->closeCom();
    } else {
        // A "General" page without COM controls: the COM link is closed all the same.
        general->releaseSerial();
        state_.comOpen = false;
    }
}

void MainWindowLogic::configurationConfirmed() {
    configure_.setConfigurationSucceeded(true);
    showInConfigurePopup(ConfigurePopup::kSucceededText);
    timers_->start(kConfirmedTimer, kConfirmedDelayMs);
}

void MainWindowLogic::matrixFound() {
    // A limit left running would still put up the failure text 5000 ms after the search began,
    // although a matrix was found.
    timers_->stop(kSearchLimitTimer);
    configure_.close();
}

void MainWindowLogic::announceSearch() {
    showInConfigurePopup(kSearching);
    timers_->start(kSearchStartTimer, kSearchStartDelayMs);
}

void MainWindowLogic::startSearch() {
    if (pages_ && general_) general_->search();
    // Started even when no search could be made, so the popup still ends by way of searchFailed.
    timers_->start(kSearchLimitTimer, kSearchLimitMs);
}

void MainWindowLogic::searchFailed() {
    showInConfigurePopup(kSearchFailed);
    timers_->start(kConfigureCloseTimer, kConfigureCloseDelayMs);
}

void MainWindowLogic::closeConfigurePopup() {
    configure_.close();
}

}  // namespace tessaroute
