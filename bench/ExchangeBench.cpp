// Wall time of the pages' exchanges with the simulated matrix over a pseudo-terminal, on the
// program's own Qt timers and adapters. The matrix answers at once, so what a run takes beyond the
// fixed delays the page prescribes is the program's own cost. Usage: tessaroute_exchange_bench [RUNS]
// Prints one line per exchange:
//   NAME runs=N median=MS min=MS max=MS fixed_ms=MS frames=F bytes=B
// frames and bytes: what crossed the line in one run, both ways (for the wire time of a real line).
#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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
#include "sim/SimServer.h"
#include "support/Fakes.h"

namespace tessaroute::bench {

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRunLimitMs = 20000;

struct Run {
    double ms = 0;
    int requests = 0;  // frames the matrix received; it answers each with one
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
        logic_.attach(pages_, host_);
        general().setChangeCallback([this] { onChange(); });
    }
    ~ExchangeRig() { logic_.detach(); }
    ExchangeRig(const ExchangeRig&) = delete;
    ExchangeRig& operator=(const ExchangeRig&) = delete;

    GeneralPage& general() { return pages_.get<GeneralPage>(PageId::General); }
    MatrixPage& matrix() { return pages_.get<MatrixPage>(PageId::Matrix); }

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
        return settle() || fail("the Matrix page's refresh did not end");
    }

    // "Status" to the OUTH line.
    std::optional<Run> statusChain() {
        return timed([&] { general().statusClicked(); },
                     [&] { return !general().portLines().back().text.empty() && !popups_.busy.shown(); });
    }

    // "Port to Port" chosen to the confirmation of output 8.
    std::optional<Run> portToPort() {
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
    std::optional<Run> timed(const std::function<void()>& start, std::function<bool()> done) {
        ended_.reset();
        const int before = handled_;
        const Clock::time_point t0 = Clock::now();
        done_ = [&, t0, before] {
            if (!ended_ && done())
                ended_ = Run{std::chrono::duration<double, std::milli>(Clock::now() - t0).count(),
                             handled_ - before};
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
    AppContext context_{state_, tcp_, popups_, logic_, timers_, serialPorts_, probe_, discovery_, files_};
    Host host_;
    PageSet pages_{context_, programPages(logic_)};

    std::function<void()> done_;
    std::optional<Run> ended_;
};

bool report(const char* name, int runs, int fixedMs, const std::function<std::optional<Run>()>& once) {
    std::vector<double> ms;
    int requests = 0;
    for (int i = 0; i < runs; ++i) {
        const std::optional<Run> run = once();
        if (!run) return false;
        ms.push_back(run->ms);
        requests = run->requests;
    }
    std::sort(ms.begin(), ms.end());
    const double median = ms.size() % 2 ? ms[ms.size() / 2] : (ms[ms.size() / 2 - 1] + ms[ms.size() / 2]) / 2;
    const int frames = 2 * requests;
    std::printf("%s runs=%d median=%.3f min=%.3f max=%.3f fixed_ms=%d frames=%d bytes=%zu\n", name, runs,
                median, ms.front(), ms.back(), fixedMs, frames, frames * CommandFrame::kSize);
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
    if (!report("status_chain", runs, GeneralPage::kSerialQueryMs, [&] { return rig.statusChain(); }))
        return 1;
    if (!rig.openMatrixPage()) return 1;
    // Each route of the sequence goes when the one before is confirmed: no fixed delay at all.
    if (!report("port_to_port", runs, 0, [&] { return rig.portToPort(); })) return 1;
    return 0;
}
