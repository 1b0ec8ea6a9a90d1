/*
 * Exercises the naming rules of a matrix with eight inputs and eight outputs: which names pass,
 * how a typed word finds its port, which settings key a matrix's names live under, and how names
 * travel through a JSON file. The name arrays count from 0, while lookups, settings entries and
 * messages count from 1, and messages show outputs as letters. Several tests walk a table and
 * trace the current row, so a failure names its case. Functions that can refuse hand back the
 * problem text itself, which the tests compare word for word because the user reads it.
 */
#include <gtest/gtest.h>

#include "names/MatrixNames.h"
#include "names/NamesFile.h"
#include "page/Settings.h"

namespace tessaroute {
namespace {

// Fills slots out of order and leaves gaps, so both set and unset ports are covered. Slot 2 is
// input 3 and slot 7 is output 8, whose quotes, backslash and umlaut make the export escape
// properly.
MatrixNames someNames() {
    MatrixNames names;
    names.inputs[2] = "Laptop";
    names.inputs[0] = "Lectern PC";
    names.outputs[1] = "Projector";
    names.outputs[7] = "Beamer \"links\" \\ ü";
    return names;
}

TEST(MatrixNames, NameRules) {
    struct Case {
        const char* name;
        bool accepted;
    };
    // Length counts characters, not bytes: 24 pass and 25 fail. With eight ports a side, "3", "8",
    // "b" and "H" would be ambiguous with a port, while "9", "10" and "i" lie outside the range
    // and pass. A hyphen is refused only at the front, and the lone byte C3 is an unfinished UTF-8
    // sequence.
    static constexpr Case kCases[] = {
        {"", true},
        {"Laptop", true},
        {"123456789012345678901234", true},
        {"1234567890123456789012345", false},
        {"ÄÖÜäöüßéèêÄÖÜäöüßéèêÄÖÜä", true},  // 24 characters, more bytes
        {"3", false},
        {"8", false},
        {"9", true},
        {"b", false},
        {"H", false},
        {"i", true},
        {"10", true},
        {"Tab\there", false},
        {" Laptop", false},
        {"-Rear", false},
        {"-1", false},
        {"Rear-Left", true},
        {"\xC3", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(!nameProblem(c.name).has_value(), c.accepted);
    }
}

TEST(MatrixNames, RepeatsAreRefusedPerSideAndCaseInsensitively) {
    MatrixNames names = someNames();
    names.outputs[0] = "Laptop";  // the same name on the other side is fine
    EXPECT_FALSE(namesProblem(names));
    names.inputs[6] = "LAPTOP";
    // Slot 6 is input 7 and slot 2 is input 3. The later port is reported as the repeat of the
    // earlier one.
    EXPECT_EQ(namesProblem(names), "The name of input 7 is already the name of input 3.");
    // Clearing the repeat leaves the bad output as the only problem, so the next message cannot
    // come from input 7.
    names.inputs[6] = "";
    // Slot 2 is output C, so a port may not even carry its own letter as a name.
    names.outputs[2] = "c";
    EXPECT_EQ(namesProblem(names), "The name of output C is a port number or letter.");
}

TEST(MatrixNames, WordsNamePortsByNumberOrName) {
    const MatrixNames names = someNames();
    struct Case {
        bool input;
        const char* word;
        int port;  // 0: names none
    };
    // Whole words match regardless of case, so "Lectern" does not find "Lectern PC". Letters name
    // outputs only: "b" is output 2, but "B" is no input. The empty word finds nothing, although
    // most inputs here have an empty name.
    static constexpr Case kCases[] = {
        {true, "3", 3},       {true, "Laptop", 3},    {true, "LAPTOP", 3}, {true, "lectern pc", 1},
        {true, "Lectern", 0}, {true, "Projector", 0}, {true, "B", 0},      {true, "9", 0},
        {true, "", 0},        {false, "b", 2},        {false, "2", 2},     {false, "projector", 2},
        {false, "Laptop", 0}, {false, "I", 0},        {false, "Proj", 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.input ? "input " : "output ") + c.word);
        // Ports start at 1, so 0 is free to stand for no match.
        EXPECT_EQ(portNamed(names, c.input, c.word).value_or(0), c.port);
    }
}

TEST(MatrixNames, SettingsKeyRules) {
    struct Case {
        const char* what;
        MatrixIdentity identity;
        const char* key;
    };
    // Over TCP the MAC wins, put in lower case, and the typed address serves only without one.
    // Over serial the COM entry decides even when a MAC is known. A slash separates the parts of a
    // key, so the ones in a device path become %2F. An empty key means the matrix cannot be told
    // apart from others.
    const Case kCases[] = {
        {"found by search, TCP", {"0011AABBCCDD", true, "192.168.1.10", "COM3"}, "names/mac-0011aabbccdd"},
        {"found by search, other address", {"0011aabbccdd", true, "10.0.0.9", ""}, "names/mac-0011aabbccdd"},
        {"found by search, now serial", {"0011AABBCCDD", false, "", "COM3"}, "names/com-COM3"},
        {"second matrix by search", {"0011AABBCCDE", true, "192.168.1.10", ""}, "names/mac-0011aabbccde"},
        {"typed address", {"", true, "192.168.1.10", "COM3"}, "names/ip-192.168.1.10"},
        {"second typed address", {"", true, "192.168.1.11", "COM3"}, "names/ip-192.168.1.11"},
        {"COM entry", {"", false, "192.168.1.10", "COM3"}, "names/com-COM3"},
        {"device path as COM entry", {"", false, "", "/dev/ttyUSB0"}, "names/com-%2Fdev%2FttyUSB0"},
        {"nothing typed, TCP", {"", true, "", "COM3"}, ""},
        {"nothing typed, serial", {"", false, "1.2.3.4", ""}, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(namesKey(c.identity), c.key);
    }
}

TEST(MatrixNames, AnAddressFindsTheMacASearchSawThere) {
    MemorySettings settings;
    rememberMacAt(settings, "192.168.1.10", "0011AABBCCDD");
    rememberMacAt(settings, "192.168.1.12", "not a mac");
    // Written straight to the settings to get past rememberMacAt: ten hex digits instead of
    // twelve, which the lookup has to ignore.
    settings.setValue("names/ip-192.168.1.13/mac", "0011aabbcc");
    struct Case {
        const char* what;
        MatrixIdentity identity;
        const char* key;
    };
    const Case kCases[] = {
        {"address seen with a MAC", {"", true, "192.168.1.10", ""}, "names/mac-0011aabbccdd"},
        {"address never seen", {"", true, "192.168.1.11", ""}, "names/ip-192.168.1.11"},
        {"nothing was remembered", {"", true, "192.168.1.12", ""}, "names/ip-192.168.1.12"},
        {"a remembered value that is no MAC", {"", true, "192.168.1.13", ""}, "names/ip-192.168.1.13"},
        {"a MAC found now wins", {"0011AABBCCDE", true, "192.168.1.10", ""}, "names/mac-0011aabbccde"},
        {"serial", {"", false, "192.168.1.10", "COM2"}, "names/com-COM2"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // Unlike namesKey, this also consults the settings, so an address alone can lead to the
        // MAC remembered for it. A MAC in the identity still beats the remembered one.
        EXPECT_EQ(namesKeyIn(settings, c.identity), c.key);
    }
}

TEST(MatrixNames, EachMatrixKeepsItsOwnNames) {
    MemorySettings settings;
    const std::string first = namesKey({"0011AABBCCDD", true, "", ""});
    const std::string second = namesKey({"", true, "192.168.1.11", ""});
    storeNames(settings, first, someNames());
    EXPECT_EQ(loadNames(settings, first), someNames());
    EXPECT_TRUE(loadNames(settings, second).empty());

    MatrixNames other;
    other.inputs[2] = "Camera";
    storeNames(settings, second, other);
    EXPECT_EQ(loadNames(settings, first), someNames());
    EXPECT_EQ(loadNames(settings, second), other);

    // A stored name that no longer fits is not shown; a repeat keeps the first.
    settings.setValue(first + "/input5", "4");
    // Repeats input 3 apart from case. Both entries are written directly, so it is loadNames that
    // must drop them; the 4 fails as a port number.
    settings.setValue(first + "/input6", "laptop");
    const MatrixNames loaded = loadNames(settings, first);
    EXPECT_EQ(loaded.input(3), "Laptop");
    EXPECT_EQ(loaded.input(5), "");
    EXPECT_EQ(loaded.input(6), "");
}

TEST(NamesFile, ExportImportRoundTrip) {
    const auto back = importNames(exportNames(someNames()));
    // The streamed std::get runs only when the assertion fails. On success the variant holds no
    // string and the call would throw.
    ASSERT_TRUE(std::holds_alternative<MatrixNames>(back)) << std::get<std::string>(back);
    EXPECT_EQ(std::get<MatrixNames>(back), someNames());
}

TEST(NamesFile, ShortListsAndEscapesImport) {
    const auto got = importNames(R"( { "outputs" : ["Proj\u00e9ctor", "\ud83d\ude00 TV"], "inputs": [] } )");
    ASSERT_TRUE(std::holds_alternative<MatrixNames>(got)) << std::get<std::string>(got);
    EXPECT_EQ(std::get<MatrixNames>(got).output(1), "Projéctor");
    EXPECT_EQ(std::get<MatrixNames>(got).output(2), "\xF0\x9F\x98\x80 TV");
    EXPECT_TRUE(std::get<MatrixNames>(got).input(1).empty());
}

TEST(NamesFile, BadFilesAreRefusedWithTheirProblem) {
    struct Case {
        const char* file;
        const char* message;
    };
    // Positions count from 1. The unclosed list has 20 characters, so its problem is at 21, one
    // past the end. Inside a string the position is just after the offending part: the q of the
    // bad escape is character 19 and the message says 20. Once the JSON parses, the name rules
    // apply: nine outputs are refused for their count before "1" is refused as a port number, and
    // an escaped control character is a bad name, whereas a raw line break is bad JSON.
    static constexpr Case kCases[] = {
        {"", "The file is not valid names JSON (at character 1)."},
        {"[]", "The file is not valid names JSON (at character 1)."},
        {R"({"inputs": ["Laptop")", "The file is not valid names JSON (at character 21)."},
        {R"({"inputs": ["Laptop"]} x)", "The file is not valid names JSON (at character 24)."},
        {R"({"inputs": [3]})", "The file is not valid names JSON (at character 13)."},
        {R"({"inputs": ["bad \q"]})", "The file is not valid names JSON (at character 20)."},
        {R"({"inputs": ["\ud83d alone"]})", "The file is not valid names JSON (at character 20)."},
        {"{\"inputs\": [\"a\nb\"]}", "The file is not valid names JSON (at character 16)."},
        {R"({"inputs": "Laptop"})", "The value of \"inputs\" is not a list of names."},
        {R"({"inputs": [], "colour": []})", "The file holds an unknown key \"colour\"."},
        {R"({"inputs": [], "inputs": []})", "The file holds the key \"inputs\" twice."},
        {R"({"outputs": ["1","2","3","4","5","6","7","8","9"]})", "The file names more than 8 outputs."},
        {R"({"inputs": ["", "1234567890123456789012345"]})",
         "The name of input 2 is longer than 24 characters."},
        {R"({"outputs": ["TV", "Projector", "tv"]})",
         "The name of output C is already the name of output A."},
        {R"({"inputs": ["", "", "", "4"]})", "The name of input 4 is a port number or letter."},
        {R"({"inputs": ["\u0007"]})", "The name of input 1 holds a control character."},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.file);
        const auto got = importNames(c.file);
        // Guards the std::get below, which would throw if the import had been accepted. A failure
        // here ends the test, so later rows do not run.
        ASSERT_TRUE(std::holds_alternative<std::string>(got));
        EXPECT_EQ(std::get<std::string>(got), c.message);
    }
}

}  // namespace
}  // namespace tessaroute
