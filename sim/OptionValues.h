#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "sim/MatrixDevice.h"

namespace tessaroute::sim {

// Values of the simulator's command-line options; each returns nothing when the text is malformed.

// "1,2,5" (port numbers 1..8), "all" or "none".
std::optional<std::array<bool, MatrixDevice::kPorts>> parsePortSet(const std::string& text);
// Eight inputs, one per output in order: "1,2,3,4,5,6,7,8". A route may name 0 or 9..255: a
// matrix can report such values and the program has to cope.
std::optional<std::array<std::uint8_t, MatrixDevice::kPorts>> parseRoutes(const std::string& text);
// "on" or "off".
std::optional<bool> parseSwitch(const std::string& text);
// Two decimal numbers 0..255 joined by `separator`: "1.2", "8x8".
std::optional<std::array<std::uint8_t, 2>> parsePair(const std::string& text, char separator);
// Twelve hexadecimal digits, optionally in pairs separated by ':' or '-'.
std::optional<std::array<std::uint8_t, 6>> parseMac(const std::string& text);
// Dotted IPv4 address.
std::optional<std::array<std::uint8_t, 4>> parseIpv4(const std::string& text);

}  // namespace tessaroute::sim
