#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "link/Bytes.h"

namespace tessaroute {

using MacAddress = std::array<std::uint8_t, 6>;
using Ipv4Octets = std::array<std::uint8_t, 4>;

// A fixed address as the Static IP mode sends it.
struct StaticAddress {
    Ipv4Octets address{};
    Ipv4Octets gateway{};
    Ipv4Octets mask{};
};

// The 76-byte network configuration record. One lives for the whole run: each mode rewrites only
// its own fields, so Auto IP sends the address fields of the last Static IP send.
class NetConfigRecord {
  public:
    static constexpr std::size_t kSize = 76;
    static constexpr std::size_t kTargetMac = 0;  // the matrix to configure
    static constexpr std::size_t kAddress = 6;
    static constexpr std::size_t kGateway = 10;
    static constexpr std::size_t kMask = 14;
    static constexpr std::size_t kMode = 18;
    static constexpr std::size_t kNewMac = 19;  // the MAC address to set
    static constexpr std::size_t kTag = 25;
    static constexpr std::size_t kStatus = 74;
    static constexpr std::size_t kSum = 75;

    static constexpr std::uint8_t kModeAuto = 0x01;
    static constexpr std::uint8_t kModeStatic = 0x00;
    static constexpr std::uint8_t kTagAuto = 0x16;
    static constexpr std::uint8_t kTagStatic = 0x17;
    static constexpr std::uint8_t kStatusSent = 0xFF;   // the program's own record
    static constexpr std::uint8_t kStatusTaken = 0x00;  // the matrix's confirmation

    void writeAuto(const MacAddress& target, const MacAddress& newMac);
    void writeStatic(const MacAddress& target, const StaticAddress& address, const MacAddress& newMac);

    const std::array<std::uint8_t, kSize>& bytes() const { return bytes_; }
    ByteView view() const { return bytes_; }

    // The plain 8-bit sum of bytes 0..74 that byte 75 carries.
    static std::uint8_t sumOf(ByteView record);
    static bool sumHolds(ByteView record) { return record.size() == kSize && record[kSum] == sumOf(record); }

  private:
    void writeCommon(const MacAddress& target, std::uint8_t mode, const MacAddress& newMac, std::uint8_t tag);

    std::array<std::uint8_t, kSize> bytes_{};
};

}  // namespace tessaroute
