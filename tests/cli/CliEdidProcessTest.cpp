/*
 * Runs the command line's edid commands as a real process against a simulated matrix, over serial
 * or TCP, one table row to a run. The simulator starts first with a known set of EDIDs and
 * displays plus the row's faults, then the command runs to its end. Exit code, standard output and
 * standard error are compared with the row, and the simulator's log tells whether anything reached
 * the matrix. Expected output is built by small helpers from input numbers and EDID names, so one
 * change of format is made in one place.
 */
#include <gtest/gtest.h>

#include <functional>

#include "cli/CliProcessRig.h"
#include "unit/edid/EdidTestFiles.h"

namespace tessaroute::testing {
namespace {

// The last two members have defaults so that most rows can stop at err. Initialisation goes by
// position, so a row that sets atLeastMs has to spell out sends as well.
struct EdidCase {
    // googletest finds this by argument-dependent lookup and shows the row's name in a failure
    // instead of the bytes of the struct.
    friend void PrintTo(const EdidCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    Link link;
    std::vector<const char*> faults;  // simulator options on top of the matrix below
    std::vector<const char*> words;   // "@name": that file of tests/data/edid
    // In this table 0 is done, 1 a refusal by the matrix or the page, 2 a time-out, and 64 words
    // or a file the command cannot use.
    int exitCode;
    std::string out;  // standard output, whole
    const char* err;  // contained in standard error ("" : empty)
    // False for rows that must end before anything reaches the matrix; the simulator's log then
    // has to be empty.
    bool sends = true;
    qint64 atLeastMs = 0;
};

// The matrix: input 2 on built-in code 10, the others on its default; displays on outputs A and B.
const char* const kDefault = "1080p,Stereo Audio 2.0";

// Keeps the order given: {{3, "DVI 1920X1200"}} becomes "IN3: DVI 1920X1200" and a newline. Names
// go into the JSON form unescaped, so they may hold no quote or backslash.
std::string lines(const std::vector<std::pair<int, std::string>>& inputs, bool json = false) {
    std::string out;
    for (const auto& [n, name] : inputs) {
        const std::string input = "IN" + std::to_string(n);
        out +=
            json ? "{\"input\":\"" + input + "\",\"edid\":\"" + name + "\"}\n" : input + ": " + name + "\n";
    }
    return out;
}

// Asks nameOf for inputs 1 to 8 in turn, the order in which the command has to print them.
std::string eight(const std::function<std::string(int input)>& nameOf, bool json = false) {
    std::vector<std::pair<int, std::string>> all;
    for (int n = 1; n <= 8; ++n) all.emplace_back(n, nameOf(n));
    return lines(all, json);
}

std::string eight(const std::string& name) {
    return eight([&](int) { return name; });
}

// The state every run begins with: input 2 differs from the rest, so a reply that mixes up inputs
// shows in the status rows.
std::string atStart(bool json = false) {
    return eight([](int n) { return n == 2 ? "4K2K,Stereo Audio 2.0" : kDefault; }, json);
}

const EdidCase kEdidCases[] = {
    {"StatusSerial", Link::Serial, {}, {"edid", "status"}, 0, atStart(), ""},
    {"StatusJsonTcp", Link::Tcp, {}, {"--json", "edid", "status"}, 0, atStart(true), ""},
    {"SetOneByNameTcp",
     Link::Tcp,
     {},
     {"edid", "set", "3", "DVI 1920X1200"},
     0,
     lines({{3, "DVI 1920X1200"}}),
     ""},
    {"SetAllByCodeSerial", Link::Serial, {}, {"edid", "set", "all", "12"}, 0, eight("4K2K,HD Audio 7.1"), ""},
    {"DefaultOneSerial", Link::Serial, {}, {"edid", "default", "IN2"}, 0, lines({{2, kDefault}}), ""},
    {"DefaultAllTcp", Link::Tcp, {}, {"edid", "default", "all"}, 0, eight(kDefault), ""},
    {"CopyOneSerial",
     Link::Serial,
     {},
     {"edid", "copy", "B", "5"},
     0,
     lines({{5, "Copy HDMI OUT B"}}),
     "Copy successfully!"},
    {"CopyAllTcp", Link::Tcp, {}, {"edid", "copy", "a", "all"}, 0, eight("Copy HDMI OUT A"), ""},
    {"CopyFromNoDisplayTcp",
     Link::Tcp,
     {},
     {"edid", "copy", "C", "1"},
     1,
     "",
     "HDMI OUT C is not connected!"},
    {"DownloadOneSerial",
     Link::Serial,
     {},
     {"edid", "download", "@Valve-VLV91A8-0D0D5252BAC3.bin", "4"},
     0,
     lines({{4, "User define"}}),
     "download successfully!"},
    {"DownloadAllTcp",
     Link::Tcp,
     {},
     {"edid", "download", "@Dell-DELA021-26180F706DE5.bin", "all"},
     0,
     eight("User define"),
     "download successfully!"},
    {"DownloadTheMatrixFailsTcp",
     Link::Tcp,
     {"--fault", "edid-block-refused"},
     {"edid", "download", "@Eizo-ENC1731-6B2D0B0B338E.bin", "2"},
     1,
     "",
     "download failed!"},
    {"StandbyRefusesTheSetSerial",
     Link::Serial,
     {"--fault", "standby@03:08"},
     {"edid", "set", "1", "2"},
     1,
     "",
     "Matrix is in standby mode!"},
    // The page's Prepare, its resend 5 s later, and the time-out 5 s after that.
    {"SilentMatrixSerial",
     Link::Serial,
     {"--fault", "silent@03:08"},
     {"edid", "default", "3"},
     2,
     "",
     "Time out!",
     true,
     10000},
    {"FileThePageRefusesTcp",
     Link::Tcp,
     {},
     {"edid", "download", "@README.md", "1"},
     1,
     "",
     "README.md refused: ",
     false},
    {"FileNotThereSerial",
     Link::Serial,
     {},
     {"edid", "download", "/nonexistent/x.bin", "all"},
     64,
     "",
     "Cannot read /nonexistent/x.bin",
     false},
    {"NoSuchCodeTcp",
     Link::Tcp,
     {},
     {"edid", "set", "3", "16"},
     64,
     "",
     "EDID 16 is not a code 1 to 15",
     false},
    {"NoSuchInputSerial", Link::Serial, {}, {"edid", "copy", "A", "IN9"}, 64, "", "input IN9 is not", false},
    {"EdidAloneTcp", Link::Tcp, {}, {"edid"}, 64, "", "edid needs one of: set, default", false},
};

class CliEdid : public ::testing::TestWithParam<EdidCase>, protected OwnMatrix {};

TEST_P(CliEdid, DrivesTheEdidPageAndPrintsWhatTheMatrixThenReports) {
    const EdidCase& c = GetParam();
    // Outputs 1 and 2 are A and B. Copying from C therefore fails for want of a display, while A
    // and B can be copied.
    QStringList simArgs{QStringLiteral("--outputs"), QStringLiteral("1,2"), QStringLiteral("--edid"),
                        QStringLiteral("2:set:10")};
    for (const char* option : c.faults) simArgs << QString::fromUtf8(option);
    Sim sim = startSim(simArgs);
    ASSERT_TRUE(sim.started()) << sim.errors();

    QStringList args = linkArgs(c.link);
    // The copy into std::string gives the word starts_with and substr: "@README.md" turns into the
    // test data path of README.md, other words pass unchanged.
    for (const std::string word : c.words)
        args << QString::fromStdString(word.starts_with('@') ? edid::edidFilePath(word.substr(1)) : word);
    const CliRun run = runCli(args);
    expectOutcome(run, c.exitCode, c.out, c.err);
    // Checked both ways: a refused command must leave the log empty, and a command that should
    // send must leave something in it.
    EXPECT_EQ(simReceivedIn(log).empty(), !c.sends);
    // With the default of 0 this holds for any run. The silent matrix needs 10000 ms, two waits of
    // 5 s, so a command that gives up without its resend fails here.
    EXPECT_GE(run.ms, c.atLeastMs);
}

INSTANTIATE_TEST_SUITE_P(Commands, CliEdid, ::testing::ValuesIn(kEdidCases),
                         [](const ::testing::TestParamInfo<EdidCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace tessaroute::testing
