// The "Backup" window's logic over the engine, on the program's pages with a simulated matrix
// behind the socket, on the virtual clock.
#include <gtest/gtest.h>

#include "backup/BackupEngine.h"
#include "backup/BackupPanel.h"
#include "backup/EdidDownloads.h"
#include "backup/KeptPresets.h"
#include "edid/EdidDecoder.h"
#include "support/Fakes.h"
#include "support/ProgramRig.h"
#include "unit/edid/EdidTestFiles.h"

namespace tessaroute::backup {
namespace {

using testing::ProgramRig;

// Joins the panel, engine and download records to the simulated matrix, with plain members in
// place of the program's stored names and presets. A test changes those members to alter what the
// program keeps, and changes device() to alter the matrix itself.
struct PanelRig : ProgramRig {
    PanelRig() : ProgramRig(LinkMode::Tcp) { downloads.attach(logic, pages); }

    // Runs the clock until the panel's run is over; the page switches' connects complete.
    void settle() {
        // At most 2000 rounds of 10, that is 20000 on the clock, so a run that never ends fails
        // the checks after it instead of hanging.
        for (int i = 0; i < 2000 && (panel.busy() || woken); ++i) {
            // Cleared before the engine advances, so a wake raised during this round still brings
            // another one. Clearing it afterwards would lose that wake.
            woken = false;
            AppRig::tcp.completeConnect();
            engine.advance();
            clock.advance(10);
        }
    }
    // Counts the 13-byte frames whose bytes 2 and 3 are the given group and command, starting at
    // index from. Passing an earlier size of the sent list as from limits the count to what was
    // sent since.
    std::size_t sent(std::uint8_t group, std::uint8_t command, std::size_t from = 0) {
        std::size_t n = 0;
        for (std::size_t i = from; i < AppRig::tcp.sent.size(); ++i) {
            const Bytes& frame = AppRig::tcp.sent[i];
            n += frame.size() == 13 && frame[2] == group && frame[3] == command;
        }
        return n;
    }

    MatrixNames kept;
    std::array<Preset, kPorts> presets = keptPresets(nullptr);
    bool woken = false;
    // Read through lambdas at each call, so assigning a new key or time takes effect at once, as
    // if another matrix were connected or time had passed.
    std::string matrixKey = "names/ip-127.0.0.1";
    std::string now = "2026-12-26 04:05";
    EdidDownloads downloads{settings, [this] { return matrixKey; }, [this] { return now; }};
    // The engine uses downloads and the panel uses the engine, so these members must stay in this
    // order: they are built from top to bottom and destroyed in reverse.
    BackupEngine engine{
        BackupEngine::Host{.logic = logic,
                           .pages = pages,
                           .downloads = downloads,
                           .names = [this] { return kept; },
                           .storeNames = [this](const MatrixNames& names) -> std::optional<std::string> {
                               // Returning nullopt reports that the names were stored; a string
                               // would carry the reason for a failure.
                               kept = names;
                               return std::nullopt;
                           },
                           .presets = [this] { return presets; },
                           .storePresets = [this](const std::array<Preset, kPorts>& p) { presets = p; },
                           .wake = [this] { woken = true; }}};
    BackupPanel panel{engine, files};
};

TEST(BackupPanel, BackupCompareRestoreShowTheirProgressAndTheFinalComparison) {
    PanelRig rig;
    // Different from the straight 1 to 8 order, so the backup has to hold what was read from the
    // device and not a default.
    rig.device(PageId::General).state().routes = {3, 1, 4, 1, 5, 2, 6, 8};
    rig.kept.inputs[2] = "Laptop";
    const std::string path = "/rooms/room.json";
    rig.files.saveAnswer = path;
    rig.panel.open();
    rig.panel.clickBackup();
    rig.settle();
    EXPECT_EQ(rig.panel.result(), "Written to " + path);
    EXPECT_EQ(rig.panel.lines(), (std::vector<std::string>{"status: done", "routes: done", "EDIDs: done"}));

    // Changed behind the program's back, and in what it keeps.
    rig.device(PageId::General).state().routes[1] = 7;
    // The simulated device counts inputs from 1, so this is IN5 in the comparison, while
    // kept.inputs[2] is input 3 and presets[1] is preset 2.
    rig.device(PageId::General).edid().setInput(5, sim::InputEdid{sim::InputEdid::Source::BuiltIn, 15, {}});
    rig.kept.inputs[2] = "Lectern";
    rig.presets[1].inputs[0] = 4;
    rig.files.openAnswer = path;
    rig.panel.clickCompare();
    rig.settle();
    const std::vector<std::string> differences = {
        "output B: input 7 here, input 1 in the file",
        "IN5: DVI 1920X1200 here, 1080p,Stereo Audio 2.0 in the file",
        "name of input 3: \"Lectern\" here, \"Laptop\" in the file",
        "preset 2: \"Setting2\" 4,-,-,-,-,-,-,- here, \"Setting2\" -,-,-,-,-,-,-,- in the file",
    };
    std::vector<std::string> expected = {"status: done", "routes: done", "EDIDs: done"};
    expected.insert(expected.end(), differences.begin(), differences.end());
    EXPECT_EQ(rig.panel.lines(), expected);
    EXPECT_EQ(rig.panel.result(), "4 differences");
    EXPECT_FALSE(rig.panel.canApply()) << "Compare changes nothing";

    // Restore begins with the same reads and comparison, and changes nothing until Apply is
    // clicked.
    rig.panel.clickRestore();
    rig.settle();
    EXPECT_EQ(rig.panel.result(), "4 differences: Apply restores them");
    ASSERT_TRUE(rig.panel.canApply());
    // Taken after the reads, so the counts below cover only what Apply sends.
    const std::size_t mark = rig.AppRig::tcp.sent.size();
    rig.panel.clickApply();
    EXPECT_TRUE(rig.panel.busy());
    rig.settle();
    // The final text comes from a comparison after the writes, so it shows what the matrix then
    // holds.
    EXPECT_EQ(rig.panel.result(), "matches");
    EXPECT_EQ(rig.panel.lines().back(), "matches");
    // Only the output that differs is set, not all eight.
    EXPECT_EQ(rig.sent(0x02, 0x03, mark), 1u) << "one route set";
    EXPECT_EQ(rig.sent(0x03, 0x02, mark), 1u) << "one built-in EDID";
    EXPECT_EQ(rig.device(PageId::General).state().routes[1], 1);
    EXPECT_EQ(rig.kept.inputs[2], "Laptop");
    EXPECT_EQ(rig.presets, keptPresets(nullptr));
    // A finished run must leave no timer behind.
    EXPECT_EQ(rig.runningTimers(), std::vector<int>{});
}

// The reads end on the "EDID" page: a restore of EDIDs alone stays there.
TEST(BackupPanel, ARestoreOfOneEdidAloneIsAppliedOnThePageTheReadsEndedOn) {
    PanelRig rig;
    const std::string path = "/rooms/room.json";
    rig.files.saveAnswer = path;
    rig.panel.clickBackup();
    rig.settle();
    rig.device(PageId::General).edid().setInput(2, sim::InputEdid{sim::InputEdid::Source::BuiltIn, 13, {}});
    rig.files.openAnswer = path;
    rig.panel.clickRestore();
    rig.settle();
    // One difference gives the singular noun, though the rest of the sentence stays the same.
    EXPECT_EQ(rig.panel.result(), "1 difference: Apply restores them");
    rig.panel.clickApply();
    rig.settle();
    EXPECT_FALSE(rig.panel.busy());
    EXPECT_EQ(rig.panel.result(), "matches");
    // The backup was taken with input 2 at its default, so restoring it must bring the default
    // status code back.
    EXPECT_EQ(rig.device(PageId::General).edid().statusCode(2), sim::EdidModel::kDefaultStatus);
}

TEST(BackupPanel, AFileThatIsRefusedSaysWhyAndReadsNothing) {
    PanelRig rig;
    const std::string path = "/rooms/bad.json";
    // Format and version are right, so the check gets past them. The routes are too short as well,
    // but the absent device is what gets reported.
    const std::string text = "{\"format\": \"tessaroute-backup\", \"version\": 1, \"routes\": [1]}";
    rig.files.contents[path] = Bytes(text.begin(), text.end());
    rig.files.openAnswer = path;
    const std::size_t mark = rig.AppRig::tcp.sent.size();
    rig.panel.clickRestore();
    // Checked without running the clock: the refusal comes within the click and no run starts.
    EXPECT_FALSE(rig.panel.busy());
    EXPECT_NE(rig.panel.result().find("refused: device: missing"), std::string::npos) << rig.panel.result();
    EXPECT_EQ(rig.AppRig::tcp.sent.size(), mark);
}

// What the program downloads is kept per input, and forgotten when the input gets another EDID.
TEST(EdidDownloads, KeepsWhatWasDownloadedUntilTheInputGetsAnotherEdid) {
    PanelRig rig;
    const Bytes dell = edid::readEdidFile("Dell-DELA021-26180F706DE5.bin");
    rig.choose(PageId::Edid);
    rig.clock.advance(1000);
    ASSERT_TRUE(rig.edid().acceptEdid("dell.bin", dell));
    // Download targets count from 0 and the records from 1, so target 3 is input 4. The empty
    // record for input 3 below guards against mixing the two.
    rig.edid().selectDownloadTarget(3);
    rig.edid().clickDownload();
    rig.clock.advance(2000);
    EXPECT_EQ(rig.downloads.downloadedTo(4), dell);
    EXPECT_TRUE(rig.downloads.downloadedTo(3).empty());
    // Sets another EDID on the same input, which makes the downloaded bytes out of date.
    rig.edid().selectMode(2);
    rig.edid().selectSetTarget(3);
    rig.edid().clickSet();
    rig.clock.advance(2000);
    EXPECT_TRUE(rig.downloads.downloadedTo(4).empty());
}

// Beside "User define" the page says what was downloaded from here: the record the download's
// outcome writes, kept per matrix, until another download or another status read replaces it.
TEST(EdidDownloads, RecordsWhatWhereFromAndWhenPerMatrixUntilTheMatrixReportsOtherwise) {
    PanelRig rig;
    const Bytes dell = edid::readEdidFile("Dell-DELA021-26180F706DE5.bin");
    const Bytes lg = edid::readEdidFile("Samsung-SAM0C01-B537C5DABD44.bin");
    int changes = 0;
    rig.downloads.onChange([&changes] { ++changes; });
    // One complete download: load the file, choose the target, click, then run the clock until the
    // outcome has been recorded. The record keeps only the file name, so "/home/op/edid/dell.bin"
    // becomes "dell.bin".
    const auto download = [&rig](const std::string& path, const Bytes& bytes, int target) {
        EXPECT_TRUE(rig.edid().acceptEdid(path, bytes));
        rig.edid().selectDownloadTarget(target);
        rig.edid().clickDownload();
        rig.clock.advance(2000);
    };
    rig.choose(PageId::Edid);
    rig.clock.advance(1000);
    download("/home/op/edid/dell.bin", dell, 3);
    ASSERT_EQ(rig.edid().inputLabel(4), "User define");
    auto kept = rig.downloads.lastDownload(4);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->bytes, dell);
    EXPECT_EQ(kept->file, "dell.bin");
    EXPECT_EQ(kept->when, "2026-12-26 04:05");
    EXPECT_EQ(describeDownload(*kept), edid::decodeEdid(dell).summary() + " (dell.bin, 2026-12-26 04:05)");
    // The setting's key is the matrix key followed by the input number counted from 1, which keeps
    // the records of different matrices apart.
    EXPECT_EQ(rig.settings.values.at("names/ip-127.0.0.1/edid4-file"), "dell.bin");
    // The number of notifications per download is not fixed; at least one must come.
    EXPECT_GE(changes, 1);
    EXPECT_FALSE(rig.downloads.lastDownload(3));

    // Another matrix has a record of its own; the first one's is there again on return.
    rig.matrixKey = "names/mac-0011aabbccdd";
    EXPECT_FALSE(rig.downloads.lastDownload(4));
    // A new time lets the later checks tell this record from the first one.
    rig.now = "2026-12-27 09:30";
    download("lg.bin", lg, 3);
    EXPECT_EQ(rig.downloads.lastDownload(4)->file, "lg.bin");
    rig.matrixKey = "names/ip-127.0.0.1";
    // Nothing was downloaded since the key changed back, so these bytes come from the record kept
    // for this matrix.
    EXPECT_EQ(rig.downloads.lastDownload(4)->bytes, dell);

    // A later download from here replaces it.
    download("lg.bin", lg, 3);
    kept = rig.downloads.lastDownload(4);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->bytes, lg);
    EXPECT_EQ(kept->when, "2026-12-27 09:30");

    // Read back as "User define" it stays; changed behind the program's back and read as
    // something else, it goes.
    rig.edid().clickStatus();
    rig.clock.advance(2000);
    EXPECT_TRUE(rig.downloads.lastDownload(4));
    // Changes the device alone. The program learns of it only through the status read that
    // follows, and that read removes the record.
    rig.device(PageId::Edid)
        .edid()
        .setInput(4, sim::InputEdid{.source = sim::InputEdid::Source::BuiltIn, .code = 2, .bytes = {}});
    rig.edid().clickStatus();
    rig.clock.advance(2000);
    // Makes sure the status read brought the change in, so the absent record below has the right
    // cause.
    ASSERT_NE(rig.edid().inputLabel(4), "User define");
    EXPECT_FALSE(rig.downloads.lastDownload(4));
    // The setting is emptied, not removed: at() would throw if the key had gone.
    EXPECT_EQ(rig.settings.values.at("names/ip-127.0.0.1/edid4-file"), "");
    rig.matrixKey = "names/mac-0011aabbccdd";
    // Forgetting the record of one matrix must leave the other's alone.
    EXPECT_TRUE(rig.downloads.lastDownload(4));
}

}  // namespace
}  // namespace tessaroute::backup
