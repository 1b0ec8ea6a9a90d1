// backup, compare and restore end to end: the real command line against the real simulator, on
// both links, with the program's settings in a folder of the test's own.
#include <gtest/gtest.h>

#include <QFile>

#include "cli/CliProcessRig.h"
#include "names/MatrixNames.h"
#include "platform/QtSettings.h"
#include "unit/edid/EdidTestFiles.h"

namespace tessaroute::testing {
namespace {

// Two different display files, so that one downloaded over the other shows up as a difference.
const std::string kDell = edid::edidFilePath("Dell-DELA021-26180F706DE5.bin");
const std::string kEizo = edid::edidFilePath("Eizo-ENC1731-6B2D0B0B338E.bin");

// Each test runs once per link; `GetParam()` picks both the command line's link arguments and the
// identity under which names are stored.
class CliBackup : public ::testing::TestWithParam<Link>, protected OwnMatrix {
  protected:
    QTemporaryDir settingsHome;
    QString room = dir.filePath(QStringLiteral("room.json"));

    // The variable belongs to the whole process, so `TearDown()` removes it before it can reach
    // later tests.
    void SetUp() override { qputenv("TESSAROUTE_PORT_DIR", QFile::encodeName(dir.path())); }
    void TearDown() override { qunsetenv("TESSAROUTE_PORT_DIR"); }

    // Must describe the same link that `cli()` uses: the names are filed under a key made from
    // this identity, and the command line has to find them there.
    MatrixIdentity matrix() const {
        return GetParam() == Link::Tcp ? MatrixIdentity{"", true, address.toStdString(), ""}
                                       : MatrixIdentity{"", false, "", "COM3"};
    }
    // `input` counts from 1, so input 3 is element 2; 0 would wrap round to a huge index. The
    // names are loaded before storing so that the other inputs keep theirs.
    void name(int input, const std::string& text) {
        QtSettings settings(settingsHome.filePath(QStringLiteral("Tessaroute/tessaroute.conf")));
        MatrixNames names = loadNames(settings, namesKey(matrix()));
        names.inputs[static_cast<std::size_t>(input - 1)] = text;
        storeNames(settings, namesKey(matrix()), names);
    }
    CliRun cli(QStringList words) {
        const QStringList link = GetParam() == Link::Tcp
                                     ? linkArgs(Link::Tcp)
                                     : QStringList{QStringLiteral("--serial"), QStringLiteral("COM3")};
        // This is the folder in which `name()` writes, so the command line and the test share one
        // set of names.
        return runCli(link + words, 30000, {}, settingsHome.path());
    }
    void run(QStringList words, int exitCode = 0) {
        const CliRun r = cli(words);
        // A failed ASSERT leaves only this helper, and the calling test carries on with its next
        // line.
        ASSERT_EQ(r.exitCode, exitCode) << words.join(' ').toStdString() << ": " << r.err;
    }
    // A state that differs from a plain start: output A shows input 3, B input 1, C input 4 and D
    // input 1, and IN2 has a built-in EDID of its own. Output C is left without a display, which
    // the refused copy relies on.
    Sim matrixSetUpByHand() {
        return startSim({QStringLiteral("--routes"), QStringLiteral("3,1,4,1,5,2,6,8"),
                         QStringLiteral("--outputs"), QStringLiteral("1,2"), QStringLiteral("--edid"),
                         QStringLiteral("2:set:10")});
    }
    // The frames the matrix received from the `from`th on that start with `prefix`.
    std::size_t received(std::size_t from, const std::string& prefix) const {
        const auto frames = simReceivedIn(log);
        std::size_t n = 0;
        // Searching backwards from position 0 can match only at the start of the frame, so this is
        // a prefix test; its result adds 0 or 1.
        for (std::size_t i = from; i < frames.size(); ++i) n += frames[i].rfind(prefix, 0) == 0;
        return n;
    }
};

// Backs up a known state, changes one thing of each kind (route, built-in EDID, downloaded EDID,
// name), and expects compare to list just those and restore to send just what they need.
TEST_P(CliBackup, RestoreAppliesExactlyTheDifferencesCompareLists) {
    Sim sim = matrixSetUpByHand();
    ASSERT_TRUE(sim.started()) << sim.errors();
    name(3, "Laptop");
    run({"edid", "download", QString::fromStdString(kDell), "4"});
    // Not touched again after the backup, so the restore must leave IN6 alone.
    run({"edid", "copy", "B", "6"});
    const CliRun backup = cli({"backup", room});
    expectOutcome(backup, 0, room.toStdString() + "\n", "");

    run({"route", "5", "B"});
    run({"edid", "set", "2", "15"});
    run({"edid", "download", QString::fromStdString(kEizo), "4"});
    name(3, "Lectern");

    // "Here" is the state after the changes above, "in the file" the one backed up: output B was
    // on input 1 and has since been routed to input 5.
    const std::string differences =
        "output B: input 5 here, input 1 in the file\n"
        "IN2: DVI 1920X1200 here, 4K2K,Stereo Audio 2.0 in the file\n"
        "IN4: downloaded L788 here, downloaded DELL 2007FP in the file\n"
        "name of input 3: \"Lectern\" here, \"Laptop\" in the file\n";
    // The log also holds the frames of the setup, so counting starts at its present length.
    const std::size_t before = simReceivedIn(log).size();
    expectOutcome(cli({"compare", room}), 1, differences, "");
    EXPECT_EQ(received(before, "A5 5B 02 03"), 0u) << "compare changes nothing";

    const std::size_t mark = simReceivedIn(log).size();
    // The trace is asked for because the loop below looks for the frames' descriptions in the
    // error output.
    const CliRun restore = cli({"--trace", "restore", room, "--yes"});
    expectOutcome(restore, 0, "matches\n", "to restore: output B: input 5 here, input 1 in the file");
    for (const char* frame : {"route input 1 to output B", "EDID set, one input", "EDID data block"})
        EXPECT_NE(restore.err.find(frame), std::string::npos) << frame;
    EXPECT_EQ(received(mark, "A5 5B 02 03"), 1u) << "one route";
    EXPECT_EQ(received(mark, "A5 5B 03 02"), 1u) << "one built-in EDID";
    EXPECT_EQ(received(mark, "A5 5B 03 07 04"), 1u) << "one download";
    EXPECT_EQ(received(mark, "A5 5B 03 04"), 0u) << "no copy: IN6 matched";

    // This also covers the name of input 3, which the frame counts above do not show.
    expectOutcome(cli({"compare", room}), 0, "matches\n", "");
}

// Edits a real backup so that it asks for one thing the matrix must refuse and one it can do, and
// expects the second to be done all the same.
TEST_P(CliBackup, ACopyFromAnOutputWithoutDisplayIsSaidAndTheRestGoesOn) {
    Sim sim = matrixSetUpByHand();
    ASSERT_TRUE(sim.started()) << sim.errors();
    run({"backup", room});
    QFile file(room);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Both replacements rely on the exact text that backup writes; without a match they change
    // nothing. The closing bracket in the first pattern ties it to the last EDID entry, the one
    // reported below as IN8.
    QByteArray text = file.readAll();
    // IN6 from output C, which has no display; output D from input 7.
    text.replace("{\"kind\": \"builtIn\", \"code\": 4, \"shown\": \"1080p,Stereo Audio 2.0\"}\n  ]",
                 "{\"kind\": \"copy\", \"output\": \"C\"}\n  ]");
    // The fourth route is output D's, which goes from input 1 to input 7.
    text.replace("\"routes\": [3, 1, 4, 1,", "\"routes\": [3, 1, 4, 7,");
    // Shrinking the file also moves the position back from its end to 0, so the new text starts at
    // the beginning.
    file.resize(0);
    file.write(text);
    file.close();

    const CliRun restore = cli({"restore", room, "--yes"});
    // Standard output lists what still differs after the restore, hence exit code 1 and a single
    // line: the route is no longer among the differences.
    expectOutcome(restore, 1, "IN8: 1080p,Stereo Audio 2.0 here, Copy HDMI OUT C in the file\n",
                  "IN8: copy of the display on output C: refused by the matrix (no display on HDMI OUT C)");
    EXPECT_NE(restore.err.find("output D: input 7: done"), std::string::npos) << restore.err;
}

TEST_P(CliBackup, ALinkLostMidRestoreEndsIt) {
    // The matrix closes the link (a pseudo-terminal vanishes and comes back) at a built-in EDID set.
    Sim sim = startSim({QStringLiteral("--fault"), QStringLiteral("close@03:02")});
    ASSERT_TRUE(sim.started()) << sim.errors();
    // Nothing before the restore sets a built-in EDID, so the fault waits for it. The two
    // downloads replace the built-in EDIDs of IN1 and IN2, which gives the restore two such sets
    // to make: the first breaks the link, and the second must not follow.
    run({"backup", room});
    run({"route", "5", "B"});
    run({"edid", "download", QString::fromStdString(kEizo), "1"});
    run({"edid", "download", QString::fromStdString(kEizo), "2"});
    const std::size_t mark = simReceivedIn(log).size();
    const CliRun restore = cli({"restore", room, "--yes"});
    EXPECT_EQ(restore.exitCode, 3) << restore.err;
    // The route is restored before the EDIDs, so it is already done when the link goes.
    EXPECT_NE(restore.err.find("output B: input 2: done"), std::string::npos) << restore.err;
    // A serial port that fails ends the command line at once, as for every command.
    EXPECT_NE(restore.err.find(GetParam() == Link::Tcp ? "the link was lost" : " went away."),
              std::string::npos)
        << restore.err;
    EXPECT_EQ(restore.out, "");
    EXPECT_EQ(received(mark, "A5 5B 03 02"), 1u) << "IN2 is not tried once the link is lost";
}

// Covers standby from the start and standby that begins during the reads; the messages differ, but
// neither may leave a file that could pass for a backup.
TEST_P(CliBackup, AMatrixInStandbyIsNotBackedUp) {
    {
        // The inner block ends this simulator before the second one is started.
        Sim sim = startSim({QStringLiteral("--standby")});
        ASSERT_TRUE(sim.started()) << sim.errors();
        const CliRun backup = cli({"backup", room});
        EXPECT_EQ(backup.exitCode, 1) << backup.err;
        EXPECT_NE(backup.err.find("Matrix is in standby mode!"), std::string::npos) << backup.err;
        EXPECT_FALSE(QFile::exists(room));
    }
    // Standby reported in the middle of the reads: to the EDID status queries.
    Sim sim = startSim({QStringLiteral("--fault"), QStringLiteral("standby@01:0C")});
    ASSERT_TRUE(sim.started()) << sim.errors();
    const CliRun backup = cli({"backup", room});
    EXPECT_EQ(backup.exitCode, 1) << backup.err;
    EXPECT_NE(backup.err.find("the matrix is in standby"), std::string::npos) << backup.err;
    EXPECT_FALSE(QFile::exists(room));
}

INSTANTIATE_TEST_SUITE_P(Links, CliBackup, ::testing::Values(Link::Tcp, Link::Serial),
                         [](const ::testing::TestParamInfo<Link>& info) {
                             // The test framework accepts only letters, digits and underscores in
                             // these names.
                             return std::string(info.param == Link::Tcp ? "Tcp" : "Serial");
                         });

// A file refused by its checks sends nothing, and says which field.
TEST(CliBackupFile, ARefusedFileSendsNothing) {
    // No simulator is started here, so both outcomes have to come from checking the file and not
    // from a matrix's answer.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("room.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The format name is accepted, so it is the version that gets reported.
    file.write("{\"format\": \"tessaroute-backup\", \"version\": 7}");
    file.close();
    const CliRun run = runCli({QStringLiteral("--tcp"), QStringLiteral("127.0.0.1"),
                               QStringLiteral("restore"), path, QStringLiteral("--yes")});
    expectOutcome(run, 1, "", "version: 7 is not a version this program reads");
    // A device that never ends: it must be turned down by its kind, since reading it to the end
    // would not finish. The exit code is 64 here, against 1 for a regular file with unacceptable
    // contents.
    const CliRun fifo = runCli({QStringLiteral("--tcp"), QStringLiteral("127.0.0.1"),
                                QStringLiteral("compare"), QStringLiteral("/dev/zero")});
    expectOutcome(fifo, 64, "", "not a regular file");
}

}  // namespace
}  // namespace tessaroute::testing
