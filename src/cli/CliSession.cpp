/*
 * Runs one command against the program's pages without a window. Observers on traffic, popups,
 * timers, pages and outcomes do no work on the command themselves; they call poke, which posts a
 * single evaluate to the event loop. Evaluate moves the command through preparing, opening,
 * settling and running, and asks the task for an exit code, which finish hands to the caller.
 * Outcomes pile up in one list, and marks taken before an action tell its outcomes from older
 * ones.
 */
#include "cli/CliSession.h"

#include "edid/EdidPage.h"
#include "firmware/FirmwarePage.h"
#include "general/GeneralPage.h"
#include "link/CommandFrame.h"
#include "link/Protocol.h"
#include "matrix/MatrixPage.h"
#include "page/NoticeTexts.h"

namespace tessaroute::cli {

CliSession::CliSession(CliPlatform platform, CliOutput& output, const LinkChoice& link, bool trace,
                       MatrixNames names)
    : platform_(std::move(platform)),
      output_(output),
      link_(link),
      names_(std::move(names)),
      files_(platform_.files),
      // The pages choose files through the command's words.
      program_({platform_.timers, platform_.tcp, platform_.serialPorts, platform_.discovery, files_,
                platform_.clock, platform_.post},
               link, &names_),
      timers_(platform_.timers.create()),
      downloads_(platform_.kept ? *platform_.kept : program_.settings, [this] { return platform_.keptKey; }) {
    program_.traffic.setObserver([this, trace](PageId page, const console::TrafficLine& line) {
        // Tracing affects the printing alone; the poke is needed either way, since traffic may
        // have changed what the task waits for.
        if (trace) output_.message(std::string(pageTitle(page)) + "  " + line.text());
        poke();
    });
    program_.popups.notice.setObserver([this] { onNotice(); });
    program_.popups.busy.setObserver([this] { poke(); });
    program_.popups.messageBox.setObserver([this] {
        if (program_.popups.messageBox.shown()) {
            output_.message(program_.popups.messageBox.text());
            // Nobody is there to press OK.
            program_.popups.messageBox.close();
        }
        poke();
    });
    timers_->setHandler([this](int id) {
        // Stopped at its first tick, so one startLimit gives one expiry.
        timers_->stop(id);
        if (id == kLimitTimer) limitReached_ = true;
        poke();
    });
    program_.logic.addOutcomeObserver([this](const Outcome& outcome) {
        outcomes_.push_back(outcome);
        poke();
    });
    downloads_.attach(program_.logic, program_.pages);
    program_.logic.attach(program_.pages, *this);
    general().setChangeCallback([this] { poke(); });
}

CliSession::~CliSession() {
    *alive_ = false;
    // Done here, while the members that the observers use still exist.
    program_.detach();
}

GeneralPage& CliSession::general() {
    return program_.general();
}

MatrixPage& CliSession::matrix() {
    auto& page = program_.matrix();
    // Set on each access, because the page may have been made by this very call; setting it again
    // changes nothing.
    page.setChangeHandler([this] { poke(); });
    return page;
}

EdidPage& CliSession::edid() {
    auto& page = program_.edid();
    page.setChangeHandler([this] { poke(); });
    return page;
}

FirmwarePage& CliSession::firmware() {
    auto& page = program_.firmware();
    page.setChangeHandler([this] { poke(); });
    return page;
}

// Finds the earliest match at or after the mark. The pointer leads into the list, so use it before
// another outcome is recorded.
const Outcome* CliSession::outcomeOf(Operation operation, std::size_t since) const {
    for (std::size_t i = since; i < outcomes_.size(); ++i)
        if (outcomes_[i].operation == operation) return &outcomes_[i];
    return nullptr;
}

int CliSession::exitCode(const Outcome& outcome) {
    switch (outcome.kind) {
        case OutcomeKind::Done:
            return kDone;
        case OutcomeKind::Refused:
        case OutcomeKind::Standby:
            return kRefused;
        case OutcomeKind::TimedOut:
            return kTimeOut;
        case OutcomeKind::LinkLost:
            return kNoLink;
        case OutcomeKind::NotSent:
            // A command that was not sent counts as a link error if the link was closed, and as a
            // refusal otherwise.
            return outcome.detail == kLinkNotOpen ? kNoLink : kRefused;
    }
    return kRefused;
}

bool CliSession::interrupt() {
    // A second Ctrl-C gets true without the logic being asked again. On the first, if the logic
    // does not agree to close, the flag is set for the task to see and the command runs on.
    if (interrupted_ || program_.logic.closeRequested()) return true;
    interrupted_ = true;
    output_.message(program_.logic.closeQuestion());
    poke();
    return false;
}

void CliSession::startLimit(int ms) {
    // Cleared first, so that an earlier expiry is not taken for this one.
    limitReached_ = false;
    timers_->start(kLimitTimer, ms);
}

bool CliSession::switchesRead() const {
    // The IR setting is read first, then the beep setting.
    return outcomeOf(Operation::Beep, openMark_) != nullptr;
}

bool CliSession::linkUp() const {
    return linkOpen(link_, program_.state);
}

void CliSession::onNotice() {
    const bool shown = program_.popups.notice.shown();
    const std::string& text = program_.popups.notice.text();
    // An open notice takes a later text too (the program-wide text); each new one is printed.
    if (shown && (!noticeShown_ || text != noticeText_)) {
        // The same text shown again after the notice was closed is printed again; repeated signals
        // for an open, unchanged notice are not.
        noticeText_ = text;
        notices_.push_back(text);
        output_.message(text);
    }
    noticeShown_ = shown;
    poke();
}

void CliSession::poke() {
    // Several pokes before the posted check runs lead to one check; before run and after finish
    // they are ignored.
    if (checkPending_ || phase_ == Phase::Done || phase_ == Phase::Idle) return;
    checkPending_ = true;
    platform_.post([this, alive = std::weak_ptr<bool>(alive_)] {
        // The session may be gone by the time the loop gets here; the weak pointer shows it
        // without touching the object.
        if (alive.expired()) return;
        // Cleared before evaluating, so that a change made during the evaluation can queue the
        // next check.
        checkPending_ = false;
        evaluate();
    });
}

void CliSession::run(const CommandSpec& command, CliTask& task, std::function<void(int)> finished) {
    // The command and the task are kept by address and must live until finished is called.
    command_ = &command;
    task_ = &task;
    finished_ = std::move(finished);
    // Everything starts from the event loop, so that even an exit code of the first step reaches it.
    phase_ = Phase::Preparing;
    poke();
}

void CliSession::openLink() {
    // Taken before the clicks, as the connection's outcome may be recorded while they run.
    openMark_ = outcomes_.size();
    openLinkOn(general(), link_, program_.state);
}

std::optional<int> CliSession::linkOpened() {
    const Outcome* opened = outcomeOf(Operation::Connect, openMark_);
    if (!opened) return std::nullopt;
    if (opened->done()) return kDone;
    const bool tcp = link_.kind == LinkChoice::Kind::Tcp;
    std::string text = (tcp ? "Cannot connect to " : "Cannot open ") + linkName();
    const std::string reason = linkFailure();
    output_.message(text + (reason.empty() ? "." : ": " + reason + "."));
    return kNoLink;
}

std::string CliSession::linkName() const {
    if (link_.kind == LinkChoice::Kind::Tcp)
        return link_.address + ":" + std::to_string(TcpLink::kMatrixPort);
    const std::string com = "COM" + std::to_string(link_.portNumber);
    return link_.devicePath.empty() ? com : link_.devicePath;
}

std::string CliSession::linkFailure() const {
    if (link_.kind == LinkChoice::Kind::Tcp) return platform_.tcp.failureText();
    // The serial port is reached through the active page; if that page was not created, there is
    // no reason to give.
    Page* page = program_.pages.created(program_.state.activePage);
    return page ? page->link().serial().failureText() : std::string();
}

void CliSession::reportLinkLost() {
    // The loss is told once per session.
    if (lossReported_) return;
    lossReported_ = true;
    std::string text = linkLostText(program_.state);
    if (!link_.devicePath.empty() && link_.kind == LinkChoice::Kind::Serial)
        text = "The serial port " + link_.devicePath + " went away.";
    const std::string reason = linkFailure();
    output_.message(reason.empty() ? text : text + " (" + reason + ")");
}

// The phases are tested one after another without else, so a single call can pass through several;
// a return means waiting for the next poke or being finished.
void CliSession::evaluate() {
    if (phase_ == Phase::Preparing) {
        if (const auto code = task_->prepare(*this)) {
            finish(*code);
            return;
        }
        if (command_->needsLink) {
            phase_ = Phase::Opening;
            openLink();
        } else {
            phase_ = Phase::Running;
            task_->start(*this);
        }
    }
    if (phase_ == Phase::Opening) {
        const auto opened = linkOpened();
        if (!opened) return;
        if (*opened != kDone) {
            finish(*opened);
            return;
        }
        phase_ = Phase::Settling;
        startLimit(kSettleMs);
    }
    // A link that goes away ends the command; the task hears of it first, through its outcome.
    if ((phase_ == Phase::Settling || phase_ == Phase::Running) && command_->needsLink && !linkUp() &&
        !failure_) {
        // Noted, not acted on here: a running task can still return its own outcome's code, or
        // fall back on this one.
        failure_ = kNoLink;
        reportLinkLost();
    }
    if (phase_ == Phase::Settling) {
        if (failure_) {
            finish(*failure_);
            return;
        }
        // A matrix that leaves the settings unanswered delays the command by the settling time but
        // does not stop it.
        if (!switchesRead() && !limitReached_) return;
        timers_->stop(kLimitTimer);
        // Without this, a task could take the settling limit's expiry for one of its own.
        limitReached_ = false;
        phase_ = Phase::Running;
        task_->start(*this);
    }
    // A check queued during the evaluation that finished the command stops here.
    if (phase_ != Phase::Running) return;
    if (const auto code = task_->check(*this)) finish(*code);
}

void CliSession::finish(int code) {
    // Set before the callback, so that pokes caused by it are ignored. Callers leave evaluate
    // straight after finish.
    phase_ = Phase::Done;
    if (finished_) finished_(code);
}

}  // namespace tessaroute::cli
