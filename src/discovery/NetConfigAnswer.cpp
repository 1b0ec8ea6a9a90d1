/*
 * Gathers the reply to a configuration send, finds where it lines up with the sent record and
 * reads the status byte from there.
 */
#include "discovery/NetConfigAnswer.h"

#include <algorithm>

namespace tessaroute {

std::size_t NetConfigAnswer::append(ByteView bytes) {
    const std::size_t n = std::min(bytes.size(), kCapacity - count_);
    std::copy_n(bytes.begin(), n, bytes_.begin() + static_cast<std::ptrdiff_t>(count_));
    count_ += n;
    return count_;
}

std::size_t NetConfigAnswer::alignment(const NetConfigRecord& sent) const {
    const auto& record = sent.bytes();
    // The last start, 73, compares bytes 73 to 75, the end of the 76-byte record.
    for (std::size_t i = 0; i <= kLastAlignment && i + kAlignmentSpan <= count_; ++i) {
        if (std::equal(bytes_.begin() + static_cast<std::ptrdiff_t>(i),
                       bytes_.begin() + static_cast<std::ptrdiff_t>(i + kAlignmentSpan),
                       record.begin() + static_cast<std::ptrdiff_t>(i)))
            return i;
    }
    return 0;
}

bool NetConfigAnswer::evaluate(const NetConfigRecord& sent) {
    const std::size_t status = alignment(sent) + NetConfigRecord::kStatus;
    // clear() resets only the count, so this bound keeps bytes of an earlier reply from being read
    // as a status.
    const bool taken = status < count_ && bytes_[status] == NetConfigRecord::kStatusTaken;
    clear();
    return taken;
}

}  // namespace tessaroute
