/*
 * Sends network configuration records to a model tied to a simulated matrix and checks both its
 * answers and what it changes. An accepted record writes address and MAC into the device's state,
 * while gateway, mask and the automatic address setting are read from the model. Records are built
 * with NetConfigRecord, and the expected confirmation is made from the same bytes with a new
 * status and sum. Faults are set on the device and take effect at the next handle().
 */
#include <gtest/gtest.h>

#include "discovery/NetConfigEdits.h"
#include "discovery/NetConfigRecord.h"
#include "sim/NetConfigModel.h"

namespace tessaroute::sim {
namespace {

// Must be the MAC a new MatrixDevice starts with, because a record is taken only when it names the
// device's current MAC.
constexpr MacAddress kOwnMac{0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
constexpr MacAddress kNewMac{0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};

struct NetConfigModelTest : ::testing::Test {
    MatrixDevice device;
    // Declared after the device because it is built from it; members are initialised in the order
    // of declaration.
    NetConfigModel model{device};

    static Bytes staticRecord(const MacAddress& target = kOwnMac) {
        NetConfigRecord r;
        r.writeStatic(target, {{10, 1, 2, 50}, {10, 1, 2, 254}, {255, 255, 0, 0}}, kNewMac);
        // Copied out, since the view belongs to a record that ends with this function.
        return Bytes(r.view().begin(), r.view().end());
    }
    // The record as the matrix confirms it: status 00 and the sum made good again.
    static Bytes confirmed(Bytes record, std::uint8_t status = 0x00) {
        // The status goes in before the sum is worked out, so that the sum is made from the
        // changed record.
        record[NetConfigRecord::kStatus] = status;
        record[NetConfigRecord::kSum] = NetConfigRecord::sumOf(record);
        return record;
    }
};

TEST_F(NetConfigModelTest, TakesARecordForItsMacAppliesItAndConfirms) {
    const Bytes record = staticRecord();
    const auto answers = model.handle(record);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], confirmed(record));
    EXPECT_EQ(device.state().ip, (std::array<std::uint8_t, 4>{10, 1, 2, 50}));
    EXPECT_EQ(device.state().mac, kNewMac);
    EXPECT_EQ(model.gateway(), (std::array<std::uint8_t, 4>{10, 1, 2, 254}));
    EXPECT_EQ(model.mask(), (std::array<std::uint8_t, 4>{255, 255, 0, 0}));
    EXPECT_FALSE(model.autoIp());
    // Its own answer comes back on the same port and is not a record to take.
    EXPECT_TRUE(model.handle(answers[0]).empty());
    EXPECT_EQ(model.recordsTaken(), 1);
}

TEST_F(NetConfigModelTest, AutoIpChangesTheMacAndKeepsTheAddress) {
    NetConfigRecord r;
    r.writeAuto(kOwnMac, kNewMac);
    ASSERT_EQ(model.handle(r.view()).size(), 1u);
    EXPECT_TRUE(model.autoIp());
    EXPECT_EQ(device.state().mac, kNewMac);
    EXPECT_EQ(device.state().ip, (std::array<std::uint8_t, 4>{127, 0, 0, 1}));
}

TEST_F(NetConfigModelTest, IgnoresRecordsForOthersBadSumsAndOtherSizes) {
    Bytes badSum = staticRecord();
    // Changed after the sum was written and not summed again, so the record no longer agrees with
    // its sum.
    badSum[40] = 0x01;
    Bytes shortRecord = staticRecord();
    shortRecord.pop_back();
    for (const Bytes& d : {staticRecord({0x02, 0, 0, 0, 0, 0x02}), badSum, shortRecord, Bytes{0x61}}) {
        EXPECT_TRUE(model.handle(d).empty());
    }
    EXPECT_EQ(device.state().mac, kOwnMac);
    EXPECT_EQ(model.recordsTaken(), 0);
}

// What the matrix holds before any configuration, typed into the dialog's Static IP edits unchanged,
// passes the program's own checks: the demo's "Config..." starts from a sound record.
TEST_F(NetConfigModelTest, TheStartingSettingsPassTheProgramsChecks) {
    for (const std::array<std::uint8_t, 4> ip :
         {std::array<std::uint8_t, 4>{127, 0, 0, 1}, {127, 0, 0, 10}, {127, 3, 4, 254}, {192, 168, 1, 50}}) {
        device.state().ip = ip;
        NetConfigEdits edits;
        for (std::size_t i = 0; i < 4; ++i) {
            edits.address[i] = std::to_string(ip[i]);
            // Read anew for each address, after the device's address has been changed.
            edits.gateway[i] = std::to_string(model.gateway()[i]);
            edits.mask[i] = std::to_string(model.mask()[i]);
        }
        // Takes two hex digits per field: for i = 5 those at positions 10 and 11.
        for (std::size_t i = 0; i < 6; ++i) edits.mac[i] = macText(device.state().mac).substr(2 * i, 2);
        const NetConfigCheck check = checkEdits(edits, AddressMode::Static);
        EXPECT_TRUE(check.ok()) << int(ip[3]) << ": " << check.notice;
    }
}

// The order matters: refusal and silence leave the MAC alone, so the same record still finds its
// target. Split applies it and changes the MAC, and therefore comes last.
TEST_F(NetConfigModelTest, Faults) {
    const Bytes record = staticRecord();

    device.faults().config = ConfigFault::Refuse;
    auto answers = model.handle(record);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], confirmed(record, 0x01));
    EXPECT_EQ(device.state().mac, kOwnMac);

    device.faults().config = ConfigFault::Silent;
    EXPECT_TRUE(model.handle(record).empty());
    EXPECT_EQ(device.state().mac, kOwnMac);

    device.faults().config = ConfigFault::Split;
    answers = model.handle(record);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].size(), 40u);
    EXPECT_EQ(answers[1].size(), 40u);
    Bytes joined = answers[0];
    joined.insert(joined.end(), answers[1].begin(), answers[1].end());
    Bytes expected = confirmed(record);
    // The split answer is two pieces of 40 bytes, so the record is filled up with zeros to 80
    // before comparing.
    expected.resize(80, 0x00);
    EXPECT_EQ(joined, expected);
    EXPECT_EQ(device.state().mac, kNewMac);
}

}  // namespace
}  // namespace tessaroute::sim
