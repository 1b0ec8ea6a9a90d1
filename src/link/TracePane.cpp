#include "link/TracePane.h"

namespace tessaroute {

namespace {
constexpr int kLineBytes = 13;
constexpr const char* kLineBreak = "\r\n";
}  // namespace

void TracePane::appendHex(std::string& pane, std::uint8_t byte) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    pane += kDigits[byte >> 4];
    pane += kDigits[byte & 0x0F];
    pane += ' ';
}

void TracePane::receivedByte(std::uint8_t byte) {
    appendHex(received_, byte);
}

void TracePane::receivedLineBreak() {
    received_ += kLineBreak;
}

void TracePane::receivedCountedByte(std::uint8_t byte) {
    appendHex(received_, byte);
    if (++receivedCount_ >= kLineBytes) {
        received_ += kLineBreak;
        receivedCount_ = 0;
    }
}

void TracePane::receivedLine(ByteView bytes) {
    for (std::uint8_t b : bytes) appendHex(received_, b);
    received_ += kLineBreak;
}

void TracePane::sent(ByteView bytes) {
    for (std::uint8_t b : bytes) {
        appendHex(sent_, b);
        if (++sentCount_ >= kLineBytes) {
            sent_ += kLineBreak;
            sentCount_ = 0;
        }
    }
}

}  // namespace tessaroute
