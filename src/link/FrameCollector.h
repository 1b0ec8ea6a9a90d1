#pragma once

#include <cstdint>
#include <optional>

#include "link/CommandFrame.h"

namespace tessaroute {

// Gathers serial bytes into frames: a frame starts at an A5 received while idle and always takes the
// next twelve bytes, whatever they are.
class FrameCollector {
  public:
    struct Gathered {
        CommandFrame frame;
        int signedSum = 0;
    };
    struct Result {
        bool gathered = false;          // the byte became part of a frame
        bool lineBreak = false;         // the received trace ends its line after this byte
        std::optional<Gathered> frame;  // a complete frame whose header passed
    };

    Result feed(std::uint8_t byte);
    void reset();

    int count() const { return count_; }
    bool collecting() const { return collecting_; }

  private:
    CommandFrame::Array bytes_{};
    int count_ = 0;
    bool collecting_ = false;
    int sum_ = 0;
    int lineCount_ = 0;
};

}  // namespace tessaroute
