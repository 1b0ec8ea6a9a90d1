#pragma once

#include <cstdint>
#include <string>

#include "link/Bytes.h"

namespace tessaroute {

// A page's pair of hexadecimal trace texts: "%02X " per byte, "\r\n" line breaks. The pages decide
// when a received line ends (their rules differ); the sent side breaks after every 13 bytes.
class TracePane {
  public:
    void receivedByte(std::uint8_t byte);
    void receivedLineBreak();
    // For pages that count every received byte towards the line break.
    void receivedCountedByte(std::uint8_t byte);
    // A whole 13-byte frame followed by a line break (the "General" page's TCP path).
    void receivedLine(ByteView bytes);
    void sent(ByteView bytes);

    void clearReceived() { received_.clear(); }
    void clearSent() { sent_.clear(); }

    const std::string& received() const { return received_; }
    const std::string& sentText() const { return sent_; }

  private:
    void appendHex(std::string& pane, std::uint8_t byte);

    std::string received_;
    std::string sent_;
    int sentCount_ = 0;
    int receivedCount_ = 0;
};

}  // namespace tessaroute
