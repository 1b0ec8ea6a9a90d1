#pragma once

#include <array>
#include <fstream>
#include <iterator>
#include <numeric>
#include <string>

#include "link/Bytes.h"

namespace tessaroute::edid {

// The real EDIDs of tests/data/edid (see its README).
inline constexpr std::array<const char*, 10> kRealEdidFiles = {
    "Dell-DELA021-26180F706DE5.bin",      "Eizo-ENC1731-6B2D0B0B338E.bin",
    "Goldstar-GSM0001-0381DC198A8B.bin",  "Goldstar-GSM5BBF-4D30BF3F9ED5.bin",
    "Panasonic-MEIA0A7-017F38401275.bin", "Pioneer-PIO10C7-50AE61D022D8.bin",
    "Samsung-SAM0C01-B537C5DABD44.bin",   "Valve-VLV91A8-0D0D5252BAC3.bin",
    "ViewSonic-VSC0E28-51108A440282.bin", "Yamaha-YMH31ED-0349991B16C0.bin",
};

inline std::string edidFilePath(const std::string& name) {
    return std::string(TESSAROUTE_EDID_DATA_DIR) + "/" + name;
}

// The file's bytes; empty when it cannot be read.
inline Bytes readEdidFile(const std::string& name) {
    std::ifstream in(edidFilePath(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The last byte of each 128-byte block made to bring the block's sum to 0.
inline Bytes withChecksums(Bytes bytes) {
    for (std::size_t at = 0; at + 128 <= bytes.size(); at += 128) {
        const unsigned sum = std::accumulate(bytes.begin() + at, bytes.begin() + at + 127, 0u);
        bytes[at + 127] = static_cast<std::uint8_t>(0x100 - sum % 256);
    }
    return bytes;
}

// A plausible EDID of `size` bytes whose bytes are filled with `fill`, with `extensions` at byte 126.
inline Bytes edid(std::size_t size, std::uint8_t fill, std::uint8_t extensions) {
    Bytes bytes(size, fill);
    const std::uint8_t header[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    std::copy(std::begin(header), std::end(header), bytes.begin());
    if (size > 126) bytes[126] = extensions;
    return withChecksums(bytes);
}

}  // namespace tessaroute::edid
