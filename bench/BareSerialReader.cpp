// The reference of the serial flood: a bare window that reads the port through QSerialPort and
// drops what it reads, the least any Qt program reading that line can cost. Prints "cpu_pct X late_ms Y".
//   bare_serial_reader PORT SECONDS
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QSerialPort>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {
double cpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bare_serial_reader PORT SECONDS\n");
        return 2;
    }
    const int seconds = std::max(1, std::atoi(argv[2]));
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("bare"));
    window.resize(1160, 550);
    window.show();
    QSerialPort port(QString::fromLocal8Bit(argv[1]));
    if (!port.open(QIODevice::ReadWrite)) return 1;
    port.setBaudRate(115200);
    QObject::connect(&port, &QSerialPort::readyRead, [&] { port.readAll(); });

    double cpu0 = 0;
    qint64 worstLateMs = 0;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] { worstLateMs = std::max(worstLateMs, sinceTick.restart() - 100); });
    QTimer::singleShot(1000, [&] {
        cpu0 = cpuSeconds();
        sinceTick.start();
        ticker.start(100);
        QTimer::singleShot(seconds * 1000, [&] {
            std::printf("cpu_pct %.3f late_ms %lld\n", (cpuSeconds() - cpu0) / seconds * 100.0,
                        static_cast<long long>(worstLateMs));
            QCoreApplication::quit();
        });
    });
    return app.exec();
}
