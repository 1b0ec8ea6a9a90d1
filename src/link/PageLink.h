#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "link/CommandFrame.h"
#include "link/FrameCollector.h"
#include "link/LinkState.h"
#include "link/SerialPort.h"
#include "link/TcpLink.h"
#include "link/TcpReceiveBuffer.h"
#include "link/TracePane.h"

namespace tessaroute {

// A page's end of the link: its own serial port, collector, TCP buffer and trace, and the shared
// socket and link state. Every page sends and gathers through one of these.
class PageLink {
  public:
    static constexpr int kMaxPortNumber = 255;

    PageLink(LinkState& state, TcpLink& tcp, SerialPort& serial)
        : state_(state), tcp_(tcp), serial_(serial) {}

    // Whether a send goes into the sent trace pane (a page whose trace shows nothing passes None).
    enum class Trace { Sent, None };

    // Traces the frame into the sent pane, then sends it on the link that LinkMode names.
    void send(const CommandFrame& frame) { sendRaw(frame.view()); }
    // A block without the frame's envelope (the EDID data block, the firmware data frames), sent
    // as one write on the same link and traced by the same rule.
    void sendRaw(ByteView bytes, Trace trace = Trace::Sent);

    // Bind serial: opens the page's own port on comPortNumber with the shared settings.
    bool bindSerial();
    void releaseSerial() { serial_.shutDown(); }
    // The page was chosen: its port opens now unless it is open on comPortNumber already, so the
    // page can be used at once (quietly: the take-over step reports a port that does not open).
    void serialChosen();
    // The port is open on comPortNumber.
    bool serialBound() const { return serial_.isOpen() && serial_.portNumber() == state_.comPortNumber; }
    // Something went out since the port was bound or the page chosen: its answer may be on its way.
    bool sentSinceChosen() const { return sends_ != sendsWhenChosen_; }

    // Connect for a page: a fresh socket to matrixAddress:8000 whose events reach `client`.
    void connectTcp(TcpClient* client);
    void disconnectTcp();
    // The connect and close handling every page shares; true when the event is a read.
    bool handleSocketEvent(SocketEvent event, int error);
    // A connect of this link's is under way: no outcome has arrived and nothing closed it since.
    bool connectPending() const { return connectPending_; }
    // Told of every connect notification, after socketConnected has followed it.
    void setConnectHandler(std::function<void(int error)> handler) { onConnect_ = std::move(handler); }
    // Told of every close notification, after socketConnected was cleared.
    void setCloseHandler(std::function<void()> handler) { onClose_ = std::move(handler); }

    // How a page's received pane takes serial bytes: a line break where the collector ends a
    // frame, a line break after every 13 bytes whatever they are, or nothing at all.
    enum class ReceivedTrace { ByFrame, ByCount, None };
    // One serial byte through the collector, traced; yields a frame whose header passed. Ignored
    // entirely in TCP mode or for a port number outside 1..255.
    std::optional<FrameCollector::Gathered> gatherSerialByte(std::uint8_t byte, int portNumber,
                                                             ReceivedTrace trace = ReceivedTrace::ByFrame);
    // What one TCP read brought: every whole frame, in order; a partial one waits for the next.
    std::vector<CommandFrame> readTcpFrames() { return tcpBuffer_.append(tcp_.read(TcpLink::kReadSize)); }

    LinkState& state() { return state_; }
    const LinkState& state() const { return state_; }
    TcpLink& tcp() { return tcp_; }
    SerialPort& serial() { return serial_; }
    const SerialPort& serial() const { return serial_; }
    FrameCollector& collector() { return collector_; }
    TcpReceiveBuffer& tcpBuffer() { return tcpBuffer_; }
    TracePane& trace() { return trace_; }
    const TracePane& trace() const { return trace_; }

    static const SerialSettings& lineSettings();
    // Frames and blocks sent since the page was made, one per send.
    std::uint64_t sends() const { return sends_; }

  private:
    LinkState& state_;
    TcpLink& tcp_;
    SerialPort& serial_;
    FrameCollector collector_;
    TcpReceiveBuffer tcpBuffer_;
    TracePane trace_;
    bool connectPending_ = false;
    std::function<void(int error)> onConnect_;
    std::function<void()> onClose_;
    std::uint64_t sends_ = 0;
    std::uint64_t sendsWhenChosen_ = 0;
};

}  // namespace tessaroute
