#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "general/GeneralControl.h"
#include "link/LinkState.h"
#include "link/Timers.h"
#include "page/NoticeTexts.h"
#include "page/Page.h"
#include "page/PageSet.h"
#include "page/Popups.h"
#include "page/TimedNotice.h"
#include "shell/ConfigurePopup.h"
#include "shell/PageHost.h"

namespace tessaroute {

// The main window's decisions: the selected-page marks, the page switch and the link hand-over,
// the notifications from pages and serial ports, and the configuration follow-up flow.
class MainWindowLogic : public MainWindowSink {
  public:
    // Main-window timer ids; 1 to 6 are the pages' hand-over timers (the page table, link/PageId.h).
    static constexpr int kConfirmedTimer = 7;    // confirmation shown, search announced next
    static constexpr int kSearchStartTimer = 8;  // the follow-up search starts
    static constexpr int kSearchLimitTimer = 9;  // no matrix answered the search
    static constexpr int kConfigureCloseTimer = 10;
    static constexpr int kNoticeTimer = 55;

    static constexpr int kTakeOverDelayMs = 150;
    static constexpr int kNoticeDelayMs = notice::kNoticeMs;
    static constexpr int kConfirmedDelayMs = 2000;
    static constexpr int kSearchStartDelayMs = 500;
    static constexpr int kSearchLimitMs = 5000;
    static constexpr int kConfigureCloseDelayMs = 500;

    // Notification parameters.
    static constexpr int kBusy = 1;
    static constexpr int kIdle = 0;
    static constexpr int kConfigurationSent = 1;
    static constexpr int kSerialFailure = kSerialFailedParameter;
    static constexpr int kTcpClosed = kTcpClosedParameter;
    static constexpr int kConfigurationConfirmed = tessaroute::kConfigurationConfirmed;
    static constexpr int kMatrixFound = tessaroute::kMatrixFound;

    static constexpr const char* kSearching = "Searching Matrix IP . . .";
    static constexpr const char* kSearchFailed = "Search Matrix IP failed!";

    MainWindowLogic(LinkState& state, Popups& popups, TimerFactory& timers);

    // The window opens: the "General" page is created and shown, its label marked.
    void attach(PageSet& pages, PageHost& host);
    // The window is going away: no page is reached any more.
    void detach() {
        host_ = nullptr;
        pages_ = nullptr;
    }
    // The "General" page's COM disconnect and search, wired by whoever builds that page.
    void setGeneral(GeneralControl* general) { general_ = general; }

    // Left button down on a page label.
    void onPageLabelClicked(PageId target);
    // The page switch with its link hand-over (also run by a click on the selected label).
    void switchTo(PageId target);

    void notify(Notification notification, int parameter) override;
    void outcome(const Outcome& outcome) override;
    // Told of every page's outcomes, in the order they come; returns nothing to remove: observers
    // live as long as the logic.
    // Hears the link's events: opened, closed by the operator, lost and how.
    void addLinkEventObserver(std::function<void(const std::string&)> observer) {
        linkEventObservers_.push_back(std::move(observer));
    }
    void linkEvent(const std::string& text) override {
        for (const auto& observer : linkEventObservers_) observer(text);
    }
    void addOutcomeObserver(std::function<void(const Outcome&)> observer) {
        outcomeObservers_.push_back(std::move(observer));
    }

    bool selected(PageId page) const { return selected_ == page; }
    bool pageButtonsEnabled() const { return pageButtonsEnabled_; }
    bool anyPageBusy() const;

    // The close button or the system's close request: true when the program may end now;
    // otherwise the question of a page that warns is open until closeAnswered().
    bool closeRequested();
    // The operator answered the question: true for "Close", false for "Cancel". True when the
    // program ends now.
    bool closeAnswered(bool close);
    // What a page warns of now, empty when the program may end without asking.
    std::string closeWarning() const;
    // The open question, empty when none is open.
    const std::string& closeQuestion() const { return closeQuestion_; }
    ConfigurePopup& configurePopup() { return configure_; }
    const ConfigurePopup& configurePopup() const { return configure_; }
    Timers& timers() { return *timers_; }

    static int takeOverTimer(PageId page);

    // Called after the marks or the page-button state changed.
    void setObserver(std::function<void()> observer) { observer_ = std::move(observer); }

  private:
    void onTimer(int id);
    void takeOver(PageId page);
    void showInConfigurePopup(const std::string& text);
    void changed();

    void disablePageButtons();
    void enablePageButtons();
    void openConfigurePopup();
    void serialFailed();
    void tcpClosed();
    void tellLinkLost(LinkLoss loss);
    void configurationConfirmed();
    void matrixFound();
    void announceSearch();
    void startSearch();
    void searchFailed();
    void closeConfigurePopup();

    LinkState& state_;
    Popups& popups_;
    std::unique_ptr<Timers> timers_;
    ConfigurePopup configure_;
    TimedNotice notice_;
    PageSet* pages_ = nullptr;
    PageHost* host_ = nullptr;
    GeneralControl* general_ = nullptr;
    PageId selected_ = PageId::General;
    bool pageButtonsEnabled_ = true;
    std::string closeQuestion_;
    std::function<void()> observer_;
    std::vector<std::function<void(const Outcome&)>> outcomeObservers_;
    std::vector<std::function<void(const std::string&)>> linkEventObservers_;
};

}  // namespace tessaroute
