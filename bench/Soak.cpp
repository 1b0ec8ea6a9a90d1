// A long run of the program's page logic on the real Qt adapters and real timers, over
// pseudo-terminals against in-process simulated matrices that lose or corrupt a share of their
// answers. Several lanes (a program and its matrix each) run side by side in one event loop, so the
// time-outs of one lane overlap the work of the others. Not a test: it prints what it saw.
//
//   tessaroute_soak [--scale 0.1] [--lanes 8] [--fault-rate 0.01] [--seed 16]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "edid/EdidPage.h"
#include "general/GeneralPage.h"
#include "link/CommandFrame.h"
#include "matrix/MatrixPage.h"
#include "platform/PortDirectory.h"
#include "platform/QtDiscoverySocket.h"
#include "platform/QtFileStore.h"
#include "platform/QtSerialPort.h"
#include "platform/QtTcpLink.h"
#include "platform/QtTimers.h"
#include "shell/MainWindowLogic.h"
#include "shell/PageHost.h"
#include "shell/ProgramPages.h"
#include "sim/MatrixDevice.h"
#include "sim/SimServer.h"

using namespace tessaroute;

namespace {

struct Options {
    // Multiplies the 10000 route switches, 1000 status chains and 100 downloads of a full run; the
    // warm-up is not scaled.
    double scale = 1.0;
    int lanes = 8;
    // Half of this share goes to lost answers and half to answers with a bad checksum.
    double faultRate = 0.01;
    // Each lane adds its index to the seed, so the lanes draw different sequences.
    std::uint32_t seed = sim::MatrixDevice::kFaultSeed;
};

// Wire time of one byte at 115200 baud, 8N1.
constexpr double kByteMs = 10.0 * 1000.0 / 115200.0;
// One command and one answer, both of the fixed frame size. The floors are wire time plus fixed
// delays, printed beside the measured times for comparison.
constexpr double kRouteFloorMs = 2 * CommandFrame::kSize * kByteMs;
// Each chain traces 16 lines a pane, each route 1.
constexpr int kWarmUpChains = static_cast<int>(TracePane::kKeptLines / 16) * 5 / 4 + 1;
// A quarter more lines than the pane keeps, so that it is surely full. With a bound of 1000 lines
// this would be 1251 routes, and 62 * 5 / 4 + 1 = 78 chains.
constexpr int kWarmUpRoutes = static_cast<int>(TracePane::kKeptLines) * 5 / 4 + 1;
constexpr int kWarmUpDownloads = 25;
// Prepare, announce, data announce and status query out with the 290-byte block; four answers in;
// the 200 ms before the block.
constexpr double kDownloadFloorMs = edid::kDataBlockDelayMs + (8 * CommandFrame::kSize + 290) * kByteMs;
// Sixteen queries with their answers, one pair for each input and output line, on top of the
// page's own query delay.
constexpr double kStatusFloorMs = GeneralPage::kSerialQueryMs + 16 * 2 * CommandFrame::kSize * kByteMs;

// `field` includes the colon, as in "VmHWM:". An unreadable file or an absent field gives -1.
long statusKb(const char* field) {
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(static_cast<qsizetype>(std::strlen(field))).trimmed().split(' ')[0].toLong();
    return -1;
}

// The EDID file chooser answers at once with the soak's file.
class SoakFiles : public Files {
  public:
    explicit SoakFiles(std::string path) : path_(std::move(path)) {}
    // The answer is given inside the call itself, so no dialog has to be driven from the event
    // loop.
    void chooseFileToOpen(const std::string&, Answer answer) override { answer(path_); }
    // No path is the answer, so nothing is chosen for saving; write() below refuses as well.
    // Reading, in contrast, goes through the real file store.
    void choosePathToSave(const std::string&, Answer answer) override { answer(std::nullopt); }
    FileRead read(const std::string& path, std::size_t maxBytes) override {
        return store_.read(path, maxBytes);
    }
    bool write(const std::string&, ByteView) override { return false; }

  private:
    std::string path_;
    QtFileStore store_;
};

// There is no window to show pages in, so page changes take effect in the logic alone.
class Host : public PageHost {
  public:
    void showOnly(PageId) override {}
};

// Counts for one kind of exchange. For routes and downloads, `done` equals `reported` plus `lost`
// plus the number of times in `ms`. A status chain adds its time before its lines are checked, so
// there `ms` also covers lost ones. An untrue exchange keeps its time in all three kinds.
struct Tally {
    int done = 0;
    int reported = 0;        // ended in "Time out!"
    int lost = 0;            // ended with neither the answer shown nor a notice
    int untrue = 0;          // shown as done, but the matrix holds something else
    std::vector<double> ms;  // wall time of each exchange that ended without a time-out
    void add(const Tally& t) {
        done += t.done;
        reported += t.reported;
        lost += t.lost;
        untrue += t.untrue;
        // The single times are kept rather than summed, because a median over all lanes cannot be
        // made from the lanes' own medians.
        ms.insert(ms.end(), t.ms.begin(), t.ms.end());
    }
};

// One program and its simulated matrix on its own pseudo-terminal.
class Lane {
  public:
    // A lane goes through the phases in this order, passing over Downloads or Routes if it has
    // none left. restart() leads from Done back to Status, since the port is already open by then.
    enum class Phase { Connecting, Status, ToEdid, Downloads, ToMatrix, Routes, Reread, Done };

    Lane(int index, const QString& portDir, int statusChains, int downloads, int routes,
         const Options& options)
        : comNumber_(3 + index),
          statusLeft_(statusChains),
          downloadsLeft_(downloads),
          routesLeft_(routes),
          random_(options.seed + index) {
        device_.seedFaults(options.seed + static_cast<std::uint32_t>(index));
        // The rate is only stored here. Nothing is set on the device until restart() calls
        // setFaults(), which is what makes a lane's first run the warm-up without faults.
        faultRate_ = options.faultRate;
        // The port's name carries the number that connect() later looks for: lane 0 serves COM3,
        // lane 1 COM4.
        if (!sim_.addSerial(portDir + QStringLiteral("/COM%1").arg(comNumber_)))
            std::fprintf(stderr, "lane %d: %s\n", index, qPrintable(sim_.errorString()));
        logic_.attach(pages_, host_);
    }
    // Detaching happens in the destructor's body, while the pages and the host given to attach()
    // still exist.
    ~Lane() { logic_.detach(); }
    Lane(const Lane&) = delete;
    Lane& operator=(const Lane&) = delete;

    bool done() const { return phase_ == Phase::Done; }
    // Runs again from the "General" page, with faults, counting afresh.
    void restart(int statusChains, int downloads, int routes) {
        // Only the results are cleared. The program, the simulated matrix and the filled trace
        // panes live on, so the second run shows growth beyond the warm-up.
        status_ = {};
        downloads_ = {};
        routes_ = {};
        rereads_ = 0;
        statusLeft_ = statusChains;
        downloadsLeft_ = downloads;
        routesLeft_ = routes;
        setFaults(true);
        logic_.onPageLabelClicked(PageId::General);
        phase_ = Phase::Status;
        // A lane's share can be 0 when there are fewer chains than lanes. pollStatus() counts down
        // before it compares with 0, so entering it with nothing left would run past zero.
        if (statusLeft_ == 0) afterStatus();
    }
    const Tally& status() const { return status_; }
    const Tally& downloads() const { return downloads_; }
    const Tally& routes() const { return routes_; }
    int rereads() const { return rereads_; }
    bool routesMatch() const { return routesMatch_; }
    std::size_t tracedChars() {
        std::size_t n = 0;
        for (Page* page :
             {pages_.created(PageId::General), pages_.created(PageId::Edid), pages_.created(PageId::Matrix)})
            if (page) n += page->link().trace().sentText().size() + page->link().trace().received().size();
        return n;
    }

    // Moves the lane on when its current exchange has ended; called after every event-loop turn.
    void poll() {
        switch (phase_) {
            case Phase::Connecting:
                connect();
                break;
            case Phase::Status:
                pollStatus();
                break;
            case Phase::ToEdid:
                pollEdidEntry();
                break;
            case Phase::Downloads:
                pollDownload();
                break;
            case Phase::ToMatrix:
            case Phase::Reread:
                pollRefresh();
                break;
            case Phase::Routes:
                pollRoute();
                break;
            case Phase::Done:
                break;
        }
    }

  private:
    GeneralPage& general() { return pages_.get<GeneralPage>(PageId::General); }
    MatrixPage& matrix() { return pages_.get<MatrixPage>(PageId::Matrix); }
    EdidPage& edid() { return pages_.get<EdidPage>(PageId::Edid); }
    // A download can be between two steps with one of these signs already gone, so it counts as
    // ended when the page is not busy, the busy popup is closed and the operation timers have
    // stopped.
    bool edidIdle() { return !edid().busy() && !popups_.busy.shown() && !edid().operationTimersRunning(); }
    // Reads whatever notice is up, so the notice must be closed before an exchange starts.
    // Otherwise an earlier time-out would be counted again for the next one.
    bool timedOut() const { return popups_.notice.shown() && popups_.notice.text() == notice::kTimeOut; }
    void setFaults(bool on) {
        sim::CommandFaults& f = device_.faults(*sim::FaultKey::parse("*"));
        // At a rate of 0.01, a chance of 0.005 goes to each of the two faults.
        f.lossChance = on ? faultRate_ / 2 : 0;
        f.badChecksumChance = on ? faultRate_ / 2 : 0;
    }

    void connect() {
        const auto& entries = general().portEntries();
        const auto entry = std::find_if(entries.begin(), entries.end(), [&](const GeneralPage::PortEntry& e) {
            return e.number == comNumber_;
        });
        if (entry == entries.end()) return;  // the probe has not listed it yet
        // The page wants the position in its list, not the COM number, hence the difference of the
        // iterators.
        general().selectPort(static_cast<int>(entry - entries.begin()));
        general().comConnectClicked();
        // If the port did not open, the phase stays at Connecting and the next turn tries again.
        if (!state_.comOpen) return;
        phase_ = Phase::Status;
        if (statusLeft_ == 0) afterStatus();
    }

    void afterStatus() {
        phase_ = Phase::ToEdid;
        popups_.notice.close();
        logic_.onPageLabelClicked(PageId::Edid);
        // The link's send count runs on, so the eight entry reads are recognised by the difference
        // from this value.
        sendsAtSwitch_ = edid().link().sends();
        clock_.start();
    }

    // Page entry reads the eight inputs' EDID status one after the other, unguarded: a lost answer
    // ends it, so it is over after eight queries or half a second.
    void pollEdidEntry() {
        const bool chainDone = edid().link().sends() >= sendsAtSwitch_ + 8 || clock_.elapsed() > 500;
        if (!chainDone || !edidIdle()) return;
        // The file is chosen while no path has been accepted, so a restarted lane can go on with
        // the one from its warm-up.
        if (edid().acceptedPath().empty()) edid().clickOpenFile();
        phase_ = downloadsLeft_ > 0 ? Phase::Downloads : Phase::ToMatrix;
        if (phase_ == Phase::ToMatrix) enterMatrix();
    }

    void pollDownload() {
        if (!inFlight_) {
            target_ = static_cast<int>(random_() % 8) + 1;
            // The input is put back to its default first. If it reads Downloaded afterwards, this
            // download did it and not an earlier one to the same input.
            device_.edid().setInput(target_, sim::InputEdid{sim::InputEdid::Source::Default, 0, {}});
            begin();
            // Targets are numbered 1 to 8 on the device, but the page's selection counts from 0.
            edid().selectDownloadTarget(target_ - 1);
            edid().clickDownload();
            return;
        }
        if (!edidIdle()) return;
        inFlight_ = false;
        ++downloads_.done;
        // Asks the simulated matrix directly, independently of what the page says. A success
        // notice without stored data is what counts as untrue.
        const bool stored = device_.edid().input(target_).source == sim::InputEdid::Source::Downloaded;
        const bool succeeded =
            popups_.notice.shown() && popups_.notice.text() == EdidPage::kDownloadSucceeded;
        const bool failed = popups_.notice.shown() && (popups_.notice.text() == EdidPage::kDownloadFailed ||
                                                       popups_.notice.text() == notice::kTimeOut);
        if (succeeded) {
            downloads_.ms.push_back(static_cast<double>(clock_.nsecsElapsed()) / 1e6);
            if (!stored) ++downloads_.untrue;
        } else if (failed) {
            ++downloads_.reported;
        } else {
            // The page has gone idle with neither a success nor a failure notice, so the user
            // would not learn how the download ended.
            ++downloads_.lost;
        }
        if (--downloadsLeft_ == 0) {
            phase_ = Phase::ToMatrix;
            enterMatrix();
        }
    }

    void begin() {
        popups_.notice.close();
        // The clock starts before the click that follows begin(), so the time includes whatever
        // the click itself does.
        clock_.start();
        inFlight_ = true;
    }

    void pollStatus() {
        if (!inFlight_) {
            begin();
            general().statusClicked();
            return;
        }
        // The busy popup and the query timer must both be finished before the port lines are
        // judged.
        if (popups_.busy.shown() || general().timers().isRunning(GeneralPage::kSerialQueryTimer)) return;
        inFlight_ = false;
        ++status_.done;
        if (timedOut()) {
            ++status_.reported;
        } else {
            status_.ms.push_back(static_cast<double>(clock_.nsecsElapsed()) / 1e6);
            const auto& s = device_.state();
            for (int i = 0; i < GeneralPage::kLineCount; ++i) {
                const bool connected = i < 8 ? s.inputConnected[i] : s.outputConnected[i - 8];
                const auto& line = general().portLines()[static_cast<std::size_t>(i)];
                // The first bad line ends the check, so a chain is counted once at most, as lost
                // or as untrue.
                if (line.text.empty()) {
                    ++status_.lost;
                    break;
                }
                if (line.connected != connected) {
                    ++status_.untrue;
                    break;
                }
            }
        }
        // The matrix changes between reads, so each read has something to show.
        device_.state().inputConnected[static_cast<std::size_t>(random_() % 8)] ^= true;
        // One input has just been flipped, after the comparison above and before the next query,
        // so the two do not disturb each other.
        if (--statusLeft_ == 0) afterStatus();
    }

    // A page switch to "Matrix": its take-over reads the eight routes.
    void enterMatrix() {
        popups_.notice.close();
        logic_.onPageLabelClicked(PageId::Matrix);
        inFlight_ = true;
        // The page may not be busy yet right after the switch. Without this flag pollRefresh()
        // would take that idle moment for the end of the reading.
        refreshSeen_ = false;
    }

    void pollRefresh() {
        if (matrix().routeBusy()) refreshSeen_ = true;
        if (!refreshSeen_ || matrix().routeBusy()) return;
        inFlight_ = false;
        // Applies to both the first entry and the final re-read. Reading starts on entering the
        // page, so the lane goes back to "General" and enters again, until a pass ends without the
        // time-out notice.
        if (timedOut()) {
            // A route left unknown by a final time-out is read again.
            ++rereads_;
            logic_.onPageLabelClicked(PageId::General);
            enterMatrix();
            return;
        }
        if (phase_ == Phase::Reread) {
            std::array<int, 8> shown{}, held{};
            for (int k = 1; k <= 8; ++k) {
                // Outputs are numbered from 1 on the page and from 0 in the device's array.
                // Comparing whole arrays makes one differing output enough for a mismatch.
                shown[k - 1] = matrix().output(k).checkedInput;
                held[k - 1] = device_.state().routes[k - 1];
            }
            routesMatch_ = shown == held;
            phase_ = Phase::Done;
            return;
        }
        phase_ = routesLeft_ > 0 ? Phase::Routes : Phase::Reread;
        if (phase_ == Phase::Reread) reread();
    }

    void reread() {
        // Leaving and entering again makes the page read the routes from the matrix, so the final
        // comparison does not rest on what the clicks left on display.
        logic_.onPageLabelClicked(PageId::General);
        enterMatrix();
    }

    void pollRoute() {
        if (!inFlight_) {
            output_ = static_cast<int>(random_() % 8) + 1;
            input_ = static_cast<int>(random_() % 8) + 1;
            begin();
            matrix().clickInput(output_, input_);
            return;
        }
        if (matrix().routeBusy()) return;
        inFlight_ = false;
        ++routes_.done;
        if (timedOut()) {
            ++routes_.reported;
        } else if (matrix().output(output_).checkedInput != input_) {
            ++routes_.lost;
        } else {
            routes_.ms.push_back(static_cast<double>(clock_.nsecsElapsed()) / 1e6);
            if (device_.state().routes[static_cast<std::size_t>(output_ - 1)] != input_) ++routes_.untrue;
        }
        if (--routesLeft_ == 0) {
            phase_ = Phase::Reread;
            reread();
        }
    }

    int comNumber_;
    int statusLeft_;
    int downloadsLeft_;
    int routesLeft_;
    // Drives the choice of targets, routes and flipped inputs; the device's faults are seeded
    // separately.
    std::mt19937 random_;
    std::uint64_t sendsAtSwitch_ = 0;
    int target_ = 1;
    Tally downloads_;
    double faultRate_ = 0;
    Phase phase_ = Phase::Connecting;
    bool inFlight_ = false;
    bool refreshSeen_ = false;
    int output_ = 1;
    int input_ = 1;
    QElapsedTimer clock_;
    Tally status_;
    Tally routes_;
    int rereads_ = 0;
    bool routesMatch_ = false;

    // The order of these members matters. Each one is built from those above it, and destruction
    // runs in reverse, so the pages go first and the device last.
    sim::MatrixDevice device_;
    sim::SimServer sim_{device_};
    QtTimerFactory timers_;
    LinkState state_;
    Popups popups_;
    QtTcpLink tcp_;
    MainWindowLogic logic_{state_, popups_, timers_};
    QtSerialPortFactory serialPorts_{
        [this] { logic_.notify(Notification::Configure, MainWindowLogic::kSerialFailure); }};
    PortDirectory probe_;
    QtDiscoverySocket discovery_;
    SoakFiles files_{TESSAROUTE_SOAK_EDID_FILE};
    MemorySettings settings_;
    AppContext context_{state_,       tcp_,   popups_,    logic_, timers_,
                        serialPorts_, probe_, discovery_, files_, settings_};
    Host host_;
    PageSet pages_{context_, programPages(logic_)};
};

Options parse(int argc, char** argv) {
    Options o;
    // Options are read as pairs of flag and value, so a last flag without a value is ignored. An
    // unknown flag is reported and skipped together with its value. Lanes are held between 1 and
    // 16, which also keeps the later division by their number valid.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--scale")
            o.scale = std::stod(argv[i + 1]);
        else if (flag == "--lanes")
            o.lanes = std::clamp(std::stoi(argv[i + 1]), 1, 16);
        else if (flag == "--fault-rate")
            o.faultRate = std::stod(argv[i + 1]);
        else if (flag == "--seed")
            o.seed = static_cast<std::uint32_t>(std::stoul(argv[i + 1]));
        else
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
    }
    return o;
}

// The median is the plain exchange; the mean includes the resends after lost answers.
void printTally(const char* what, Tally t, int asked, double floorMs) {
    // The tally is passed by value, so sorting leaves the caller's copy as it was.
    std::sort(t.ms.begin(), t.ms.end());
    double sum = 0;
    for (double ms : t.ms) sum += ms;
    // For an even number of times this is the upper of the two middle ones: index 2 of 4. Without
    // any times the median and the mean are printed as 0.
    const double median = t.ms.empty() ? 0 : t.ms[t.ms.size() / 2];
    const double mean = t.ms.empty() ? 0 : sum / static_cast<double>(t.ms.size());
    std::printf(
        "%-15s %6d of %6d done, %3d reported failed, %d lost, %d untrue; median %.2f ms, "
        "mean %.2f ms (floor %.2f ms at 115200 baud)\n",
        what, t.done, asked, t.reported, t.lost, t.untrue, median, mean, floorMs);
}

}  // namespace

int main(int argc, char** argv) {
    // No search runs here, but nothing from this program may ever leave loopback.
    qputenv("TESSAROUTE_BROADCAST", "127.255.255.255");
    QCoreApplication app(argc, argv);
    const Options options = parse(argc, argv);
    // A scale of 0.1 gives 1000 routes, 100 status chains and 10 downloads. However small the
    // scale, at least one of each is run.
    const int routes = std::max(1, static_cast<int>(10000 * options.scale));
    const int statusChains = std::max(1, static_cast<int>(1000 * options.scale));
    const int edidDownloads = std::max(1, static_cast<int>(100 * options.scale));

    QTemporaryDir portDir;
    // Set before the first lane is built, so that the program's port search and the simulated
    // ports use the same directory.
    qputenv("TESSAROUTE_PORT_DIR", QFile::encodeName(portDir.path()));
    // A warm-up without faults fills every trace pane to its bound before the start is measured.
    std::vector<std::unique_ptr<Lane>> lanes;
    for (int i = 0; i < options.lanes; ++i)
        lanes.push_back(std::make_unique<Lane>(i, portDir.path(), kWarmUpChains, kWarmUpDownloads,
                                               kWarmUpRoutes, options));
    // processEvents() blocks until something happens. The half-second limit in pollEdidEntry()
    // passes without any event of its own, so a regular wake-up is needed to notice it.
    QTimer tick;  // wakes the loop now and then, should nothing else
    tick.start(50);
    auto run = [&] {
        auto allDone = [&] {
            return std::all_of(lanes.begin(), lanes.end(), [](const auto& l) { return l->done(); });
        };
        while (!allDone()) {
            app.processEvents(QEventLoop::WaitForMoreEvents);
            // Lanes that are done are polled too, which does nothing, so the slowest lane decides
            // when the run ends.
            for (auto& lane : lanes) lane->poll();
        }
    };
    run();
    // The peak value cannot fall, so the later difference is what the measured run needed beyond
    // the warm-up's peak.
    const long rssStart = statusKb("VmHWM:");

    QElapsedTimer wall;
    wall.start();
    for (int i = 0; i < options.lanes; ++i) {
        // The remainder goes to the first lanes, so the shares add up to the total. Ten downloads
        // over 8 lanes give 2 to lanes 0 and 1 and 1 to the others.
        auto part = [&](int total) { return total / options.lanes + (i < total % options.lanes ? 1 : 0); };
        lanes[static_cast<std::size_t>(i)]->restart(part(statusChains), part(edidDownloads), part(routes));
    }
    run();

    Tally status, route, download;
    int rereads = 0;
    bool match = true;
    std::size_t traced = 0;
    for (auto& lane : lanes) {
        status.add(lane->status());
        download.add(lane->downloads());
        route.add(lane->routes());
        rereads += lane->rereads();
        match = match && lane->routesMatch();
        traced += lane->tracedChars();
    }
    // Read after the tallies have been merged, so the collected times are part of the measured
    // memory as well.
    const long rssEnd = statusKb("VmHWM:");
    std::printf(
        "soak: %d lanes over pseudo-terminals, %.1f%% of answers lost or corrupted, seed %u, %.1f s\n",
        options.lanes, 100 * options.faultRate, options.seed, static_cast<double>(wall.elapsed()) / 1000);
    printTally("route switches", route, routes, kRouteFloorMs);
    printTally("status chains", status, statusChains, kStatusFloorMs);
    printTally("EDID downloads", download, edidDownloads, kDownloadFloorMs);
    std::printf("operations completed: %d; lost confirmations: %d\n",
                route.done + status.done + download.done, route.lost + status.lost + download.lost);
    std::printf("routes after the final re-read (%d read again after a time-out): matrix and page %s\n",
                rereads, match ? "match" : "DIFFER");
    std::printf(
        "peak RSS: %ld kB at the start (after a warm-up that fills the trace panes), %ld kB at the end "
        "(%+ld kB); trace panes hold %zu characters\n",
        rssStart, rssEnd, rssEnd - rssStart, traced);
    // Failures the page reported do not count as bad, since the faults are put in on purpose and a
    // notice is a proper outcome. The exit code is 1 for a lost or untrue exchange, or if a page
    // and its matrix differ at the end.
    const int bad = route.lost + status.lost + download.lost + route.untrue + status.untrue + download.untrue;
    return bad == 0 && match ? 0 : 1;
}
