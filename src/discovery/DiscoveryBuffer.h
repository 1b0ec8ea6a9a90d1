#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "link/Bytes.h"

namespace tessaroute {

// What one matrix says about itself in its answer to the search request.
struct DiscoveryAnswer {
    std::string mac;  // twelve upper-case hexadecimal digits
    std::string ip;   // dotted decimal
};

// Collects the datagrams of a search until there are enough bytes to read an answer.
class DiscoveryBuffer {
  public:
    static constexpr std::uint8_t kRequestByte = 0x61;
    static constexpr std::size_t kEvaluateAt = 50;
    static constexpr std::size_t kReadSize = 1024;
    // Evaluated as soon as it holds kEvaluateAt bytes, so one read can never overflow it.
    static constexpr std::size_t kCapacity = kEvaluateAt - 1 + kReadSize;
    static constexpr std::size_t kMacOffset = 0;
    static constexpr std::size_t kIpOffset = 6;
    static constexpr std::size_t kMarkerOffset = 18;
    static constexpr std::uint8_t kMarker1 = 0x77;
    static constexpr std::uint8_t kMarker2 = 0x88;

    // Appends one byte (dropped when full); returns the count held afterwards.
    std::size_t appendByte(std::uint8_t byte);
    bool ready() const { return count_ >= kEvaluateAt; }

    // Reads the answer that follows any leading request bytes, then empties the buffer. Only the
    // bytes actually received are read; missing ones count as zero.
    std::optional<DiscoveryAnswer> evaluate();

    std::size_t size() const { return count_; }
    void clear();

  private:
    std::array<std::uint8_t, kCapacity> bytes_{};
    std::size_t count_ = 0;
};

}  // namespace tessaroute
