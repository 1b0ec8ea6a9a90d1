// tessaroute-server under load: 50 clients reading the routes 10 times a second and 200 WebSocket
// clients, while routes switch. Prints one line: how long each event took to reach every client
// (from the switch asked for), whether the reads caused link traffic, and the server's CPU and
// memory. argv: server sim [seconds]
#include <unistd.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

// Each reader is a timer and each firing opens a fresh connection, so 50 readers at 100 ms ask for
// about 500 requests a second.
constexpr int kReaders = 50;
constexpr int kReadMs = 100;
constexpr int kWatchers = 200;
// Arrivals are matched to switches by input number alone, so six of these intervals must outlast
// the slowest event. A much shorter interval would mix two rounds of the same input.
constexpr int kSwitchMs = 500;

// utime + stime of `pid` in clock ticks.
long cpuTicks(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    const QByteArray text = stat.readAll();
    // The process name sits in parentheses and may itself hold spaces or parentheses, so splitting
    // starts two characters after the last one. That makes the state letter index 0, and fields 14
    // and 15 of the line, utime and stime, become indexes 11 and 12.
    const QList<QByteArray> f = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return f.value(11).toLong() + f.value(12).toLong();
}

// `key` includes the colon: with "VmRSS:" the line "VmRSS:  5120 kB" leaves "5120 kB" after
// trimming, and so 5120. A process that has gone or a key that is absent gives 0.
long statusKb(qint64 pid, const QByteArray& key) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    return 0;
}

// One request on its own connection; `done` with the status.
void request(quint16 port, const QByteArray& method, const QByteArray& path, const QByteArray& body,
             std::function<void(int)> done) {
    // The socket has no parent and frees itself in whichever handler ends the request. It uses
    // deleteLater because those handlers run inside the socket's own signals.
    auto* socket = new QTcpSocket;
    // The lambdas capture by value, so a shared pointer is what lets both reading handlers append
    // to the same buffer.
    auto got = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::connected, [=] {
        QByteArray r =
            method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n";
        if (!body.isEmpty())
            r += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
                 "\r\n";
        socket->write(r + "\r\n" + body);
    });
    QObject::connect(socket, &QTcpSocket::readyRead, [=] { *got += socket->readAll(); });
    // The reply's length is not parsed: the request counts as over when the server closes the
    // connection. In "HTTP/1.1 200 OK" the status is the three characters from index 9, and an
    // empty reply gives 0.
    QObject::connect(socket, &QTcpSocket::disconnected, [=] {
        *got += socket->readAll();
        socket->deleteLater();
        done(got->mid(9, 3).toInt());
    });
    QObject::connect(socket, &QTcpSocket::errorOccurred, [=](QAbstractSocket::SocketError e) {
        // A close by the server is the normal end and is left to the disconnected handler,
        // otherwise `done` would run twice. A refused connection does not get that far, so it is
        // reported here as status 0.
        if (e != QAbstractSocket::RemoteHostClosedError) {
            socket->deleteLater();
            done(0);
        }
    });
    socket->connectToHost(QStringLiteral("127.0.0.1"), port);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s SERVER SIM [SECONDS]\n", argv[0]);
        return 2;
    }
    const int seconds = argc > 3 ? std::atoi(argv[3]) : 10;
    QTemporaryDir dir;
    // The process id picks the loopback address, so runs side by side rarely share one. Process
    // 4321 gives 4321 % 200 + 1 = 122, hence 127.77.122.1.
    const QString address = QStringLiteral("127.77.%1.1").arg(QCoreApplication::applicationPid() % 200 + 1);
    const QString log = dir.filePath(QStringLiteral("sim.log"));

    QProcess sim;
    sim.start(QString::fromLocal8Bit(argv[2]),
              {QStringLiteral("--tcp"), address + QStringLiteral(":8000"), QStringLiteral("--log"), log});
    // The sim's first output is taken as the sign that it is up, so the server is started after
    // it, or after five seconds at the latest.
    sim.waitForReadyRead(5000);
    QProcess server;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Points the configuration directory of the server into the temporary directory, apart from
    // the user's own settings.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path());
    server.setProcessEnvironment(env);
    server.start(QString::fromLocal8Bit(argv[1]),
                 {QStringLiteral("--tcp"), address, QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                  QStringLiteral("--refresh"), QStringLiteral("0")});
    server.waitForReadyRead(5000);
    const QByteArray line = server.readLine().trimmed();
    // Port 0 in --listen lets the system choose, so the real port is read from the end of the
    // server's first line. Without such a line the text is empty and the port comes out as 0,
    // which the check below treats as a failed start.
    const quint16 port = static_cast<quint16>(line.mid(line.lastIndexOf(':') + 1).toUInt());
    const auto stop = [&] {
        for (QProcess* p : {&server, &sim}) {
            ::kill(static_cast<pid_t>(p->processId()), SIGTERM);
            p->waitForFinished(5000);
        }
    };
    if (port == 0) {
        std::fprintf(stderr, "the server did not start\n");
        stop();
        return 1;
    }
    // The link up and its first reads done: the routes known.
    QElapsedTimer settle;
    settle.start();
    bool known = false;
    while (!known && settle.elapsed() < 15000) {
        // A nested event loop makes the 200 ms pause, so Qt keeps handling events between two
        // probes. The 15 s limit ends the waiting, not the run.
        QEventLoop pause;
        QTimer::singleShot(200, &pause, &QEventLoop::quit);
        pause.exec();
        QTcpSocket probe;
        probe.connectToHost(QStringLiteral("127.0.0.1"), port);
        probe.waitForConnected(1000);
        probe.write("GET /api/v1/matrices/1/routes HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                    "\r\n\r\n");
        probe.waitForDisconnected(2000);
        known = !probe.readAll().contains("null");
    }

    // Switch times and arrival times are both read from this one clock, so they can be subtracted
    // directly.
    QElapsedTimer clock;
    clock.start();
    std::vector<std::unique_ptr<QWebSocket>> watchers;
    // input of output B -> arrival times (ms) of its event at each client, this round
    std::map<int, std::vector<qint64>> arrivals;
    int ready = 0;
    for (int i = 0; i < kWatchers; ++i) {
        auto ws = std::make_unique<QWebSocket>();
        QWebSocket* raw = ws.get();
        QObject::connect(raw, &QWebSocket::textMessageReceived, [&](const QString& m) {
            if (m.contains(QLatin1String("\"ready\""))) {
                ++ready;
                return;
            }
            // Route events of output B carry the input, which names the switch (see below).
            if (!m.contains(QLatin1String("\"output\":\"B\""))) return;
            // The search text is 8 characters long, so the digit follows at `at + 8`: "input":5
            // gives 5. One character is enough for inputs 3 to 8. A value that is not a digit
            // gives key 0, which has no switch to pair with and drops out of the evaluation.
            const int at = m.indexOf(QLatin1String("\"input\":"));
            arrivals[m.mid(at + 8, 1).toInt()].push_back(clock.elapsed());
        });
        raw->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/api/v1/events").arg(port)));
        watchers.push_back(std::move(ws));
    }
    QElapsedTimer wait;
    wait.start();
    // If some clients are still missing after 10 s the load starts anyway. `ready` is printed as
    // the number of watchers, and rounds that reach fewer than 200 clients count as incomplete.
    while (ready < kWatchers && wait.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

    // The baselines are taken once the clients are connected, so the cost of setting up stays out
    // of the CPU figure. The log size serves later as the offset at which the load's own traffic
    // begins.
    const long ticks0 = cpuTicks(server.processId());
    const qint64 t0 = clock.elapsed();
    const qint64 simLog0 = QFileInfo(log).size();
    long reads = 0, readErrors = 0;
    std::vector<std::unique_ptr<QTimer>> readers;
    for (int i = 0; i < kReaders; ++i) {
        auto t = std::make_unique<QTimer>();
        QObject::connect(t.get(), &QTimer::timeout, [&] {
            request(port, "GET", "/api/v1/matrices/1/routes", {}, [&](int status) {
                ++reads;
                readErrors += status != 200;
            });
        });
        // The timer fires whether or not the previous read has been answered. A slow server
        // therefore gets overlapping requests rather than a lighter load.
        t->start(kReadMs);
        readers.push_back(std::move(t));
    }
    // Output B cycles through inputs 3..8: each switch's event names its input, and a round of
    // six switches lasts 3 s, long after every event of the last round has come.
    int switches = 0, switchErrors = 0;
    std::vector<std::pair<int, qint64>> asks;
    QTimer switcher;
    std::map<int, std::vector<std::vector<qint64>>> rounds;
    QObject::connect(&switcher, &QTimer::timeout, [&] {
        // Switches 0 to 5 ask for inputs 3 to 8 and switch 6 asks for 3 again. At that moment the
        // arrivals still held for input 3 came from switch 0, so they are closed off as its round.
        const int input = 3 + switches % 6;
        // The arrivals of the previous time this input was asked belong to that round.
        if (!arrivals[input].empty()) {
            rounds[input].push_back(arrivals[input]);
            arrivals[input].clear();
        }
        // The time is noted before the request is sent, so a latency includes the connection and
        // the handling of the PUT as well as the delivery of the event.
        asks.push_back({input, clock.elapsed()});
        ++switches;
        request(port, "PUT", "/api/v1/matrices/1/routes/B", "{\"input\":" + QByteArray::number(input) + "}",
                [&](int status) { switchErrors += status != 200; });
    });
    switcher.start(kSwitchMs);

    std::vector<double> latencies;
    std::vector<double> spreads;
    int incomplete = 0;
    QTimer::singleShot(seconds * 1000, &app, [&] {
        switcher.stop();
        for (auto& t : readers) t->stop();
        // With the timers stopped, the loop runs on for 1.5 s so that outstanding answers and
        // events can still come in.
        QTimer::singleShot(1500, &app, &QCoreApplication::quit);
    });
    app.exec();
    // The clock and the CPU ticks are both read after that extra time, so they cover the same
    // span: about 11.5 s for a 10 s load.
    const qint64 t1 = clock.elapsed();
    const long ticks1 = cpuTicks(server.processId());
    // The memory figures must be read before stop(), because the process's /proc entry goes away
    // with it.
    const long rssKb = statusKb(server.processId(), "VmRSS:");
    const long hwmKb = statusKb(server.processId(), "VmHWM:");

    // Every round of every input: one event per client, measured from its switch.
    std::map<int, std::vector<qint64>> askTimes;
    // Switch times are grouped by input in the order asked, so the r-th entry belongs to the r-th
    // round of that input.
    for (const auto& [input, at] : asks) askTimes[input].push_back(at);
    // The last round of an input has no later switch to close it, so it is still in `arrivals` and
    // is added here.
    for (auto& [input, list] : arrivals)
        if (!list.empty()) rounds[input].push_back(list);
    int events = 0;
    for (const auto& [input, list] : rounds) {
        const auto& times = askTimes[input];
        for (std::size_t r = 0; r < list.size() && r < times.size(); ++r) {
            ++events;
            if (static_cast<int>(list[r].size()) < kWatchers) ++incomplete;
            // Only non-empty lists are stored as rounds, so there is a smallest element. The
            // spread is measured from this first client and shows the fan-out apart from the
            // switch itself.
            const qint64 first = *std::min_element(list[r].begin(), list[r].end());
            for (qint64 at : list[r]) {
                latencies.push_back(static_cast<double>(at - times[r]));
                spreads.push_back(static_cast<double>(at - first));
            }
        }
    }
    std::sort(latencies.begin(), latencies.end());
    std::sort(spreads.begin(), spreads.end());
    // Expects sorted values and rounds the rank down: for 21 values and p = 0.95 the index is 19.
    // An empty list gives -1, which cannot be mistaken for a measured time.
    const auto pct = [](const std::vector<double>& v, double p) {
        return v.empty() ? -1.0 : v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
    };
    // Link traffic during the load other than the switches: every rx line not a route set.
    long otherFrames = 0, routeSets = 0;
    QFile simLog(log);
    if (simLog.open(QIODevice::ReadOnly)) {
        simLog.seek(simLog0);
        for (const QByteArray& l : simLog.readAll().split('\n')) {
            if (!l.startsWith("rx ")) continue;
            // The word after "rx" is skipped and the rest is split into bytes. A route set is told
            // by "02" and "03" at indexes 2 and 3; value() gives an empty string for a short line,
            // which then counts as another frame.
            const QList<QByteArray> bytes = l.mid(l.indexOf(' ', 3) + 1).trimmed().split(' ');
            bytes.value(2) == "02" && bytes.value(3) == "03" ? ++routeSets : ++otherFrames;
        }
    }
    // Ticks become seconds through the system's tick rate and are divided by the wall time. With
    // 100 ticks a second, 115 ticks over 11.5 s give 10 %, where 100 % is one core fully used.
    const double cpuPct = static_cast<double>(ticks1 - ticks0) / static_cast<double>(sysconf(_SC_CLK_TCK)) /
                          (static_cast<double>(t1 - t0) / 1000.0) * 100.0;
    std::printf(
        "server_load p95_ms=%.0f max_ms=%.0f spread_p95_ms=%.0f events=%d incomplete=%d watchers=%d "
        "readers=%d "
        "reads=%ld read_errors=%ld switches=%d switch_errors=%d route_sets=%ld other_frames=%ld cpu_pct=%.1f "
        "rss_kb=%ld hwm_kb=%ld\n",
        pct(latencies, 0.95), latencies.empty() ? -1.0 : latencies.back(), pct(spreads, 0.95), events,
        incomplete, ready, kReaders, reads, readErrors, switches, switchErrors, routeSets, otherFrames,
        cpuPct, rssKb, hwmKb);
    // The sockets' handlers refer to `arrivals` and `ready`, which are declared later and so would
    // be destroyed first at the end of main. Clearing the sockets here ends them while both still
    // exist.
    watchers.clear();
    stop();
    return 0;
}
