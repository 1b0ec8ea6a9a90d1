#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tessaroute {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// "A5 5B 01" style: upper-case pairs separated by single blanks.
std::string toHex(ByteView bytes);

}  // namespace tessaroute
