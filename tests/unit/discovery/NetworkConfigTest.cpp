/*
 * Drives the network dialog's logic through a fake socket, a recording main window and a virtual
 * clock. A test opens the dialog on a found matrix, changes the edits and presses OK, which either
 * refuses with a reason or tries to send a record. Answers are then fed back through the socket,
 * and their status byte decides whether they confirm. Opening refills the edits, but the mode and
 * the last record outlive it, so the order of sends within a test matters and table tests build a
 * fresh rig for each row.
 */
#include <functional>

#include "NetConfigFixture.h"

namespace tessaroute::testing {
namespace {

using Group = NetConfigEdits::Group;

struct NetworkConfigTest : ::testing::Test, NetConfigRig {};

TEST_F(NetworkConfigTest, OpeningFillsTheEditsFromTheMatrixFoundAndStartsInAutoIp) {
    openOn("192.168.1.20", "0A1B2C3D4E5F");
    EXPECT_TRUE(config.shown());
    EXPECT_EQ(config.mode(), AddressMode::Auto);
    EXPECT_EQ(config.edits().address, (std::array<std::string, 4>{"192", "168", "1", "20"}));
    EXPECT_EQ(config.edits().mac, (std::array<std::string, 6>{"0A", "1B", "2C", "3D", "4E", "5F"}));
    // The caller gives no gateway: it is the address with its last octet replaced by 1.
    EXPECT_EQ(config.edits().gateway, (std::array<std::string, 4>{"192", "168", "1", "1"}));
    EXPECT_EQ(config.edits().mask, (std::array<std::string, 4>{"255", "255", "255", "0"}));
    for (Group g : {Group::Address, Group::Mask, Group::Gateway}) EXPECT_FALSE(config.enabled(g));
    EXPECT_TRUE(config.enabled(Group::Mac));

    config.selectStaticIp();
    for (Group g : {Group::Address, Group::Mask, Group::Gateway, Group::Mac}) EXPECT_TRUE(config.enabled(g));
    config.cancelClicked();
    EXPECT_FALSE(config.shown());

    // Shown again: the edits are refilled, the mode stays.
    openOn("10.0.0.7", "020000000001");
    EXPECT_EQ(config.mode(), AddressMode::Static);
    EXPECT_EQ(config.edits().address, (std::array<std::string, 4>{"10", "0", "0", "7"}));
    EXPECT_EQ(config.edits().gateway, (std::array<std::string, 4>{"10", "0", "0", "1"}));
    EXPECT_EQ(config.edits().mac[5], "01");
    config.closeClicked();
    EXPECT_FALSE(config.shown());
    EXPECT_TRUE(socket.broadcasts.empty());
    EXPECT_TRUE(mainWindow.notifications.empty());
}

TEST_F(NetworkConfigTest, TheGatewayFollowsTheAddressUntilTheOperatorChangesIt) {
    openOn("192.168.1.20");
    config.selectStaticIp();
    setAddress("10.20.30.40");
    EXPECT_EQ(config.edits().gateway, (std::array<std::string, 4>{"10", "20", "30", "1"}));
    config.setText(Group::Gateway, 3, "254");
    config.setText(Group::Address, 2, "31");
    EXPECT_EQ(config.edits().gateway, (std::array<std::string, 4>{"10", "20", "30", "254"}));
}

// A matrix at x.y.z.1 is offered a gateway its own check takes, so an unchanged "OK" goes out.
TEST_F(NetworkConfigTest, AMatrixAtTheUsualGatewayAddressIsOfferedAnotherGateway) {
    // The second address shows that the last octet is compared as a number: "001" is 1, so 254 is
    // offered just as for "1".
    for (const char* address : {"192.168.1.1", "10.0.0.001"}) {
        SCOPED_TRACE(address);
        NetConfigRig rig;
        rig.openOn(address, "020000000001");
        EXPECT_EQ(rig.config.edits().gateway[3], "254");
        rig.config.selectStaticIp();
        rig.config.okClicked();
        EXPECT_EQ(rig.config.refusal(), "");
        EXPECT_EQ(rig.socket.broadcasts.size(), 1u);
    }
    // Typing such an address moves the suggestion along, and back.
    openOn("192.168.1.20");
    config.selectStaticIp();
    config.setText(Group::Address, 3, "1");
    EXPECT_EQ(config.edits().gateway[3], "254");
    config.setText(Group::Address, 3, "7");
    EXPECT_EQ(config.edits().gateway[3], "1");
}

TEST_F(NetworkConfigTest, StaticIpWithTheSuggestedGatewayAndMaskSendsTheWorkedRecord) {
    openOn("192.168.1.20");
    config.selectStaticIp();
    config.setText(Group::Address, 3, "50");
    config.okClicked();

    // One port number serves for both binding and sending, so the program also receives its own
    // broadcast.
    EXPECT_EQ(socket.boundPort, 30601);
    ASSERT_EQ(socket.broadcasts.size(), 1u);
    EXPECT_EQ(socket.broadcasts[0].second, 30601);
    EXPECT_EQ(sentHex(), workedRecord());
    EXPECT_FALSE(config.shown());
    EXPECT_EQ(mainWindow.notifications, (std::vector<std::pair<int, int>>{{1053, 1}}));
    EXPECT_FALSE(popups.notice.shown());
}

TEST_F(NetworkConfigTest, MaskAndGatewayEditsGoIntoBytes10To17) {
    openOn("172.16.5.9");
    config.selectStaticIp();
    setAddress("255.255.240.0", Group::Mask);
    setAddress("172.16.0.254", Group::Gateway);
    config.okClicked();
    EXPECT_EQ(toHex(ByteView(sent()).subspan(6, 12)), "AC 10 05 09 AC 10 00 FE FF FF F0 00");
    EXPECT_TRUE(NetConfigRecord::sumHolds(sent()));
}

// The record is kept between sends, and an Auto IP send leaves its address, gateway and mask bytes
// alone. The second send thus repeats bytes 6 to 17 of the first, while byte 18 becomes 0x01
// instead of 0x00, byte 25 becomes 0x16 instead of 0x17, and the new MAC goes into bytes 19 to 24.
TEST_F(NetworkConfigTest, AutoIpAfterStaticIpKeepsTheAddressFields) {
    openOn("192.168.1.50");
    config.selectStaticIp();
    config.okClicked();
    const Bytes first = sent();

    openOn("192.168.1.50", "001122334455");
    config.selectAutoIp();
    setMac("02 AA BB CC DD EE");
    config.okClicked();
    ASSERT_EQ(socket.broadcasts.size(), 2u);
    const Bytes second = sent();
    EXPECT_EQ(Bytes(second.begin() + 6, second.begin() + 18), Bytes(first.begin() + 6, first.begin() + 18));
    EXPECT_EQ(second[18], 0x01);
    EXPECT_EQ(toHex(ByteView(second).subspan(19, 6)), "02 AA BB CC DD EE");
    EXPECT_EQ(second[25], 0x16);
    EXPECT_EQ(second[74], 0xFF);
    EXPECT_TRUE(NetConfigRecord::sumHolds(second));
}

// No static send has filled the fields yet, so the twelve bytes are still zero although the edits
// show 192.168.1.50.
TEST_F(NetworkConfigTest, AutoIpAsTheFirstSendLeavesTheAddressFieldsZero) {
    openOn("192.168.1.50");
    config.okClicked();
    EXPECT_EQ(toHex(ByteView(sent()).subspan(6, 13)), "00 00 00 00 00 00 00 00 00 00 00 00 01");
}

struct BadEdit {
    const char* what;
    AddressMode mode;
    Group group;
    int index;
    const char* text;
    const char* notice;
};

constexpr BadEdit kBadEdits[] = {
    {"octet above 255", AddressMode::Static, Group::Address, 2, "256", "IP address octet 3 must be 0 to 255"},
    {"empty octet", AddressMode::Static, Group::Address, 0, "", "IP address octet 1 must be 0 to 255"},
    {"octet not a number", AddressMode::Static, Group::Address, 3, "5a",
     "IP address octet 4 must be 0 to 255"},
    {"negative octet", AddressMode::Static, Group::Address, 1, "-1", "IP address octet 2 must be 0 to 255"},
    {"four digits", AddressMode::Static, Group::Address, 3, "0050", "IP address octet 4 must be 0 to 255"},
    {"mask octet", AddressMode::Static, Group::Mask, 3, "300", "Subnet mask octet 4 must be 0 to 255"},
    {"gateway octet", AddressMode::Static, Group::Gateway, 0, "x", "Gateway octet 1 must be 0 to 255"},
    {"one MAC digit", AddressMode::Static, Group::Mac, 2, "2", "MAC byte 3 must be two hex digits"},
    {"MAC not hex", AddressMode::Auto, Group::Mac, 5, "G1", "MAC byte 6 must be two hex digits"},
    {"empty MAC byte", AddressMode::Auto, Group::Mac, 0, "", "MAC byte 1 must be two hex digits"},
    {"multicast MAC", AddressMode::Auto, Group::Mac, 0, "01", "MAC address must not be multicast"},
    {"broadcast MAC", AddressMode::Static, Group::Mac, 0, "FF", "MAC address must not be multicast"},
    {"mask with a hole", AddressMode::Static, Group::Mask, 2, "253", "Subnet mask must be contiguous"},
    {"mask of zeros", AddressMode::Static, Group::Mask, 0, "0", "Subnet mask must be contiguous"},
    {"gateway elsewhere", AddressMode::Static, Group::Gateway, 2, "2", "Gateway must be inside the subnet"},
    {"network address", AddressMode::Static, Group::Address, 3, "0", "IP address is the network address"},
    {"broadcast address", AddressMode::Static, Group::Address, 3, "255",
     "IP address is the broadcast address"},
    {"address of the gateway", AddressMode::Static, Group::Address, 3, "1", "IP address equals the gateway"},
};

TEST_F(NetworkConfigTest, EachBadEditIsRefusedBesideItsRowUntilTheNextTryAndNothingIsSent) {
    for (const BadEdit& bad : kBadEdits) {
        SCOPED_TRACE(bad.what);
        NetConfigRig rig;
        rig.openOn("192.168.1.50");
        if (bad.mode == AddressMode::Static) rig.config.selectStaticIp();
        if (bad.group == Group::Mask && bad.index == 0) rig.setAddress("0.0.0.0", Group::Mask);
        rig.config.setText(bad.group, bad.index, bad.text);
        // The gateway follows the address; these cases are about the address alone.
        if (bad.group == Group::Address) rig.setAddress("192.168.1.1", Group::Gateway);
        rig.config.okClicked();
        EXPECT_EQ(rig.config.refusal(), bad.notice);
        EXPECT_EQ(rig.config.refusalRow(), bad.group);
        EXPECT_FALSE(rig.popups.notice.shown());
        EXPECT_TRUE(rig.config.shown());
        EXPECT_EQ(rig.socket.binds, 0);
        EXPECT_TRUE(rig.socket.broadcasts.empty());
        EXPECT_TRUE(rig.mainWindow.notifications.empty());
        // It stays, however long the operator looks, until "OK" is pressed again.
        rig.clock.advance(60000);
        EXPECT_EQ(rig.config.refusal(), bad.notice);
        // Auto IP takes the address, mask and gateway out of the check and setMac repairs the MAC,
        // so one recovery works for each row.
        rig.config.selectAutoIp();
        rig.setMac("00 11 22 33 44 55");
        rig.config.okClicked();
        EXPECT_EQ(rig.config.refusal(), "");
        EXPECT_EQ(rig.socket.broadcasts.size(), 1u);
    }
}

TEST_F(NetworkConfigTest, AutoIpLeavesTheDisabledAddressEditsUnchecked) {
    openOn("192.168.1.50");
    config.setText(Group::Address, 0, "999");
    config.okClicked();
    EXPECT_EQ(socket.broadcasts.size(), 1u);
}

// The MAC given to openOn is that of the matrix found, and eight digits are as good as none. The
// edits then get a valid MAC, so the refusal can come only from the missing matrix. It is shown in
// the notice popup, not beside a row.
TEST_F(NetworkConfigTest, OkWithNoMatrixFoundIsRefused) {
    for (const char* mac : {"", "00112233"}) {
        SCOPED_TRACE(mac);
        NetConfigRig rig;
        rig.openOn("192.168.1.50", mac);
        rig.setMac("00 11 22 33 44 55");
        rig.config.okClicked();
        EXPECT_EQ(rig.popups.notice.text(), "No matrix found: search first");
        EXPECT_TRUE(rig.socket.broadcasts.empty());
        EXPECT_TRUE(rig.mainWindow.notifications.empty());
    }
}

// A failed bind does not keep the dialog open: it closes and sends the same notification as a
// successful send, along with a notice that is gone after 1500 ms.
TEST_F(NetworkConfigTest, ASocketThatCannotBeBoundIsReportedAndTheFlowGoesOn) {
    socket.bindSucceeds = false;
    openOn("192.168.1.50");
    config.okClicked();
    EXPECT_EQ(popups.notice.text(), "Search failed");
    EXPECT_TRUE(socket.broadcasts.empty());
    EXPECT_FALSE(config.shown());
    EXPECT_EQ(mainWindow.notifications, (std::vector<std::pair<int, int>>{{1053, 1}}));
    clock.advance(1500);
    EXPECT_FALSE(popups.notice.shown());
}

TEST_F(NetworkConfigTest, OnlyAnAnswerWithStatus00Confirms) {
    std::vector<std::pair<std::string, std::string>> configured;
    config.setConfiguredListener(
        [&](const std::string& from, const std::string& to) { configured.emplace_back(from, to); });
    openOn("192.168.1.20", "0011AABBCCDD");
    config.selectStaticIp();
    config.setText(Group::Address, 3, "50");
    setMac("00 11 aa bb cc 60");
    config.okClicked();

    // Each answer here is a full record, so it is evaluated and cleared before the next one
    // arrives. The own broadcast carries status 0xFF and the refusal 0x01; neither counts.
    socket.receive(sent());  // the program's own broadcast
    socket.receive(answerWith(0x01));
    EXPECT_EQ(count(Notification::MatrixAnswered, 1), 0);
    EXPECT_TRUE(configured.empty());
    socket.receive(answerWith(0x00));
    EXPECT_EQ(count(Notification::MatrixAnswered, 1), 1);
    // The pair is the MAC the matrix was found with and the new one, as twelve digits without
    // spaces: the typed "aa bb cc 60" arrives as AABBCC60.
    EXPECT_EQ(configured,
              (std::vector<std::pair<std::string, std::string>>{{"0011AABBCCDD", "0011AABBCC60"}}));
    EXPECT_EQ(config.answer().size(), 0u);
    EXPECT_NE(config.trace().received().find("C0 A8 01 32"), std::string::npos);
}

TEST_F(NetworkConfigTest, TwoDatagramsOf40BytesAreEvaluatedTogether) {
    openOn("192.168.1.50");
    config.okClicked();
    Bytes answer = answerWith(0x00);
    answer.resize(80, 0x00);
    socket.receive(Bytes(answer.begin(), answer.begin() + 40));
    EXPECT_EQ(config.answer().size(), 40u);
    EXPECT_EQ(count(Notification::MatrixAnswered, 1), 0);
    socket.receive(Bytes(answer.begin() + 40, answer.end()));
    EXPECT_EQ(count(Notification::MatrixAnswered, 1), 1);
}

TEST_F(NetworkConfigTest, ASendStartsWithAnEmptyAnswerBuffer) {
    openOn("192.168.1.50");
    config.okClicked();
    // These 40 stale bytes would join the next 40 to make 80, enough for an evaluation. A count of
    // 40 at the end shows that the second OK dropped them.
    socket.receive(Bytes(40, 0x00));
    openOn("192.168.1.50");
    config.okClicked();
    const Bytes answer = answerWith(0x00);
    socket.receive(Bytes(answer.begin(), answer.begin() + 40));
    EXPECT_EQ(config.answer().size(), 40u);
}

// A configuration ends with one outcome; an answer after its limit, or a second one, confirms
// nothing.
TEST(NetworkConfigOutcomes, OneOutcomeAndNoLateConfirmation) {
    // The detail is the MAC text when a record was sent and the reason when none was;
    // confirmations counts the MatrixAnswered notifications with parameter 1.
    struct Case {
        const char* name;
        std::function<void(NetConfigRig&)> run;
        OutcomeKind kind;
        const char* detail;
        int confirmations;
    };
    const auto send = [](NetConfigRig& r) {
        r.openOn("192.168.1.50");
        r.config.okClicked();
    };
    const Case cases[] = {
        {"confirmed",
         [&](NetConfigRig& r) {
             send(r);
             r.socket.receive(r.answerWith(0x00));
         },
         OutcomeKind::Done, "001122334455", 1},
        {"confirmed twice",
         [&](NetConfigRig& r) {
             send(r);
             r.socket.receive(r.answerWith(0x00));
             r.socket.receive(r.answerWith(0x00));
         },
         OutcomeKind::Done, "001122334455", 1},
        {"unanswered", [&](NetConfigRig& r) { send(r); }, OutcomeKind::TimedOut, "001122334455", 0},
        {"answered after the limit",
         [&](NetConfigRig& r) {
             send(r);
             // Advancing by exactly the limit already ends the wait, so an answer at that moment
             // is late.
             r.clock.advance(NetworkConfig::kLimitMs);
             r.socket.receive(r.answerWith(0x00));
         },
         OutcomeKind::TimedOut, "001122334455", 0},
        {"refused by the matrix",
         [&](NetConfigRig& r) {
             send(r);
             // A refusal does not end the wait, so the outcome comes from the limit and is the
             // same as for silence.
             r.socket.receive(r.answerWith(0x01));
         },
         OutcomeKind::TimedOut, "001122334455", 0},
        {"bad edit",
         [](NetConfigRig& r) {
             r.openOn("192.168.1.50");
             r.config.selectStaticIp();
             r.config.setText(NetConfigEdits::Group::Address, 3, "300");
             r.config.okClicked();
         },
         OutcomeKind::NotSent, "IP address octet 4 must be 0 to 255", 0},
        {"no matrix",
         [](NetConfigRig& r) {
             r.openOn("192.168.1.50", "");
             r.config.okClicked();
         },
         OutcomeKind::NotSent, "No matrix found: search first", 0},
        {"socket not bound",
         [&](NetConfigRig& r) {
             // The main window still gets its notification in this case, yet the outcome says that
             // nothing was sent.
             r.socket.bindSucceeds = false;
             send(r);
         },
         OutcomeKind::NotSent, "Search failed", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NetConfigRig rig;
        c.run(rig);
        // Twice the limit lets an open wait run out and would expose a second outcome from a timer
        // left behind.
        rig.clock.advance(2 * NetworkConfig::kLimitMs);
        ASSERT_EQ(rig.mainWindow.outcomes.size(), 1u);
        const Outcome& o = rig.mainWindow.outcomes[0];
        EXPECT_EQ(o.operation, Operation::Configuration);
        EXPECT_EQ(o.kind, c.kind);
        // Without a detail of its own the case expects the reason the notice gave.
        EXPECT_EQ(o.detail, c.detail ? std::string(c.detail) : rig.popups.notice.text());
        EXPECT_EQ(rig.count(Notification::MatrixAnswered, 1), c.confirmations);
        EXPECT_FALSE(rig.config.waiting());
    }
}

}  // namespace
}  // namespace tessaroute::testing
