/*
 * Sends a page's bytes on the shared socket or its own port, as the link mode says, and keeps the
 * shared state in step with opens, connects and socket events. Serial bytes pass through the
 * collector and into the trace. A copy of the send count, taken on bind or choice, shows later
 * whether anything went out since.
 */
#include "link/PageLink.h"

namespace tessaroute {

const SerialSettings& PageLink::lineSettings() {
    static const SerialSettings kSettings{};
    return kSettings;
}

void PageLink::sendRaw(ByteView bytes, Trace trace) {
    if (trace == Trace::Sent) trace_.sent(bytes);
    ++sends_;
    if (state_.tcp())
        tcp_.send(bytes);
    else
        serial_.write(bytes);
}

bool PageLink::bindSerial() {
    sendsWhenChosen_ = sends_;
    state_.lostByItself.reset();
    return serial_.open(state_.comPortNumber, lineSettings());
}

void PageLink::serialChosen() {
    // Taken here too, because bindSerial is skipped when the port is already open.
    sendsWhenChosen_ = sends_;
    if (!serialBound()) bindSerial();
}

void PageLink::connectTcp(TcpClient* client) {
    state_.socketConnected = false;
    state_.lostByItself.reset();
    // Set before the call, so an outcome that arrived during it would not be overwritten.
    connectPending_ = true;
    tcp_.connectFor(client, state_.matrixAddress, TcpLink::kMatrixPort);
}

void PageLink::disconnectTcp() {
    state_.socketConnected = false;
    connectPending_ = false;
    tcp_.disconnect();
}

bool PageLink::handleSocketEvent(SocketEvent event, int error) {
    switch (event) {
        case SocketEvent::Connect:
            if (error == 0) state_.socketConnected = true;
            // Cleared before the handler runs, so a connect started from the handler keeps its own
            // pending flag.
            connectPending_ = false;
            if (onConnect_) onConnect_(error);
            return false;
        case SocketEvent::Close:
            // Must come before socketConnected is cleared: a failed attempt that never connected
            // does not count as a lost link.
            if (state_.socketConnected) state_.lostByItself = LinkMode::Tcp;
            state_.socketConnected = false;
            state_.tcpCloseError = error;
            connectPending_ = false;
            if (onClose_) onClose_();
            return false;
        case SocketEvent::Read:
            return true;
        case SocketEvent::Write:
        case SocketEvent::Accept:
            return false;
    }
    return false;
}

std::optional<FrameCollector::Gathered> PageLink::gatherSerialByte(std::uint8_t byte, int portNumber,
                                                                   ReceivedTrace trace) {
    if (state_.tcp()) return std::nullopt;
    if (portNumber < 1 || portNumber > kMaxPortNumber) return std::nullopt;
    auto result = collector_.feed(byte);
    switch (trace) {
        case ReceivedTrace::ByFrame:
            trace_.receivedByte(byte);
            if (result.lineBreak) trace_.receivedLineBreak();
            break;
        case ReceivedTrace::ByCount:
            trace_.receivedCountedByte(byte);
            break;
        case ReceivedTrace::None:
            break;
    }
    // Only the header has been tested by now; the checksum is left to the caller.
    return result.frame;
}

}  // namespace tessaroute
