/*
 * Runs the firmware commands of the command line as real processes and judges them by exit code,
 * output and the files or frames they leave. Merge rows write small images into a temporary
 * folder, run the merge without a matrix, then load the result back and compare it byte for byte
 * with the parts expected. Upgrade rows write a scrambled file, start a simulated matrix and
 * follow the progress lines on standard error. A last test interrupts an upgrade with real signals
 * while a part is being written.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <algorithm>

#include "cli/CliProcessRig.h"
#include "firmware/FirmwareCheck.h"
#include "firmware/FirmwarePage.h"
#include "support/FirmwareFiles.h"

namespace tessaroute::testing {
namespace {

// Creates the parent folders first, since the merge rows place images in subfolders. The ASSERT
// leaves only this helper, which must return void for it; the calling test goes on with the
// failure recorded.
void writeFile(const QString& path, const Bytes& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

// A file that cannot be opened gives the same result as an empty one.
Bytes readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    return Bytes(bytes.begin(), bytes.end());
}

// The search resumes one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// ---- fw merge ----

// The images the cases choose from, by file name.
Bytes imageNamed(const std::string& path) {
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is the
    // name. Names not listed below give no bytes, which is how empty.bin becomes an empty image.
    const std::string name = path.substr(path.find_last_of('/') + 1);
    if (name == "main.bin") return partData(1000, 1);
    if (name == "slave.bin") return partData(3000, 2);
    if (name == "ir.bin" || name == "ir.txt") return partData(700, 3);
    if (name == "panel.bin") return partData(500, 4);
    // One byte over the limit of 50000 that the refusal names.
    if (name == "big.bin") return partData(50'001, 5);
    return {};
}

struct Image {
    // Either the bare option, with the file in path, or "--ir=a/empty.bin" in one word with a null
    // path.
    const char* option;
    const char* path;  // in the test's folder; "none" files are not written
    // 0 marks an image that must leave no part in the merged file.
    int part;          // the part its marker starts
};

struct MergeCase {
    friend void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    std::vector<Image> images;
    std::vector<const char*> extra;
    int exitCode;
    // The folder is that of the image with the highest part, not of the last one on the command
    // line: the first row gives b/panel.bin before a/main.bin and still expects the file in b.
    const char* merged;  // the merged file in the test's folder; "" when none may be written
    const char* err;     // contained in standard error
    // Must agree with the --key in extra, because the test loads the merged file with it.
    std::uint8_t key = firmware::kScrambleKey;
    // Can be shorter than the list of images: with main and panel the file holds parts 1 and 4,
    // yet the check reports part 1 alone.
    std::vector<int> parts = {};  // the parts the read-back check walks
};

const MergeCase kMergeCases[] = {
    {"MainAndPanelInOtherFolders",
     {{"--panel", "b/panel.bin", 4}, {"--main", "a/main.bin", 1}},
     {},
     0,
     "b/Kavren88_mm0.0_pnl0.0.fw",
     "Firmware merged complete,save to file:",
     firmware::kScrambleKey,
     {1}},
    {"SlaveAndIrWithAKeyAsJson",
     {{"--slave", "s/slave.bin", 2}, {"--ir", "s/ir.bin", 3}},
     {"--key", "3c", "--json"},
     0,
     "s/Kavren88_ms0.0_ir0.0.fw",
     "Save MCU2 firmware Merged,Ver0.0",
     0x3C,
     {2, 3}},
    {"AnEmptyImageLeavesNoMarker",
     {{"--main", "a/main.bin", 1}, {"--ir=a/empty.bin", nullptr, 0}},
     {},
     0,
     "a/Kavren88_mm0.0_ir0.0.fw",
     "IR MCU2 firmware:",
     firmware::kScrambleKey,
     {1}},
    {"PanelWithoutMainRefused",
     {{"--panel", "b/panel.bin", 4}},
     {},
     1,
     "",
     "Refused: the panel MCU3 image goes only into a file with the main MCU image"},
    {"ImageOverTheSlotRefused", {{"--slave", "a/big.bin", 2}}, {}, 1, "", "has 50001 bytes, more than 50000"},
    {"NotNamedBin", {{"--ir", "a/ir.txt", 3}}, {}, 64, "", "the IR MCU2 image must be a .bin file"},
    {"ImageNotThere", {{"--main", "a/none.bin", 1}}, {}, 64, "", "Cannot read "},
};

// Needs no simulator, as merging works on files alone.
class CliMerge : public ::testing::TestWithParam<MergeCase> {
  protected:
    QTemporaryDir dir;
    QString at(const std::string& path) { return dir.filePath(QString::fromStdString(path)); }
};

TEST_P(CliMerge, WritesTheMergedFileBesideTheLastImageOrRefusesWithTheMergersLine) {
    const MergeCase& c = GetParam();
    QStringList args{QStringLiteral("fw"), QStringLiteral("merge")};
    std::vector<Image> inFile;
    for (const Image& image : c.images) {
        // "--ir=PATH" in one word.
        const std::string option = image.option;
        // Used only when path is null. For "--ir=a/empty.bin" it is 4, so the path is
        // "a/empty.bin" and the first five characters, "--ir=", are put back before the full path
        // below.
        const auto equals = option.find('=');
        const std::string path = image.path ? image.path : option.substr(equals + 1);
        // Any path that contains "none" is left unwritten, which leads to the "Cannot read" row.
        if (path.find("none") == std::string::npos) writeFile(at(path), imageNamed(path));
        if (image.path)
            args << QString::fromUtf8(image.option) << at(path);
        else
            args << QString::fromStdString(option.substr(0, equals + 1)) + at(path);
        // The list of parts for the comparison at the end; it never takes an image whose path is
        // null.
        if (image.part) inFile.push_back(image);
    }
    for (const char* word : c.extra) args << QString::fromUtf8(word);
    const CliRun run = runCli(args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    // A refusal must print nothing on standard output and leave no .fw file, neither in the test's
    // folder nor in the image folders one level down.
    if (std::string(c.merged).empty()) {
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.fw")}, QDir::Files).isEmpty());
        for (const QString& sub : QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            EXPECT_TRUE(QDir(dir.filePath(sub)).entryList({QStringLiteral("*.fw")}).isEmpty())
                << sub.toStdString();
        return;
    }
    const std::string merged = at(c.merged).toStdString();
    const bool json = std::find(c.extra.begin(), c.extra.end(), std::string("--json")) != c.extra.end();
    // Standard output carries the path alone, so a script can take it as it is; the merger's
    // notices go to standard error.
    EXPECT_EQ(run.out, json ? "{\"merged\":\"" + merged + "\"}\n" : merged + "\n");

    // Parts stand in the file in ascending order whatever the order of the options, so panel (4)
    // before main (1) must still give 1, then 4.
    std::sort(inFile.begin(), inFile.end(), [](const Image& a, const Image& b) { return a.part < b.part; });
    Bytes plain;
    for (const Image& image : inFile) plain = concat({plain, markedPart(image.part, imageNamed(image.path))});
    // Loading with the row's key undoes the scrambling. A merge that ignored --key 3c would not
    // give back the plain bytes here.
    const firmware::FirmwareLoad load = firmware::loadFirmware(readFile(at(c.merged)), c.key);
    ASSERT_TRUE(load.image) << ::testing::PrintToString(load.check.lines);
    EXPECT_EQ(Bytes(load.image->bytes().begin(), load.image->bytes().end()), plain);
    std::vector<int> parts;
    for (const auto& plan : load.check.parts) parts.push_back(plan.part);
    EXPECT_EQ(parts, c.parts);
}

INSTANTIATE_TEST_SUITE_P(Images, CliMerge, ::testing::ValuesIn(kMergeCases),
                         [](const ::testing::TestParamInfo<MergeCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- fw upgrade ----

// Part 2 of twelve blocks, then part 3: the upgrader's gaps make part 2 last over a second.
Bytes twoParts() {
    return concat({markedPart(2, partData(3000, 7)), markedPart(3, partData(700, 8))});
}

struct UpgradeCase {
    friend void PrintTo(const UpgradeCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    Link link;
    std::vector<const char*> faults;
    const char* fileName;
    // The content before scrambling; the test scrambles it with the key it finds in extra.
    Bytes plain;
    std::vector<const char*> extra;
    int exitCode;
    // Not used for rows with --json: their line contains the temporary file's path, so the test
    // builds it.
    const char* out;
    std::vector<const char*> err;  // each contained in standard error
    bool sends = true;
};

const UpgradeCase kUpgradeCases[] = {
    {"TwoPartsSerial",
     Link::Serial,
     {},
     "two.fw",
     twoParts(),
     {},
     0,
     "Firmware upgrade Successfully\n",
     {"Upgrading Part_2.1.0.0...", "Part_2.1.0.0: 10%", "Part_2.1.0.0: 100%", "System reboot ok",
      "Part 3: 100%"}},
    {"TwoPartsWithAKeyTcp",
     Link::Tcp,
     {},
     "two.BIN",
     twoParts(),
     {"--key", "0x5A", "--json"},
     0,
     "",
     {"Part 3 upgrading complete", "Firmware upgrade Successfully"}},
    {"PartStartRefusedSerial",
     Link::Serial,
     {"--fault", "refuse-part@2"},
     "two.fw",
     twoParts(),
     {},
     1,
     "",
     {"Write to Part_2.1.0.0 failed"}},
    {"PartTooLongRefusedTcp",
     Link::Tcp,
     {},
     "long.fw",
     markedPart(2, partData(70'000, 9)),
     {},
     1,
     "",
     {firmware::kRefusedNotice},
     false},
    {"NotAFirmwareNameSerial",
     Link::Serial,
     {},
     "two.txt",
     twoParts(),
     {},
     64,
     "",
     {"two.txt: a firmware file's name ends in .fw or .BIN"},
     false},
};

class CliUpgrade : public ::testing::TestWithParam<UpgradeCase>, protected OwnMatrix {};

TEST_P(CliUpgrade, UpgradesWithProgressOnStandardErrorAndEndsWithTheOutcome) {
    const UpgradeCase& c = GetParam();
    QStringList simArgs{QStringLiteral("--upgrade-at-once")};
    for (const char* option : c.faults) simArgs << QString::fromUtf8(option);
    Sim sim = startSim(simArgs);
    ASSERT_TRUE(sim.started()) << sim.errors();

    std::uint8_t key = firmware::kScrambleKey;
    // Stops one short of the end so that the word after --key can be read. The parsed key is
    // dereferenced unchecked, so a row may hold only keys that parse.
    for (std::size_t i = 0; i + 1 < c.extra.size(); ++i)
        if (std::string(c.extra[i]) == "--key") key = *firmware::parseScrambleKey(c.extra[i + 1]);
    const QString file = dir.filePath(QString::fromUtf8(c.fileName));
    writeFile(file, firmwareFile(c.plain, key));
    QStringList args = linkArgs(c.link) << QStringLiteral("fw") << QStringLiteral("upgrade") << file;
    for (const char* word : c.extra) args << QString::fromUtf8(word);

    const CliRun run = runCli(args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    const bool json = std::find(c.extra.begin(), c.extra.end(), std::string("--json")) != c.extra.end();
    // The JSON line reports a finished upgrade, so a row with --json has to be one that expects
    // exit code 0.
    EXPECT_EQ(run.out, json ? "{\"upgrade\":\"done\",\"file\":\"" + file.toStdString() + "\"}\n" : c.out);
    for (const char* text : c.err)
        EXPECT_NE(run.err.find(text), std::string::npos) << text << "\n" << run.err;
    // Each tenth must appear exactly once for each part, so a skipped or repeated step fails. The
    // "%" and newline keep 10 from matching 100. Every row with exit code 0 must therefore carry
    // twoParts().
    if (c.exitCode == 0) {
        for (const char* part : {"Part_2.1.0.0: ", "Part 3: "})
            for (int tenth = 1; tenth <= 10; ++tenth)
                EXPECT_EQ(count(run.err, part + std::to_string(tenth * 10) + "%\n"), 1) << part << tenth;
    }
    EXPECT_EQ(simReceivedIn(log).empty(), !c.sends);
}

INSTANTIATE_TEST_SUITE_P(Files, CliUpgrade, ::testing::ValuesIn(kUpgradeCases),
                         [](const ::testing::TestParamInfo<UpgradeCase>& info) {
                             return std::string(info.param.name);
                         });

// Ctrl-C as a real SIGINT while part 2 is on its way: once, the run ends when the part is written
// and part 3 is never announced; twice, it ends at once.
TEST_F(CliUpgrade, CtrlCWarnsAndWaitsForThePartOnItsWayASecondStopsAtOnce) {
    for (int presses : {1, 2}) {
        SCOPED_TRACE(presses);
        // Both rounds share one log path. Removing the file keeps the frames of the first round
        // out of the second.
        QFile::remove(log);
        Sim sim = startSim({QStringLiteral("--upgrade-at-once")});
        ASSERT_TRUE(sim.started()) << sim.errors();
        const QString file = dir.filePath(QStringLiteral("two.fw"));
        writeFile(file, firmwareFile(twoParts()));

        const CliRun run =
            runCli(linkArgs(Link::Serial) << QStringLiteral("fw") << QStringLiteral("upgrade") << file, 30000,
                   [&](QProcess& cli, const CliRun& soFar) {
                       // Waiting for 20% puts the signal in the middle of part 2: its start has
                       // been accepted and most of its blocks are still to come. soFar grows while
                       // the process runs.
                       ASSERT_TRUE(waitFor(
                           [&] { return soFar.err.find("Part_2.1.0.0: 20%") != std::string::npos; }, 20000))
                           << soFar.err;
                       const auto pid = static_cast<pid_t>(cli.processId());
                       ::kill(pid, SIGINT);
                       // With one press nothing more is done here, and the command has to end by
                       // itself once the part is written.
                       if (presses == 1) return;
                       // A second signal sent before the first is taken would merge with it.
                       ASSERT_TRUE(waitFor(
                           [&] { return soFar.err.find(FirmwarePage::kCloseWarning) != std::string::npos; }));
                       ::kill(pid, SIGINT);
                   });
        // 128 plus 2, the number of SIGINT, as shells report an interrupted program. Both rounds
        // end with it.
        EXPECT_EQ(run.exitCode, 130) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(FirmwarePage::kCloseWarning), std::string::npos) << run.err;
        // Only the single press lets part 2 reach 100% and print the line that names it as
        // written; after two presses both must be absent.
        const bool waited = presses == 1;
        EXPECT_EQ(run.err.find("Part_2.1.0.0: 100%") != std::string::npos, waited) << run.err;
        EXPECT_EQ(run.err.find("Upgrade stopped after Part_2.1.0.0 was written.") != std::string::npos,
                  waited);
        const auto received = simReceivedIn(log);
        // The log is compared as hex text. The start frame of part 3 must not occur in either
        // round.
        EXPECT_EQ(std::count(received.begin(), received.end(), toHex(firmware::startFrame(3).view())), 0);
    }
}

}  // namespace
}  // namespace tessaroute::testing
