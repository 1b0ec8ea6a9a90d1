#include "sim/DemoFirmware.h"

#include "firmware/FirmwareImage.h"

namespace tessaroute::sim {

namespace {

void appendPart(Bytes& file, int part, std::size_t size, unsigned seed) {
    const auto& marker = firmware::markerOfPart(part);
    file.push_back(marker.first);
    file.push_back(marker.second);
    // Every byte below A0, so no part boundary (A3 5C, A4 5B ...) appears inside the data.
    for (std::size_t i = 0; i < size; ++i)
        file.push_back(static_cast<std::uint8_t>((i * 7 + seed * 31) % 0xA0));
}

}  // namespace

Bytes demoFirmwareFile() {
    Bytes plain;
    appendPart(plain, 2, 3000, 1);
    appendPart(plain, 3, 700, 2);
    return firmware::scrambled(plain, firmware::kScrambleKey);
}

}  // namespace tessaroute::sim
