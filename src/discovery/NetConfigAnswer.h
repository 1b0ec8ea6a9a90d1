#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "discovery/NetConfigRecord.h"
#include "link/Bytes.h"

namespace tessaroute {

// Collects the datagrams that answer a configuration send until a whole record's worth is there.
class NetConfigAnswer {
  public:
    static constexpr std::size_t kReadSize = 1024;
    // Evaluated as soon as it holds a record's worth, so one read can never overflow it.
    static constexpr std::size_t kCapacity = NetConfigRecord::kSize - 1 + kReadSize;
    // Alignment looks for three bytes in step with the record, starting no later than here.
    static constexpr std::size_t kLastAlignment = 73;
    static constexpr std::size_t kAlignmentSpan = 3;

    // Appends what fits; returns the count held afterwards.
    std::size_t append(ByteView bytes);
    bool ready() const { return count_ >= NetConfigRecord::kSize; }

    // The offset at which the held bytes line up with `sent`: the smallest i up to 73 where three
    // held bytes equal the record's bytes at the same offset, else 0.
    std::size_t alignment(const NetConfigRecord& sent) const;
    // Aligns on `sent`, reads the status byte and empties the buffer. True when the matrix took the
    // configuration; a status byte that never arrived confirms nothing.
    bool evaluate(const NetConfigRecord& sent);

    std::size_t size() const { return count_; }
    void clear() { count_ = 0; }

  private:
    std::array<std::uint8_t, kCapacity> bytes_{};
    std::size_t count_ = 0;
};

}  // namespace tessaroute
