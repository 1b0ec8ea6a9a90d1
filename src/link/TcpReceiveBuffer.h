#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "link/CommandFrame.h"

namespace tessaroute {

// Joins TCP reads into one frame: once 13 bytes or more are held the first 13 are taken and the
// rest is discarded, so a second frame in the same read is lost.
class TcpReceiveBuffer {
  public:
    static constexpr std::size_t kReadSize = 1024;
    static constexpr std::size_t kCapacity = CommandFrame::kSize - 1 + kReadSize;

    // Appends one read (at most kReadSize bytes are taken); returns the first 13 bytes held, whatever
    // their header, once there are enough, and empties the buffer.
    std::optional<CommandFrame> append(ByteView read);
    // Byte-wise form for pages that trace as they gather; returns the count after the byte.
    std::size_t appendByte(std::uint8_t byte);
    std::optional<CommandFrame> takeFrame();

    std::size_t size() const { return count_; }
    void clear() { count_ = 0; }

  private:
    std::array<std::uint8_t, kCapacity> bytes_{};
    std::size_t count_ = 0;
};

}  // namespace tessaroute
