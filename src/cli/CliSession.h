#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backup/EdidDownloads.h"
#include "cli/CliOutput.h"
#include "cli/WindowlessProgram.h"
#include "shell/PageHost.h"

namespace tessaroute::cli {

// What the command line runs on: the program's adapters, and where it keeps what it keeps.
struct CliPlatform : ProgramAdapters {
    // The program's own settings, for what the command line keeps for the matrix (what it
    // downloaded, and a restore's names and presets), and the matrix's names key in them; none:
    // nothing is kept.
    Settings* kept = nullptr;
    std::string keptKey = {};
};

// The program's pages, main-window logic and popups without a window: the link is opened on the
// "General" page as the operator opens it, pages are switched to as the operator switches, and
// what a popup would show is printed as a message.
class CliSession : public PageHost {
  public:
    // The platform's files, with a file chooser that answers with the path the command names.
    class GivenFiles : public Files {
      public:
        explicit GivenFiles(Files& files) : files_(files) {}
        void give(std::string path) { next_ = std::move(path); }
        void chooseFileToOpen(const std::string&, Answer answer) override {
            answer(std::exchange(next_, {}));
        }
        void choosePathToSave(const std::string&, Answer answer) override { answer(std::nullopt); }
        FileRead read(const std::string& path, std::size_t maxBytes) override {
            return files_.read(path, maxBytes);
        }
        bool write(const std::string& path, ByteView bytes) override { return files_.write(path, bytes); }

      private:
        Files& files_;
        std::optional<std::string> next_;
    };

    static constexpr int kLimitTimer = 1;
    // How long the opening reads may take: as long as a status step.
    static constexpr int kSettleMs = 5000;

    // `names`: the ones the command's words were read with; results and traced frames show them.
    CliSession(CliPlatform platform, CliOutput& output, const LinkChoice& link, bool trace,
               MatrixNames names = {});
    ~CliSession() override;

    // Opens the link when the command needs one, runs the task and reports its exit code once.
    void run(const CommandSpec& command, CliTask& task, std::function<void(int code)> finished);

    void showOnly(PageId) override {}

    GeneralPage& general();
    MatrixPage& matrix();
    EdidPage& edid();
    FirmwarePage& firmware();
    MainWindowLogic& logic() { return program_.logic; }
    PageSet& pages() { return program_.pages; }
    LinkState& state() { return program_.state; }
    Popups& popups() { return program_.popups; }
    const console::TrafficLog& traffic() const { return program_.traffic; }
    CliOutput& output() { return output_; }
    const MatrixNames& names() const { return names_; }
    // The chooser of the next file-open answers with `path`.
    void giveFile(std::string path) { files_.give(std::move(path)); }
    Files& files() { return files_; }
    // The program's settings and the matrix's key in them (nullptr, empty: none).
    Settings* kept() { return platform_.kept; }
    const std::string& keptKey() const { return platform_.keptKey; }
    backup::EdidDownloads& downloads() { return downloads_; }

    // kNoLink once the link the command runs on has gone away.
    std::optional<int> failure() const { return failure_; }
    // A limit of the command line's own, for waits the pages put no time-out on.
    void startLimit(int ms);
    bool limitReached() const { return limitReached_; }
    // Every outcome the pages have published since the session was made, in order.
    const std::vector<Outcome>& outcomes() const { return outcomes_; }
    // The first outcome of `operation` after the first `since` outcomes; nullptr while none.
    const Outcome* outcomeOf(Operation operation, std::size_t since = 0) const;
    // The exit code an outcome ends a command with.
    static int exitCode(const Outcome& outcome);
    // The notices shown since the run started, in order.
    const std::vector<std::string>& notices() const { return notices_; }
    // The link is open and its opening reads (IR, then beep setting) have ended.
    bool switchesRead() const;
    bool linkUp() const;
    // Says once which link went away, how, and the system's reason.
    void reportLinkLost();

    // Something happened: look at the task again once this event is handled.
    void poke();

    // Ctrl-C, as the window's close: true when the run may end now. While a page warns (an upgrade
    // runs), its warning is printed and the task ends the run where it is safe; a second Ctrl-C
    // ends it at once.
    bool interrupt();
    bool interrupted() const { return interrupted_; }

  private:
    // Opening: the link is being opened. Settling: it is open and the reads it starts are under
    // way; the command starts once they are answered, as an operator would wait, so that a page
    // switch does not drop them with the socket.
    enum class Phase { Idle, Preparing, Opening, Settling, Running, Done };
    void evaluate();
    void openLink();
    std::optional<int> linkOpened();
    void onNotice();
    // "127.0.0.1:8000", "COM3", "/dev/ttyUSB0 (COM1)": what the command opens.
    std::string linkName() const;
    std::string linkFailure() const;
    void finish(int code);

    CliPlatform platform_;
    CliOutput& output_;
    LinkChoice link_;
    MatrixNames names_;
    GivenFiles files_;
    WindowlessProgram program_;
    std::unique_ptr<Timers> timers_;
    backup::EdidDownloads downloads_;

    const CommandSpec* command_ = nullptr;
    CliTask* task_ = nullptr;
    std::function<void(int)> finished_;
    Phase phase_ = Phase::Idle;
    bool checkPending_ = false;
    bool limitReached_ = false;
    bool noticeShown_ = false;
    bool lossReported_ = false;
    bool interrupted_ = false;
    std::string noticeText_;
    std::vector<std::string> notices_;
    std::vector<Outcome> outcomes_;
    // The outcomes before the link was opened.
    std::size_t openMark_ = 0;
    std::optional<int> failure_;
    // Cleared when the session goes, so that a posted look finds nothing to do.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tessaroute::cli
