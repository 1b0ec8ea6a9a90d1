/*
 * Turns option text into typed values, with an empty optional as the one sign of failure. split()
 * cuts a list into pieces, parseInt() and parseByte() check each piece, and the public functions
 * add the rules on count and range. One bad piece rejects the whole option, so a caller is not
 * handed half a value.
 */
#include "sim/OptionValues.h"

#include <charconv>
#include <string_view>
#include <vector>

namespace tessaroute::sim {

namespace {

// Empty pieces are kept: "1,,2" gives three parts and an empty text gives one, so a stray
// separator fails in parseInt() instead of being skipped. The views point into `text`, which must
// outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    while (true) {
        const auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

std::optional<int> parseInt(std::string_view text, int base = 10) {
    if (text.empty()) return std::nullopt;
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The whole text must be used up: "8x" stops at the x and is refused, as is a number too large
    // for int.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::uint8_t> parseByte(std::string_view text) {
    auto value = parseInt(text);
    // Checked before the cast, which would turn 256 into 0.
    if (!value || *value < 0 || *value > 255) return std::nullopt;
    return static_cast<std::uint8_t>(*value);
}

}  // namespace

std::optional<std::array<bool, MatrixDevice::kPorts>> parsePortSet(const std::string& text) {
    std::array<bool, MatrixDevice::kPorts> set{};
    if (text == "all") {
        set.fill(true);
        return set;
    }
    if (text == "none") return set;
    for (auto part : split(text, ',')) {
        auto n = parseInt(part);
        if (!n || *n < 1 || *n > MatrixDevice::kPorts) return std::nullopt;
        // Ports count from 1 and the array from 0: "1,2,5" sets elements 0, 1 and 4. A repeated
        // port changes nothing.
        set[*n - 1] = true;
    }
    return set;
}

std::optional<std::array<std::uint8_t, MatrixDevice::kPorts>> parseRoutes(const std::string& text) {
    const auto parts = split(text, ',');
    if (parts.size() != MatrixDevice::kPorts) return std::nullopt;
    std::array<std::uint8_t, MatrixDevice::kPorts> routes{};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        auto value = parseByte(parts[i]);
        if (!value) return std::nullopt;
        routes[i] = *value;
    }
    return routes;
}

std::optional<bool> parseSwitch(const std::string& text) {
    if (text == "on") return true;
    if (text == "off") return false;
    return std::nullopt;
}

std::optional<std::array<std::uint8_t, 2>> parsePair(const std::string& text, char separator) {
    const auto parts = split(text, separator);
    if (parts.size() != 2) return std::nullopt;
    auto first = parseByte(parts[0]);
    auto second = parseByte(parts[1]);
    if (!first || !second) return std::nullopt;
    return std::array<std::uint8_t, 2>{*first, *second};
}

std::optional<std::array<std::uint8_t, 6>> parseMac(const std::string& text) {
    std::string digits;
    for (char c : text)
        if (c != ':' && c != '-') digits += c;
    // Twelve characters give six full pairs below, and two hexadecimal digits reach at most 255,
    // so the cast loses nothing.
    if (digits.size() != 12) return std::nullopt;
    std::array<std::uint8_t, 6> mac{};
    for (std::size_t i = 0; i < mac.size(); ++i) {
        auto value = parseInt(std::string_view(digits).substr(i * 2, 2), 16);
        if (!value) return std::nullopt;
        mac[i] = static_cast<std::uint8_t>(*value);
    }
    return mac;
}

std::optional<std::array<std::uint8_t, 4>> parseIpv4(const std::string& text) {
    const auto parts = split(text, '.');
    if (parts.size() != 4) return std::nullopt;
    std::array<std::uint8_t, 4> ip{};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        auto value = parseByte(parts[i]);
        if (!value) return std::nullopt;
        ip[i] = *value;
    }
    return ip;
}

}  // namespace tessaroute::sim
