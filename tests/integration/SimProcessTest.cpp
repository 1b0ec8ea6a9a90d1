/*
 * Runs the simulator as a separate process and checks what can be seen from outside: its banner,
 * its TCP and serial links, its log, its output files, its help and its exit codes. The first test
 * reads the bound port from the banner, then talks to the one simulated device over a socket and
 * over a pseudo-terminal, and finally compares the log with everything exchanged. Helpers parse
 * the banner, open the serial entry and split the log. The other tests are short runs that end by
 * themselves.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <csignal>

#include "integration/RealIo.h"
#include "sim/DemoFirmware.h"

namespace tessaroute::testing {
namespace {

// The port the simulator bound for "--tcp 127.0.0.1:0", as its banner tells it; 0 if it does not.
quint16 boundTcpPort(const QString& banner) {
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("tcp 127\\.0\\.0\\.1:(\\d+)")).match(banner);
    // Zero can stand for "no match" because a listening socket never reports port 0 as the one it
    // got.
    return m.hasMatch() ? static_cast<quint16>(m.captured(1).toUInt()) : 0;
}

// The serial side as the program sees it: the COMn entry opened raw.
class SerialEnd {
  public:
    // O_NOCTTY keeps the terminal from becoming the test's controlling one, and O_NONBLOCK lets
    // the read loop end when nothing is waiting. Raw mode matters because the line discipline
    // would otherwise echo, translate or hold back bytes of a binary frame. If the open fails, fd_
    // stays negative and valid() tells the caller.
    explicit SerialEnd(const QString& path) {
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        termios tio{};
        if (fd_ >= 0 && ::tcgetattr(fd_, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(fd_, TCSANOW, &tio);
        }
    }
    ~SerialEnd() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool valid() const { return fd_ >= 0; }
    void write(const Bytes& bytes) const {
        [[maybe_unused]] auto n = ::write(fd_, bytes.data(), bytes.size());
    }
    // Collects until at least `count` bytes are there or `ms` has passed, then hands over all that
    // came. The result can be shorter after a timeout or longer if more arrived, so callers
    // compare the whole content. The buffer is emptied each time, so nothing carries over to the
    // next call.
    Bytes read(std::size_t count, int ms = 3000) {
        waitFor(
            [&] {
                std::uint8_t buffer[64];
                ssize_t n;
                while ((n = ::read(fd_, buffer, sizeof buffer)) > 0)
                    got_.insert(got_.end(), buffer, buffer + n);
                return got_.size() >= count;
            },
            ms);
        Bytes out = got_;
        got_.clear();
        return out;
    }

  private:
    int fd_ = -1;
    Bytes got_;
};

// A file that cannot be opened gives an empty list, so a caller can poll before the log exists.
// The empty piece after the final newline is dropped.
std::vector<std::string> logLines(const QString& path) {
    QFile file(path);
    std::vector<std::string> lines;
    if (!file.open(QIODevice::ReadOnly)) return lines;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.isEmpty()) lines.push_back(line.toStdString());
    return lines;
}

TEST(SimProcess, ServesTcpAndAPseudoTerminalAndLogsBothDirections) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString com3 = dir.filePath(QStringLiteral("COM3"));
    const QString logPath = dir.filePath(QStringLiteral("sim.log"));
    // The link points at a name that does not exist, like an entry left behind by an earlier run.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("stale")), com3)) << "a stale entry is replaced";

    QProcess sim;
    sim.start(QStringLiteral(TESSAROUTE_SIM_PATH),
              {QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--serial"), com3,
               QStringLiteral("--log"), logPath, QStringLiteral("--type"), QStringLiteral("3"),
               QStringLiteral("--inputs"), QStringLiteral("1,2,5"), QStringLiteral("--beep"),
               QStringLiteral("off")});
    ASSERT_TRUE(sim.waitForStarted(5000));
    sim.setReadChannel(QProcess::StandardOutput);
    // Also ends when the process dies, so a failed start shows its error output at once instead of
    // after the full five seconds.
    ASSERT_TRUE(waitFor([&] { return sim.canReadLine() || sim.state() != QProcess::Running; }, 5000));
    ASSERT_TRUE(sim.canReadLine()) << sim.readAllStandardError().toStdString();
    const QString banner = QString::fromLocal8Bit(sim.readLine()).trimmed();
    // The simulator chose its own port: nothing can take it between a choice and the bind.
    const quint16 port = boundTcpPort(banner);
    ASSERT_NE(port, 0) << banner.toStdString();
    EXPECT_TRUE(banner.contains(com3)) << banner.toStdString();
    // isSymLink() looks at the entry itself, while exists() follows it and is false for a dangling
    // link; both are needed to tell a live entry from the stale one.
    ASSERT_TRUE(QFileInfo(com3).isSymLink());
    ASSERT_TRUE(QFileInfo(com3).exists()) << "the entry leads to the pseudo-terminal";

    // TCP: a route set is confirmed, and the route is what a later query reports.
    QTcpSocket tcp;
    tcp.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(tcp.waitForConnected(3000));
    // The last byte of a frame brings the sum of all 13 to a multiple of 256: here A5 + 5B + 02 +
    // 03 + 03 + 02 is 10A, and F6 makes it 200.
    const std::string routeSet = "A5 5B 02 03 03 00 02 00 00 00 00 00 F6";
    const std::string routeSetReply = "A5 5B 02 03 00 00 02 00 00 00 00 00 F9";
    const Bytes request = fromHex(routeSet);
    tcp.write(reinterpret_cast<const char*>(request.data()), static_cast<qint64>(request.size()));
    QByteArray got;
    ASSERT_TRUE(waitFor([&] {
        got += tcp.readAll();
        return got.size() >= 13;
    }));
    EXPECT_EQ(toHex(ByteView(reinterpret_cast<const std::uint8_t*>(got.constData()), got.size())),
              routeSetReply);

    // Serial: junk first, then queries; the state set over TCP is the same device.
    SerialEnd serial(com3);
    ASSERT_TRUE(serial.valid());
    const std::string deviceType = "A5 5B 01 01 00 00 00 00 00 00 00 00 FE";
    const std::string routeQuery = "A5 5B 02 01 02 00 00 00 00 00 00 00 FB";
    // The junk ends in an A5 that is not followed by 5B, so the simulator has to drop a false
    // lead-in and still find the two queries sent in the same write.
    serial.write(fromHex("00 11 A5 00 " + deviceType + " " + routeQuery));
    // 26 bytes are two replies. The second carries 03 for 02, the route set over TCP above.
    EXPECT_EQ(toHex(serial.read(26)),
              "A5 5B 01 01 03 00 00 00 00 00 00 00 FB A5 5B 02 01 02 00 03 00 00 00 00 00 F8");

    // The program closing its end leaves the simulator serving the next one.
    const std::string beepQuery = "A5 5B 01 0B 00 00 00 00 00 00 00 00 F4";
    {
        SerialEnd again(com3);
        again.write(fromHex(beepQuery));
        EXPECT_EQ(toHex(again.read(13)), "A5 5B 01 0B 00 00 FF 00 00 00 00 00 F5");
    }

    // Entries stand in the order of the traffic. The junk has a line of its own, and the two
    // queries are logged apart, each followed by its reply, though they arrived in one write.
    const std::vector<std::string> expected = {
        "rx tcp " + routeSet,
        "tx tcp " + routeSetReply,
        "rx serial 00 11 A5 00",
        "rx serial " + deviceType,
        "tx serial A5 5B 01 01 03 00 00 00 00 00 00 00 FB",
        "rx serial " + routeQuery,
        "tx serial A5 5B 02 01 02 00 03 00 00 00 00 00 F8",
        "rx serial " + beepQuery,
        "tx serial A5 5B 01 0B 00 00 FF 00 00 00 00 00 F5",
    };
    // The log is written by another process and may lag behind the replies, so its length is
    // polled first; the exact comparison then also catches surplus lines.
    EXPECT_TRUE(waitFor([&] { return logLines(logPath).size() >= expected.size(); }));
    EXPECT_EQ(logLines(logPath), expected);

    ::kill(static_cast<pid_t>(sim.processId()), SIGTERM);
    ASSERT_TRUE(sim.waitForFinished(5000));
    // An unhandled SIGTERM would count as a crash exit, so a normal exit with code 0 shows that
    // the simulator caught the signal and shut down in order.
    EXPECT_EQ(sim.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sim.exitCode(), 0);
    EXPECT_FALSE(QFileInfo(com3).isSymLink()) << "the entry is removed on the way out";
    EXPECT_TRUE(sim.readAllStandardError().isEmpty());
}

TEST(SimProcess, WritesTheDemoFirmwareFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("demo.fw"));
    QProcess sim;
    sim.start(QStringLiteral(TESSAROUTE_SIM_PATH), {QStringLiteral("--write-firmware"), path});
    ASSERT_TRUE(sim.waitForFinished(5000));
    EXPECT_EQ(sim.exitCode(), 0) << "nothing else asked for, so it ends";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), sim::demoFirmwareFile());

    // The same QProcess can be started again because the first run has finished. The parent folder
    // does not exist, so the file cannot be created.
    sim.start(QStringLiteral(TESSAROUTE_SIM_PATH),
              {QStringLiteral("--write-firmware"), dir.filePath(QStringLiteral("no/such/dir/demo.fw"))});
    ASSERT_TRUE(sim.waitForFinished(5000));
    EXPECT_NE(sim.exitCode(), 0);
    EXPECT_TRUE(sim.readAllStandardError().contains("cannot write"));
}

TEST(SimProcess, RefusesBadOptionsAndPrintsHelp) {
    QProcess sim;
    // The key after the @ is not valid, and the error must quote the whole option so that the user
    // can find it.
    sim.start(QStringLiteral(TESSAROUTE_SIM_PATH),
              {QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:1"), QStringLiteral("--fault"),
               QStringLiteral("bad-checksum@zz")});
    ASSERT_TRUE(sim.waitForFinished(5000));
    EXPECT_NE(sim.exitCode(), 0);
    EXPECT_TRUE(sim.readAllStandardError().contains("--fault bad-checksum@zz"));

    sim.start(QStringLiteral(TESSAROUTE_SIM_PATH), {QStringLiteral("--help")});
    ASSERT_TRUE(sim.waitForFinished(5000));
    const QByteArray help = sim.readAllStandardOutput();
    for (const char* option :
         {"--tcp", "--serial", "--udp", "--log", "--standby", "--fault", "--write-firmware",
          "--upgrade-at-once", "--reboot-ms", "silent@KEY", "drop-first@KEY", "unsigned-sum-only@KEY",
          "delay=MS[@KEY]", "close-after=N", "edid-block-refused", "config-split", "refuse-part@N",
          "vanish-at-block@N", "never-return"})
        EXPECT_TRUE(help.contains(option)) << option;
    // One line per option and per fault, none wrapped.
    const QList<QByteArray> lines = help.split('\n');
    const auto options = std::find(lines.begin(), lines.end(), QByteArray("Options:"));
    ASSERT_NE(options, lines.end());
    // A wrapped description would go on in a line without the leading dash, so this check finds it
    // even when the line is short.
    for (auto line = options + 1; line != lines.end(); ++line)
        EXPECT_TRUE(line->isEmpty() || line->startsWith("  -")) << line->toStdString();
    for (const QByteArray& line : lines) EXPECT_LE(line.size(), 80) << line.toStdString();
}

}  // namespace
}  // namespace tessaroute::testing
