#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "link/CommandFrame.h"

namespace tessaroute {

// Joins TCP reads into frames. A frame starts at an A5 5B lead-in and takes the next eleven bytes
// whatever they are; bytes before a lead-in are dropped. A read may bring several frames and end
// inside one, which the next read completes.
class TcpReceiveBuffer {
  public:
    // Every frame this read completes, in order.
    std::vector<CommandFrame> append(ByteView read);
    // Byte-wise form for pages that trace as they gather: the frame this byte completes.
    std::optional<CommandFrame> feed(std::uint8_t byte);

    std::size_t size() const { return count_; }
    void clear() { count_ = 0; }

  private:
    CommandFrame::Array bytes_{};
    std::size_t count_ = 0;
};

}  // namespace tessaroute
