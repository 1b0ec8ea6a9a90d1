/*
 * Gathers search datagrams byte by byte and reads one answer out of them. evaluate() skips the
 * leading request bytes, copies a fixed span, empties the buffer and only then looks for the
 * marker, so held bytes are spent whether or not an answer was found.
 */
#include "discovery/DiscoveryBuffer.h"

#include <algorithm>

#include "discovery/NetConfigEdits.h"

namespace tessaroute {

namespace {
constexpr std::size_t kAnswerSpan = 20;  // MAC, IP, unread bytes, marker
}

std::size_t DiscoveryBuffer::appendByte(std::uint8_t byte) {
    if (count_ < kCapacity) bytes_[count_++] = byte;
    return count_;
}

void DiscoveryBuffer::clear() {
    // Bytes past the count are already zero, so clearing the held ones restores an all-zero array.
    std::fill_n(bytes_.begin(), count_, 0);
    count_ = 0;
}

std::optional<DiscoveryAnswer> DiscoveryBuffer::evaluate() {
    const auto held = bytes_.begin() + static_cast<std::ptrdiff_t>(count_);
    auto start = std::find_if(bytes_.begin(), held, [](std::uint8_t b) { return b != kRequestByte; });
    // All request bytes: read them as they stand (they carry no marker).
    if (start == held) start = bytes_.begin();

    std::array<std::uint8_t, kAnswerSpan> answer{};
    // The copy must precede clear(), and a short answer keeps zeros in its tail.
    std::copy_n(start, std::min<std::ptrdiff_t>(held - start, kAnswerSpan), answer.begin());
    clear();

    if (answer[kMarkerOffset] != kMarker1 || answer[kMarkerOffset + 1] != kMarker2) return std::nullopt;
    DiscoveryAnswer out;
    MacAddress mac{};
    std::copy_n(answer.begin() + kMacOffset, mac.size(), mac.begin());
    out.mac = macText(mac);
    for (std::size_t i = 0; i < 4; ++i) {
        if (i > 0) out.ip += '.';
        out.ip += std::to_string(answer[kIpOffset + i]);
    }
    return out;
}

}  // namespace tessaroute
