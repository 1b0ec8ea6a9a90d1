#pragma once

// Firmware files built by the tests: part data, marked parts, scrambled files.

#include <cstdint>
#include <initializer_list>

#include "firmware/FirmwareImage.h"

namespace tessaroute::testing {

// `n` data bytes in a pattern of its own per seed; no byte is A3 or A4, so no boundary appears.
inline Bytes partData(std::size_t n, std::uint8_t seed = 1) {
    Bytes data(n);
    for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<std::uint8_t>((i * 7 + seed * 31) % 0xA0);
    return data;
}

// A part's marker and its data.
inline Bytes markedPart(int part, const Bytes& data) {
    const auto& m = firmware::markerOfPart(part);
    Bytes out;
    out.reserve(data.size() + 2);
    out.push_back(m.first);
    out.push_back(m.second);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

inline Bytes concat(std::initializer_list<Bytes> pieces) {
    Bytes out;
    for (const auto& p : pieces) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The file as it lies on disk.
inline Bytes firmwareFile(const Bytes& plain, std::uint8_t key = firmware::kScrambleKey) {
    return firmware::scrambled(plain, key);
}

}  // namespace tessaroute::testing
