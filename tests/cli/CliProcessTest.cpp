/*
 * Runs the command-line program as a child process against a simulator, itself a child process,
 * and checks exit code, standard output and standard error. Each table case is turned into
 * arguments by its link kind and words, run by runCli and judged by expectOutcome. The simulator's
 * log is a second witness: tests count its frames before a run and look at what was added. Table
 * cases share one simulator, so routes and beep set by one case remain for the next; the fault
 * tests each start their own.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "cli/CliProcessRig.h"

namespace tessaroute::testing {
namespace {

enum class Via { Tcp, SerialCom, SerialPath, None };

// The words follow the link arguments, so a case with Via::None can bring its own link, as
// {"--serial", "COM9", "routes"} does, or leave it out.
struct Case {
    // GoogleTest finds this by argument lookup and prints the case's name in place of its raw
    // bytes.
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
    const char* name;
    Via via;
    std::vector<const char*> words;
    int exitCode;
    const char* out;  // standard output, whole
    const char* err;  // contained in standard error ("" : empty)
};

// These are the routes the simulator starts with, so in one process the routes cases must stay
// ahead of RouteTcp, which moves B from 1 to 7.
const char* const kRoutes = "A 3\nB 1\nC 4\nD 1\nE 5\nF 2\nG 6\nH 8\n";
const char* const kStatus =
    "HDMI IN1: Connect\nHDMI IN2: Disconnect\nHDMI IN3: Connect\nHDMI IN4: Disconnect\nHDMI IN5: Connect\n"
    "HDMI IN6: Disconnect\nHDMI IN7: Disconnect\nHDMI IN8: Disconnect\nHDMI OUTA: Connect\nHDMI OUTB: "
    "Connect\n"
    "HDMI OUTC: Disconnect\nHDMI OUTD: Disconnect\nHDMI OUTE: Disconnect\nHDMI OUTF: Disconnect\n"
    "HDMI OUTG: Disconnect\nHDMI OUTH: Disconnect\nDevice: HDMI MATRIX 8X8\nVersion: 1.2\n";

// Against a matrix with routes 3,1,4,1,5,2,6,8, inputs 1,3,5 and outputs A,B connected, beep off.
const Case kCases[] = {
    {"RoutesTcp", Via::Tcp, {"routes"}, 0, kRoutes, ""},
    {"RoutesSerial", Via::SerialCom, {"routes"}, 0, kRoutes, ""},
    {"RoutesJson",
     Via::SerialPath,
     {"--json", "routes"},
     0,
     "{\"output\":\"A\",\"input\":3}\n{\"output\":\"B\",\"input\":1}\n{\"output\":\"C\",\"input\":4}\n"
     "{\"output\":\"D\",\"input\":1}\n{\"output\":\"E\",\"input\":5}\n{\"output\":\"F\",\"input\":2}\n"
     "{\"output\":\"G\",\"input\":6}\n{\"output\":\"H\",\"input\":8}\n",
     ""},
    {"RoutesTraced", Via::Tcp, {"--trace", "routes"}, 0, kRoutes, "received  A5 5B 02 01 08 00 08"},
    {"RouteTcp", Via::Tcp, {"route", "7", "b"}, 0, "B 7\n", ""},
    {"RouteSerial", Via::SerialPath, {"route", "2", "8"}, 0, "H 2\n", ""},
    {"StatusTcp", Via::Tcp, {"status"}, 0, kStatus, ""},
    {"StatusSerial", Via::SerialCom, {"status"}, 0, kStatus, ""},
    {"BeepOnTcp", Via::Tcp, {"beep", "on"}, 0, "beep on\n", ""},
    {"BeepOffAlreadySerial", Via::SerialCom, {"beep", "off"}, 0, "beep off\n", ""},
    {"IrOffSerial", Via::SerialPath, {"--json", "ir", "off"}, 0, "{\"ir\":\"off\"}\n", ""},
    {"NoSuchComEntry", Via::None, {"--serial", "COM9", "routes"}, 3, "", "Open COM failed!"},
    {"NothingListens", Via::None, {"--tcp", "127.0.0.2", "routes"}, 3, "", "Connect to Matrix failed!"},
    {"InputOutOfRange", Via::Tcp, {"route", "9", "B"}, 64, "", "input 9 is not 1 to 8"},
    {"OutputOutOfRange", Via::Tcp, {"route", "1", "J"}, 64, "", "output J is not A to H"},
    {"NotDottedIpv4", Via::None, {"--tcp", "192.168.1", "routes"}, 64, "", "not a dotted IPv4 address"},
    {"UnknownCommand", Via::Tcp, {"frobnicate"}, 64, "", "unknown command frobnicate"},
    {"NoLinkGiven", Via::None, {"routes"}, 64, "", "routes needs a link"},
    {"BadSwitchWord", Via::SerialCom, {"beep", "loud"}, 64, "", "loud is not on or off"},
};

// The table cases run as suite Commands/CliProcess and the TEST_F below as suite CliProcess.
// Set-up and tear-down therefore run once for each, and the TEST_F gets a fresh simulator. It has
// no parameter and must not call GetParam().
class CliProcess : public ::testing::TestWithParam<Case> {
  protected:
    static void SetUpTestSuite() {
        // The folder comes first because com3() and the log path are both built from it.
        dir = new QTemporaryDir;
        // The constructor waits for the simulator's first output line but reports no failure
        // itself, so each test asserts started() before using it.
        sim = new Sim(address(), com3(),
                      {QStringLiteral("--routes"), QStringLiteral("3,1,4,1,5,2,6,8"),
                       QStringLiteral("--inputs"), QStringLiteral("1,3,5"), QStringLiteral("--outputs"),
                       QStringLiteral("1,2"), QStringLiteral("--beep"), QStringLiteral("off"),
                       QStringLiteral("--log"), dir->filePath(QStringLiteral("sim.log"))});
    }
    static void TearDownTestSuite() {
        // Deleting the simulator ends its process before the folder with its log and
        // pseudo-terminal is removed.
        delete sim;
        delete dir;
    }
    static QString address() { return loopbackOfThisProcess(); }
    static QString com3() { return dir->filePath(QStringLiteral("COM3")); }
    // What the matrix received, in order.
    static std::vector<std::string> simReceived() {
        return simReceivedIn(dir->filePath(QStringLiteral("sim.log")));
    }

    static QStringList linkArgs(Via via) {
        switch (via) {
            case Via::Tcp:
                return {QStringLiteral("--tcp"), address()};
            case Via::SerialCom:
                return {QStringLiteral("--serial"), QStringLiteral("COM3")};
            case Via::SerialPath:
                return {QStringLiteral("--serial"), com3()};
            case Via::None:
                return {};
        }
        // Every enumerator returns above; this only gives the path past the switch a value.
        return {};
    }

    static QTemporaryDir* dir;
    static Sim* sim;
};
QTemporaryDir* CliProcess::dir = nullptr;
Sim* CliProcess::sim = nullptr;

TEST_P(CliProcess, PrintsItsResultsAndExitsWithTheCodeOfTheOutcome) {
    ASSERT_TRUE(sim->started()) << sim->errors();
    const Case& c = GetParam();
    QStringList args = linkArgs(c.via);
    for (const char* word : c.words) args << QString::fromUtf8(word);
    // runCli copies this process's environment when called, so the variable must be set before it.
    // It points at the folder holding COM3, which the SerialCom cases give by bare name.
    qputenv("TESSAROUTE_PORT_DIR", QFile::encodeName(dir->path()));
    // The log grows over the whole suite, so only the difference belongs to this run.
    const std::size_t before = simReceived().size();
    const CliRun run = runCli(args);
    qunsetenv("TESSAROUTE_PORT_DIR");
    expectOutcome(run, c.exitCode, c.out, c.err);
    if (c.exitCode == 64) {
        EXPECT_EQ(simReceived().size(), before) << "nothing is sent on bad usage";
    }
}

// The case name becomes the end of the test name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Commands, CliProcess, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(CliProcess, TheRouteGoesOutAsTheMatrixPageSendsItAfterItsRefresh) {
    ASSERT_TRUE(sim->started()) << sim->errors();
    const std::size_t before = simReceived().size();
    const CliRun run =
        runCli(linkArgs(Via::Tcp) << QStringLiteral("route") << QStringLiteral("3") << QStringLiteral("B"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> all = simReceived();
    const std::vector<std::string> received(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    // The General page's device, size, version, IR and beep reads at the connection, the eight
    // route queries, the route.
    ASSERT_EQ(received.size(), 14u);
    // The count of 14 is 5 + 8 + 1: indexes 0 to 4 are the connection reads, 5 to 12 the route
    // queries, 13 the route. The last byte brings the frame's sum to 0 modulo 256: A5 + 5B + 01 +
    // 01 + FE = 200 hex.
    EXPECT_EQ(received[0], "A5 5B 01 01 00 00 00 00 00 00 00 00 FE");
    EXPECT_EQ(received[2], "A5 5B 01 03 00 00 00 00 00 00 00 00 FC");
    EXPECT_EQ(received[3], "A5 5B 01 0A 00 00 00 00 00 00 00 00 F5");
    EXPECT_EQ(received[4], "A5 5B 01 0B 00 00 00 00 00 00 00 00 F4");
    EXPECT_EQ(received[5], "A5 5B 02 01 01 00 00 00 00 00 00 00 FC");
    // Input 3 is the fifth byte and output B, as 02, the seventh.
    EXPECT_EQ(received.back(), "A5 5B 02 03 03 00 02 00 00 00 00 00 F6");
    // And --help documents the exit codes.
    const CliRun help = runCli({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    // The spaces between code and text are part of the match, so realigning the help text fails
    // here.
    for (const char* line : {"0   done", "1   refused", "2   time-out", "3   the link", "64  bad usage"})
        EXPECT_NE(help.out.find(line), std::string::npos) << line;
}

// A matrix with a fault of its own, one per test.
class CliFaultyMatrix : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    QString address = loopbackOfThisProcess();
    // Initialised from dir, which must stay declared above it.
    QString com3 = dir.filePath(QStringLiteral("COM3"));
};

TEST_F(CliFaultyMatrix, ASilentMatrixTimesOutAfterTheMatrixPagesResend) {
    // 02:01 are the third and fourth bytes of a route query, as in A5 5B 02 01 above.
    Sim sim(address, com3, {QStringLiteral("--fault"), QStringLiteral("silent@02:01")});
    ASSERT_TRUE(sim.started()) << sim.errors();
    const CliRun run = runCli({QStringLiteral("--serial"), com3, QStringLiteral("routes")});
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("Time out!"), std::string::npos) << run.err;
    // The first route query waits 3000 ms, its resend 5000 ms more.
    EXPECT_GE(run.ms, 8000);
}

TEST_F(CliFaultyMatrix, AMatrixInStandbyRefusesTheCommand) {
    Sim sim(address, com3, {QStringLiteral("--fault"), QStringLiteral("standby@06:01")});
    ASSERT_TRUE(sim.started()) << sim.errors();
    const CliRun run =
        runCli({QStringLiteral("--tcp"), address, QStringLiteral("beep"), QStringLiteral("off")});
    // A refusal has its own code, distinct from the 2 of a matrix that never answers.
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("Matrix is in standby mode!"), std::string::npos) << run.err;
}

TEST_F(CliFaultyMatrix, DiscoverListsTheMatrixThatAnswersWithItsAddressAndMac) {
    Sim sim(address, com3,
            {QStringLiteral("--udp"), QStringLiteral("--ip"), address, QStringLiteral("--mac"),
             QStringLiteral("02AB00C1D2E3")});
    ASSERT_TRUE(sim.started()) << sim.errors();
    const CliRun run = runCli({QStringLiteral("--json"), QStringLiteral("discover")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Other matrices on the loopback network may answer too.
    const std::string line = "{\"ip\":\"" + address.toStdString() + "\",\"mac\":\"02AB00C1D2E3\"}\n";
    EXPECT_NE(run.out.find(line), std::string::npos) << run.out;
}

}  // namespace
}  // namespace tessaroute::testing
