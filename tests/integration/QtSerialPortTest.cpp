#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <memory>

#include "integration/RealIo.h"
#include "platform/PortDirectory.h"
#include "platform/QtSerialPort.h"

namespace tessaroute::testing {
namespace {

// A temporary port directory named by TESSAROUTE_PORT_DIR, with COMn entries made on demand.
class PortDirFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        qputenv("TESSAROUTE_PORT_DIR", QFile::encodeName(dir_.path()));
    }
    void TearDown() override { qunsetenv("TESSAROUTE_PORT_DIR"); }

    QString entry(int n) const { return dir_.filePath(QStringLiteral("COM%1").arg(n)); }
    Pty& addPort(int n) {
        ptys_.push_back(std::make_unique<Pty>());
        Pty& pty = *ptys_.back();
        EXPECT_TRUE(pty.valid());
        EXPECT_TRUE(pty.linkAs(entry(n)));
        return pty;
    }

    QTemporaryDir dir_;
    std::vector<std::unique_ptr<Pty>> ptys_;
};

struct ReceivedByte {
    int value;
    int port;
};

// A QtSerialPort that records what its owner would be handed.
struct RecordingPort {
    RecordingPort() {
        port.setByteHandler([this](std::uint8_t b, int n) { bytes.push_back({b, n}); });
        port.setFailureHandler([this] { ++failures; });
    }
    QtSerialPort port;
    std::vector<ReceivedByte> bytes;
    int failures = 0;
};

const Bytes kFrame = {0xA5, 0x5B, 0x01, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFA};

using QtSerialPortTest = PortDirFixture;

TEST_F(QtSerialPortTest, WritesReachThePeer) {
    Pty& pty = addPort(3);
    RecordingPort p;
    ASSERT_TRUE(p.port.open(3, SerialSettings{}));
    EXPECT_TRUE(p.port.isOpen());
    EXPECT_EQ(p.port.portNumber(), 3);
    p.port.write(kFrame);
    EXPECT_EQ(toHex(pty.readAtLeast(kFrame.size())), toHex(kFrame));
}

TEST_F(QtSerialPortTest, WritesOfOneTurnArriveWholeAndInOrder) {
    Pty& pty = addPort(3);
    RecordingPort p;
    ASSERT_TRUE(p.port.open(3, SerialSettings{}));
    // Qt sends from the event loop, so all three are still queued when the next one is written.
    const Bytes second = {0xA5, 0x5B, 0x01, 0x05, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF9};
    const Bytes third = {0xA5, 0x5B, 0x02, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFC};
    p.port.write(kFrame);
    p.port.write(second);
    p.port.write(third);
    const Bytes all = [&] {
        Bytes out = kFrame;
        out.insert(out.end(), second.begin(), second.end());
        out.insert(out.end(), third.begin(), third.end());
        return out;
    }();
    EXPECT_EQ(toHex(pty.readAtLeast(all.size())), toHex(all));
}

TEST_F(QtSerialPortTest, BytesArriveOneAtATimeInOrder) {
    Pty& pty = addPort(3);
    RecordingPort p;
    ASSERT_TRUE(p.port.open(3, SerialSettings{}));
    const Bytes sent = {0x00, 0x11, 0xA5, 0x5B, 0xFF, 0x80, 0x7F, 0x01, 0xFE};
    pty.write(sent);
    ASSERT_TRUE(waitFor([&] { return p.bytes.size() >= sent.size(); }));
    ASSERT_EQ(p.bytes.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(p.bytes[i].value, sent[i]);
        EXPECT_EQ(p.bytes[i].port, 3);
    }
    EXPECT_EQ(p.bytes[4].value, 255) << "FF arrives as 255, not -1";
}

TEST_F(QtSerialPortTest, AnAbsentPortFailsAndLeavesNothingOpen) {
    Pty& pty = addPort(3);
    RecordingPort p;
    EXPECT_FALSE(p.port.open(7, SerialSettings{}));
    EXPECT_FALSE(p.port.isOpen());
    EXPECT_EQ(openDescriptorsOn(pty.slavePath()), 0);
    // A dangling entry is just as absent.
    ASSERT_TRUE(QFile::link(dir_.filePath(QStringLiteral("gone")), entry(8)));
    EXPECT_FALSE(p.port.open(8, SerialSettings{}));
    EXPECT_FALSE(p.port.isOpen());
}

TEST_F(QtSerialPortTest, ReopeningOnAnotherPortEndsTheOldOneFirst) {
    Pty& first = addPort(3);
    Pty& second = addPort(5);
    RecordingPort p;
    ASSERT_TRUE(p.port.open(3, SerialSettings{}));
    EXPECT_EQ(openDescriptorsOn(first.slavePath()), 1);
    ASSERT_TRUE(p.port.open(5, SerialSettings{}));
    EXPECT_EQ(openDescriptorsOn(first.slavePath()), 0) << "port 3 is closed";
    EXPECT_EQ(openDescriptorsOn(second.slavePath()), 1);
    EXPECT_EQ(p.port.portNumber(), 5);

    first.write(Bytes{0x01});
    second.write(Bytes{0x02});
    ASSERT_TRUE(waitFor([&] { return !p.bytes.empty(); }));
    runEventLoop(50);
    ASSERT_EQ(p.bytes.size(), 1u);
    EXPECT_EQ(p.bytes[0].value, 0x02);
    EXPECT_EQ(p.bytes[0].port, 5);
}

TEST_F(QtSerialPortTest, AnOpenDeviceRefusesASecondOpenerThroughAnyEntry) {
    Pty& pty = addPort(3);
    ASSERT_TRUE(pty.linkAs(entry(5)));
    RecordingPort holder;
    ASSERT_TRUE(holder.port.open(3, SerialSettings{}));
    for (int entryNumber : {5, 3}) {
        SCOPED_TRACE(entryNumber);
        RecordingPort second;
        EXPECT_FALSE(second.port.open(entryNumber, SerialSettings{}));
        EXPECT_FALSE(second.port.isOpen());
    }
    EXPECT_EQ(openDescriptorsOn(pty.slavePath()), 1);
    // The holder is unharmed, and once it lets go the other entry opens.
    holder.port.write(kFrame);
    EXPECT_EQ(toHex(pty.readAtLeast(kFrame.size())), toHex(kFrame));
    holder.port.shutDown();
    RecordingPort later;
    EXPECT_TRUE(later.port.open(5, SerialSettings{}));
}

TEST_F(QtSerialPortTest, ShutDownClosesTheDevice) {
    Pty& pty = addPort(4);
    RecordingPort p;
    ASSERT_TRUE(p.port.open(4, SerialSettings{}));
    p.port.shutDown();
    EXPECT_FALSE(p.port.isOpen());
    EXPECT_EQ(openDescriptorsOn(pty.slavePath()), 0);
    EXPECT_EQ(p.failures, 0);
}

TEST_F(QtSerialPortTest, AVanishedPeerIsReportedOnceWithoutSpinning) {
    Pty& pty = addPort(3);
    RecordingPort p;
    ASSERT_TRUE(p.port.open(3, SerialSettings{}));
    pty.write(Bytes{0x42});
    ASSERT_TRUE(waitFor([&] { return !p.bytes.empty(); }));

    const double cpuBefore = cpuMs();
    pty.closeMaster();
    EXPECT_TRUE(waitFor([&] { return p.failures > 0; }, 500)) << "failure reported within 500 ms";
    runEventLoop(500);
    const double cpuUsed = cpuMs() - cpuBefore;
    EXPECT_EQ(p.failures, 1);
    EXPECT_FALSE(p.port.isOpen());
    // A loop on a hung-up terminal would burn the whole second; the bound leaves room for slow builds.
    EXPECT_LT(cpuUsed, 400.0);
}

// The other end gone just before a turn's writes: the purge before a write finds the port dead,
// which closes it at once; the writes after it go nowhere, and the failure is reported once.
TEST_F(QtSerialPortTest, WritesAfterThePeerWentNeverGoThroughAClosedPort) {
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        Pty& pty = addPort(3 + round);
        RecordingPort p;
        ASSERT_TRUE(p.port.open(3 + round, SerialSettings{}));
        pty.closeMaster();
        for (int i = 0; i < 4; ++i) p.port.write(kFrame);
        runEventLoop(50);
        for (int i = 0; i < 4; ++i) p.port.write(kFrame);
        EXPECT_TRUE(waitFor([&] { return p.failures > 0; }, 500));
        EXPECT_EQ(p.failures, 1);
        EXPECT_FALSE(p.port.isOpen());
    }
}

// A second descriptor on a port's device, opened before the port takes the device for itself: it
// sees input arrive there without reading it.
class InputWatch {
  public:
    explicit InputWatch(const Pty& pty)
        : fd_(::open(QFile::encodeName(pty.slavePath()).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {}
    ~InputWatch() {
        if (fd_ >= 0) ::close(fd_);
    }
    InputWatch(const InputWatch&) = delete;
    InputWatch& operator=(const InputWatch&) = delete;

    bool valid() const { return fd_ >= 0; }
    // Input is there to read, waited for up to a second.
    bool arrived() const {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, 1000) == 1 && (p.revents & POLLIN) != 0;
    }

  private:
    int fd_;
};

// What arrived before a frame went out answers none of it: it is dropped, also when it is read
// only after the write; what comes after the write is delivered.
TEST_F(QtSerialPortTest, InputThatArrivedBeforeAWriteIsDropped) {
    Pty& pty = addPort(3);
    const InputWatch input(pty);
    ASSERT_TRUE(input.valid());
    RecordingPort p;
    ASSERT_TRUE(p.port.open(3, SerialSettings{}));
    pty.write(Bytes{0x41, 0x42});
    ASSERT_TRUE(input.arrived());
    p.port.write(kFrame);
    pty.write(Bytes{0x43});
    ASSERT_TRUE(waitFor([&] { return !p.bytes.empty(); }));
    runEventLoop(20);
    ASSERT_EQ(p.bytes.size(), 1u);
    EXPECT_EQ(p.bytes[0].value, 0x43);
}

// An answer that arrives as a turn's frame goes out is stale. Purged from the device, it would leave
// the port's read, already signalled, with nothing to find, which Qt reports as a read error: the
// port must stay open and read what comes next. Two writing watchers, one made before the port and
// one after, so that one of them runs between the input being seen and the port's read, whichever
// order the event loop takes them in.
TEST_F(QtSerialPortTest, AnAnswerArrivingAsAFrameGoesOutLeavesThePortOpen) {
    Pty& pty = addPort(3);
    const InputWatch input(pty);
    ASSERT_TRUE(input.valid());
    int pipeFds[2];
    ASSERT_EQ(::pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC), 0);
    RecordingPort p;
    const auto writingWatcher = [&] {
        auto* watcher = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read);
        QObject::connect(watcher, &QSocketNotifier::activated, watcher, [&] { p.port.write(kFrame); });
        return std::unique_ptr<QSocketNotifier>(watcher);
    };
    const auto before = writingWatcher();
    ASSERT_TRUE(p.port.open(3, SerialSettings{}));
    const auto after = writingWatcher();
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        pty.write(Bytes{0x42});
        [[maybe_unused]] auto n = ::write(pipeFds[1], "x", 1);
        // Both ends readable before the event loop looks at either.
        ASSERT_TRUE(input.arrived());
        QCoreApplication::processEvents();
        char drained[16];
        while (::read(pipeFds[0], drained, sizeof drained) > 0) {
        }
        runEventLoop(5);
        ASSERT_EQ(p.failures, 0);
        ASSERT_TRUE(p.port.isOpen());
    }
    p.bytes.clear();
    pty.write(Bytes{0x43});
    EXPECT_TRUE(waitFor([&] { return !p.bytes.empty() && p.bytes.back().value == 0x43; }));
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

using PortDirectoryTest = PortDirFixture;

TEST_F(PortDirectoryTest, TwoEntriesForOneDeviceNameOneDevice) {
    Pty& pty = addPort(3);
    ASSERT_TRUE(pty.linkAs(entry(5)));
    EXPECT_EQ(PortDirectory::canonicalDevice(3), QFileInfo(pty.slavePath()).canonicalFilePath());
    EXPECT_EQ(PortDirectory::canonicalDevice(3), PortDirectory::canonicalDevice(5));
    EXPECT_TRUE(PortDirectory::canonicalDevice(6).isEmpty());
}

TEST_F(PortDirectoryTest, EntriesShowAndHideAsTheyComeAndGo) {
    auto numbers = [] {
        PortDirectory directory;
        std::vector<int> out;
        for (const auto& info : directory.presentPorts()) out.push_back(info.number);
        return out;
    };
    EXPECT_TRUE(numbers().empty());
    Pty& pty = addPort(2);
    ASSERT_TRUE(QFile::link(dir_.filePath(QStringLiteral("nothing-here")), entry(6)));  // dangling
    QFile plain(entry(7));                                                              // not a device
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_EQ(numbers(), std::vector<int>{2});

    PortDirectory directory;
    const auto ports = directory.presentPorts();
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(QString::fromStdString(ports[0].devicePath), QFileInfo(pty.slavePath()).canonicalFilePath());

    Pty& later = addPort(11);
    EXPECT_TRUE(later.valid());
    EXPECT_EQ(numbers(), (std::vector<int>{2, 11}));
    // Entries named for no COM1..COM19 are not ports.
    for (const char* name : {"COM20", "COM0", "COM03", "com4", "COM4x"})
        ASSERT_TRUE(QFile::link(later.slavePath(), dir_.filePath(QString::fromLatin1(name)))) << name;
    EXPECT_EQ(numbers(), (std::vector<int>{2, 11}));
    ASSERT_TRUE(QFile::remove(entry(2)));
    EXPECT_EQ(numbers(), std::vector<int>{11});
    EXPECT_EQ(PortDirectory::portName(11), QStringLiteral("COM11"));
}

// One probe, as the General page keeps it, sees each change at its next pass, whatever it learnt
// from the passes before.
TEST_F(PortDirectoryTest, OneProbeFollowsEntriesFromPassToPass) {
    PortDirectory directory;
    auto pass = [&] {
        std::vector<std::pair<int, QString>> out;
        for (const auto& info : directory.presentPorts())
            out.emplace_back(info.number, QString::fromStdString(info.devicePath));
        return out;
    };
    auto device = [](Pty& pty) { return QFileInfo(pty.slavePath()).canonicalFilePath(); };
    Pty& first = addPort(3);
    using Seen = std::vector<std::pair<int, QString>>;
    EXPECT_EQ(pass(), (Seen{{3, device(first)}}));
    EXPECT_EQ(pass(), (Seen{{3, device(first)}}));

    Pty& second = addPort(8);
    EXPECT_EQ(pass(), (Seen{{3, device(first)}, {8, device(second)}}));
    // COM3 now names the second device.
    ASSERT_TRUE(QFile::remove(entry(3)));
    ASSERT_TRUE(second.linkAs(entry(3)));
    EXPECT_EQ(pass(), (Seen{{3, device(second)}, {8, device(second)}}));
    ASSERT_TRUE(QFile::remove(entry(8)));
    EXPECT_EQ(pass(), (Seen{{3, device(second)}}));
    second.closeMaster();
    EXPECT_EQ(pass(), Seen{});
}

}  // namespace
}  // namespace tessaroute::testing
