#pragma once

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backup/BackupEngine.h"
#include "backup/EdidDownloads.h"
#include "cli/CliCommandLine.h"
#include "cli/CliLink.h"
#include "cli/WindowlessProgram.h"
#include "console/TrafficLog.h"
#include "link/DiscoverySocket.h"
#include "link/LinkState.h"
#include "link/SerialPort.h"
#include "link/TcpLink.h"
#include "link/Timers.h"
#include "names/MatrixNames.h"
#include "page/AppContext.h"
#include "page/Files.h"
#include "page/Outcome.h"
#include "page/PageSet.h"
#include "page/Popups.h"
#include "page/Settings.h"
#include "server/Operation.h"
#include "server/SessionEvents.h"
#include "shell/MainWindowLogic.h"
#include "shell/PageHost.h"

namespace tessaroute {
class EdidPage;
class GeneralPage;
class MatrixPage;
}  // namespace tessaroute

namespace tessaroute::server {

// What one matrix's session runs on: its own link adapters.
using SessionPlatform = cli::ProgramAdapters;

// A confirmed change, for every client.
struct MatrixEvent {
    enum class Type { Route, Link, Standby, Status, Beep, Ir, Edid };
    Type type = Type::Route;
    int port = 0;           // Route: the output; Edid: the input
    int value = 0;          // Route: the input (0 unknown)
    bool on = false;        // Link: up; Beep, Ir: on
    std::string text = {};  // Edid: the input's EDID
};

// One matrix: the program's pages and main-window logic without a window, with the link held
// open. The link is opened on the "General" page as the operator opens it and opened again after a
// loss, with a growing pause; operations run one at a time on their page, switched to as the
// operator switches.
class MatrixSession : public PageHost {
  public:
    static constexpr std::size_t kQueueLimit = 16;
    // No operation waits longer than this for its outcome, the page switch and entry reads included.
    static constexpr int kOperationLimitMs = 20000;
    // A backup's reads or a restore's steps, each with its page's own time-out.
    static constexpr int kBackupLimitMs = 180000;
    // Beep and IR confirmations have no time-out of the page's own.
    static constexpr int kSwitchLimitMs = 5000;
    static constexpr int kFirstRetryMs = 1000;
    static constexpr int kLastRetryMs = 10000;
    // A link that stays down this long outside a page switch is lost.
    static constexpr int kDownSettleMs = 3500;

    using Done = std::function<void(const OperationResult&)>;
    using EventSink = std::function<void(const MatrixEvent&)>;

    // `presets`: the program's preset rows as its settings keep them, and the EDIDs it downloaded to
    // the matrix its names are kept under (`namesKey`), copied, never written back.
    MatrixSession(SessionPlatform platform, const cli::LinkChoice& link, MatrixNames names,
                  const Settings* presets, int refreshSeconds, std::string namesKey = {});
    ~MatrixSession() override;

    void setEventSink(EventSink sink) { events_ = std::move(sink); }
    // Opens the link and keeps it open.
    void start();
    // Queues `operation`; false (and nothing queued) when the queue is full.
    bool submit(const Operation& operation, Done done);

    void showOnly(PageId) override {}

    // What the pages last read; no traffic.
    bool connected() const { return up_; }
    int route(int output) const;
    // Read before the link was lost, not read since.
    bool routeStale(int output) const;
    bool beepKnown() const;
    bool beep() const;
    bool irKnown() const;
    bool ir() const;
    std::string device() const;
    std::string version() const;
    std::string edidLabel(int input) const;
    // The input's EDID has been read from the matrix (until then the label is the page's first).
    bool edidKnown(int input) const { return eventsSeen_.edidKnown(input); }
    bool portConnected(int line) const;  // lines 0..15: inputs, then outputs
    std::string portLine(int line) const;
    std::string presetName(int row) const;  // row 1..8
    std::vector<int> presetInputs(int row) const;
    const MatrixNames& names() const { return names_; }
    std::array<backup::Preset, backup::kPorts> presets() const;
    // The last Backup or Restore run: read once its operation has ended.
    const backup::BackupEngine& backupRun() const { return *backup_; }
    std::size_t queued() const { return queue_.size(); }

    MainWindowLogic& logic() { return program_.logic; }
    const console::TrafficLog& traffic() const { return program_.traffic; }
    // The serial port reported a hard failure.
    void serialFailed();

  private:
    static constexpr int kLimitTimer = 1;
    static constexpr int kRetryTimer = 2;
    static constexpr int kDownTimer = 3;
    static constexpr int kRefreshTimer = 4;
    static constexpr int kAttemptTimer = 5;
    static constexpr int kEntryTimer = 6;
    static constexpr int kEntryLimitMs = MainWindowLogic::kTakeOverDelayMs + 4000;

    enum class Stage { Switching, Acting, Waiting, ReadingBack };
    struct Pending {
        Operation operation;
        Done done;
        bool internal = false;
    };

    GeneralPage& general();
    MatrixPage& matrix();
    EdidPage& edid();
    const GeneralPage& general() const;
    const MatrixPage& matrix() const;
    const EdidPage& edid() const;

    void poke();
    void evaluate();
    void onTimer(int id);
    void watchLink();
    void openLink();
    void scheduleRetry();
    void nextOperation();
    void runCurrent();
    void finishCurrent(const OperationResult& result);
    bool linkOpen() const { return cli::linkOpen(link_, program_.state); }
    bool switching() const;
    bool pageSettled(PageId page) const;
    // The "EDID" page received the status of `input` since the operation's outcome.
    bool edidStatusRead(int input) const;
    void diff() {
        eventsSeen_.look(*this, program_.traffic, [this](const MatrixEvent& event) { publishEvent(event); });
    }
    void publishEvent(const MatrixEvent& event);
    void queueInternal(Operation::Kind kind);
    void runBackup();

    SessionPlatform platform_;
    cli::LinkChoice link_;
    MatrixNames names_;
    int refreshSeconds_;
    cli::WindowlessProgram program_;
    std::unique_ptr<Timers> timers_;
    std::string namesKey_;
    backup::EdidDownloads downloads_;
    std::unique_ptr<backup::BackupEngine> backup_;

    EventSink events_;
    std::deque<Pending> queue_;
    std::optional<Pending> current_;
    Stage stage_ = Stage::Switching;
    std::size_t outcomeMark_ = 0;
    std::uint64_t trafficMark_ = 0;
    std::optional<OperationResult> readBack_;
    int clicks_ = 0;
    std::vector<Outcome> outcomes_;

    bool started_ = false;
    bool up_ = false;
    bool opening_ = false;
    int retryMs_ = kFirstRetryMs;
    bool checkPending_ = false;

    SessionEvents eventsSeen_;

    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tessaroute::server
