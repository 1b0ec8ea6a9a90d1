/*
 * Builds the 13-byte frames and tests received ones. The other builders end in the ByteView
 * overload, which sets the header before it sums, so that the last byte brings the total to 0
 * modulo 256, the condition passesChecksum tests.
 */
#include "link/CommandFrame.h"

#include <algorithm>

namespace tessaroute {

CommandFrame CommandFrame::build(std::initializer_list<std::uint8_t> payload) {
    return build(ByteView(payload.begin(), payload.size()));
}

CommandFrame CommandFrame::build(ByteView payload) {
    Array bytes{};
    bytes[0] = kHeader1;
    bytes[1] = kHeader2;
    // Ten bytes fit between header and checksum: extra ones are dropped, missing ones stay 00 from
    // the zeroed array.
    std::copy_n(payload.begin(), std::min<std::size_t>(payload.size(), 10), bytes.begin() + 2);
    bytes[12] = checksum(ByteView(bytes.data(), 12));
    return CommandFrame(bytes);
}

CommandFrame CommandFrame::buildRoute(std::uint8_t p1, std::uint8_t p2, std::uint8_t p3, std::uint8_t p4) {
    return build({p1, p2, p3, 0x00, p4});
}

std::uint8_t CommandFrame::checksum(ByteView firstTwelve) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < firstTwelve.size() && i < 12; ++i) sum += firstTwelve[i];
    // When the low byte of the sum is 00, 0x100 is cast down to 00.
    return static_cast<std::uint8_t>(0x100 - (sum & 0xFF));
}

bool CommandFrame::hasHeader(ByteView frame) {
    return frame.size() >= 2 && frame[0] == kHeader1 && frame[1] == kHeader2;
}

bool CommandFrame::passesChecksum(ByteView frame) {
    if (frame.size() < kSize) return false;
    unsigned sum = 0;
    for (std::size_t i = 0; i < kSize; ++i) sum += frame[i];
    return (sum & 0xFF) == 0;
}

int CommandFrame::signedSum(ByteView frame) {
    int sum = 0;
    for (std::size_t i = 0; i < frame.size() && i < kSize; ++i) sum += static_cast<std::int8_t>(frame[i]);
    return sum;
}

}  // namespace tessaroute
