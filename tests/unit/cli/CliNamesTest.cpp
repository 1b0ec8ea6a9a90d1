/*
 * Checks how the command line turns a word into a matrix port, and how a link is matched to the
 * names kept for its matrix. The first test calls namedPort directly, with the number reading of
 * the word already made. The second sends whole commands through parseCommandLine, which asks a
 * callback for the names that belong to the link. The last compares the key made from a parsed
 * link with the key of an identity filled in by hand. The first two share hallNames(), where
 * "all", "IN3" and "03" can also read as inputs.
 */
#include <gtest/gtest.h>

#include "cli/CliCommandLine.h"
#include "cli/CliNames.h"
#include "names/NamesBook.h"
#include "unit/cli/CliTestNames.h"

namespace tessaroute::testing {
namespace {

using namespace cli;

TEST(CliNames, AWordNamesAPortByNumberOrByNameInAnyCase) {
    struct Case {
        bool input;
        const char* word;
        int port;          // 0: refused
        const char* says;  // the refusal, whole
    };
    // Ports count from 1 and the name lists from 0: "Laptop" is at index 2 of the inputs and gives
    // 3. A name has to match whole, so "Lectern" does not find "Lectern PC". A word that names a
    // port on the other side is still refused, but the refusal says which port it names. "03"
    // reads as input 3 and is also the name of input 7, so neither reading wins.
    const Case kCases[] = {
        {true, "Laptop", 3, ""},
        {true, "LAPTOP", 3, ""},
        {true, "lectern pc", 8, ""},
        {true, "3", 3, ""},
        {true, "IN3", 5, ""},  // the route's inputs are numbers only
        {false, "projector", 2, ""},
        {false, "LECTERN SCREEN", 1, ""},
        {false, "b", 2, ""},
        {false, "8", 8, ""},
        {true, "Desktop", 0, "input Desktop is not 1 to 8 or the name of an input"},
        {true, "Lectern", 0, "input Lectern is not 1 to 8 or the name of an input"},
        {true, "9", 0, "input 9 is not 1 to 8 or the name of an input"},
        {true, "Projector", 0,
         "input Projector is not 1 to 8 or the name of an input (Projector is the name of output B)"},
        {false, "Laptop", 0,
         "output Laptop is not A to H (or 1 to 8) or the name of an output (Laptop is the name of input 3)"},
        {false, "J", 0, "output J is not A to H (or 1 to 8) or the name of an output"},
        {true, "03", 0, "input 03 is ambiguous: it is also the name of input 7"},
    };
    const MatrixNames names = hallNames();
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.input ? "input " : "output ") + c.word);
        // For "IN3" this gives no number, which leaves the name of input 5 as the one match.
        const auto byNumber = c.input ? parseInput(c.word) : parseOutput(c.word);
        const auto got =
            namedPort(names, c.input, c.word, byNumber, c.input ? "1 to 8" : "A to H (or 1 to 8)");
        // Comparing whole variants checks which alternative is held as well as its value, so a
        // refusal cannot pass for a port.
        if (c.port != 0)
            EXPECT_EQ(got, (std::variant<std::string, int>(c.port)));
        else
            EXPECT_EQ(got, (std::variant<std::string, int>(std::string(c.says))));
    }
    // Without names the refusal reads as it always has.
    EXPECT_EQ(namedPort({}, true, "Laptop", std::nullopt, "1 to 8"),
              (std::variant<std::string, int>(std::string("input Laptop is not 1 to 8"))));
}

TEST(CliNames, CommandsTakeNamesOfTheLinksMatrixWhereverTheyTakeAPort) {
    // Only the matrix at 10.0.0.1 has names.
    const NamesOf namesOf = [](const LinkChoice& link) {
        return link.address == "10.0.0.1" ? hallNames() : MatrixNames{};
    };
    struct Case {
        std::vector<std::string> words;  // after --tcp 10.0.0.1
        const char* says;                // "": accepted
    };
    // The same word can pass in one command and fail in another. To route, "all" and "IN3" are not
    // numbers, but edid default reads them as all inputs and as input 3, which clashes with the
    // names of inputs 2 and 5. edid copy takes the output first and the input second, so "Laptop"
    // is refused in its first place.
    const Case kCases[] = {
        {{"route", "Laptop", "Projector"}, ""},
        {{"route", "laptop", "PROJECTOR"}, ""},
        {{"route", "3", "B"}, ""},
        {{"route", "Lectern PC", "lectern screen"}, ""},
        {{"route", "all", "A"}, ""},  // no "all" among the route's inputs
        {{"edid", "set", "laptop", "DVI 1920X1200"}, ""},
        {{"edid", "set", "Lectern PC", "15"}, ""},
        {{"edid", "default", "in8"}, ""},
        {{"edid", "copy", "Projector", "Laptop"}, ""},
        {{"edid", "copy", "b", "IN1"}, ""},
        {{"edid", "download", "x.bin", "LAPTOP"}, ""},
        {{"route", "Desktop", "B"}, "input Desktop is not 1 to 8 or the name of an input (usage: route I O)"},
        {{"route", "Projector", "Laptop"},
         "input Projector is not 1 to 8 or the name of an input (Projector"},
        {{"route", "3", "Laptop"},
         "output Laptop is not A to H (or 1 to 8) or the name of an output (Laptop"},
        {{"route", "03", "A"}, "input 03 is ambiguous: it is also the name of input 7"},
        {{"edid", "default", "IN3"}, "input IN3 is ambiguous: it is also the name of input 5"},
        {{"edid", "default", "ALL"}, "input ALL is ambiguous: it is also the name of input 2"},
        {{"edid", "set", "Projector", "1"},
         "input Projector is not 1 to 8 (or IN1 to IN8) or all or the name"},
        {{"edid", "copy", "Laptop", "1"}, "output Laptop is not A to H (or 1 to 8) or the name of an output"},
        {{"edid", "download", "x.bin", "Screen"}, "input Screen is not 1 to 8 (or IN1 to IN8) or all or"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        std::vector<std::string> args{"--tcp", "10.0.0.1"};
        args.insert(args.end(), c.words.begin(), c.words.end());
        const auto parsed = parseCommandLine(args, namesOf);
        if (*c.says == '\0') {
            // The streamed std::get is evaluated only when the assertion fails, and then parsed
            // does hold the string.
            ASSERT_TRUE(std::holds_alternative<Invocation>(parsed)) << std::get<std::string>(parsed);
            EXPECT_EQ(std::get<Invocation>(parsed).names, hallNames()) << "kept for the results";
        } else {
            ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
            EXPECT_NE(std::get<std::string>(parsed).find(c.says), std::string::npos)
                << std::get<std::string>(parsed);
        }
    }
    // Another matrix's names are not this one's.
    const auto other = parseCommandLine({"--tcp", "10.0.0.2", "route", "Laptop", "B"}, namesOf);
    // This has to be an ASSERT, because the std::get below throws if the command was accepted.
    ASSERT_TRUE(std::holds_alternative<std::string>(other));
    EXPECT_EQ(std::get<std::string>(other), "input Laptop is not 1 to 8 (usage: route I O)");
    // A command without a link reads no names.
    bool asked = false;
    // fw merge works on files and has no link, so there is no matrix to ask names for.
    parseCommandLine({"fw", "merge", "--main", "a.bin"}, [&](const LinkChoice&) {
        asked = true;
        return MatrixNames{};
    });
    EXPECT_FALSE(asked);
}

TEST(CliNames, TheLinkNamesTheMatrixAsTheProgramKeysIt) {
    struct Case {
        const char* what;
        std::vector<std::string> link;
        // The number of the COM entry a device path leads to, or empty where the link does not
        // need one.
        std::optional<int> pathEntry;
        MatrixIdentity program;  // what the program's link state gives for the same matrix
    };
    const Case kCases[] = {
        {"typed address", {"--tcp", "192.168.1.10"}, std::nullopt, {"", true, "192.168.1.10", ""}},
        {"COM entry", {"--serial", "COM3"}, std::nullopt, {"", false, "", "COM3"}},
        {"COM entry in any case", {"--serial", "com12"}, std::nullopt, {"", false, "", "COM12"}},
        {"device path of COM5", {"--serial", "/dev/ttyUSB0"}, 5, {"", false, "", "COM5"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = c.link;
        args.emplace_back("routes");
        const auto parsed = parseCommandLine(args);
        ASSERT_TRUE(std::holds_alternative<Invocation>(parsed));
        const std::string key = namesKey(linkIdentity(std::get<Invocation>(parsed).link, c.pathEntry));
        EXPECT_EQ(key, namesKey(c.program));
        // Two empty keys would compare equal above, so the key must also hold something.
        EXPECT_FALSE(key.empty());
    }
    // A device path no COM entry leads to, and no link at all, name no matrix.
    LinkChoice path{LinkChoice::Kind::Serial, 1, "/dev/ttyUSB9", ""};
    // The path link carries port number 1 and still gives an empty key. For a device path the COM
    // entry passed in decides, not portNumber; otherwise this matrix would get the names of COM1.
    EXPECT_EQ(namesKey(linkIdentity(path, std::nullopt)), "");
    EXPECT_EQ(namesKey(linkIdentity(LinkChoice{}, std::nullopt)), "");
}

}  // namespace
}  // namespace tessaroute::testing
