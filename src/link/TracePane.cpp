#include "link/TracePane.h"

namespace tessaroute {

namespace {
constexpr int kLineBytes = 13;
constexpr const char* kLineBreak = "\r\n";
// Lines are dropped in batches of a quarter, so the front of a pane is not moved at every line.
constexpr std::size_t kSlackLines = TracePane::kKeptLines / 4;
}  // namespace

void TracePane::Pane::appendHex(std::uint8_t byte) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
    text += ' ';
    if (text.size() > 2 * kKeptChars) {
        // Past any whole-line bound, so one endless line: keep its last entries, each whole.
        std::size_t cut = text.find_first_of(" \n", text.size() - kKeptChars);
        if (cut != std::string::npos) text.erase(0, cut + 1);
        lines = 0;
        for (char c : text) lines += c == '\n';
    }
}

void TracePane::Pane::lineBreak() {
    text += kLineBreak;
    if (++lines <= kKeptLines + kSlackLines) return;
    std::size_t pos = 0;
    for (std::size_t n = lines - kKeptLines; n > 0; --n) pos = text.find('\n', pos) + 1;
    text.erase(0, pos);
    lines = kKeptLines;
}

void TracePane::receivedByte(std::uint8_t byte) {
    received_.appendHex(byte);
}

void TracePane::receivedLineBreak() {
    received_.lineBreak();
}

void TracePane::receivedCountedByte(std::uint8_t byte) {
    received_.appendHex(byte);
    if (++receivedCount_ >= kLineBytes) {
        received_.lineBreak();
        receivedCount_ = 0;
    }
}

void TracePane::receivedLine(ByteView bytes) {
    for (std::uint8_t b : bytes) received_.appendHex(b);
    received_.lineBreak();
}

void TracePane::sent(ByteView bytes) {
    for (std::uint8_t b : bytes) {
        sent_.appendHex(b);
        if (++sentCount_ >= kLineBytes) {
            sent_.lineBreak();
            sentCount_ = 0;
        }
    }
}

}  // namespace tessaroute
