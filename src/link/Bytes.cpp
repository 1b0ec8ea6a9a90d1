/*
 * Converts between raw bytes and spaced hexadecimal text, one pair of digits per byte.
 */
#include "link/Bytes.h"

#include <charconv>

namespace tessaroute {

std::string toHex(ByteView bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 3);
    for (std::uint8_t b : bytes) {
        if (!text.empty()) text += ' ';
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0F];
    }
    return text;
}

Bytes fromHex(std::string_view text) {
    Bytes bytes;
    std::size_t i = 0;
    while (true) {
        while (i < text.size() && text[i] == ' ') ++i;
        if (i + 2 > text.size()) break;
        unsigned value = 0;
        const auto [end, ec] = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
        // from_chars also succeeds on a single digit: "4G" yields 4 with end one place short, so
        // the end test is what turns such a pair away.
        if (ec != std::errc() || end != text.data() + i + 2) break;
        bytes.push_back(static_cast<std::uint8_t>(value));
        i += 2;
    }
    return bytes;
}

}  // namespace tessaroute
