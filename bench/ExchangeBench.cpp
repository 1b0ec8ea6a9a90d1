// Wall time of the pages' exchanges with the simulated matrix over a pseudo-terminal, on the
// program's own Qt timers and adapters. The matrix answers at once, so what a run takes beyond the
// fixed delays the page prescribes is the program's own cost. Usage: tessaroute_exchange_bench [RUNS]
// Prints one line per exchange:
//   NAME runs=N median=MS min=MS max=MS fixed_ms=MS frames=F blocks=K bytes=B
// frames, raw blocks and bytes: what crossed the line in one run, both ways, counted from the
// simulator's log in an untimed first run (for the wire time of a real line).
#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "edid/EdidPage.h"
#include "edid/EdidTable.h"
#include "general/GeneralPage.h"
#include "integration/RealIo.h"
#include "link/CommandFrame.h"
#include "matrix/MatrixPage.h"
#include "platform/BroadcastTarget.h"
#include "platform/PortDirectory.h"
#include "platform/QtDiscoverySocket.h"
#include "platform/QtSerialPort.h"
#include "platform/QtTcpLink.h"
#include "platform/QtTimers.h"
#include "shell/MainWindowLogic.h"
#include "shell/PageHost.h"
#include "shell/ProgramPages.h"
#include "sim/MatrixDevice.h"
#include "sim/SimLog.h"
#include "sim/SimServer.h"
#include "support/Fakes.h"
#include "unit/edid/EdidTestFiles.h"

namespace tessaroute::bench {

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRunLimitMs = 20000;

struct Traffic {
    int frames = 0;
    int blocks = 0;
    std::size_t bytes = 0;
};

class Host : public PageHost {
  public:
    void showOnly(PageId) override {}
};

// The program's pages on the Qt adapters and real timers, the simulated matrix in-process behind a
// pseudo-terminal linked as COM3.
class ExchangeRig {
  public:
    ExchangeRig() {
        if (!broadcastTarget().isLoopback()) qputenv("TESSAROUTE_BROADCAST", "127.255.255.255");
        qputenv("TESSAROUTE_PORT_DIR", QFile::encodeName(portDir_.path()));
        QObject::connect(&sim_, &sim::SimServer::frameHandled, [this] { ++handled_; });
        log_.open(logPath());
        logic_.attach(pages_, host_);
        general().setChangeCallback([this] { onChange(); });
    }
    ~ExchangeRig() { logic_.detach(); }
    ExchangeRig(const ExchangeRig&) = delete;
    ExchangeRig& operator=(const ExchangeRig&) = delete;

    GeneralPage& general() { return pages_.get<GeneralPage>(PageId::General); }
    MatrixPage& matrix() { return pages_.get<MatrixPage>(PageId::Matrix); }
    EdidPage& edid() { return pages_.get<EdidPage>(PageId::Edid); }

    // COM3 appears, the probe lists it, "Connect", and the IR and beep reads are answered.
    bool connectSerial() {
        if (!sim_.addSerial(portDir_.filePath(QStringLiteral("COM3")))) return fail("no pseudo-terminal");
        if (!testing::waitFor([&] { return !general().portEntries().empty(); }))
            return fail("COM3 not listed");
        general().selectPort(0);
        general().comConnectClicked();
        if (!state_.comOpen) return fail("COM3 did not open");
        return settle() || fail("the switch reads went unanswered");
    }

    // "Matrix", the take-over 150 ms later and its read of the eight routes.
    bool openMatrixPage() {
        logic_.onPageLabelClicked(PageId::Matrix);
        matrix().setChangeHandler([this] { onChange(); });
        return tookOver() || fail("the Matrix page's refresh did not end");
    }

    // "EDID", the take-over and its read of the eight inputs' EDIDs, and a 256-byte EDID file
    // chosen for "All Inputs".
    bool openEdidPage() {
        logic_.onPageLabelClicked(PageId::Edid);
        edid().setChangeHandler([this] { onChange(); });
        if (!tookOver() || edid().busy()) return fail("the EDID page's status read did not end");
        files_.contents["/bench/edid.bin"] = edid::readEdidFile("Valve-VLV91A8-0D0D5252BAC3.bin");
        files_.openAnswer = "/bench/edid.bin";
        edid().clickOpenFile();
        edid().selectDownloadTarget(edid::kAllInputs);
        return !edid().acceptedPath().empty() || fail("the EDID file was refused");
    }

    // "Set" of the download to the result; the labels are read again afterwards.
    std::optional<double> edidDownloadAll() {
        popups_.notice.close();
        auto run =
            timed([&] { edid().clickDownload(); },
                  [&] { return !edid().busy() && popups_.notice.text() == EdidPage::kDownloadSucceeded; });
        if (run && !settle()) return std::nullopt;
        return run;
    }

    // Runs `once` with the simulator's log on and counts what crossed the line.
    std::optional<Traffic> traffic(const std::function<std::optional<double>()>& once) {
        QFile file(logPath());
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return std::nullopt;
        file.seek(file.size());
        sim_.setLog(&log_);
        logging_ = true;
        const bool ran = once().has_value();
        logging_ = false;
        sim_.setLog(nullptr);
        if (!ran) return std::nullopt;
        Traffic t;
        for (const QByteArray& line : file.read(loggedUpTo_ - file.pos()).split('\n')) {
            const QList<QByteArray> words = line.simplified().split(' ');
            if (words.size() < 3 || (words[0] != "rx" && words[0] != "tx")) continue;
            const std::size_t bytes = static_cast<std::size_t>(words.size() - 2);
            (bytes == CommandFrame::kSize ? t.frames : t.blocks) += 1;
            t.bytes += bytes;
        }
        return t;
    }

    // "Status" to the OUTH line.
    std::optional<double> statusChain() {
        return timed([&] { general().statusClicked(); },
                     [&] { return !general().portLines().back().text.empty() && !popups_.busy.shown(); });
    }

    // "Port to Port" chosen to the confirmation of output 8.
    std::optional<double> portToPort() {
        auto run = timed([&] { matrix().selectOutput(MatrixPage::kPortToPort); },
                         [&] { return matrix().allSequencesIdle(); });
        // The routes are read again after a sequence; the next run starts when that is over.
        if (run && !settle()) return std::nullopt;
        return run;
    }

  private:
    bool fail(const char* what) {
        std::fprintf(stderr, "exchange bench: %s\n", what);
        return false;
    }

    QString logPath() const { return portDir_.filePath(QStringLiteral("sim.log")); }

    // The take-over after a page switch, and what the page reads then.
    bool tookOver() {
        testing::runEventLoop(MainWindowLogic::kTakeOverDelayMs);
        return testing::waitFor([&] { return !logic_.anyPageBusy(); }) && settle();
    }

    // The pages idle and the matrix silent for a moment.
    bool settle() {
        auto idle = [&] {
            const MatrixPage* matrix = pages_.find<MatrixPage>(PageId::Matrix);
            return (!matrix || !matrix->routeBusy()) && !popups_.busy.shown();
        };
        int seen = -1;
        for (int i = 0; i < 200; ++i) {
            testing::runEventLoop(20);
            if (idle() && seen == handled_) return true;
            seen = handled_;
        }
        return false;
    }

    // Runs `start` and times it to the first page change after which `done` holds.
    std::optional<double> timed(const std::function<void()>& start, std::function<bool()> done) {
        ended_.reset();
        const Clock::time_point t0 = Clock::now();
        done_ = [&, t0] {
            if (ended_ || !done()) return;
            ended_ = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            // What the log holds now is the run's traffic; what follows (a read after it) is not.
            if (logging_) loggedUpTo_ = QFileInfo(logPath()).size();
        };
        start();
        const bool ended = testing::waitFor([&] { return ended_.has_value(); }, kRunLimitMs);
        done_ = nullptr;
        if (!ended) fail("a run did not end");
        return ended_;
    }

    void onChange() {
        if (done_) done_();
    }

    QTemporaryDir portDir_;
    sim::MatrixDevice device_;
    sim::SimServer sim_{device_};
    sim::SimLog log_;
    bool logging_ = false;
    qint64 loggedUpTo_ = 0;
    int handled_ = 0;

    QtTimerFactory timers_;
    LinkState state_;
    Popups popups_;
    QtTcpLink tcp_;
    MainWindowLogic logic_{state_, popups_, timers_};
    QtSerialPortFactory serialPorts_{[this] { fail("serial port failure"); }};
    PortDirectory probe_;
    QtDiscoverySocket discovery_;
    testing::FakeFiles files_;
    MemorySettings settings_;
    AppContext context_{state_,       tcp_,   popups_,    logic_, timers_,
                        serialPorts_, probe_, discovery_, files_, settings_};
    Host host_;
    PageSet pages_{context_, programPages(logic_)};

    std::function<void()> done_;
    std::optional<double> ended_;
};

// A first run with the simulator's log counts the traffic and is not timed; then `runs` runs.
bool report(ExchangeRig& rig, const char* name, int runs, int fixedMs,
            const std::function<std::optional<double>()>& once) {
    const std::optional<Traffic> traffic = rig.traffic(once);
    if (!traffic) return false;
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const std::optional<double> run = once();
        if (!run) return false;
        ms.push_back(*run);
    }
    std::sort(ms.begin(), ms.end());
    const double median = ms.size() % 2 ? ms[ms.size() / 2] : (ms[ms.size() / 2 - 1] + ms[ms.size() / 2]) / 2;
    std::printf("%s runs=%d median=%.3f min=%.3f max=%.3f fixed_ms=%d frames=%d blocks=%d bytes=%zu\n", name,
                runs, median, ms.front(), ms.back(), fixedMs, traffic->frames, traffic->blocks,
                traffic->bytes);
    std::fflush(stdout);
    return true;
}

}  // namespace

}  // namespace tessaroute::bench

int main(int argc, char** argv) {
    using namespace tessaroute;
    using namespace tessaroute::bench;
    QCoreApplication app(argc, argv);
    const int runs = std::max(1, argc > 1 ? std::atoi(argv[1]) : 9);

    ExchangeRig rig;
    if (!rig.connectSerial()) return 1;
    // Serial "Status": timer 91 holds the first query, then each query goes when its reply is in.
    if (!report(rig, "status_chain", runs, GeneralPage::kSerialQueryMs, [&] { return rig.statusChain(); }))
        return 1;
    if (!rig.openMatrixPage()) return 1;
    // Each route of the sequence goes when the one before is confirmed: no fixed delay at all.
    if (!report(rig, "port_to_port", runs, 0, [&] { return rig.portToPort(); })) return 1;
    if (!rig.openEdidPage()) return 1;
    // The data block goes 200 ms after the matrix says it is ready.
    if (!report(rig, "edid_download_all", runs, edid::kDataBlockDelayMs,
                [&] { return rig.edidDownloadAll(); }))
        return 1;
    return 0;
}
