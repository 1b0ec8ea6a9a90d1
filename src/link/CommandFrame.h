#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "link/Bytes.h"

namespace tessaroute {

// The 13-byte envelope of every command and reply on the serial and TCP links.
class CommandFrame {
  public:
    static constexpr std::size_t kSize = 13;
    static constexpr std::uint8_t kHeader1 = 0xA5;
    static constexpr std::uint8_t kHeader2 = 0x5B;
    using Array = std::array<std::uint8_t, kSize>;

    CommandFrame() = default;
    explicit CommandFrame(const Array& bytes) : bytes_(bytes) {}

    // Payload bytes go to positions 2 onward (missing ones are 00); header and checksum are filled in.
    static CommandFrame build(std::initializer_list<std::uint8_t> payload);
    static CommandFrame build(ByteView payload);
    // The matrix page's sender: p1..p4 at positions 2, 3, 4 and 6.
    static CommandFrame buildRoute(std::uint8_t p1, std::uint8_t p2, std::uint8_t p3, std::uint8_t p4);

    // Two's complement of the 8-bit sum of the first twelve bytes.
    static std::uint8_t checksum(ByteView firstTwelve);
    static bool hasHeader(ByteView frame);
    // Sum of all 13 bytes taken as signed 8-bit values.
    static int signedSum(ByteView frame);
    // Well formed: the 13 bytes add to 0 modulo 256. A signed sum of exactly 0 would also refuse
    // genuine replies whose large bytes wrap around (a port reply with byte 6 = 7F).
    static bool passesChecksum(ByteView frame);

    const Array& bytes() const { return bytes_; }
    ByteView view() const { return bytes_; }
    std::uint8_t operator[](std::size_t i) const { return bytes_[i]; }
    std::uint8_t group() const { return bytes_[2]; }
    std::uint8_t command() const { return bytes_[3]; }
    bool isStandbyNotice() const { return bytes_[2] == 0x88 && bytes_[3] == 0x88; }
    bool operator==(const CommandFrame&) const = default;

  private:
    Array bytes_{};
};

}  // namespace tessaroute
