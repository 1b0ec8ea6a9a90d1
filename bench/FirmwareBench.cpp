// The firmware upgrade of the largest images against the simulated matrix answering at once, over
// a pseudo-terminal and over loopback TCP. Prints per row the measured time, the protocol floor
// (the fixed delays: the gaps before each data frame and part 1's preparation step; the simulator
// reboots at once), their ratio, and the time a real 115200 8N1 line would add for the bytes.
//
//   tessaroute_firmware_bench [pty|tcp ...] [part1|parts23 ...]
//
// Each row ends in a line "ROW name measured_ms floor_ms wire_ms" for scripts.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "firmware/FirmwareCheck.h"
#include "firmware/FirmwarePage.h"
#include "page/Settings.h"
#include "platform/QtSerialPort.h"
#include "platform/QtTcpLink.h"
#include "platform/QtTimers.h"
#include "sim/MatrixDevice.h"
#include "sim/SimServer.h"

using namespace tessaroute;

namespace {

// Replaces the file dialogs and the disk with one image in memory. Both choosers answer before
// they return, so `contents` must be filled before the page is told to open a file. Only `path`
// can be read, a save gets no path, and a write reports failure.
class MemoryFiles : public Files {
  public:
    void chooseFileToOpen(const std::string&, Answer answer) override { answer(path); }
    void choosePathToSave(const std::string&, Answer answer) override { answer(std::nullopt); }
    FileRead read(const std::string& p, std::size_t maxBytes) override {
        if (p != path) return FileRead::refused(FileRead::Problem::Missing);
        return contents.size() > maxBytes ? FileRead::tooLarge(contents.size()) : FileRead::of(contents);
    }
    bool write(const std::string&, ByteView) override { return false; }
    std::string path = "/bench/image.fw";
    Bytes contents;
};

class NoWindow : public MainWindowSink {
  public:
    void notify(Notification, int) override {}
};

// Repeatable bytes below 0xA0 that differ by seed: seed 1 starts 29, 42, 55 and seed 2 starts 58,
// 71, 84.
Bytes data(std::size_t n, int seed) {
    Bytes out(n);
    // No A3/A4 byte, so no boundary inside the data.
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>((i * 13 + seed * 29) % 0xA0);
    return out;
}

Bytes marked(int part, const Bytes& d) {
    const auto& m = firmware::markerOfPart(part);
    Bytes out{m.first, m.second};
    out.insert(out.end(), d.begin(), d.end());
    return out;
}

// "part1" gives 65,537 bytes, two of marker and 65,535 of data. Any other name gives parts 2 and 3
// back to back, 2 * 60,002 = 120,004 bytes.
Bytes imageOf(const std::string& name) {
    if (name == "part1") return marked(1, data(65'535, 1));  // 256 blocks
    Bytes out = marked(2, data(60'000, 2));
    const Bytes part3 = marked(3, data(60'000, 3));
    out.insert(out.end(), part3.begin(), part3.end());
    return out;
}

// Spreads the low 22 bits of the process id over a 127.x.y.z address, so that two benches running
// at once do not compete for the one fixed matrix port. Process 70000 (0x11170) gets 127.2.17.112.
// The second number runs from 1 to 64, which keeps clear of 127.0.0.1.
QString loopbackOfThisProcess() {
    const auto pid = static_cast<quint64>(QCoreApplication::applicationPid());
    return QStringLiteral("127.%1.%2.%3")
        .arg(1 + ((pid >> 16) & 0x3F))
        .arg((pid >> 8) & 0xFF)
        .arg(pid & 0xFF);
}

// Turns the event loop in slices of about 5 ms until `done` holds or `ms` have passed. The
// condition is asked once more at the end, so one that came true in the last slice still counts;
// false means the time ran out.
bool waitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return done();
}

// A row starts as failed, so each early return from run() reports a failure without further work.
struct Row {
    bool ok = false;
    qint64 measuredMs = 0;
    firmware::TransferTime time;
};

// Measures one upgrade with a device, simulator and page of its own, so nothing carries over
// between rows. What the page is given is declared before it and therefore outlives it.
Row run(const std::string& link, const std::string& imageName, const QString& portDir) {
    Row row;
    sim::MatrixDevice device;
    device.firmware().timing() = sim::FirmwareTiming::atOnce();
    sim::SimServer sim(device);

    LinkState state;
    // Only the active page acts on answers.
    state.activePage = PageId::Firmware;
    QtTcpLink tcp;
    Popups popups;
    NoWindow window;
    QtSerialPortFactory ports([] {});
    auto serial = ports.create();
    QtTimerFactory timerFactory;
    auto timers = timerFactory.create();
    MemoryFiles files;
    MemorySettings settings;
    FirmwarePage page(PageServices{state, tcp, popups, window, settings}, *serial, *timers, files);

    if (link == "pty") {
        const QString com3 = portDir + QStringLiteral("/COM3");
        // An earlier pty row used the same path, so its entry is cleared first; that there may be
        // none does not matter.
        QFile::remove(com3);
        if (!sim.addSerial(com3)) {
            std::fprintf(stderr, "%s\n", qPrintable(sim.errorString()));
            return row;
        }
        // No "General" page runs here to open the port, so the link state is filled in by hand.
        // The number has to match the COM3 entry created above.
        state.comOpen = true;
        state.comPortNumber = 3;
        if (!page.link().bindSerial()) {
            std::fprintf(stderr, "cannot open COM3\n");
            return row;
        }
    } else {
        const QString address = loopbackOfThisProcess();
        if (!sim.listenTcp(QHostAddress(address), TcpLink::kMatrixPort)) {
            std::fprintf(stderr, "%s\n", qPrintable(sim.errorString()));
            return row;
        }
        state.mode = LinkMode::Tcp;
        state.matrixAddress = address.toStdString();
        state.linkUp = true;
        page.link().connectTcp(&page);
        // The connection is made while the event loop turns, so its flag is awaited before the
        // upgrade may start.
        if (!waitFor([&] { return state.socketConnected; }, 3000)) {
            std::fprintf(stderr, "no TCP connection\n");
            return row;
        }
    }

    const Bytes plain = imageOf(imageName);
    // The page gets the scrambled image, while the plain one is kept for working out the parts and
    // their expected time below.
    files.contents = firmware::scrambled(plain, firmware::kScrambleKey);
    page.openFileClicked();
    const auto check = firmware::checkFirmware(FirmwareImage(plain));
    row.time = firmware::transferTime(check.parts);

    QElapsedTimer clock;
    clock.start();
    page.upgradeClicked();
    // The result is not looked at: after ten minutes without an end, or a click that started
    // nothing, the message test below fails the row.
    waitFor([&] { return !page.busy(); }, 600'000);
    row.measuredMs = clock.elapsed();
    row.ok = page.messages().ends_with("Firmware upgrade Successfully\r\n");
    // The page's word is not enough: for each part the device must also hold exactly the predicted
    // number of whole blocks. One part that differs fails the row.
    for (const auto& p : check.parts)
        row.ok = row.ok && device.firmware().received(p.part).size() == p.blocks() * firmware::kBlockSize;
    if (!row.ok) std::fprintf(stderr, "upgrade failed:\n%s\n", page.messages().c_str());
    return row;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<std::string> links, images;
    // Links and images may be mixed in any order; a word that is neither "pty" nor "tcp" is taken
    // as an image name.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        (a == "pty" || a == "tcp" ? links : images).push_back(a);
    }
    if (links.empty()) links = {"pty", "tcp"};
    if (images.empty()) images = {"part1", "parts23"};

    QTemporaryDir dir;
    // Set before the first row, so that the directory searched for ports is the one in which run()
    // creates COM3.
    qputenv("TESSAROUTE_PORT_DIR", QFile::encodeName(dir.path()));
    std::printf("%-16s %12s %10s %7s %16s\n", "upgrade", "measured ms", "floor ms", "ratio", "8N1 wire ms");
    int failures = 0;
    for (const auto& image : images)
        for (const auto& link : links) {
            const Row row = run(link, image, dir.path());
            const std::string name = "fw_" + image + "_" + link;
            if (!row.ok) {
                // A failed row does not stop the others, but it makes the exit status 1.
                ++failures;
                std::printf("%-16s failed\n", name.c_str());
                continue;
            }
            // As a double, so that the ratio keeps its fraction: 10,100 ms over a floor of 10,000
            // prints 1.0100.
            const auto floor = static_cast<double>(row.time.fixedDelayMs);
            std::printf("%-16s %12lld %10llu %7.4f %16llu\n", name.c_str(),
                        static_cast<long long>(row.measuredMs),
                        static_cast<unsigned long long>(row.time.fixedDelayMs), row.measuredMs / floor,
                        static_cast<unsigned long long>(row.time.wireMs()));
            std::printf("ROW %s %lld %llu %llu\n", name.c_str(), static_cast<long long>(row.measuredMs),
                        static_cast<unsigned long long>(row.time.fixedDelayMs),
                        static_cast<unsigned long long>(row.time.wireMs()));
            // Shows each row as soon as it is measured, even when stdout is a pipe.
            std::fflush(stdout);
        }
    return failures == 0 ? 0 : 1;
}
