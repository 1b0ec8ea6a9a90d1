/*
 * Checks the decoder against an independent one: the edid-decode tool is found on the PATH and run
 * on each real file, its text is parsed into the same structure the decoder fills, and the two are
 * compared field by field. Further tests fix the exact summary and long texts for chosen files and
 * the result for bytes that are no EDID. The comparison needs the installed tool, while the other
 * tests need at most the EDID files. The text parser depends on the tool's wording and
 * indentation, so a change in its output shows up as a mismatch here.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>

#include "edid/EdidDecoder.h"
#include "unit/edid/EdidTestFiles.h"

namespace tessaroute::edid {
namespace {

// edid-decode's names of the audio format codes.
constexpr std::pair<const char*, int> kAudioFormatNames[] = {
    {"Linear PCM", 1},
    {"AC-3", 2},
    {"MPEG 1 (Layers 1 & 2)", 3},
    {"MPEG 1 Layer 3 (MP3)", 4},
    {"MPEG2 (multichannel)", 5},
    {"AAC LC", 6},
    {"DTS", 7},
    {"ATRAC", 8},
    {"One Bit Audio", 9},
    {"Enhanced AC-3 (DD+)", 10},
    {"DTS-HD", 11},
    {"MAT (MLP)", 12},
    {"DST", 13},
    {"WMA Pro", 14},
};

// Tries the folders in PATH order and returns the first match with its folder, or an empty string
// if there is none. Empty PATH entries are skipped.
std::string findOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    // getenv gives null when PATH is unset, and a stream cannot be built from null.
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return dir + "/" + program;
    return {};
}

// Collects what the command prints until its end. A failed start gives an empty string and the
// exit status is dropped, so the caller has to judge success by the text.
std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

// The fields of edid-decode's plain output that the decoder also gives.
EdidInfo parseEdidDecode(const std::string& text) {
    // One pass over the lines, each taken by the first branch that fits. Fields without a line
    // keep the defaults of EdidInfo, as they must in the decoder for the two to agree.
    EdidInfo info;
    std::istringstream lines(text);
    // Captures width, height, an optional i and the rate: an indented "DTD 1: 1920x1080i 60.000000
    // Hz" gives 1920, 1080, interlaced and 60. The leading space is required, so this is matched
    // against the whole line and not the trimmed one.
    const std::regex dtd1(R"(^\s+DTD 1:\s+(\d+)x(\d+)(i?)\s+([0-9.]+) Hz)");
    const std::regex displayIdDtd(R"(^\s+DTD:\s+(\d+)x(\d+)(i?)\s+([0-9.]+) Hz.*)");
    const std::regex madeInWeek(R"(Made in: week (\d+) of (\d+))");
    const std::regex madeInYear(R"(Made in: (\d+)$)");
    const std::regex modelYear(R"(Model year: (\d+))");
    std::optional<EdidTiming> firstDisplayId;
    std::optional<EdidTiming> preferredDisplayId;
    // Format headings and channel counts have meaning only inside an audio block, and a count
    // belongs to the format heading last seen. Both variables carry that from line to line.
    bool inAudio = false;
    int format = 0;
    auto timing = [](const std::smatch& m) {
        return EdidTiming{std::stoi(m[1]), std::stoi(m[2]), m[3] == "i", std::stod(m[4])};
    };
    for (std::string line; std::getline(lines, line);) {
        const std::size_t indent = line.find_first_not_of(' ');
        if (indent == std::string::npos) continue;
        const std::string body = line.substr(indent);
        std::smatch m;
        // Has to come before the test for the heading: a second audio block directly after the
        // first then closes the old one and opens its own, while the other order would close the
        // block just opened.
        if (inAudio && indent <= 2) inAudio = false;
        if (body == "Audio Data Block:") {
            inAudio = true;
        } else if (inAudio && indent == 4 && body.back() == ':') {
            // Cleared first, so that an unknown name fails the check below instead of passing
            // under the code of the format before it.
            format = -1;
            for (const auto& [name, code] : kAudioFormatNames)
                if (body == std::string(name) + ":") format = code;
            EXPECT_NE(format, -1) << "audio format unknown to the test: " << body;
        } else if (inAudio && body.starts_with("Max channels: ")) {
            // The prefix is 14 characters long, so "Max channels: 2" leaves "2". A format without
            // such a line adds no entry.
            info.audio.push_back({format, std::stoi(body.substr(14))});
        } else if (body.starts_with("Manufacturer: ")) {
            info.manufacturer = body.substr(14);
        } else if (body.starts_with("Model: ")) {
            info.productCode = static_cast<std::uint16_t>(std::stoul(body.substr(7)));
        } else if (body.starts_with("Serial Number: ")) {
            // Read as unsigned because a serial number uses all 32 bits; std::stoi would throw
            // above 2147483647.
            info.serialNumber = static_cast<std::uint32_t>(std::stoul(body.substr(15)));
        } else if (std::regex_search(body, m, madeInWeek)) {
            info.week = std::stoi(m[1]);
            info.year = std::stoi(m[2]);
        } else if (std::regex_search(body, m, madeInYear)) {
            info.year = std::stoi(m[1]);
        } else if (std::regex_search(body, m, modelYear)) {
            info.year = std::stoi(m[1]);
            info.modelYear = true;
        } else if (body.starts_with("EDID Structure Version & Revision: ")) {
            const std::string v = body.substr(35);
            info.versionMajor = std::stoi(v.substr(0, v.find('.')));
            info.versionMinor = std::stoi(v.substr(v.find('.') + 1));
        } else if (body.starts_with("Display Product Name: '") && info.displayName.empty()) {
            // The prefix with its opening quote is 23 characters, and one more is the closing
            // quote, hence 24: a line of 27 characters holds a name of 3. Only the first name is
            // kept.
            info.displayName = body.substr(23, body.size() - 24);
        } else if (body.starts_with("Display Product Serial Number: '") && info.serialText.empty()) {
            info.serialText = body.substr(32, body.size() - 33);
        } else if (std::regex_search(line, m, dtd1)) {
            info.preferredTiming = timing(m);
        } else if (std::regex_search(line, m, displayIdDtd)) {
            if (!firstDisplayId) firstDisplayId = timing(m);
            // The first DisplayID timing and the first one marked preferred are kept apart, since
            // the marked one may come later.
            if (!preferredDisplayId && line.find("preferred)") != std::string::npos)
                preferredDisplayId = timing(m);
        } else if (body.starts_with("Block ") && body.find("CTA-861 Extension Block") != std::string::npos) {
            info.extensions.push_back(EdidExtension::Cta861);
        } else if (body.starts_with("Block ") &&
                   body.find("DisplayID Extension Block") != std::string::npos) {
            info.extensions.push_back(EdidExtension::DisplayId);
        } else if (body.starts_with("Block ") && body.find("Base EDID") == std::string::npos) {
            // Any other block heading is an extension of another kind, except the base block,
            // which is none. Headings are met in file order, and the comparison expects that
            // order.
            info.extensions.push_back(EdidExtension::Other);
        }
    }
    // The first timing of the base block wins. Only without it does a DisplayID timing count, the
    // preferred one before the first.
    if (!info.preferredTiming)
        info.preferredTiming = preferredDisplayId ? preferredDisplayId : firstDisplayId;
    return info;
}

// Turns the list into text so that a mismatch prints readably: AC-3 with 6 channels and then LPCM
// with 2 gives "2/6 1/2 ". Order matters in the comparison.
std::string audioList(const std::vector<EdidAudioFormat>& audio) {
    std::string text;
    for (const auto& a : audio) text += std::to_string(a.code) + "/" + std::to_string(a.channels) + " ";
    return text;
}

class EdidDecoderAgainstEdidDecode : public testing::TestWithParam<const char*> {
  protected:
    // A missing tool skips the test on a developer's machine but fails it where CI is set, so that
    // the comparison cannot silently drop out there. In both cases the test body does not run.
    void SetUp() override {
        tool_ = findOnPath("edid-decode");
        if (!tool_.empty()) return;
        if (std::getenv("CI")) FAIL() << "edid-decode is not installed (scripts/deps.sh installs it)";
        GTEST_SKIP() << "edid-decode is not installed; scripts/deps.sh installs it";
    }
    std::string tool_;
};

TEST_P(EdidDecoderAgainstEdidDecode, EveryFieldAgrees) {
    const std::string name = GetParam();
    const Bytes bytes = readEdidFile(name);
    ASSERT_FALSE(bytes.empty()) << edidFilePath(name);
    // The quotes keep spaces in paths together for the shell; a path with a single quote in it
    // would break the command. Error output is merged in so that it appears in the failure
    // message.
    const std::string output = run("'" + tool_ + "' '" + edidFilePath(name) + "' 2>&1");
    // Guards against a run that failed: its text would parse into an empty EdidInfo and produce
    // misleading differences in every field.
    ASSERT_NE(output.find("Block 0, Base EDID"), std::string::npos) << output;
    const EdidInfo expected = parseEdidDecode(output);
    const EdidInfo actual = decodeEdid(bytes);

    ASSERT_TRUE(actual.decoded);
    EXPECT_EQ(actual.manufacturer, expected.manufacturer);
    EXPECT_EQ(actual.productCode, expected.productCode);
    EXPECT_EQ(actual.serialNumber, expected.serialNumber);
    EXPECT_EQ(actual.serialText, expected.serialText);
    EXPECT_EQ(actual.week, expected.week);
    EXPECT_EQ(actual.year, expected.year);
    EXPECT_EQ(actual.modelYear, expected.modelYear);
    EXPECT_EQ(actual.versionMajor, expected.versionMajor);
    EXPECT_EQ(actual.versionMinor, expected.versionMinor);
    EXPECT_EQ(actual.displayName, expected.displayName);
    EXPECT_EQ(actual.extensions, expected.extensions);
    // Both timings must be known to exist before they are dereferenced below.
    ASSERT_TRUE(expected.preferredTiming.has_value()) << output;
    ASSERT_TRUE(actual.preferredTiming.has_value());
    EXPECT_EQ(actual.preferredTiming->width, expected.preferredTiming->width);
    EXPECT_EQ(actual.preferredTiming->height, expected.preferredTiming->height);
    EXPECT_EQ(actual.preferredTiming->interlaced, expected.preferredTiming->interlaced);
    // edid-decode prints six decimals.
    EXPECT_NEAR(actual.preferredTiming->refreshHz, expected.preferredTiming->refreshHz, 5e-6);
    EXPECT_EQ(audioList(actual.audio), audioList(expected.audio));
}

INSTANTIATE_TEST_SUITE_P(RealEdids, EdidDecoderAgainstEdidDecode, testing::ValuesIn(kRealEdidFiles),
                         [](const testing::TestParamInfo<const char*>& info) {
                             // Test names may hold only letters, digits and underscores. The name
                             // is cut at its second hyphen and the rest removed, so
                             // Maker-GSM0001-0381DC198A8B.bin becomes MakerGSM0001. Files that
                             // agree in their first two parts would clash.
                             std::string name = info.param;
                             name = name.substr(0, name.find('-', name.find('-') + 1));
                             std::erase(name, '-');
                             return name;
                         });

struct TextCase {
    const char* file;
    const char* summary;
};

// What the page shows for the files whose decoding is easiest to get wrong.
constexpr TextCase kTextCases[] = {
    {"Yamaha-YMH31ED-0349991B16C0.bin",
     "HTR-3072; YMH31ED; 1920x1080i 60 Hz; LPCM 2ch, LPCM 8ch, AC-3 6ch, DTS 7ch, One Bit Audio 6ch, "
     "Enhanced AC-3 8ch, MAT (MLP) 8ch, DTS-HD 8ch"},
    {"Valve-VLV91A8-0D0D5252BAC3.bin", "Index HMD; VLV91A8; 2880x1600 90 Hz; LPCM 2ch"},
    {"Goldstar-GSM0001-0381DC198A8B.bin", "LG TV; GSM0001; 1360x768 60 Hz; AC-3 6ch, LPCM 2ch"},
    {"Goldstar-GSM5BBF-4D30BF3F9ED5.bin", "LG ULTRAGEAR+; GSM5BBF; 3840x2160 60 Hz; LPCM 2ch"},
    {"Dell-DELA021-26180F706DE5.bin", "DELL 2007FP; DELA021; 1600x1200 60 Hz"},
};

// A summary joins name, identifier, preferred timing and audio with semicolons, and a display
// without audio has no last part. Audio keeps the order of the file and repeated formats stay, as
// the two LPCM entries of the first row show.
TEST(EdidDecoder, SummaryLines) {
    for (const auto& c : kTextCases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(decodeEdid(readEdidFile(c.file)).summary(), c.summary);
    }
}

TEST(EdidDecoder, LongFormNamesEveryField) {
    // The identifier is the manufacturer followed by the product code in four hex digits, so code
    // 1 gives GSM0001. The serial number is printed in decimal: 16843009 is 01010101 hex.
    EXPECT_EQ(decodeEdid(readEdidFile("Goldstar-GSM0001-0381DC198A8B.bin")).longForm(),
              "Manufacturer: GSM, product code 1 (GSM0001)\n"
              "Serial number: 16843009\n"
              "Made in week 1 of 2011\n"
              "EDID version: 1.3\n"
              "Extension blocks: CTA-861\n"
              "Display name: LG TV\n"
              "Preferred timing: 1360x768 60 Hz\n"
              "Audio: AC-3 6ch, LPCM 2ch");
    // This file gives a model year instead of a date of manufacture, and a DisplayID extension.
    // Only those two lines are checked.
    const std::string valve = decodeEdid(readEdidFile("Valve-VLV91A8-0D0D5252BAC3.bin")).longForm();
    EXPECT_NE(valve.find("Model year: 2018\n"), std::string::npos) << valve;
    EXPECT_NE(valve.find("Extension blocks: DisplayID\n"), std::string::npos) << valve;
}

TEST(EdidDecoder, WhatIsNotAnEdid) {
    // Nothing at all, one byte short of the 128-byte base block, and the right length without the
    // fixed EDID header. The sizes differ, so the size in the trace tells which case failed.
    const Bytes cases[] = {Bytes{}, Bytes(127, 0x00), Bytes(128, 0xFF)};
    for (const auto& bytes : cases) {
        SCOPED_TRACE(bytes.size());
        const EdidInfo info = decodeEdid(bytes);
        EXPECT_FALSE(info.decoded);
        EXPECT_EQ(info.summary(), "not an EDID");
    }
}

}  // namespace
}  // namespace tessaroute::edid
