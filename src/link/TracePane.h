#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "link/Bytes.h"

namespace tessaroute {

// A page's pair of hexadecimal trace texts: "%02X " per byte, "\r\n" line breaks. The pages decide
// when a received line ends (their rules differ); the sent side breaks after every 13 bytes.
// Each pane keeps its last kKeptLines lines (a long run would otherwise grow it without end).
class TracePane {
  public:
    static constexpr std::size_t kKeptLines = 500;
    // A pane past twice this many characters holds a line the page never broke (a peer sending no
    // frames); it is cut to its last this many.
    static constexpr std::size_t kKeptChars = kKeptLines * 41;

    void receivedByte(std::uint8_t byte);
    void receivedLineBreak();
    // For pages that count every received byte towards the line break.
    void receivedCountedByte(std::uint8_t byte);
    // A whole 13-byte frame followed by a line break (the "General" page's TCP path).
    void receivedLine(ByteView bytes);
    void sent(ByteView bytes);

    // A cleared pane starts a fresh line, so its next 13 bytes make a whole one.
    void clearReceived() {
        received_ = {};
        receivedCount_ = 0;
    }
    void clearSent() {
        sent_ = {};
        sentCount_ = 0;
    }

    const std::string& received() const { return received_.text; }
    const std::string& sentText() const { return sent_.text; }

  private:
    struct Pane {
        std::string text;
        std::size_t lines = 0;  // line breaks in text
        void appendHex(std::uint8_t byte);
        void lineBreak();
    };

    Pane received_;
    Pane sent_;
    int sentCount_ = 0;
    int receivedCount_ = 0;
};

}  // namespace tessaroute
