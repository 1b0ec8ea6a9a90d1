#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessaroute {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// "A5 5B 01" style: upper-case pairs separated by single blanks.
std::string toHex(ByteView bytes);
// The reverse: blank-separated pairs of hexadecimal digits; stops at the first pair that is not one.
Bytes fromHex(std::string_view text);

}  // namespace tessaroute
