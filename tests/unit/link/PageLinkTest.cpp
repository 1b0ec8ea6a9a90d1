/*
 * Checks how PageLink sends frames and raw blocks over the serial port or TCP, depending on the
 * mode in the shared LinkState. Socket events update that state, and serial bytes pass through a
 * collector that reports complete frames. Both directions are written to the trace, which the
 * tests read back beside the records of the two fake links.
 */
#include <gtest/gtest.h>

#include "support/Fakes.h"

namespace tessaroute {
namespace {

using testing::FakeSerialPort;
using testing::FakeTcpLink;

struct PageLinkTest : ::testing::Test {
    LinkState state;
    FakeTcpLink tcp;
    FakeSerialPort serial;
    // The link is built from the three members above, so they must stay declared before it:
    // members are constructed in declaration order.
    PageLink link{state, tcp, serial};
    const CommandFrame query = CommandFrame::build({0x01, 0x04, 0x01});
};

TEST_F(PageLinkTest, SendGoesOutOnTheLinkTheModeNames) {
    state.comPortNumber = 3;
    ASSERT_TRUE(link.bindSerial());
    link.send(query);
    EXPECT_EQ(serial.writtenHex(), std::vector<std::string>{toHex(query.view())});

    // The mode is looked up at each send, so changing it redirects the next frame without a new
    // PageLink. Both sends end up in the same trace.
    state.mode = LinkMode::Tcp;
    tcp.connected = true;
    link.send(query);
    EXPECT_EQ(tcp.sentHex(), std::vector<std::string>{toHex(query.view())});
    EXPECT_EQ(serial.written.size(), 1u);
    EXPECT_EQ(link.trace().sentText(), toHex(query.view()) + " \r\n" + toHex(query.view()) + " \r\n");
}

TEST_F(PageLinkTest, RawBlocksGoOutWholeWithoutALeadInAndAreTracedUnlessThePageTracesNothing) {
    Bytes block(257);
    // The cast wraps at i = 256, so the block runs from 00 to FF and ends with another 00.
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i);
    for (LinkMode mode : {LinkMode::Serial, LinkMode::Tcp}) {
        SCOPED_TRACE(mode == LinkMode::Tcp ? "tcp" : "serial");
        state.mode = mode;
        state.comPortNumber = 3;
        // A new link for each mode shadows the fixture's, so its trace and send count start at
        // zero. The fakes are shared between the rounds, which is why only the last write is
        // compared.
        PageLink link{state, tcp, serial};
        ASSERT_TRUE(link.bindSerial());
        tcp.connected = true;
        const auto& out = mode == LinkMode::Tcp ? tcp.sent : serial.written;

        link.sendRaw(block, PageLink::Trace::None);
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.back(), block) << "one write, first byte 00";
        EXPECT_EQ(link.trace().sentText(), "");

        link.sendRaw(block);
        EXPECT_EQ(out.back(), block);
        const std::string& text = link.trace().sentText();
        // `rfind` with position 0 matches only at the start of the text. The next check then finds
        // 0D directly after the first line break.
        EXPECT_EQ(text.rfind("00 01 02 03 04 05 06 07 08 09 0A 0B 0C \r\n", 0), 0u);
        EXPECT_EQ(text.find("0D 0E"), std::string("00 01 02 03 04 05 06 07 08 09 0A 0B 0C \r\n").size());
        EXPECT_EQ(link.sends(), 2u) << "traced or not, each block counts as one send";
    }
}

TEST_F(PageLinkTest, BindSerialUsesTheSharedLineSettings) {
    state.comPortNumber = 3;
    EXPECT_TRUE(link.bindSerial());
    EXPECT_EQ(serial.lastSettings, (SerialSettings{115200, 'N', 8, 1}));
    // The bind follows the port number in the state at the time of the call; the fake refuses port
    // 4.
    state.comPortNumber = 4;
    EXPECT_FALSE(link.bindSerial());
}

TEST_F(PageLinkTest, SocketEventsSetAndClearSocketConnected) {
    state.matrixAddress = "127.0.0.1";
    struct Client : TcpClient {
        void onSocketEvent(SocketEvent, int) override {}
    } client;
    link.connectTcp(&client);
    ASSERT_EQ(tcp.connects.size(), 1u);
    EXPECT_EQ(tcp.connects[0], (std::pair<std::string, std::uint16_t>{"127.0.0.1", 8000}));
    // A Connect event with a nonzero error must leave the flag down. Of the events sent here, only
    // Read returns true.
    EXPECT_FALSE(link.handleSocketEvent(SocketEvent::Connect, 10061));
    EXPECT_FALSE(state.socketConnected);
    EXPECT_FALSE(link.handleSocketEvent(SocketEvent::Connect, 0));
    EXPECT_TRUE(state.socketConnected);
    EXPECT_TRUE(link.handleSocketEvent(SocketEvent::Read, 0));
    EXPECT_FALSE(link.handleSocketEvent(SocketEvent::Close, 0));
    EXPECT_FALSE(state.socketConnected);
}

TEST_F(PageLinkTest, SerialBytesAreIgnoredInTcpModeAndFromBadPorts) {
    // Ports 0 and 256 are refused before tracing. In TCP mode even port 3, accepted elsewhere,
    // must not start a frame in the collector.
    EXPECT_FALSE(link.gatherSerialByte(0xA5, 0));
    EXPECT_FALSE(link.gatherSerialByte(0xA5, 256));
    EXPECT_EQ(link.trace().received(), "");
    state.mode = LinkMode::Tcp;
    EXPECT_FALSE(link.gatherSerialByte(0xA5, 3));
    EXPECT_EQ(link.collector().count(), 0);
}

TEST_F(PageLinkTest, SerialTraceShowsJunkButBreaksOnlyOnGatheredBytes) {
    Bytes bytes = {0x00, 0x11};
    bytes.insert(bytes.end(), query.bytes().begin(), query.bytes().end());
    int frames = 0;
    for (auto b : bytes)
        if (link.gatherSerialByte(b, 3)) ++frames;
    EXPECT_EQ(frames, 1);
    // The two junk bytes are shown but not counted, so the break falls after the frame's last byte
    // and not two bytes earlier.
    EXPECT_EQ(link.trace().received(), "00 11 " + toHex(query.view()) + " \r\n");
}

}  // namespace
}  // namespace tessaroute
