/*
 * Fills the configuration record in place for either address mode. Both modes end in
 * writeCommon(), which sets the fields they share and computes the sum last, over whatever the
 * record then holds, including address bytes left by an earlier static write.
 */
#include "discovery/NetConfigRecord.h"

#include <algorithm>
#include <numeric>

namespace tessaroute {

std::uint8_t NetConfigRecord::sumOf(ByteView record) {
    const std::size_t n = std::min(record.size(), kSum);
    // The sum stops before its own byte, and the cast keeps the low eight bits: a total of 300
    // gives 44.
    return static_cast<std::uint8_t>(
        std::accumulate(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(n), 0u));
}

void NetConfigRecord::writeCommon(const MacAddress& target, std::uint8_t mode, const MacAddress& newMac,
                                  std::uint8_t tag) {
    std::copy(target.begin(), target.end(), bytes_.begin() + kTargetMac);
    bytes_[kMode] = mode;
    std::copy(newMac.begin(), newMac.end(), bytes_.begin() + kNewMac);
    bytes_[kTag] = tag;
    bytes_[kStatus] = kStatusSent;
    bytes_[kSum] = sumOf(bytes_);
}

void NetConfigRecord::writeAuto(const MacAddress& target, const MacAddress& newMac) {
    writeCommon(target, kModeAuto, newMac, kTagAuto);
}

void NetConfigRecord::writeStatic(const MacAddress& target, const StaticAddress& address,
                                  const MacAddress& newMac) {
    // The address fields must be in place before writeCommon(), or the sum would cover their old
    // values.
    std::copy(address.address.begin(), address.address.end(), bytes_.begin() + kAddress);
    std::copy(address.gateway.begin(), address.gateway.end(), bytes_.begin() + kGateway);
    std::copy(address.mask.begin(), address.mask.end(), bytes_.begin() + kMask);
    writeCommon(target, kModeStatic, newMac, kTagStatic);
}

}  // namespace tessaroute
