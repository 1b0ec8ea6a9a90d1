/*
 * Checks a dotted address in one pass, reading a run of digits and then the dot or the end of the
 * text.
 */
#include "discovery/Ipv4Text.h"

namespace tessaroute {

bool isDottedIpv4(std::string_view text) {
    int octets = 0;
    std::size_t i = 0;
    while (true) {
        int value = 0;
        int digits = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            if (++digits > 3) return false;
            value = value * 10 + (text[i] - '0');
            ++i;
        }
        // No digits means an empty octet, which refuses "", "1..2.3" and "1.2.3."; leading zeros
        // pass, as in "001".
        if (digits == 0 || value > 255) return false;
        ++octets;
        if (i == text.size()) return octets == 4;
        if (text[i] != '.' || octets == 4) return false;
        ++i;
    }
}

}  // namespace tessaroute
