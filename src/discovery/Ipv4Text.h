#pragma once

#include <string_view>

namespace tessaroute {

// True for a dotted IPv4 address: four decimal octets 0-255 of one to three digits each.
bool isDottedIpv4(std::string_view text);

}  // namespace tessaroute
