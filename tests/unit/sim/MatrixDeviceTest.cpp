/*
 * Drives a simulated matrix through its request handler and compares the 13-byte replies with
 * fixed hex text. A request goes through fromHex() into handle(), which answers from the device's
 * state and from the faults set under a FaultKey; the Response carries the replies together with a
 * delay, a hold mark and a close mark. Tests set state and faults before the requests that depend
 * on them, and build their own devices, so nothing carries over from one test to another. The
 * parsing of fault keys and the answer to a discovery request are checked last.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "sim/MatrixDevice.h"

namespace tessaroute::sim {
namespace {

// Keeps just the reply bytes of the Response; tests on delay, hold or close call handle()
// themselves. The device is taken by reference, so settings made by one request are still there
// for the next.
std::vector<std::string> repliesOf(MatrixDevice& device, const std::string& request) {
    std::vector<std::string> out;
    for (const auto& reply : device.handle(fromHex(request)).replies) out.push_back(toHex(reply));
    return out;
}

// Type HDBT, inputs 1, 2 and 5 and outputs 1 and 3 connected, straight routes, beep on, IR off.
MatrixDevice testDevice() {
    MatrixDevice device;
    auto& s = device.state();
    s.typeCode = 2;
    // Ports count from 1 on the wire and from 0 here: index 4 is input 5.
    s.inputConnected = {true, true, false, false, true, false, false, false};
    s.outputConnected = {true, false, true, false, false, false, false, false};
    s.beepOn = true;
    s.irOn = false;
    return device;
}

// Both texts are hex in the exact form toHex() writes, capitals and single spaces, since replies
// are compared as strings.
struct Exchange {
    const char* what;
    const char* request;
    const char* reply;  // empty: the matrix stays silent
};

// Byte 12 brings the sum of all 13 bytes to zero modulo 256. A5 + 5B is 100 hex and adds nothing,
// so for input 5 the sum is 01 + 04 + 05 = 0A and the last byte is F6. The wrong header row has a
// sum that fits its own bytes (A5 + 5C + 01 + 01 = 103, so FD), which leaves the header as the one
// reason for silence.
constexpr Exchange kExchanges[] = {
    {"device type", "A5 5B 01 01 00 00 00 00 00 00 00 00 FE", "A5 5B 01 01 02 00 00 00 00 00 00 00 FC"},
    {"size", "A5 5B 01 02 00 00 00 00 00 00 00 00 FD", "A5 5B 01 02 08 00 08 00 00 00 00 00 ED"},
    {"version", "A5 5B 01 03 00 00 00 00 00 00 00 00 FC", "A5 5B 01 03 01 00 02 00 00 00 00 00 F9"},
    {"input 1 connected", "A5 5B 01 04 01 00 00 00 00 00 00 00 FA", "A5 5B 01 04 01 00 00 00 00 00 00 00 FA"},
    {"input 3 not connected", "A5 5B 01 04 03 00 00 00 00 00 00 00 F8",
     "A5 5B 01 04 03 00 FF 00 00 00 00 00 F9"},
    {"input 5 connected", "A5 5B 01 04 05 00 00 00 00 00 00 00 F6", "A5 5B 01 04 05 00 00 00 00 00 00 00 F6"},
    {"output 1 connected", "A5 5B 01 05 01 00 00 00 00 00 00 00 F9",
     "A5 5B 01 05 01 00 00 00 00 00 00 00 F9"},
    {"output 2 not connected", "A5 5B 01 05 02 00 00 00 00 00 00 00 F8",
     "A5 5B 01 05 02 00 FF 00 00 00 00 00 F9"},
    {"IR off", "A5 5B 01 0A 00 00 00 00 00 00 00 00 F5", "A5 5B 01 0A 00 00 FF 00 00 00 00 00 F6"},
    {"beep on", "A5 5B 01 0B 00 00 00 00 00 00 00 00 F4", "A5 5B 01 0B 00 00 00 00 00 00 00 00 F4"},
    {"IR enable", "A5 5B 05 01 0F 00 00 00 00 00 00 00 EB", "A5 5B 05 01 0F 00 00 00 00 00 00 00 EB"},
    {"beep disable", "A5 5B 06 01 F0 00 00 00 00 00 00 00 09", "A5 5B 06 01 F0 00 00 00 00 00 00 00 09"},
    {"route 3 to output 2", "A5 5B 02 03 03 00 02 00 00 00 00 00 F6",
     "A5 5B 02 03 00 00 02 00 00 00 00 00 F9"},
    {"route of output 1", "A5 5B 02 01 01 00 00 00 00 00 00 00 FC", "A5 5B 02 01 01 00 01 00 00 00 00 00 FB"},
    {"route of output 7", "A5 5B 02 01 07 00 00 00 00 00 00 00 F6", "A5 5B 02 01 07 00 07 00 00 00 00 00 EF"},
    {"input 0", "A5 5B 01 04 00 00 00 00 00 00 00 00 FB", ""},
    {"input 9", "A5 5B 01 04 09 00 00 00 00 00 00 00 F2", ""},
    {"IR set with an unknown value", "A5 5B 05 01 33 00 00 00 00 00 00 00 C7", ""},
    {"route from input 9", "A5 5B 02 03 09 00 02 00 00 00 00 00 F0", ""},
    {"route to output 0", "A5 5B 02 03 03 00 00 00 00 00 00 00 F8", ""},
    {"unknown command", "A5 5B 07 07 00 00 00 00 00 00 00 00 F2", ""},
    {"wrong checksum", "A5 5B 01 01 00 00 00 00 00 00 00 00 FF", ""},
    {"wrong header", "A5 5C 01 01 00 00 00 00 00 00 00 00 FD", ""},
};

// Each row gets a fresh device, because some rows change the IR, beep or route settings that other
// rows read.
TEST(MatrixDevice, AnswersEachCommandAsTheMatrixDoes) {
    for (const auto& e : kExchanges) {
        SCOPED_TRACE(e.what);
        MatrixDevice device = testDevice();
        const auto replies = repliesOf(device, e.request);
        if (*e.reply == '\0') {
            EXPECT_TRUE(replies.empty());
        } else {
            // Must stop the test on a wrong count, as the next line reads the first reply.
            ASSERT_EQ(replies.size(), 1u);
            EXPECT_EQ(replies[0], e.reply);
        }
    }
}

// One device serves the whole table here, so the rows after a setting command are answered from
// changed state; the sum has to fit whatever the reply says.
TEST(MatrixDevice, RepliesCarryAValidChecksum) {
    MatrixDevice device = testDevice();
    for (const auto& e : kExchanges)
        for (const auto& reply : device.handle(fromHex(e.request)).replies) {
            SCOPED_TRACE(e.what);
            EXPECT_EQ(CommandFrame::checksum(ByteView(reply.data(), 12)), reply[12]);
        }
}

// Sets three values and then asks for them. Byte 6 of the answer reads 00 for on and FF for off;
// for a route it holds the input, so output 2 now answers 03 and the checksum is 100 - (02 + 01 +
// 02 + 03) = F8.
TEST(MatrixDevice, SettingsAndRoutesStick) {
    MatrixDevice device = testDevice();
    repliesOf(device, "A5 5B 05 01 0F 00 00 00 00 00 00 00 EB");  // IR on
    repliesOf(device, "A5 5B 06 01 F0 00 00 00 00 00 00 00 09");  // beep off
    repliesOf(device, "A5 5B 02 03 03 00 02 00 00 00 00 00 F6");  // input 3 to output 2
    EXPECT_EQ(repliesOf(device, "A5 5B 01 0A 00 00 00 00 00 00 00 00 F5"),
              std::vector<std::string>{"A5 5B 01 0A 00 00 00 00 00 00 00 00 F5"});
    EXPECT_EQ(repliesOf(device, "A5 5B 01 0B 00 00 00 00 00 00 00 00 F4"),
              std::vector<std::string>{"A5 5B 01 0B 00 00 FF 00 00 00 00 00 F5"});
    EXPECT_EQ(repliesOf(device, "A5 5B 02 01 02 00 00 00 00 00 00 00 FB"),
              std::vector<std::string>{"A5 5B 02 01 02 00 03 00 00 00 00 00 F8"});
    EXPECT_FALSE(device.state().beepOn);
    EXPECT_TRUE(device.state().irOn);
}

// The third request is an unknown command that gets no reply in normal running; in standby even
// that one draws the notice.
TEST(MatrixDevice, InStandbyEveryCommandGetsTheStandbyNotice) {
    MatrixDevice device = testDevice();
    device.state().standby = true;
    const std::string notice = "A5 5B 88 88 00 00 00 00 00 00 00 00 F0";
    EXPECT_EQ(toHex(MatrixDevice::standbyNotice()), notice);
    for (const char* request :
         {"A5 5B 01 01 00 00 00 00 00 00 00 00 FE", "A5 5B 02 03 03 00 02 00 00 00 00 00 F6",
          "A5 5B 07 07 00 00 00 00 00 00 00 00 F2"}) {
        SCOPED_TRACE(request);
        EXPECT_EQ(repliesOf(device, request), std::vector<std::string>{notice});
    }
    // Index 1 is output 2, while the value is an input number counted from 1. It still holds the
    // straight route, not the 3 that was requested.
    EXPECT_EQ(device.state().routes[1], 2) << "a route set in standby changes nothing";
}

constexpr const char* kInput5 = "A5 5B 01 04 05 00 00 00 00 00 00 00 F6";
// Equal to the request because a connected port reads 00 in byte 6, which leaves the checksum as
// it was.
constexpr const char* kInput5Reply = "A5 5B 01 04 05 00 00 00 00 00 00 00 F6";
constexpr const char* kInput1 = "A5 5B 01 04 01 00 00 00 00 00 00 00 FA";
constexpr const char* kRouteSet = "A5 5B 02 03 03 00 02 00 00 00 00 00 F6";

// faults() gives access to the settings stored under a key, so a fault is set by assigning through
// it. The parsed key is an optional and is dereferenced unchecked, hence the text must be a valid
// key.
TEST(MatrixDeviceFaults, SilentKeyOnlySilencesItsCommand) {
    MatrixDevice device = testDevice();
    device.faults(*FaultKey::parse("01:04:05")).silent = true;
    EXPECT_TRUE(repliesOf(device, kInput5).empty());
    EXPECT_EQ(repliesOf(device, kInput1).size(), 1u);
}

// A key without a parameter matches inputs 5 and 1 alike, but not the route command of group 02.
TEST(MatrixDeviceFaults, SilentGroupKeyCoversEveryParameter) {
    MatrixDevice device = testDevice();
    device.faults(*FaultKey::parse("01:04")).silent = true;
    EXPECT_TRUE(repliesOf(device, kInput5).empty());
    EXPECT_TRUE(repliesOf(device, kInput1).empty());
    EXPECT_EQ(repliesOf(device, kRouteSet).size(), 1u);
}

TEST(MatrixDeviceFaults, StarSilencesEverything) {
    MatrixDevice device = testDevice();
    device.faults(*FaultKey::parse("*")).silent = true;
    EXPECT_TRUE(repliesOf(device, kInput5).empty());
    EXPECT_TRUE(repliesOf(device, kRouteSet).empty());
}

// The fault is used up by the first matching request; the third call shows that it does not come
// back.
TEST(MatrixDeviceFaults, DropFirstLosesOnlyTheFirstReply) {
    MatrixDevice device = testDevice();
    device.faults(*FaultKey::parse("01:04:05")).dropFirst = true;
    EXPECT_TRUE(repliesOf(device, kInput5).empty());
    EXPECT_EQ(repliesOf(device, kInput5), std::vector<std::string>{kInput5Reply});
    EXPECT_EQ(repliesOf(device, kInput5), std::vector<std::string>{kInput5Reply});
}

// Unlike a dropped reply, a corrupted one still arrives, so the count is 1 and only the checksum
// test tells it apart.
TEST(MatrixDeviceFaults, CorruptFirstBreaksOnlyTheFirstReply) {
    MatrixDevice device = testDevice();
    device.faults(*FaultKey::parse("01:04:05")).badChecksumFirst = true;
    const auto first = device.handle(fromHex(kInput5)).replies;
    ASSERT_EQ(first.size(), 1u);
    EXPECT_FALSE(CommandFrame::passesChecksum(first[0]));
    EXPECT_EQ(repliesOf(device, kInput5), std::vector<std::string>{kInput5Reply});
    EXPECT_EQ(repliesOf(device, kInput1).size(), 1u);
}

// The reply is still built and returned; the mark leaves it to the caller to keep it back.
TEST(MatrixDeviceFaults, HoldMarksTheRepliesForTheServerToKeep) {
    MatrixDevice device = testDevice();
    device.faults(*FaultKey::parse("02:03")).hold = true;
    const Response held = device.handle(fromHex(kRouteSet));
    EXPECT_TRUE(held.held);
    EXPECT_EQ(held.replies.size(), 1u);
    EXPECT_FALSE(device.handle(fromHex(kInput1)).held);
}

// The chance faults come from a seeded generator: one seed, one run; the rate is near the chance.
TEST(MatrixDeviceFaults, ChanceFaultsRepeatWithTheirSeedAndKeepTheirRate) {
    // Writes one letter per request: l for a lost reply, c for a corrupted one and a dot for a
    // good one. Comparing two such strings compares the whole order of faults, not just their
    // totals.
    auto run = [](std::uint32_t seed) {
        MatrixDevice device = testDevice();
        device.seedFaults(seed);
        CommandFaults& f = device.faults(*FaultKey::parse("*"));
        f.lossChance = 0.05;
        f.badChecksumChance = 0.05;
        std::string outcome;
        for (int i = 0; i < 4000; ++i) {
            const auto replies = device.handle(fromHex(kRouteSet)).replies;
            outcome += replies.empty() ? 'l' : CommandFrame::passesChecksum(replies[0]) ? '.' : 'c';
        }
        return outcome;
    };
    const std::string a = run(MatrixDevice::kFaultSeed);
    EXPECT_EQ(a, run(MatrixDevice::kFaultSeed));
    EXPECT_NE(a, run(MatrixDevice::kFaultSeed + 1));
    // With 4000 requests at 0.05 about 200 losses are expected. A lost reply cannot show as
    // corrupted, so corruption is expected in about 3800 x 0.05 = 190. The limits lie more than
    // five standard deviations away, and the fixed seed makes the result the same on every run.
    const auto lost = std::count(a.begin(), a.end(), 'l');
    const auto corrupted = std::count(a.begin(), a.end(), 'c');
    EXPECT_GT(lost, 120);
    EXPECT_LT(lost, 280);
    EXPECT_GT(corrupted, 110);
    EXPECT_LT(corrupted, 280);
}

// Only byte 12 may be wrong: the first 12 bytes must still be those of the normal route reply.
TEST(MatrixDeviceFaults, CorruptBreaksTheEightBitSum) {
    MatrixDevice device = testDevice();
    device.faults(*FaultKey::parse("02:03")).badChecksum = true;
    const auto replies = device.handle(fromHex(kRouteSet)).replies;
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_NE(CommandFrame::checksum(ByteView(replies[0].data(), 12)), replies[0][12]);
    EXPECT_EQ(toHex(ByteView(replies[0].data(), 12)), "A5 5B 02 03 00 00 02 00 00 00 00 00");
}

// A second device without the fault supplies the good reply to compare with. The corrupted one has
// to pass the 8-bit check and fail the signed one, and since its first seven bytes must match, the
// change has to lie in bytes 7 to 12.
TEST(MatrixDeviceFaults, CorruptSignedKeepsTheEightBitSumButNotTheSignedSum) {
    // Every reply shape, including FF values and the standby notice.
    for (const char* request :
         {kRouteSet, "A5 5B 01 04 03 00 00 00 00 00 00 00 F8", "A5 5B 01 0A 00 00 00 00 00 00 00 00 F5",
          "A5 5B 01 01 00 00 00 00 00 00 00 00 FE"}) {
        SCOPED_TRACE(request);
        MatrixDevice plain = testDevice();
        MatrixDevice device = testDevice();
        device.faults(*FaultKey::parse("*")).unsignedSumOnly = true;
        const auto good = plain.handle(fromHex(request)).replies;
        const auto bad = device.handle(fromHex(request)).replies;
        ASSERT_EQ(bad.size(), 1u);
        EXPECT_EQ(CommandFrame::checksum(ByteView(bad[0].data(), 12)), bad[0][12]) << toHex(bad[0]);
        EXPECT_TRUE(CommandFrame::passesChecksum(bad[0])) << toHex(bad[0]);
        EXPECT_NE(CommandFrame::signedSum(bad[0]), 0) << toHex(bad[0]);
        // What the program reads (bytes 2 to 6) is unchanged.
        EXPECT_EQ(toHex(ByteView(bad[0].data(), 7)), toHex(ByteView(good[0].data(), 7)));
    }
    // No device in the loop is in standby, so the notice is put through the corruption directly.
    EXPECT_NE(CommandFrame::signedSum(corruptSignedSum(MatrixDevice::standbyNotice())), 0);
}

// Where two keys match, the more exact one decides: the route command gets 700, not 100 and not
// the total of 800.
TEST(MatrixDeviceFaults, DelayTravelsWithTheReply) {
    MatrixDevice device = testDevice();
    device.faults(*FaultKey::parse("*")).delayMs = 100;
    device.faults(*FaultKey::parse("02:03")).delayMs = 700;
    EXPECT_EQ(device.handle(fromHex(kRouteSet)).delayMs, 700);
    EXPECT_EQ(device.handle(fromHex(kInput1)).delayMs, 100);
}

// The notice comes from the fault here, as the device's own standby state is never set; other
// commands get their normal reply.
TEST(MatrixDeviceFaults, StandbyKeyAnswersWithTheNotice) {
    MatrixDevice device = testDevice();
    device.faults(*FaultKey::parse("02:03")).standby = true;
    EXPECT_EQ(repliesOf(device, kRouteSet),
              std::vector<std::string>{"A5 5B 88 88 00 00 00 00 00 00 00 00 F0"});
    EXPECT_EQ(repliesOf(device, kInput1).size(), 1u);
}

TEST(MatrixDeviceFaults, CloseEndsTheLinkWithoutAReply) {
    MatrixDevice device = testDevice();
    device.faults(*FaultKey::parse("02:03")).close = true;
    const Response response = device.handle(fromHex(kRouteSet));
    EXPECT_TRUE(response.closeConnection);
    EXPECT_TRUE(response.replies.empty());
    EXPECT_FALSE(device.handle(fromHex(kInput1)).closeConnection);
}

// A -1 stands for a part the key leaves open, so "*" is open in all three. The parts are hex,
// which makes 0a the command 10; a group alone, a fourth part, or a part of three digits is
// refused.
TEST(FaultKey, ParsesItsForms) {
    struct Case {
        const char* text;
        bool valid;
        int group, command, param;
    };
    constexpr Case kCases[] = {
        {"02:03", true, 2, 3, -1},  {"01:04:05", true, 1, 4, 5}, {"*", true, -1, -1, -1},
        {"01:0a", true, 1, 10, -1}, {"01", false, 0, 0, 0},      {"01:04:05:06", false, 0, 0, 0},
        {"1g:00", false, 0, 0, 0},  {"", false, 0, 0, 0},        {"100:01", false, 0, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        const auto key = FaultKey::parse(c.text);
        ASSERT_EQ(key.has_value(), c.valid);
        // A refused text gives no key, so there are no fields to compare.
        if (!key) continue;
        EXPECT_EQ(key->group, c.group);
        EXPECT_EQ(key->command, c.command);
        EXPECT_EQ(key->param, c.param);
    }
    EXPECT_EQ(FaultKey::parse("01:04:05")->text(), "01:04:05");
}

TEST(MatrixDeviceDiscovery, AnswersTheRequestOnly) {
    MatrixDevice device;
    device.state().mac = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    device.state().ip = {192, 168, 1, 20};
    const auto answer = device.discoveryAnswer(Bytes{0x61});
    ASSERT_TRUE(answer.has_value());
    ASSERT_GE(answer->size(), 50u);
    EXPECT_EQ(toHex(ByteView(answer->data(), 20)),
              "02 11 22 33 44 55 C0 A8 01 14 00 00 00 00 00 00 00 00 77 88");
    for (std::size_t i = 20; i < answer->size(); ++i) EXPECT_EQ((*answer)[i], 0) << i;

    EXPECT_FALSE(device.discoveryAnswer(*answer).has_value()) << "its own answer, heard back";
    EXPECT_FALSE(device.discoveryAnswer(Bytes{0x61, 0x61}).has_value());
    EXPECT_FALSE(device.discoveryAnswer(Bytes{0x62}).has_value());
    EXPECT_FALSE(device.discoveryAnswer(Bytes{}).has_value());
}

}  // namespace
}  // namespace tessaroute::sim
