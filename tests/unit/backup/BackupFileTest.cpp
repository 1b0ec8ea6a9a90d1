/*
 * Checks the backup file format, the comparison of two backups and the reading and writing of
 * backup files. Most tests start from fullBackup(): they write it to text and read it back, edit
 * the text to provoke one refusal, or change a copy and compare. The reader returns a variant
 * holding either a MatrixBackup or a message, so tests check which one it holds before taking it.
 * ToldFiles stands in for the file system, so the last test can choose what a read returns.
 */
#include <gtest/gtest.h>

#include "backup/BackupDiff.h"
#include "backup/BackupFile.h"
#include "backup/MatrixBackup.h"
#include "page/Files.h"
#include "unit/edid/EdidTestFiles.h"

namespace tessaroute::backup {
namespace {

// Every field set away from its default, so a field the writer or reader drops shows.
MatrixBackup fullBackup() {
    MatrixBackup b;
    b.device = "HDMI 8x8";
    b.version = "V1.2";
    // The index is the output and the value the input, counted from 1. Input 3 feeds two outputs
    // and input 4 none, so a reader that took this for a permutation would fail.
    b.routes = {3, 3, 5, 1, 8, 2, 7, 6};
    // Gives the codes 8 to 15, the last being the highest the format accepts. The next lines
    // overwrite entries 1 to 4, so they have to come after this loop.
    for (int n = 0; n < kPorts; ++n) b.edids[n] = InputEdid::builtIn(n + 8);
    b.edids[1] = InputEdid::copy(8);
    b.edids[2] = InputEdid::user();
    b.edids[3] = InputEdid::user(edid::edid(256, 0x21, 1));
    b.edids[4] = InputEdid::user(edid::edid(128, 0x42, 0));
    // Quotes, a non-ASCII letter and, further down, a backslash make the writer escape and the
    // reader undo it.
    b.names.inputs[0] = "Lectern \"PC\"";
    b.names.inputs[7] = "Kamera Süd";
    b.names.outputs[1] = "Projector";
    for (int row = 0; row < kPorts; ++row) {
        b.presets[row].name = "Setting" + std::to_string(row + 1);
        // The first value is the row number counted from 1, so each preset differs; row 3 starts
        // with 4, which the refusal table uses to find it. A 0 means no input and is shown as "-"
        // in comparisons.
        b.presets[row].inputs = {row % 8 + 1, 0, 2, 3, 4, 5, 6, 7};
    }
    b.presets[5].name = "Hörsaal, \\ all";
    b.network = NetworkRecord{"192.168.1.50", "255.255.255.0", "192.168.1.1", "0011aabbccdd"};
    return b;
}

TEST(BackupFormat, RoundTripKeepsEveryField) {
    const MatrixBackup backup = fullBackup();
    const auto read = readBackup(writeBackup(backup));
    ASSERT_TRUE(std::holds_alternative<MatrixBackup>(read)) << std::get<std::string>(read);
    EXPECT_EQ(std::get<MatrixBackup>(read), backup);

    MatrixBackup serial = backup;
    // The network record is optional, and its absence has to survive the round trip too.
    serial.network.reset();
    const auto again = readBackup(writeBackup(serial));
    ASSERT_TRUE(std::holds_alternative<MatrixBackup>(again));
    EXPECT_EQ(std::get<MatrixBackup>(again), serial);
}

TEST(BackupFormat, StatusCodesReadAsTheirKind) {
    // Status codes count from 0 and run through the kinds in turn: 0 to 14 are built-in EDIDs 1 to
    // 15, 15 to 22 are copies of outputs 1 to 8, and 23 is a user EDID. 0xFF reads as user-defined
    // as well.
    EXPECT_EQ(InputEdid::fromStatus(0), (InputEdid::builtIn(1)));
    EXPECT_EQ(InputEdid::fromStatus(14).text(), "DVI 1920X1200");
    EXPECT_EQ(InputEdid::fromStatus(15), (InputEdid::copy(1)));
    EXPECT_EQ(InputEdid::fromStatus(22).text(), "Copy HDMI OUT H");
    EXPECT_EQ(InputEdid::fromStatus(23).kind, InputEdid::Kind::User);
    EXPECT_EQ(InputEdid::fromStatus(0xFF).text(), "User define");
}

// One edit of the written text per row; each is refused, naming the field.
TEST(BackupFormat, BadFilesAreRefusedNamingTheField) {
    const std::string good = writeBackup(fullBackup());
    // Changes the first match only. If the text is not found the check fails here, so a change in
    // the written layout cannot turn a row into a test of the unedited file. EXPECT is used
    // because ASSERT cannot return from a lambda that yields a value.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
        return text;
    };
    const std::string b64 = base64(edid::edid(256, 0x21, 1));
    Bytes badSum = edid::edid(128, 0x42, 0);
    // Byte 127 is the checksum of an EDID block, so flipping one bit leaves the length right and
    // the sum wrong.
    badSum[127] ^= 1;
    struct Row {
        std::string text;
        std::string field;
    };
    // Messages count from 1, so edid[4] is edids[3] in fullBackup(). Each edit breaks one rule and
    // leaves the rest valid: b64.substr(4), for example, drops one group of four characters, which
    // is still base64 but three bytes short.
    const Row rows[] = {
        {"", "not JSON"},
        {"[1, 2]", "not a JSON object"},
        {replaced("\"version\": 1", "\"version\": 2"), "version: 2 is not a version this program reads"},
        {replaced("\"version\": 1,", ""), "version:"},
        {replaced("tessaroute-backup", "names"), "format:"},
        {replaced("\"routes\": [3,", "\"routes\": [9,"), "routes[1]: 9 is not 1 to 8"},
        {replaced("\"routes\": [3, 3,", "\"routes\": [3, 0,"), "routes[2]: 0 is not 1 to 8"},
        {replaced("\"routes\": [3,", "\"routes\": [\"3\","), "routes[1]: not a number"},
        {replaced("\"routes\": [3, 3,", "\"routes\": [3,"), "routes: holds 7 entries, not 8"},
        {replaced("\"code\": 8", "\"code\": 16"), "edid[1].code: 16 is not 1 to 15"},
        {replaced("\"output\": \"H\"", "\"output\": \"I\""), "edid[2].output"},
        {replaced("\"kind\": \"copy\"", "\"kind\": \"copied\""), "edid[2].kind"},
        {replaced(b64, b64.substr(4)), "edid[4].bytes"},
        {replaced(b64, "!!!!"), "edid[4].bytes: not base64"},
        {replaced(base64(edid::edid(128, 0x42, 0)), base64(badSum)), "edid[5].bytes"},
        {replaced("\"kind\": \"user\", \"shown\"", "\"kind\": \"user\", \"code\": 3, \"shown\""),
         "edid[3].code: not a field"},
        {replaced("\"Projector\"", "\"B\""), "names.outputs[2]"},
        {replaced("\"Kamera Süd\"", "\"lectern \\\"pc\\\"\""), "names: "},
        {replaced("\"inputs\": [4,", "\"inputs\": [9,"), "presets[4].inputs[1]: 9 is not 1 to 8"},
        {replaced("\"name\": \"Setting1\"", "\"name\": \"\""), "presets[1].name"},
        {replaced("192.168.1.50", "192.168.1.500"), "network.address"},
        {replaced("0011aabbccdd", "0011AABBCCDD"), "network.mac"},
        {replaced("\"device\"", "\"model\""), "model: not a field of this format"},
        {replaced("\"firmware\": \"V1.2\"", "\"firmware\": \"V1.2\", \"firmware\": \"V2\""),
         "a key given twice"},
        {std::string(kMaxFileBytes + 1, ' '), "larger than a backup"},
        {std::string(100, '[') + std::string(100, ']'), "nested too deeply"},
        {replaced("\"routes\": [3,", "\"routes\": [3.0,"), "not a whole number"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.field);
        const auto read = readBackup(row.text);
        ASSERT_TRUE(std::holds_alternative<std::string>(read));
        // The expected text need only occur somewhere in the message, so a row can give just the
        // field name.
        EXPECT_NE(std::get<std::string>(read).find(row.field), std::string::npos)
            << std::get<std::string>(read);
    }
}

TEST(BackupFormat, Base64IsCanonical) {
    // The sizes cover the empty input and each remainder modulo 3, and so each form of padding.
    for (std::size_t size : {0u, 1u, 2u, 3u, 128u, 256u}) {
        Bytes bytes(size);
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 37);
        EXPECT_EQ(fromBase64(base64(bytes)), bytes);
    }
    EXPECT_EQ(base64(Bytes{'M', 'a'}), "TWE=");
    // Each byte string has exactly one accepted spelling. "TWF=" differs from "TWE=" only in the
    // two spare bits before the padding, which must be zero; the others have padding that is
    // absent, misplaced or without data.
    for (const char* bad : {"TWE", "T=E=", "TWF=", "====", "TW=E"}) EXPECT_FALSE(fromBase64(bad)) << bad;
}

TEST(BackupCompare, ListsEachDifferenceOnOneLine) {
    const MatrixBackup file = fullBackup();
    MatrixBackup here = file;
    // Equal backups give one line saying so, not an empty list.
    EXPECT_EQ(comparisonLines(differences(here, file)), std::vector<std::string>{"matches"});

    // One change of each kind. Lines come out as routes, EDIDs, names, presets and network, with
    // ports counted from 1 or lettered: routes[1] is output B and edids[3] is IN4.
    here.routes[1] = 5;
    here.edids[0] = InputEdid::builtIn(15);
    // A user EDID whose bytes are not known differs from one with bytes, though both are
    // user-defined.
    here.edids[3] = InputEdid::user();
    here.names.outputs[1] = "";
    here.presets[2].inputs[0] = 0;
    here.network->gateway = "192.168.1.254";
    const std::vector<std::string> expected = {
        "output B: input 5 here, input 3 in the file",
        "IN1: DVI 1920X1200 here, 3D,Dolby/DTS 5.1 in the file",
        "IN4: User define here, downloaded HIA2121 in the file",
        "name of output B: no name here, \"Projector\" in the file",
        "preset 3: \"Setting3\" -,-,2,3,4,5,6,7 here, \"Setting3\" 3,-,2,3,4,5,6,7 in the file",
        "network: 192.168.1.50 mask 255.255.255.0 gateway 192.168.1.254 MAC 0011aabbccdd here, "
        "192.168.1.50 mask 255.255.255.0 gateway 192.168.1.1 MAC 0011aabbccdd in the file",
    };
    EXPECT_EQ(comparisonLines(differences(here, file)), expected);

    // A record on one side only is not a difference: a serial backup has none.
    here = file;
    here.network.reset();
    EXPECT_TRUE(differences(here, file).empty());
}

// Files that answer each read as told, and note the limit asked for.
class ToldFiles : public Files {
  public:
    // Both choosers answer at once with no path; the test passes its file name directly.
    void chooseFileToOpen(const std::string&, Answer answer) override { answer(std::nullopt); }
    void choosePathToSave(const std::string&, Answer answer) override { answer(std::nullopt); }
    FileRead read(const std::string&, std::size_t maxBytes) override {
        limit = maxBytes;
        return answer;
    }
    bool write(const std::string&, ByteView bytes) override {
        written.assign(bytes.begin(), bytes.end());
        return true;
    }
    // What the next read returns, whatever the path. The choosers' parameter of the same name
    // hides it inside them.
    FileRead answer;
    Bytes written;
    std::size_t limit = 0;
};

TEST(BackupFile, ReadsThroughTheBoundedReadAndSaysWhyNot) {
    ToldFiles files;
    ASSERT_TRUE(saveBackupFile(files, "room.json", fullBackup()));
    files.answer = FileRead::of(files.written);
    const auto loaded = loadBackupFile(files, "room.json");
    ASSERT_TRUE(std::holds_alternative<MatrixBackup>(loaded));
    EXPECT_EQ(std::get<MatrixBackup>(loaded), fullBackup());
    // The limit has to reach the read itself, so that an oversized file is stopped there and not
    // after loading.
    EXPECT_EQ(files.limit, kMaxFileBytes);

    struct Row {
        FileRead read;
        std::string why;
    };
    // The size given to tooLarge is only a reported number; no such buffer is made. The last row
    // is valid JSON, so it passes the read and is refused by the format.
    const Row rows[] = {
        {FileRead::refused(FileRead::Problem::NotRegular, 0, "a named pipe"),
         "Cannot read room.json: a named pipe, not a regular file"},
        {FileRead::refused(FileRead::Problem::Missing), "Cannot read room.json: no such file"},
        {FileRead::tooLarge(3'000'000'000), "room.json is larger than a backup can be"},
        {FileRead::of(Bytes{'{', '}'}), "room.json refused: format: missing"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        files.answer = row.read;
        const auto result = loadBackupFile(files, "room.json");
        ASSERT_TRUE(std::holds_alternative<std::string>(result));
        EXPECT_EQ(std::get<std::string>(result), row.why);
    }
}

}  // namespace
}  // namespace tessaroute::backup
