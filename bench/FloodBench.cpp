// The whole program, its window shown, connected on the "General" page to a flood peer
// (bench/FloodPeer.cpp) as its user connects: its CPU while it sits there, and how late a timer on
// the UI thread fires. Prints "cpu_pct X late_ms Y".
//   tessaroute_flood_bench pty|tcp|udp SECONDS [console]
// pty: COM3 of TESSAROUTE_PORT_DIR; tcp: 127.0.0.1; udp: "Search" pressed. "console": the traffic
// console is open too.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>

#include "general/GeneralPage.h"
#include "shell/MatrixControlApp.h"
#include "shell/Program.h"

namespace {

using namespace tessaroute;

constexpr int kTickMs = 100;
constexpr int kSettleMs = 1000;

double cpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Polls `done` on the event loop every 20 ms, then runs `then`; gives up after `ms`.
void when(std::function<bool()> done, std::function<void()> then, int ms = 5000) {
    auto* timer = new QTimer;
    auto* waited = new QElapsedTimer;
    waited->start();
    QObject::connect(timer, &QTimer::timeout, [=] {
        if (!done() && waited->elapsed() < ms) return;
        timer->stop();
        timer->deleteLater();
        const bool ok = done();
        delete waited;
        if (!ok) {
            std::fprintf(stderr, "flood bench: the link never came up\n");
            QCoreApplication::exit(1);
            return;
        }
        then();
    });
    timer->start(20);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: tessaroute_flood_bench pty|tcp|udp SECONDS [console]\n");
        return 2;
    }
    const std::string mode = argv[1];
    const int seconds = std::max(1, std::atoi(argv[2]));
    const bool console = argc > 3 && std::string(argv[3]) == "console";
    QApplication app(argc, argv);
    MatrixControlApp::prepare(app);
    Program program;
    program.window().show();
    if (console) program.openTrafficConsole();
    GeneralPage& general = program.pages().get<GeneralPage>(PageId::General);
    LinkState& state = program.state();

    double cpu0 = 0;
    qint64 worstLateMs = 0;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout,
                     [&] { worstLateMs = std::max(worstLateMs, sinceTick.restart() - kTickMs); });

    auto measure = [&] {
        QTimer::singleShot(kSettleMs, [&] {
            cpu0 = cpuSeconds();
            sinceTick.start();
            ticker.start(kTickMs);
            QTimer::singleShot(seconds * 1000, [&] {
                const double used = cpuSeconds() - cpu0;
                std::printf("cpu_pct %.3f late_ms %lld\n", used / seconds * 100.0,
                            static_cast<long long>(worstLateMs));
                QCoreApplication::quit();
            });
        });
    };

    if (mode == "pty") {
        when([&] { return !general.portEntries().empty(); },
             [&] {
                 general.selectPort(0);
                 general.comConnectClicked();
                 when([&] { return state.comOpen; }, measure);
             });
    } else if (mode == "tcp") {
        general.selectTcpMode();
        general.enterMatrixAddress("127.0.0.1");
        general.tcpConnectClicked();
        when([&] { return state.linkUp; }, measure);
    } else {
        general.selectTcpMode();
        general.searchClicked();
        measure();
    }
    return app.exec();
}
