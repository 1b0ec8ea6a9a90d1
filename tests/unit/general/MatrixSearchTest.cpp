/*
 * Drives the page's network search for matrices against a fake discovery socket, a fake TCP link
 * and a clock moved by hand. A search binds the port, broadcasts one request byte and gathers the
 * datagrams that come back in a buffer. Once enough bytes are held, leading request bytes are
 * skipped, the marker is checked, and the MAC and IP are read. A new matrix joins the list, and
 * the first is selected if no address was typed. Every page here is put into TCP mode before it
 * searches.
 */
#include "GeneralPageFixture.h"
#include "discovery/DiscoveryBuffer.h"

namespace tessaroute::testing {
namespace {

// A matrix's answer: MAC, IP, ten unread bytes, the marker, then padding up to `size`.
Bytes answer(std::array<std::uint8_t, 6> mac, std::array<std::uint8_t, 4> ip, std::uint8_t marker2 = 0x88,
             std::size_t size = 55) {
    // The marker ends at index 19, so 20 bytes is the least that can be written; a smaller `size`
    // is raised to 20 so that `out[19]` stays inside the buffer.
    Bytes out(std::max<std::size_t>(size, 20), 0x00);
    std::copy(mac.begin(), mac.end(), out.begin());
    std::copy(ip.begin(), ip.end(), out.begin() + 6);
    out[18] = 0x77;
    out[19] = marker2;
    return out;
}

// Both answers have the default 55 bytes, enough for a single datagram to be evaluated on its own.
const Bytes kFirst = answer({0x00, 0x11, 0x22, 0xAA, 0xBB, 0xCC}, {192, 168, 1, 50});
const Bytes kSecond = answer({0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F}, {192, 168, 1, 51});

struct MatrixSearchTest : GeneralPageTest {
    MatrixSearchTest() { page->selectTcpMode(); }
    int found() const {
        int n = 0;
        // Each comparison adds 0 or 1. A MatrixAnswered notification with a parameter other than 2
        // is not counted.
        for (const auto& [number, p] : mainWindow.notifications)
            n += number == static_cast<int>(Notification::MatrixAnswered) && p == 2;
        return n;
    }
};

TEST_F(MatrixSearchTest, SearchBroadcastsTheRequestOnTheDiscoveryPort) {
    page->search();
    EXPECT_EQ(discovery.boundPort, 30600);
    ASSERT_EQ(discovery.broadcasts.size(), 1u);
    // The request is the single byte 0x61, sent to the same port the page has bound. The page can
    // therefore hear its own broadcast, which is why other tests feed 0x61 back first.
    EXPECT_EQ(discovery.broadcasts[0], (std::pair<Bytes, std::uint16_t>{Bytes{0x61}, 30600}));
}

// Only the operator's "Search" says when nobody answered; the search after a network
// configuration has its own texts.
TEST_F(MatrixSearchTest, AnOperatorSearchThatNobodyAnswersSaysSoAfterThreeSeconds) {
    struct Case {
        const char* name;
        bool byOperator;
        bool answered;
        bool notice;
    };
    for (const Case c :
         {Case{"operator, silence", true, false, true}, Case{"operator, answer", true, true, false},
          Case{"after a configuration", false, false, false}}) {
        SCOPED_TRACE(c.name);
        FreshGeneralPage rig;
        rig.page->selectTcpMode();
        c.byOperator ? rig.page->searchClicked() : rig.page->search();
        // The page's own request comes back. It must not pass for an answer, or the silent
        // operator case would never show its notice.
        rig.discovery.receive({0x61});
        // The steps add up to 2000 + 999 + 1 = 3000 ms, so the notice must be absent at 2999 and
        // present at exactly 3000. An answer at 2000 ms is still inside the wait and suppresses
        // it.
        rig.clock.advance(2000);
        if (c.answered) rig.discovery.receive(kFirst);
        rig.clock.advance(999);
        EXPECT_FALSE(rig.popups.notice.shown());
        rig.clock.advance(1);
        EXPECT_EQ(rig.popups.notice.shown(), c.notice);
        if (c.notice) {
            EXPECT_EQ(rig.popups.notice.visibleText(), "No matrix found");
        }
        // The end of the wait settles the notice but does not stop the listening: an answer ten
        // seconds later still makes a second entry.
        rig.clock.advance(10000);
        if (c.answered) rig.discovery.receive(kSecond);  // later answers still come in
        EXPECT_EQ(rig.page->matrixIpEntries().size(), c.answered ? 2u : 0u);
    }
}

TEST_F(MatrixSearchTest, OwnRequestIsSkippedAndTheAnswerListed) {
    page->search();
    discovery.receive({0x61});
    EXPECT_TRUE(page->matrixIpEntries().empty());
    discovery.receive(kFirst);
    EXPECT_EQ(page->matrixIpEntries(), std::vector<std::string>{"192.168.1.50"});
    // The first matrix found is selected without a click, so its IP becomes the shared target
    // address and its MAC the selected one.
    EXPECT_EQ(page->matrixIpSelection(), 0);
    EXPECT_EQ(page->matrixIpText(), "192.168.1.50");
    EXPECT_EQ(state.matrixAddress, "192.168.1.50");
    EXPECT_EQ(page->selectedMac(), "001122AABBCC");
    EXPECT_EQ(found(), 1);
    // An evaluation uses up everything the buffer holds, so the next datagram starts again at
    // index 0.
    EXPECT_EQ(page->matrixSearch().buffer().size(), 0u);
}

// A flood of answers redraws the page only for a matrix new to the list.
TEST_F(MatrixSearchTest, OnlyANewMatrixChangesThePage) {
    page->search();
    int changes = 0;
    // The callback is set after the search has started, so redraws caused by the start itself are
    // not counted.
    page->setChangeCallback([&] { ++changes; });
    discovery.receive({0x61});
    discovery.receive(kFirst);
    EXPECT_EQ(changes, 1);
    for (int i = 0; i < 1000; ++i) discovery.receive(kFirst);
    EXPECT_EQ(changes, 1) << "the same matrix again";
    discovery.receive(kSecond);
    EXPECT_EQ(changes, 2);
}

TEST_F(MatrixSearchTest, TwoMatricesInAnswerOrderAndSelectingTheSecond) {
    connectTcp();
    page->search();
    discovery.receive({0x61});
    discovery.receive(kFirst);
    discovery.receive(kSecond);
    EXPECT_EQ(page->matrixIpEntries(), (std::vector<std::string>{"192.168.1.50", "192.168.1.51"}));
    EXPECT_EQ(page->matrixIpSelection(), 0);
    EXPECT_EQ(page->selectedMac(), "001122AABBCC");
    EXPECT_EQ(found(), 2);

    // The search dropped the link opened at the top, so the page connects again before a change of
    // matrix can be tested on a live link.
    page->tcpConnectClicked();
    tcp.completeConnect();
    clock.advance(100);
    ASSERT_TRUE(state.linkUp);
    // A search disconnects too, so the count is compared with a value taken just before the
    // selection.
    const int disconnects = tcp.disconnects;
    // Choosing another entry changes the target address, and a link to the old matrix must not
    // outlive that. The socket is closed, both link flags fall and the button offers to connect
    // again.
    page->selectMatrixIp(1);
    EXPECT_EQ(state.matrixAddress, "192.168.1.51");
    EXPECT_EQ(page->selectedMac(), "0A0B0C0D0E0F");
    EXPECT_EQ(tcp.disconnects, disconnects + 1);
    EXPECT_FALSE(state.socketConnected);
    EXPECT_FALSE(state.linkUp);
    EXPECT_EQ(page->tcpButtonText(), "Connect");
    EXPECT_EQ(page->tcpIcon(), GeneralPage::LinkIcon::Closed);

    page->enterMatrixAddress("192.168.1.50");  // typing a listed address selects it
    EXPECT_EQ(page->matrixIpSelection(), 0);
    EXPECT_EQ(page->selectedMac(), "001122AABBCC");
}

// One matrix answering over and over (or a flood of answers) is listed once; the list is bounded.
TEST_F(MatrixSearchTest, AMatrixAnsweringAgainIsListedOnceAndTheListIsBounded) {
    page->search();
    discovery.receive({0x61});
    for (int i = 0; i < 500; ++i) discovery.receive(kFirst);
    EXPECT_EQ(page->matrixIpEntries(), std::vector<std::string>{"192.168.1.50"});
    EXPECT_EQ(page->matrixSearch().foundMacs(), std::vector<std::string>{"001122AABBCC"});
    EXPECT_EQ(found(), 1);
    // The same MAC at another address is another entry (a matrix given a new address meanwhile).
    discovery.receive(answer({0x00, 0x11, 0x22, 0xAA, 0xBB, 0xCC}, {192, 168, 1, 60}));
    EXPECT_EQ(page->matrixIpEntries().size(), 2u);
    // From n = 256 on, the high byte keeps the answers distinct: 256 gives a MAC ending in 01 00
    // and the address 10.0.1.0. With the two entries already listed there are 302 candidates, so
    // the check below needs kMaxFound to be no larger than that.
    for (int n = 0; n < 300; ++n)
        discovery.receive(answer({0x02, 0x00, 0x00, 0x00, static_cast<std::uint8_t>(n >> 8),
                                  static_cast<std::uint8_t>(n)},
                                 {10, 0, static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)}));
    EXPECT_EQ(page->matrixIpEntries().size(), MatrixSearch::kMaxFound);
    EXPECT_EQ(page->matrixSearch().foundMacs().size(), MatrixSearch::kMaxFound);
}

TEST_F(MatrixSearchTest, AnswerWithoutTheMarkerIsDroppedWithTheBuffer) {
    page->search();
    discovery.receive(answer({1, 2, 3, 4, 5, 6}, {10, 0, 0, 1}, 0x00));
    EXPECT_TRUE(page->matrixIpEntries().empty());
    // Rejected bytes must go at once. If they stayed, the next answer would be appended behind
    // them, its marker would no longer lie at 18 and 19, and a good answer would be lost as well.
    EXPECT_EQ(page->matrixSearch().buffer().size(), 0u);
    EXPECT_EQ(found(), 0);
    discovery.receive(kFirst);
    EXPECT_EQ(page->matrixIpEntries().size(), 1u);
}

TEST_F(MatrixSearchTest, TwoShortDatagramsAreEvaluatedTogether) {
    page->search();
    const Bytes whole = answer({1, 2, 3, 4, 5, 6}, {10, 0, 0, 9}, 0x88, 80);
    discovery.receive(Bytes(whole.begin(), whole.begin() + 40));
    EXPECT_TRUE(page->matrixIpEntries().empty());
    // These 40 bytes already contain the MAC, the IP and the marker, yet nothing is read:
    // evaluation waits for a number of bytes, not for their content. The second half brings the
    // total to 80 and triggers it.
    EXPECT_EQ(page->matrixSearch().buffer().size(), 40u);
    discovery.receive(Bytes(whole.begin() + 40, whole.end()));
    EXPECT_EQ(page->matrixIpEntries(), std::vector<std::string>{"10.0.0.9"});
    EXPECT_EQ(page->selectedMac(), "010203040506");
}

TEST_F(MatrixSearchTest, ShortAnswerAfterTheSkipReadsZerosNotStaleBytes) {
    page->search();
    // A long datagram without a marker at 18/19 but with one where a later, shorter answer would
    // read stale bytes.
    Bytes earlier(120, 0x00);
    // The offsets suit a later answer whose body begins at index 49: its IP would lie at 49 + 6 =
    // 55 and its marker at 67 and 68. This datagram itself has zeros at 18 and 19 and is rejected.
    earlier[55] = 10, earlier[56] = 1, earlier[57] = 2, earlier[58] = 3;
    earlier[49 + 18] = 0x77, earlier[49 + 19] = 0x88;
    discovery.receive(earlier);
    ASSERT_TRUE(page->matrixIpEntries().empty());

    Bytes shortAnswer(49, 0x61);
    for (std::uint8_t b : {0x01, 0x02, 0x03, 0x04, 0x05, 0x06}) shortAnswer.push_back(b);
    discovery.receive(shortAnswer);
    EXPECT_TRUE(page->matrixIpEntries().empty());
    EXPECT_EQ(found(), 0);

    // An answer that ends right after its marker is still read.
    Bytes tight(45, 0x61);
    // With 45 skipped bytes and a 20-byte body the datagram has 65 bytes, and the marker fills the
    // last two, 63 and 64.
    const Bytes body = answer({9, 9, 9, 9, 9, 9}, {10, 0, 0, 2}, 0x88, 20);
    tight.insert(tight.end(), body.begin(), body.end());
    discovery.receive(tight);
    EXPECT_EQ(page->matrixIpEntries(), std::vector<std::string>{"10.0.0.2"});
}

TEST_F(MatrixSearchTest, SearchWhileConnectedDropsTheTcpLinkAndEmptiesTheList) {
    connectTcp();
    page->search();
    discovery.receive(kFirst);
    const int disconnects = tcp.disconnects;
    // A new search starts from nothing: the link, the list, the address text and the MACs are
    // cleared before answers arrive.
    page->search();
    EXPECT_EQ(tcp.disconnects, disconnects + 1);
    EXPECT_FALSE(state.socketConnected);
    EXPECT_FALSE(state.linkUp);
    EXPECT_EQ(page->tcpButtonText(), "Connect");
    EXPECT_EQ(page->tcpIcon(), GeneralPage::LinkIcon::Closed);
    EXPECT_TRUE(page->matrixIpEntries().empty());
    EXPECT_EQ(page->matrixIpText(), "");
    EXPECT_TRUE(page->matrixSearch().foundMacs().empty());
}

TEST_F(MatrixSearchTest, BindFailureShowsSearchFailed) {
    discovery.bindSucceeds = false;
    page->search();
    EXPECT_EQ(popups.notice.visibleText(), "Search failed");
    // Without a bound port no request goes out. The notice takes itself down within 1500 ms.
    EXPECT_TRUE(discovery.broadcasts.empty());
    clock.advance(1500);
    EXPECT_FALSE(popups.notice.shown());
}

TEST_F(MatrixSearchTest, AnswersAreTracedThirteenBytesToALine) {
    page->search();
    // Request bytes are traced even though the search skips them. The break follows the
    // thirteenth, and the fourteenth opens a new line.
    discovery.receive(Bytes(14, 0x61));
    EXPECT_EQ(page->link().trace().received(), "61 61 61 61 61 61 61 61 61 61 61 61 61 \r\n61 ");
}

TEST_F(MatrixSearchTest, LaterAnswersOnlyAddToTheListAndLeaveTheChosenMatrixAndItsLink) {
    page->search();
    discovery.receive(kFirst);
    discovery.receive(kSecond);
    page->selectMatrixIp(1);
    page->tcpConnectClicked();
    tcp.completeConnect();
    ASSERT_TRUE(state.linkUp);
    const int disconnects = tcp.disconnects;
    // Another PC searching, or the first matrix answering twice.
    discovery.receive(answer({7, 7, 7, 7, 7, 7}, {10, 0, 0, 3}));
    discovery.receive(kFirst);
    // A new matrix goes to the end, so index 1 still means the entry chosen before. Inserting it
    // elsewhere would shift the selection to another matrix.
    EXPECT_EQ(page->matrixIpEntries(), (std::vector<std::string>{"192.168.1.50", "192.168.1.51", "10.0.0.3"}));
    EXPECT_EQ(page->matrixIpSelection(), 1);
    EXPECT_EQ(page->matrixIpText(), "192.168.1.51");
    EXPECT_EQ(state.matrixAddress, "192.168.1.51");
    EXPECT_EQ(page->selectedMac(), "0A0B0C0D0E0F");
    EXPECT_EQ(tcp.disconnects, disconnects);
    EXPECT_TRUE(state.linkUp);
    EXPECT_EQ(page->tcpButtonText(), "Disconnect");
}

TEST_F(MatrixSearchTest, ATypedAddressIsKeptWhenAnswersArrive) {
    page->search();
    page->enterMatrixAddress("10.1.1.1");
    discovery.receive(kFirst);
    EXPECT_EQ(page->matrixIpEntries(), std::vector<std::string>{"192.168.1.50"});
    // An index of -1 means that no list entry is selected. The typed address is already a choice,
    // so the first answer does not select itself here.
    EXPECT_EQ(page->matrixIpSelection(), -1);
    EXPECT_EQ(page->matrixIpText(), "10.1.1.1");
    EXPECT_EQ(state.matrixAddress, "10.1.1.1");
    EXPECT_EQ(page->selectedMac(), "") << "a typed matrix has no MAC known to the search";
}

// The operator's search and the main window's follow-up search each end with one outcome, when
// their wait for answers is over.
TEST(MatrixSearchOutcomes, DoneWithTheNumberFoundOrTimedOut) {
    struct Case {
        const char* name;
        bool operatorSearch;
        int answers;
        int waitMs;
        OutcomeKind kind;
        const char* detail;
    };
    constexpr Case kCases[] = {
        {"operator, two answers", true, 2, GeneralPage::kSearchWaitMs, OutcomeKind::Done, "2 found"},
        {"operator, none", true, 0, GeneralPage::kSearchWaitMs, OutcomeKind::TimedOut, "No matrix found"},
        {"follow-up, one answer", false, 1, GeneralPage::kFollowUpSearchMs, OutcomeKind::Done, "1 found"},
        {"follow-up, none", false, 0, GeneralPage::kFollowUpSearchMs, OutcomeKind::TimedOut,
         "No matrix found"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        FreshGeneralPage rig;
        rig.page->selectTcpMode();
        c.operatorSearch ? rig.page->searchClicked() : rig.page->search();
        if (c.answers > 0) rig.discovery.receive(kFirst);
        if (c.answers > 1) rig.discovery.receive(kSecond);
        // No outcome may exist one millisecond before the end, even with answers in hand.
        // Reporting Done at the first answer would make the count in "2 found" wrong.
        rig.clock.advance(c.waitMs - 1);
        EXPECT_TRUE(rig.mainWindow.outcomes.empty());
        rig.clock.advance(1);
        ASSERT_EQ(rig.mainWindow.outcomes.size(), 1u);
        EXPECT_EQ(rig.mainWindow.outcomes[0].operation, Operation::Search);
        EXPECT_EQ(rig.mainWindow.outcomes[0].kind, c.kind);
        EXPECT_EQ(rig.mainWindow.outcomes[0].detail, c.detail);
        EXPECT_EQ(rig.popups.notice.shown(), c.operatorSearch && c.answers == 0)
            << "only the operator's is told";
        // Further time must not add a second outcome to a search that has ended.
        rig.clock.advance(10000);
        EXPECT_EQ(rig.mainWindow.outcomes.size(), 1u);
    }
}

TEST_F(MatrixSearchTest, ASearchThatCannotBindIsNotSent) {
    discovery.bindSucceeds = false;
    page->searchClicked();
    // A failed bind settles the search at once. No wait may be left running, or a TimedOut outcome
    // would follow the NotSent one.
    ASSERT_EQ(mainWindow.outcomes.size(), 1u);
    EXPECT_EQ(mainWindow.outcomes[0].kind, OutcomeKind::NotSent);
    clock.advance(10000);
    EXPECT_EQ(mainWindow.outcomes.size(), 1u);
    EXPECT_NE(popups.notice.text(), "No matrix found");
}

TEST(DiscoveryBuffer, HoldsNoMoreThanOneReadBeyondTheThreshold) {
    DiscoveryBuffer buffer;
    for (std::size_t i = 0; i < DiscoveryBuffer::kCapacity + 10; ++i) buffer.appendByte(0x61);
    // The buffer stops growing at 49 + 1024 = 1073 bytes, and further bytes are dropped. The
    // evaluation below then empties it although it finds no answer.
    EXPECT_EQ(buffer.size(), 49u + 1024u);
    EXPECT_FALSE(buffer.evaluate()) << "all request bytes carry no marker";
    EXPECT_EQ(buffer.size(), 0u);
}

}  // namespace
}  // namespace tessaroute::testing
