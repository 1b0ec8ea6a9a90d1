/*
 * Checks the parsers that turn option texts into port sets, routes, switches, addresses and
 * faults. Each good text is compared with the value it should give, and bad ones must be refused
 * as a whole, mostly at the edge of a range or with a part too many or too few. Fault texts go
 * through addFault(), which fills a FaultTable and reports whether it took the text; the table is
 * then read back.
 */
#include <gtest/gtest.h>

#include "sim/OptionValues.h"

namespace tessaroute::sim {
namespace {

TEST(OptionValues, PortSets) {
    using Set = std::array<bool, 8>;
    EXPECT_EQ(parsePortSet("1,2,5"), (Set{true, true, false, false, true, false, false, false}));
    // An empty set is a valid result with eight false entries, not the same as a refused text,
    // which holds no set at all.
    EXPECT_EQ(parsePortSet("none"), Set{});
    EXPECT_EQ(parsePortSet("all"), (Set{true, true, true, true, true, true, true, true}));
    for (const char* bad : {"0", "9", "1,,2", "", "x"}) EXPECT_FALSE(parsePortSet(bad)) << bad;
}

// Takes exactly eight values, one per output. Any byte goes, even 0 and 255, which are no inputs
// of an 8x8 matrix; 256 is refused because it does not fit.
TEST(OptionValues, Routes) {
    using Routes = std::array<std::uint8_t, 8>;
    EXPECT_EQ(parseRoutes("8,7,6,5,4,3,2,1"), (Routes{8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(parseRoutes("0,2,3,4,5,6,7,255"), (Routes{0, 2, 3, 4, 5, 6, 7, 255}));
    for (const char* bad : {"1,2,3", "1,2,3,4,5,6,7,8,1", "1,2,3,4,5,6,7,256"})
        EXPECT_FALSE(parseRoutes(bad)) << bad;
}

TEST(OptionValues, Scalars) {
    EXPECT_EQ(parseSwitch("on"), true);
    EXPECT_EQ(parseSwitch("off"), false);
    EXPECT_FALSE(parseSwitch("yes"));
    EXPECT_EQ(parsePair("1.2", '.'), (std::array<std::uint8_t, 2>{1, 2}));
    EXPECT_EQ(parsePair("8x8", 'x'), (std::array<std::uint8_t, 2>{8, 8}));
    EXPECT_FALSE(parsePair("1.2.3", '.'));
    EXPECT_EQ(parseMac("02:00:00:00:00:01"), (std::array<std::uint8_t, 6>{2, 0, 0, 0, 0, 1}));
    // The colons may be left out, but the digits must come to twelve; ten digits or a G are
    // refused.
    EXPECT_EQ(parseMac("A0B1C2D3E4F5"), (std::array<std::uint8_t, 6>{0xA0, 0xB1, 0xC2, 0xD3, 0xE4, 0xF5}));
    EXPECT_FALSE(parseMac("A0B1C2D3E4"));
    EXPECT_FALSE(parseMac("A0B1C2D3E4GG"));
    EXPECT_EQ(parseIpv4("192.168.0.7"), (std::array<std::uint8_t, 4>{192, 168, 0, 7}));
    EXPECT_FALSE(parseIpv4("192.168.0.256"));
}

// The simulator's one fault form: each text lands in its place in the table, a bad one is refused.
TEST(OptionValues, Faults) {
    // The check is a plain function pointer, which the lambdas below convert to because they
    // capture nothing.
    struct Case {
        const char* text;
        bool (*holds)(const FaultTable&);
    };
    // A key without a parameter leaves that part at its default, and FaultKey{} is where both "*"
    // and a delay without a key end up. Block numbers run from 0 to 255, so both ends appear here
    // and 256 among the refused texts.
    const Case cases[] = {
        {"silent@02:03",
         [](const FaultTable& t) {
             // at() throws when nothing is stored under the key, so a fault filed in the wrong
             // place fails the test instead of reading as a default.
             return t.commands.at(FaultKey{2, 3}).silent;
         }},
        {"drop-first@01:04:05",
         [](const FaultTable& t) {
             return t.commands.at(FaultKey{1, 4, 5}).dropFirst;
         }},
        {"bad-checksum@*", [](const FaultTable& t) { return t.commands.at(FaultKey{}).badChecksum; }},
        {"unsigned-sum-only@01:04",
         [](const FaultTable& t) {
             return t.commands.at(FaultKey{1, 4}).unsignedSumOnly;
         }},
        {"standby@06:01",
         [](const FaultTable& t) {
             return t.commands.at(FaultKey{6, 1}).standby;
         }},
        {"close@03:02",
         [](const FaultTable& t) {
             return t.commands.at(FaultKey{3, 2}).close;
         }},
        {"delay=250", [](const FaultTable& t) { return t.commands.at(FaultKey{}).delayMs == 250; }},
        {"delay=900@01:04:05",
         [](const FaultTable& t) {
             return t.commands.at(FaultKey{1, 4, 5}).delayMs == 900;
         }},
        {"close-after=3", [](const FaultTable& t) { return t.closeAfter == 3; }},
        {"edid-block-refused", [](const FaultTable& t) { return t.edidBlock.refused; }},
        {"edid-block-silent", [](const FaultTable& t) { return t.edidBlock.silent; }},
        {"edid-block-standby", [](const FaultTable& t) { return t.edidBlock.standby; }},
        {"config-refused", [](const FaultTable& t) { return t.config == ConfigFault::Refuse; }},
        {"config-silent", [](const FaultTable& t) { return t.config == ConfigFault::Silent; }},
        {"config-split", [](const FaultTable& t) { return t.config == ConfigFault::Split; }},
        {"refuse-part@1",
         [](const FaultTable& t) { return t.firmware.refusePart1 && !t.firmware.refusePart2; }},
        {"refuse-part@2",
         [](const FaultTable& t) { return t.firmware.refusePart2 && !t.firmware.refusePart1; }},
        {"lose-block-ack@4", [](const FaultTable& t) { return t.firmware.loseAck == 4; }},
        {"silent-block-ack@0", [](const FaultTable& t) { return t.firmware.silentAck == 0; }},
        {"bad-block-ack@255", [](const FaultTable& t) { return t.firmware.corruptAck == 255; }},
        {"standby-at-block@2", [](const FaultTable& t) { return t.firmware.standbyAt == 2; }},
        {"standby-after-block-header@1",
         [](const FaultTable& t) { return t.firmware.standbyAfterHeader == 1; }},
        {"vanish-at-block@3", [](const FaultTable& t) { return t.firmware.vanishAt == 3; }},
        {"never-written", [](const FaultTable& t) { return t.firmware.neverWritten; }},
        {"close-at-reboot", [](const FaultTable& t) { return t.firmware.closeAtReboot; }},
        {"never-return", [](const FaultTable& t) { return t.firmware.neverReturn; }},
    };
    for (const Case& c : cases) {
        // A new table for each text, so a value left by an earlier one cannot make a later check
        // pass.
        FaultTable table;
        // Must end the test on failure, since the check after it looks up an entry that a refused
        // text need not have made.
        ASSERT_TRUE(addFault(table, c.text)) << c.text;
        EXPECT_TRUE(c.holds(table)) << c.text;
    }
    // Besides unknown names and malformed keys, these cover a value or key given to a fault that
    // takes none (config-split=1, never-return@1), one left out where it is needed (delay,
    // lose-block-ack), and numbers out of range, such as close-after=0 and refuse-part@3.
    for (const char* bad :
         {"", "silent", "silent@", "silent@02:03:x", "silent@02", "silent=1@02:03", "delay", "delay=x",
          "delay=-5", "delay=500@02:500", "close-after=0", "refuse-part@3", "lose-block-ack@256",
          "lose-block-ack", "never-return@1", "config-split=1", "corrupt@02:03", "silent@-1:03"}) {
        FaultTable table;
        EXPECT_FALSE(addFault(table, bad)) << bad;
    }
}

}  // namespace
}  // namespace tessaroute::sim
