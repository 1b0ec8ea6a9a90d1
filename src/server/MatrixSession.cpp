/*
 * Operates the matrix by clicking the program's pages as a person would, one queued operation at a
 * time. submit and queueInternal fill queue_; poke posts a single evaluate, which follows the
 * link, moves the current operation through its stages, picks the next and ends with diff. Results
 * come back as outcomes gathered from the program's logic and read from outcomeMark_ on, and
 * finishCurrent hands the answer to the caller's callback. Timers bound the operations and drive
 * reconnecting. start() must be called first, because poke does nothing before it.
 */
#include "server/MatrixSession.h"

#include <algorithm>

#include "backup/KeptPresets.h"
#include "edid/EdidPage.h"
#include "edid/EdidTable.h"
#include "general/GeneralPage.h"
#include "matrix/MatrixPage.h"

namespace tessaroute::server {

namespace {

using Kind = Operation::Kind;
using Code = OperationResult::Code;

// The preset rows are read as the page is built: copied in first, with the EDIDs the program
// downloaded to this matrix, which a backup holds.
MemorySettings presetsOf(const Settings* program, const std::string& namesKey) {
    // A null `program` gives an empty copy, and values that are not stored are left out. An empty
    // namesKey skips the EDIDs, as they are kept under that key.
    MemorySettings copy;
    if (!program) return copy;
    for (int row = 1; row <= 8; ++row)
        for (const char* field : {stored::kPresetName, stored::kPresetInputs})
            if (auto value = program->value(stored::presetKey(row, field)))
                copy.setValue(stored::presetKey(row, field), *value);
    for (int n = 1; n <= 8 && !namesKey.empty(); ++n)
        if (auto value = program->value(backup::EdidDownloads::key(namesKey, n)))
            copy.setValue(backup::EdidDownloads::key(namesKey, n), *value);
    return copy;
}

}  // namespace

// program_ receives platform_ and the address of names_, and downloads_ receives
// program_.settings, so these members must be declared before the ones that use them.
MatrixSession::MatrixSession(SessionPlatform platform, const cli::LinkChoice& link, MatrixNames names,
                             const Settings* presets, int refreshSeconds, std::string namesKey)
    : platform_(std::move(platform)),
      link_(link),
      names_(std::move(names)),
      refreshSeconds_(refreshSeconds),
      program_(platform_, link, &names_, presetsOf(presets, namesKey)),
      timers_(platform_.timers.create()),
      namesKey_(std::move(namesKey)),
      downloads_(program_.settings, [this] { return namesKey_; }) {
    program_.traffic.setObserver([this](PageId, const console::TrafficLine&) { poke(); });
    // Nobody is there to press OK: a notice or message box is closed once it has been shown.
    program_.popups.notice.setObserver([this] {
        if (program_.popups.notice.shown())
            platform_.post([this, alive = std::weak_ptr<bool>(alive_)] {
                // alive_ dies with the session, so an expired pointer means `this` must not be
                // touched; shown() is asked again because the notice may have closed while this
                // waited.
                if (!alive.expired() && program_.popups.notice.shown()) program_.popups.notice.close();
            });
        poke();
    });
    program_.popups.messageBox.setObserver([this] {
        if (program_.popups.messageBox.shown()) program_.popups.messageBox.close();
        poke();
    });
    program_.popups.busy.setObserver([this] { poke(); });
    timers_->setHandler([this](int id) { onTimer(id); });
    program_.logic.addOutcomeObserver([this](const Outcome& outcome) {
        // Stored rather than acted on here: runCurrent looks through them in the pass that poke
        // asks for.
        outcomes_.push_back(outcome);
        if (outcome.kind == OutcomeKind::Standby) publishEvent({.type = MatrixEvent::Type::Standby});
        if (outcome.operation == tessaroute::Operation::Status && outcome.done())
            publishEvent({.type = MatrixEvent::Type::Status});
        poke();
    });
    program_.logic.attach(program_.pages, *this);
    downloads_.attach(program_.logic, program_.pages);
    // Names and presets are only read here: a restore does not write them (the API reports them).
    backup_ = std::make_unique<backup::BackupEngine>(
        backup::BackupEngine::Host{.logic = program_.logic,
                                   .pages = program_.pages,
                                   .downloads = downloads_,
                                   .names = [this] { return names_; },
                                   .storeNames = [](const MatrixNames&) -> std::optional<std::string> {
                                       return std::string("the server reads names only");
                                   },
                                   .presets = [this] { return this->presets(); },
                                   .storePresets = [](const std::array<backup::Preset, backup::kPorts>&) {},
                                   .wake = [this] { poke(); }});
    general().setChangeCallback([this] { poke(); });
    matrix().setChangeHandler([this] { poke(); });
    edid().setChangeHandler([this] { poke(); });
}

MatrixSession::~MatrixSession() {
    *alive_ = false;
    program_.detach();
}

GeneralPage& MatrixSession::general() {
    return program_.general();
}
MatrixPage& MatrixSession::matrix() {
    return program_.matrix();
}
EdidPage& MatrixSession::edid() {
    return program_.edid();
}
const GeneralPage& MatrixSession::general() const {
    return const_cast<MatrixSession*>(this)->general();
}
const MatrixPage& MatrixSession::matrix() const {
    return const_cast<MatrixSession*>(this)->matrix();
}
const EdidPage& MatrixSession::edid() const {
    return const_cast<MatrixSession*>(this)->edid();
}

int MatrixSession::route(int output) const {
    return matrix().output(output).checkedInput;
}
bool MatrixSession::routeStale(int output) const {
    return matrix().output(output).stale;
}
bool MatrixSession::beepKnown() const {
    return general().beepKnown();
}
bool MatrixSession::beep() const {
    return general().beepChecked();
}
bool MatrixSession::irKnown() const {
    return general().irKnown();
}
bool MatrixSession::ir() const {
    return general().irChecked();
}
std::string MatrixSession::device() const {
    return general().deviceText();
}
std::string MatrixSession::version() const {
    return general().versionText();
}
std::string MatrixSession::edidLabel(int input) const {
    return edid().inputLabel(input);
}
// `line` counts from 0, and at() throws for one that does not exist.
bool MatrixSession::portConnected(int line) const {
    return general().portLines().at(static_cast<std::size_t>(line)).connected;
}
std::string MatrixSession::portLine(int line) const {
    return general().portLines().at(static_cast<std::size_t>(line)).text;
}
// Rows count from 1 here and from 0 on the page; column 0 holds the name, columns 1 to 8 the
// inputs.
std::string MatrixSession::presetName(int row) const {
    return matrix().presetCell(row - 1, 0);
}
std::array<backup::Preset, backup::kPorts> MatrixSession::presets() const {
    return backup::keptPresets(&program_.settings);
}
// Gives eight entries, one per column: a cell of "5" gives 5, while "", "9" or "12" gives 0.
std::vector<int> MatrixSession::presetInputs(int row) const {
    std::vector<int> inputs;
    for (int k = 1; k <= 8; ++k) {
        const std::string& cell = matrix().presetCell(row - 1, k);
        inputs.push_back(cell.size() == 1 && cell[0] >= '1' && cell[0] <= '8' ? cell[0] - '0' : 0);
    }
    return inputs;
}

void MatrixSession::serialFailed() {
    program_.logic.notify(Notification::Configure, MainWindowLogic::kSerialFailure);
    poke();
}

void MatrixSession::start() {
    // Set before anything else, since poke returns at once until then. A refreshSeconds_ of 0
    // leaves out the periodic refresh.
    started_ = true;
    eventsSeen_.start(*this);
    if (refreshSeconds_ > 0) timers_->start(kRefreshTimer, refreshSeconds_ * 1000);
    openLink();
    poke();
}

bool MatrixSession::submit(const Operation& operation, Done done) {
    // On false the callback is dropped uncalled. Once taken, it is called from finishCurrent, for
    // failures too.
    if (queue_.size() >= kQueueLimit) return false;
    queue_.push_back({operation, std::move(done)});
    poke();
    return true;
}

// Work the session asks of itself, with no callback. One of the same kind already running or
// waiting, a client's included, makes it needless; with a full queue it is dropped silently.
void MatrixSession::queueInternal(Kind kind) {
    const auto same = [kind](const Pending& p) { return p.operation.kind == kind; };
    if ((current_ && same(*current_)) || std::any_of(queue_.begin(), queue_.end(), same)) return;
    if (queue_.size() >= kQueueLimit) return;
    queue_.push_back({Operation{.kind = kind}, nullptr, true});
    poke();
}

// Many changes in a row lead to one evaluate: the first posts it, the rest see checkPending_. The
// flag is cleared before evaluate runs, so a poke made during it posts a further pass.
void MatrixSession::poke() {
    if (checkPending_ || !started_) return;
    checkPending_ = true;
    platform_.post([this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.expired()) return;
        checkPending_ = false;
        evaluate();
    });
}

void MatrixSession::onTimer(int id) {
    // Makes each timer fire once; those that are to run again are started again below.
    timers_->stop(id);
    switch (id) {
        case kLimitTimer:
            // A change that was confirmed stays confirmed when its read-back does not come.
            if (current_ && backupKind(current_->operation.kind)) {
                // The engine is cancelled before the answer, else it would be left running with no
                // operation to advance it.
                backup_->cancel("no end in time");
                finishCurrent({Code::TimedOut, "no end in time"});
            } else if (current_ && stage_ == Stage::ReadingBack)
                finishCurrent(*readBack_);
            else if (current_)
                finishCurrent({Code::TimedOut, "no answer in time"});
            break;
        // Nothing to do but the poke below: pageSettled sees that this timer no longer runs and
        // stops waiting for the entry reads.
        case kEntryTimer:
            break;
        case kRetryTimer:
            openLink();
            break;
        case kDownTimer:
            // The link is still down after the settling time; the poke below then lets the current
            // operation end with NoLink.
            if (!linkOpen() && up_) {
                up_ = false;
                publishEvent({.type = MatrixEvent::Type::Link, .on = false});
                scheduleRetry();
            }
            break;
        case kAttemptTimer:
            opening_ = false;
            if (!linkOpen()) scheduleRetry();
            break;
        case kRefreshTimer:
            if (up_) queueInternal(Kind::Refresh);
            timers_->start(kRefreshTimer, refreshSeconds_ * 1000);
            break;
        default:
            break;
    }
    poke();
}

bool MatrixSession::switching() const {
    for (PageId page : kPageIds)
        if (const_cast<MainWindowLogic&>(program_.logic)
                .timers()
                .isRunning(MainWindowLogic::takeOverTimer(page)))
            return true;
    return false;
}

// Each retry doubles the wait up to kLastRetryMs, so 1000 ms would be followed by 2000 and 4000;
// watchLink resets it once the link is up. A retry already waiting is left as it is.
void MatrixSession::scheduleRetry() {
    if (timers_->isRunning(kRetryTimer)) return;
    timers_->start(kRetryTimer, retryMs_);
    retryMs_ = std::min(retryMs_ * 2, kLastRetryMs);
}

// As the operator does: back to the "General" page, then its connect button.
void MatrixSession::openLink() {
    if (linkOpen()) return;
    if (!program_.logic.selected(PageId::General)) {
        program_.logic.onPageLabelClicked(PageId::General);
        // The page needs its hand-over time first; the retry timer brings openLink back, without
        // lengthening retryMs_.
        timers_->start(kRetryTimer, MainWindowLogic::kTakeOverDelayMs * 2);
        return;
    }
    opening_ = true;
    cli::openLinkOn(general(), link_, program_.state);
    // Set 500 ms past the page's own connect limit, so that its wait ends first.
    timers_->start(kAttemptTimer, ConnectWait::kLimitMs + 500);
}

// up_ is the settled state that clients are told, linkOpen() the momentary one. A link that
// returns before kDownTimer fires stops the timer, and no event goes out.
void MatrixSession::watchLink() {
    const bool open = linkOpen();
    if (open) {
        timers_->stop(kDownTimer);
        if (!up_) {
            up_ = true;
            opening_ = false;
            retryMs_ = kFirstRetryMs;
            timers_->stop(kAttemptTimer);
            timers_->stop(kRetryTimer);
            publishEvent({.type = MatrixEvent::Type::Link, .on = true});
            // What the panel shows first: the device and the routes.
            queueInternal(Kind::Status);
            queueInternal(Kind::Refresh);
        }
        return;
    }
    // A page switch over TCP closes and opens the socket: only a link that stays down is lost.
    if (up_ && !timers_->isRunning(kDownTimer) && !switching()) timers_->start(kDownTimer, kDownSettleMs);
    if (!up_ && !opening_ && !timers_->isRunning(kRetryTimer) && !timers_->isRunning(kAttemptTimer))
        scheduleRetry();
}

// The link comes first, because the steps after it go by up_. An operation that finishes in
// runCurrent makes room for the next in the same pass.
void MatrixSession::evaluate() {
    watchLink();
    if (current_) runCurrent();
    if (!current_) nextOperation();
    diff();
}

// The page already shown goes first: a page switch costs a hand-over and the entry reads.
void MatrixSession::nextOperation() {
    if (queue_.empty()) return;
    auto next = std::find_if(queue_.begin(), queue_.end(), [&](const Pending& p) {
        return program_.logic.selected(pageOf(p.operation.kind));
    });
    // Operations of one page keep their order; those of different pages may change places, as the
    // oldest is taken only when none fits the page shown.
    if (next == queue_.end()) next = queue_.begin();
    current_ = std::move(*next);
    queue_.erase(next);
    // Without a link each waiting operation is answered with NoLink, one per pass, instead of
    // being kept for later.
    if (!up_ || !linkOpen()) {
        finishCurrent({Code::NoLink, kLinkNotOpen});
        poke();
        return;
    }
    stage_ = Stage::Switching;
    outcomeMark_ = outcomes_.size();
    clicks_ = 0;
    if (backupKind(current_->operation.kind)) {
        // The engine switches pages itself, step by step.
        timers_->start(kLimitTimer, kBackupLimitMs);
        stage_ = Stage::Acting;
        return runBackup();
    }
    timers_->start(kLimitTimer, kOperationLimitMs);
    const PageId page = pageOf(current_->operation.kind);
    if (!program_.logic.selected(page)) {
        program_.logic.onPageLabelClicked(page);
        timers_->start(kEntryTimer, kEntryLimitMs);
    }
    runCurrent();
}

// Says whether the page can be clicked: shown, no hand-over, no busy box, and over TCP the link
// back up after the switch. The cases add the page's own running work.
bool MatrixSession::pageSettled(PageId page) const {
    if (!program_.logic.selected(page) || switching() || program_.popups.busy.shown()) return false;
    if (link_.kind == cli::LinkChoice::Kind::Tcp && !program_.state.linkUp) return false;
    switch (page) {
        case PageId::Matrix:
            return !matrix().routeBusy();
        case PageId::Edid:
            // The entry reads' chain has no time-out of its own (over TCP its first query may go
            // before the link is back): it is waited for only so long.
            return !edid().busy() && !edid().operationTimersRunning() &&
                   (edid().operationKind() == EdidPage::OperationKind::None ||
                    !timers_->isRunning(kEntryTimer));
        default:
            return true;
    }
}

void MatrixSession::runBackup() {
    const Operation& op = current_->operation;
    if (!up_) {
        backup_->cancel("the link was lost");
        return finishCurrent({Code::NoLink, kLinkNotOpen});
    }
    // Acting means the engine has not been started; the stage moves on so that later passes just
    // advance it.
    if (stage_ == Stage::Acting) {
        stage_ = Stage::Waiting;
        if (op.kind == Kind::Backup) {
            backup_->startRead();
        } else {
            // What the server does not write is taken as it is here, so that the engine leaves it.
            backup::MatrixBackup file = *op.backup;
            file.names = names_;
            file.presets = presets();
            backup_->startRestore(std::move(file), op.withNetwork);
        }
    }
    backup_->advance();
    if (backup_->running()) return;
    // The engine's text decides the code, so these strings must match its wording; a text not
    // listed is answered as Refused.
    const std::string& failure = backup_->failure();
    if (failure.empty()) return finishCurrent({Code::Done, {}});
    if (failure == "the link was lost") return finishCurrent({Code::NoLink, failure});
    if (failure == "the matrix is in standby") return finishCurrent({Code::Standby, failure});
    finishCurrent({Code::Refused, failure});
}

// Goes through Switching, Acting, Waiting and, where something is read back, ReadingBack; one call
// may pass several stages and returns where it must wait. finishCurrent empties current_, which
// `op` refers to, so each call to it must be followed by a return.
void MatrixSession::runCurrent() {
    const Operation& op = current_->operation;
    const PageId page = pageOf(op.kind);
    if (backupKind(op.kind)) return runBackup();
    if (!up_) return finishCurrent({Code::NoLink, kLinkNotOpen});
    if (stage_ == Stage::Switching) {
        // A link lost during the switch or the entry reads ends the operation.
        for (std::size_t i = outcomeMark_; i < outcomes_.size(); ++i)
            if (outcomes_[i].kind == OutcomeKind::Standby) return finishCurrent(resultOf(outcomes_[i]));
        if (!pageSettled(page)) return;
        // The entry reads of the "Matrix" page are the refresh asked for.
        if (op.kind == Kind::Refresh)
            for (std::size_t i = outcomeMark_; i < outcomes_.size(); ++i)
                if (endedBy(op, outcomes_[i])) return finishCurrent(resultOf(outcomes_[i]));
        stage_ = Stage::Acting;
    }
    if (stage_ == Stage::Acting) {
        // Marked just before the click, so an older outcome of the same kind cannot end this
        // operation.
        outcomeMark_ = outcomes_.size();
        ++clicks_;
        switch (op.kind) {
            case Kind::Route:
                matrix().clickInput(op.output, op.input);
                break;
            case Kind::Refresh:
                matrix().clickRefresh();
                break;
            case Kind::Status:
                general().statusClicked();
                break;
            case Kind::Beep:
            case Kind::Ir: {
                const bool beep = op.kind == Kind::Beep;
                // Beep and IR come back here after each click. Wanted on with the setting unknown:
                // the first pass clicks to read it, the second finds off and clicks to switch, the
                // third finds on and ends with Done.
                const bool known = beep ? beepKnown() : irKnown();
                if (known && (beep ? this->beep() : ir()) == op.on)
                    return finishCurrent({Code::Done, op.on ? "on" : "off"});
                // A read first when the setting is not known, then the switch: two clicks at most.
                if (clicks_ > 3) return finishCurrent({Code::Refused, "the setting did not change"});
                // Renewed for each click, so the limit covers one click and not the whole.
                timers_->start(kLimitTimer, kSwitchLimitMs);
                beep ? general().beepClicked() : general().irClicked();
                break;
            }
            case Kind::EdidSet:
                edid().selectMode(op.mode);
                edid().selectSetTarget(op.input);
                edid().clickSet();
                break;
            case Kind::EdidCopy:
                edid().selectCopySource(op.source);
                edid().selectCopyTarget(op.input);
                edid().clickCopy();
                break;
            case Kind::Preset:
                matrix().clickPresetList(op.preset - 1);
                matrix().clickSet();
                break;
            case Kind::Backup:
            case Kind::Restore:
                break;
        }
        stage_ = Stage::Waiting;
    }
    if (stage_ == Stage::ReadingBack) {
        if (op.kind == Kind::Preset) {
            // The routes read again after the sequence.
            for (std::size_t i = outcomeMark_; i < outcomes_.size(); ++i)
                if (outcomes_[i].operation == tessaroute::Operation::Refresh)
                    return finishCurrent(*readBack_);
            return;
        }
        // All inputs are read in turn, input 8 last.
        const int last = op.input == edid::kAllInputs ? 8 : op.input + 1;
        // op.input counts from 0 and the reads from 1: for input 2 the read of 3 is awaited, for
        // all inputs that of 8.
        if (edidStatusRead(last)) return finishCurrent(*readBack_);
        return;
    }
    // Moved up on each waiting pass, so edidStatusRead counts only EDID traffic added after the
    // pass that saw the outcome.
    if (stage_ == Stage::Waiting) trafficMark_ = program_.traffic.added(PageId::Edid);
    for (std::size_t i = outcomeMark_; stage_ == Stage::Waiting && i < outcomes_.size(); ++i) {
        const Outcome& outcome = outcomes_[i];
        if (!endedBy(op, outcome)) continue;
        auto result = resultOf(outcome);
        if ((op.kind == Kind::Beep || op.kind == Kind::Ir) && result.code == Code::Done) {
            // Done tells only that the click was answered; the next pass compares the setting
            // itself.
            stage_ = Stage::Acting;
            poke();
            return;
        }
        const bool readsBack =
            op.kind == Kind::EdidSet || op.kind == Kind::EdidCopy || op.kind == Kind::Preset;
        if (readsBack && result.code == Code::Done) {
            // The page reads what changed back after the outcome: answer with what it read.
            stage_ = Stage::ReadingBack;
            // For a preset the refresh must follow this outcome. If the read-back does not come
            // within the new limit, onTimer answers with readBack_ all the same.
            outcomeMark_ = i + 1;
            readBack_ = std::move(result);
            timers_->start(kLimitTimer, kSwitchLimitMs);
            break;
        }
        return finishCurrent(result);
    }
}

bool MatrixSession::edidStatusRead(int input) const {
    const auto read = SessionEvents::edidStatusInputs(program_.traffic, trafficMark_);
    return std::find(read.begin(), read.end(), input) != read.end();
}

void MatrixSession::finishCurrent(const OperationResult& result) {
    timers_->stop(kLimitTimer);
    // Moved out and current_ cleared before the callback, so `done` may submit again without
    // meeting its own finished operation.
    Pending done = std::move(*current_);
    current_.reset();
    diff();
    if (done.done) done.done(result);
    poke();
}

void MatrixSession::publishEvent(const MatrixEvent& event) {
    if (events_) events_(event);
}

}  // namespace tessaroute::server
