// tessaroute-cli against a scripted matrix of the tests' own (ScriptedMatrix.h): files that are no
// files of their kind, a matrix of device type 2, and a part never reported written.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <QDir>
#include <QFile>

#include "cli/CliProcessRig.h"
#include "cli/ScriptedMatrix.h"
#include "support/FirmwareFiles.h"

namespace tessaroute::testing {
namespace {

// The most any child of this process has held so far, in kB.
long peakChildKb() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss;
}

constexpr long kPeakLimitKb = 100 * 1024;

class CliFaultPeer : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QStringList tcp() const { return {QStringLiteral("--tcp"), address}; }
    void writeFile(const char* name, const Bytes& bytes) const {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    }

    QTemporaryDir dir;
    QString address = loopbackOfThisProcess();
};

// Refused before the link opens, without waiting on the file and without reading more than the
// format holds: a named pipe nobody writes, /dev/zero behind a link, a folder, a sparse 3 GB file.
TEST_F(CliFaultPeer, FilesThatAreNoFilesOfTheirKindAreRefusedAtOnce) {
    ScriptedMatrix matrix({});
    ASSERT_TRUE(matrix.listen(address));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe.bin")).constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe.fw")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path("zero.bin")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path("zero.fw")));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.fw")));
    {
        QFile sparse(path("sparse.fw"));
        ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
        ASSERT_TRUE(sparse.resize(3LL << 30));
    }
    writeFile("empty.fw", {});

    struct Case {
        const char* file;
        bool edid;
        int exitCode;
        const char* says;
    };
    const Case kCases[] = {
        {"pipe.bin", true, 64, "a named pipe, not a regular file"},
        {"zero.bin", true, 64, "a character device, not a regular file"},
        {"pipe.fw", false, 64, "a named pipe, not a regular file"},
        {"zero.fw", false, 64, "a character device, not a regular file"},
        {"folder.fw", false, 64, "a folder, not a regular file"},
        {"sparse.fw", false, 1, "3221225472 bytes, more than 200000"},
        {"empty.fw", false, 1, "the file is empty"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.file);
        const QStringList command = c.edid ? QStringList{"edid", "download", path(c.file), "1"}
                                           : QStringList{"fw", "upgrade", path(c.file)};
        // A run that blocks on the file never ends by itself: the limit ends it as a failure.
        const CliRun run = runCli(tcp() + command, 10'000);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_LT(peakChildKb(), kPeakLimitKb);
        RecordProperty(std::string("ms_") + c.file, static_cast<int>(run.ms));
    }
    runEventLoop(50);
    EXPECT_TRUE(matrix.received().empty()) << "nothing sent";
}

TEST_F(CliFaultPeer, AMatrixOfDeviceType2IsUpgraded) {
    ScriptedMatrix matrix({.deviceType = 2});
    ASSERT_TRUE(matrix.listen(address));
    writeFile("part2.fw", firmwareFile(markedPart(2, partData(300))));
    const CliRun run = runCli(tcp() << "fw"
                                    << "upgrade" << path("part2.fw"));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Firmware upgrade Successfully\n");
    EXPECT_NE(run.err.find("System reboot ok"), std::string::npos) << run.err;
    EXPECT_EQ(matrix.dataFrames(), 2);
}

// Every block acknowledged, the part never reported written: the wait for it ends the run with
// its time-out line and exit code, on the real clock (30 s and the notice).
TEST_F(CliFaultPeer, APartNeverReportedWrittenEndsWithATimeOut) {
    ScriptedMatrix matrix({.reportsWritten = false});
    ASSERT_TRUE(matrix.listen(address));
    writeFile("part2.fw", firmwareFile(markedPart(2, partData(300))));
    const CliRun run = runCli(tcp() << "fw"
                                    << "upgrade" << path("part2.fw"),
                              60'000);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.err.find("Time out: Part_2.1.0.0 was not reported written"), std::string::npos) << run.err;
    EXPECT_EQ(matrix.dataFrames(), 2);
}

}  // namespace
}  // namespace tessaroute::testing
