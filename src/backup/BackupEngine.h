#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "backup/BackupDiff.h"
#include "backup/EdidDownloads.h"
#include "backup/MatrixBackup.h"
#include "page/Outcome.h"

namespace tessaroute {
class EdidPage;
class MainWindowLogic;
class PageSet;
}  // namespace tessaroute

namespace tessaroute::backup {

// Reads a matrix's set-up as the pages read it, and restores one, as a queue of steps on the
// program's pages. Each step is what the operator would do (switch to a page, press its button)
// and ends with the outcome that page publishes; the matrix's state is what those reads report.
//
//   Read:     General page, "Status" -> Matrix page (its entry reads the routes) -> EDID page
//             (its entry reads the eight inputs) -> what the program keeps (names, presets,
//             downloads)
//   Restore:  Read -> the differences, applied: routes on the Matrix page, EDIDs on the EDID page
//             (built-in and default by Set, a kept EDID by a download, a copy by Copy), names,
//             presets -> Read again -> what still differs
//
// A step that fails is reported and the next one runs; a lost link or standby ends the run
// (every later step would fail the same way).
//
// The control server serves GET .../backup, POST .../compare and POST .../restore by running this
// engine on the matrix's page set as one operation of its queue (server/MatrixSession.cpp), as the
// command line does (cli/CliBackup.cpp).
class BackupEngine {
  public:
    // What the engine works on and through.
    struct Host {
        MainWindowLogic& logic;
        PageSet& pages;
        EdidDownloads& downloads;
        // The names, and the presets, kept for the matrix the link reaches now.
        std::function<MatrixNames()> names;
        std::function<std::optional<std::string>(const MatrixNames&)> storeNames;
        std::function<std::array<Preset, kPorts>()> presets;
        std::function<void(const std::array<Preset, kPorts>&)> storePresets;
        // Look again (advance()) once the event being handled is over.
        std::function<void()> wake;
    };

    enum class Job { None, Read, Restore };

    // One line of progress: a step and how it ended.
    struct Progress {
        std::string text;  // "output B: input 5 confirmed", "IN3: time-out"
        bool failed = false;
    };

    // Registers its outcome observer: build it once per page set.
    explicit BackupEngine(Host host);

    // Reads everything; over once read() or failure() is set.
    void startRead();
    // Reads, applies the differences from `file`, reads again. `withNetwork`: the network
    // record too (not applied by this program yet: said in the progress).
    void startRestore(MatrixBackup file, bool withNetwork);
    // Moves the run on as far as the pages allow now.
    void advance();
    // Ends a run that has gone on too long; `why` becomes its failure. A page's own operation
    // still running ends by its page's time-out.
    void cancel(std::string why) { finish(std::move(why)); }

    bool running() const { return job_ != Job::None; }
    // The last complete read (after a restore: the read that followed it).
    const std::optional<MatrixBackup>& read() const { return read_; }
    // Why the run ended early, empty when it did not.
    const std::string& failure() const { return failure_; }
    // After a restore: what differs still; the differences applied are in `applied()`.
    const std::vector<Difference>& remaining() const { return remaining_; }
    const std::vector<Difference>& applied() const { return applied_; }
    const std::vector<Progress>& progress() const { return progress_; }
    // Steps done and planned, for a progress bar.
    int stepsDone() const { return stepsDone_; }
    int stepsPlanned() const { return stepsDone_ + static_cast<int>(steps_.size()); }
    void onProgress(std::function<void(const Progress&)> listener) { listener_ = std::move(listener); }
    void onFinished(std::function<void()> listener) { finished_ = std::move(listener); }

  private:
    struct Step {
        std::string what;
        std::function<bool()> mayStart;  // the pages are ready for it
        std::function<void()> start;
        std::optional<Operation> awaits;  // the outcome that ends it
        std::function<void(const Outcome*)> then = {};
        // Its outcome is reported as a progress line.
        bool reported = true;
    };

    // Clears what the last run left and starts `job`.
    void begin(Job job);
    // A step the engine does itself at once: nothing is sent, nothing reported for it.
    void queueLocal(std::string what, std::function<void()> run);
    // A click on a page once the pages are idle, ended by the outcome of `awaits`.
    void queueClick(std::string what, std::function<void()> click, Operation awaits,
                    std::function<void(const Outcome*)> then = {});
    void queueRead();
    void queueApply(const std::vector<Difference>& differences);
    void queueSwitch(PageId page, std::optional<Operation> entryRead);
    void collect();
    void finish(std::string failure = {});
    void report(const std::string& text, bool failed);
    bool pagesIdle() const;
    EdidPage& edidPage();

    Host host_;
    Job job_ = Job::None;
    std::deque<Step> steps_;
    bool started_ = false;
    std::size_t outcomeMark_ = 0;
    std::vector<Outcome> outcomes_;
    bool advancing_ = false;
    bool alreadyThere_ = false;  // a page switch found its page shown
    int stepsDone_ = 0;

    // Filled by the read steps.
    MatrixBackup reading_;
    bool readFailed_ = false;
    std::optional<MatrixBackup> read_;
    std::optional<MatrixBackup> file_;
    bool withNetwork_ = false;
    bool applying_ = false;
    std::string failure_;
    std::vector<Difference> applied_;
    std::vector<Difference> remaining_;
    std::vector<Progress> progress_;
    std::function<void(const Progress&)> listener_;
    std::function<void()> finished_;
};

}  // namespace tessaroute::backup
