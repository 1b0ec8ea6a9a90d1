/*
 * Reads or restores a matrix set-up by working the program's own pages as a user would. Each job
 * is a queue of steps, and advance() runs the front one: it starts the step when allowed, waits
 * for the outcome of the awaited operation, then runs the step's follow-up. It returns instead of
 * blocking, so it must be called again after an outcome or when the pages fall idle. A restore
 * reads, lists the differences, queues the changes and reads again to see what remains. Every job
 * ends in finish(), with a failure text or an empty one.
 */
#include "backup/BackupEngine.h"

#include "edid/EdidPage.h"
#include "edid/EdidTable.h"
#include "general/GeneralPage.h"
#include "matrix/MatrixPage.h"
#include "page/PageSet.h"
#include "shell/MainWindowLogic.h"

namespace tessaroute::backup {

namespace {

std::string outputName(int k) {
    return std::string("output ") + static_cast<char>('A' + k - 1);
}

// The EDID a value label shows, read back to what the matrix reported.
std::optional<InputEdid> edidShown(const std::string& label) {
    // The status name can only be looked up from the code, so all 256 codes are tried and the
    // first match wins. The counter is an int because a std::uint8_t would wrap at 255 and the
    // loop would never end.
    for (int code = 0; code <= 0xFF; ++code)
        if (edid::edidStatusName(static_cast<std::uint8_t>(code)) == label)
            return InputEdid::fromStatus(static_cast<std::uint8_t>(code));
    return std::nullopt;
}

std::string ending(const Outcome& outcome) {
    std::string text = outcome.done() ? "done" : outcomeKindName(outcome.kind);
    if (!outcome.done() && !outcome.detail.empty()) text += " (" + outcome.detail + ")";
    return text;
}

}  // namespace

// The observer only stores outcomes and wakes the host, as one may arrive while advance() is still
// inside a step's start(). Outcomes outside a job belong to the user's own clicks and are ignored.
BackupEngine::BackupEngine(Host host) : host_(std::move(host)) {
    host_.logic.addOutcomeObserver([this](const Outcome& outcome) {
        if (job_ == Job::None) return;
        outcomes_.push_back(outcome);
        if (host_.wake) host_.wake();
    });
}

// Clears the results of the previous job. The step queue and the outcomes are not touched, since
// finish() has already emptied them.
void BackupEngine::begin(Job job) {
    job_ = job;
    failure_.clear();
    progress_.clear();
    applied_.clear();
    remaining_.clear();
    read_.reset();
    stepsDone_ = 0;
}

void BackupEngine::startRead() {
    if (running()) return;
    begin(Job::Read);
    queueRead();
    if (host_.wake) host_.wake();
    advance();
}

// The file is moved into file_ because the queued steps read it long after this call returns.
void BackupEngine::startRestore(MatrixBackup file, bool withNetwork) {
    if (running()) return;
    begin(Job::Restore);
    file_ = std::move(file);
    withNetwork_ = withNetwork;
    // Tells collect() that the coming read is the first one, made before the changes.
    applying_ = false;
    queueRead();
    // Runs only after the first read has succeeded: if collect() fails, finish() clears the queue
    // and this step with it. So read_ holds a value here.
    queueLocal("differences", [this] {
        applied_ = differences(*read_, *file_);
        if (!withNetwork_ || !read_->network || !file_->network) {
            std::erase_if(applied_,
                          [](const Difference& d) { return d.field == Difference::Field::Network; });
        }
        for (const Difference& d : applied_) report("to restore: " + d.text, false);
        applying_ = true;
        // Nothing else is queued behind this step by now, so the changes and then the second read
        // follow it in order.
        queueApply(applied_);
        queueRead();
    });
    if (host_.wake) host_.wake();
    advance();
}

// True when no operation is under way that a click could collide with: no busy page, no take-over
// timer and no EDID operation timer. An EDID page that find() does not return counts as idle.
bool BackupEngine::pagesIdle() const {
    if (host_.logic.anyPageBusy()) return false;
    for (const PageId page : kPageIds)
        if (host_.logic.timers().isRunning(MainWindowLogic::takeOverTimer(page))) return false;
    if (const auto* edid = host_.pages.find<EdidPage>(PageId::Edid))
        if (edid->busy() || edid->operationTimersRunning()) return false;
    return true;
}

EdidPage& BackupEngine::edidPage() {
    return host_.pages.get<EdidPage>(PageId::Edid);
}

// Queues work inside the program: with no start condition and no awaited operation, it completes
// in the same pass of advance().
void BackupEngine::queueLocal(std::string what, std::function<void()> run) {
    steps_.push_back({.what = std::move(what),
                      .mayStart = {},
                      .start = std::move(run),
                      .awaits = std::nullopt,
                      .reported = false});
}

// Queues a click that waits for idle pages, then for the outcome of the operation it sets off; the
// follow-up receives that outcome.
void BackupEngine::queueClick(std::string what, std::function<void()> click, Operation awaits,
                              std::function<void(const Outcome*)> then) {
    steps_.push_back({.what = std::move(what),
                      .mayStart = [this] { return pagesIdle(); },
                      .start = std::move(click),
                      .awaits = awaits,
                      .then = std::move(then)});
}

// Entering a page starts its reads, and entryRead names the one to wait for. Without it the step
// is done as soon as the page is selected, and the next click waits for idle pages.
void BackupEngine::queueSwitch(PageId page, std::optional<Operation> entryRead) {
    steps_.push_back({.what = std::string("the ") + pageTitle(page) + " page",
                      .mayStart = [this] { return pagesIdle(); },
                      .start =
                          [this, page] {
                              // Already there: its entry reads ran when it was entered.
                              if (host_.logic.selected(page))
                                  alreadyThere_ = true;
                              else
                                  host_.logic.onPageLabelClicked(page);
                          },
                      .awaits = entryRead,
                      .then = {},
                      .reported = false});
}

// Takes values from what the pages show once their reads end, since an outcome only tells how an
// operation went. It starts from an empty MatrixBackup, so nothing from an earlier read can slip
// in.
void BackupEngine::queueRead() {
    queueLocal("read", [this] { reading_ = MatrixBackup{}; });
    queueSwitch(PageId::General, std::nullopt);
    queueClick(
        "status", [this] { host_.pages.get<GeneralPage>(PageId::General).statusClicked(); },
        Operation::Status,
        [this](const Outcome*) {
            const auto& general = host_.pages.get<GeneralPage>(PageId::General);
            reading_.device = general.deviceText();
            reading_.version = general.versionText();
        });
    queueSwitch(PageId::Matrix, Operation::Refresh);
    // These lines alter the step just queued, so they must directly follow its queueSwitch().
    steps_.back().what = "routes";
    steps_.back().reported = true;
    steps_.back().then = [this](const Outcome*) {
        const auto& matrix = host_.pages.get<MatrixPage>(PageId::Matrix);
        for (int k = 1; k <= kPorts; ++k) reading_.routes[k - 1] = matrix.output(k).checkedInput;
    };
    queueSwitch(PageId::Edid, Operation::EdidStatus);
    steps_.back().what = "EDIDs";
    steps_.back().reported = true;
    steps_.back().then = [this](const Outcome*) {
        const auto& edid = edidPage();
        for (int n = 1; n <= kPorts; ++n) {
            // A label that matches no status leaves the entry unset; collect() looks at the label
            // again and fails the read.
            const auto shown = edidShown(edid.inputLabel(n));
            if (shown) reading_.edids[n - 1] = *shown;
        }
    };
    queueLocal("collect", [this] { collect(); });
}

// Publishes reading_ as read_ only when every route and EDID is known, so a partial set-up is
// never handed out.
void BackupEngine::collect() {
    for (int k = 1; k <= kPorts; ++k)
        if (reading_.routes[k - 1] == 0) {
            finish(outputName(k) + ": the matrix did not report its input");
            return;
        }
    const auto& edid = edidPage();
    for (int n = 1; n <= kPorts; ++n) {
        if (!edidShown(edid.inputLabel(n))) {
            finish("IN" + std::to_string(n) + ": the matrix did not report its EDID");
            return;
        }
        InputEdid& e = reading_.edids[n - 1];
        // The status says only that a user EDID is present, so its bytes come from the program's
        // record of what it downloaded to that input.
        if (e.kind == InputEdid::Kind::User) e.downloaded = host_.downloads.downloadedTo(n);
    }
    // Names and presets are kept by the program, not read from the matrix.
    reading_.names = host_.names();
    reading_.presets = host_.presets();
    read_ = reading_;
    // Only the second read of a restore gets here with applying_ set; what still differs is what
    // the restore did not achieve.
    if (job_ == Job::Restore && applying_) remaining_ = differences(*read_, *file_);
    if (job_ == Job::Restore && applying_ && !withNetwork_)
        std::erase_if(remaining_, [](const Difference& d) { return d.field == Difference::Field::Network; });
}

// Queues changes without making any: pages are visited only if something on them differs, and each
// click waits for its own outcome before the next. The lambdas copy the numbers they need, as the
// loop variables are gone when they run.
void BackupEngine::queueApply(const std::vector<Difference>& differences) {
    using Field = Difference::Field;
    const MatrixBackup& file = *file_;
    bool routes = false;
    bool edids = false;
    bool names = false;
    bool presets = false;
    for (const Difference& d : differences) {
        routes = routes || d.field == Field::Route;
        edids = edids || d.field == Field::Edid;
        names = names || d.field == Field::InputName || d.field == Field::OutputName;
        presets = presets || d.field == Field::Preset;
    }
    if (routes) queueSwitch(PageId::Matrix, Operation::Refresh);
    for (const Difference& d : differences) {
        if (d.field != Field::Route) continue;
        const int k = d.index;
        const int input = file.routes[k - 1];
        queueClick(
            outputName(k) + ": input " + std::to_string(input),
            [this, k, input] { host_.pages.get<MatrixPage>(PageId::Matrix).clickInput(k, input); },
            Operation::Route);
    }
    if (edids) queueSwitch(PageId::Edid, Operation::EdidStatus);
    for (const Difference& d : differences) {
        if (d.field != Field::Edid) continue;
        const int n = d.index;
        const InputEdid& wanted = file.edids[n - 1];
        const std::string in = "IN" + std::to_string(n);
        switch (wanted.kind) {
            case InputEdid::Kind::BuiltIn:
                queueClick(
                    in + ": " + wanted.text(),
                    [this, n, code = wanted.code] {
                        // Codes and inputs count from 1, the page's lists from 0: code 3 for IN2
                        // selects mode 2 and target 1.
                        edidPage().selectMode(code - 1);
                        edidPage().selectSetTarget(n - 1);
                        edidPage().clickSet();
                    },
                    Operation::EdidSet);
                break;
            case InputEdid::Kind::Copy:
                queueClick(
                    in + ": copy of the display on " + outputName(wanted.output),
                    [this, n, output = wanted.output] {
                        edidPage().selectCopySource(output - 1);
                        edidPage().selectCopyTarget(n - 1);
                        edidPage().clickCopy();
                    },
                    Operation::EdidCopy);
                break;
            case InputEdid::Kind::User:
                if (wanted.downloaded.empty()) {
                    // Nothing to send: the file knows only that another program put an EDID there.
                    queueLocal(in, [this, in] {
                        report(in + ": the file holds no EDID bytes to download (User define)", true);
                    });
                    break;
                }
                queueClick(
                    in + ": " + wanted.text(),
                    [this, n, bytes = wanted.downloaded, in] {
                        // The bytes must be loaded and the target chosen before the download is
                        // clicked.
                        edidPage().acceptEdid("backup " + in, bytes);
                        edidPage().selectDownloadTarget(n - 1);
                        edidPage().clickDownload();
                    },
                    Operation::EdidDownload);
                break;
        }
    }
    // Names are stored as one set, so a single step covers however many differ. storeNames()
    // returns a reason only when they were not kept.
    if (names)
        queueLocal("names", [this] {
            const auto why = host_.storeNames(file_->names);
            report(why ? "names: not kept (" + *why + ")" : "names: kept", why.has_value());
        });
    if (presets)
        queueLocal("presets", [this] {
            host_.storePresets(file_->presets);
            report("presets: kept", false);
        });
    for (const Difference& d : differences)
        if (d.field == Field::Network)
            queueLocal("network", [this] {
                report("network: not applied (a restore does not send a network configuration yet)", true);
            });
}

// Runs as many steps as it can and returns at the first that has to wait. The advancing_ flag
// turns away nested calls, which a click or callback made from here could cause.
void BackupEngine::advance() {
    if (advancing_ || job_ == Job::None) return;
    advancing_ = true;
    while (job_ != Job::None && !steps_.empty()) {
        Step& step = steps_.front();
        if (!started_) {
            if (step.mayStart && !step.mayStart()) break;
            // Set before the click, so that a later call waits for the outcome instead of clicking
            // again.
            started_ = true;
            // Taken before start() because an outcome may arrive during it. With 3 outcomes
            // stored, only those from index 3 on can answer this step.
            outcomeMark_ = outcomes_.size();
            step.start();
            // finish() may have run inside start() and cleared the queue, in which case step no
            // longer exists.
            if (job_ == Job::None) break;
            // A page that was already selected starts no new read, so waiting for its outcome
            // would never end.
            if (std::exchange(alreadyThere_, false)) step.awaits.reset();
        }
        const Outcome* outcome = nullptr;
        if (step.awaits) {
            for (std::size_t i = outcomeMark_; i < outcomes_.size(); ++i)
                if (outcomes_[i].operation == *step.awaits) {
                    outcome = &outcomes_[i];
                    break;
                }
            if (!outcome) break;
        }
        // Moved out and removed before its follow-up runs, so the follow-up may change the queue.
        Step done = std::move(step);
        steps_.pop_front();
        started_ = false;
        ++stepsDone_;
        if (outcome) {
            // Copied because the pointer leads into outcomes_, which finish() clears and a new
            // outcome may reallocate.
            const Outcome seen = *outcome;
            // The link counts as gone both when it broke during the operation and when the command
            // could not be sent because it was not open. This and standby end the job; other
            // failures are reported and the queue goes on.
            const bool linkGone = seen.kind == OutcomeKind::LinkLost ||
                                  (seen.kind == OutcomeKind::NotSent && seen.detail == kLinkNotOpen);
            if (done.reported) report(done.what + ": " + ending(seen), !seen.done());
            if (linkGone) {
                finish("the link was lost");
                break;
            }
            if (seen.kind == OutcomeKind::Standby) {
                finish("the matrix is in standby");
                break;
            }
            if (!done.reported && !seen.done()) {
                report(done.what + ": " + ending(seen), true);
            }
            // Runs after a failed outcome too, so a follow-up cannot assume that its read
            // succeeded.
            if (done.then) done.then(&seen);
        } else if (done.then) {
            done.then(nullptr);
        }
    }
    if (job_ != Job::None && steps_.empty()) finish();
    advancing_ = false;
}

void BackupEngine::report(const std::string& text, bool failed) {
    progress_.push_back({text, failed});
    if (listener_) listener_(progress_.back());
}

// Does nothing without a job, so a second call is harmless. The state is reset before finished_ is
// called, so the callback finds the engine idle. After a failure read_ is dropped, while the
// progress lines stay until the next begin().
void BackupEngine::finish(std::string failure) {
    if (job_ == Job::None) return;
    job_ = Job::None;
    steps_.clear();
    started_ = false;
    outcomes_.clear();
    failure_ = std::move(failure);
    if (!failure_.empty()) read_.reset();
    if (finished_) finished_();
}

}  // namespace tessaroute::backup
