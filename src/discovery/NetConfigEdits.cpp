/*
 * Checks the network dialog's texts and converts them to bytes, and converts MAC addresses to and
 * from plain hexadecimal text. checkEdits() runs in stages and stops at the first problem: in
 * Static mode the octets of each address group, then the MAC bytes, then in Static mode how the
 * addresses fit together, and last the multicast bit. An empty notice stands for success
 * throughout, and the field tells which row a notice belongs to.
 */
#include "discovery/NetConfigEdits.h"

#include <optional>

namespace tessaroute {

namespace {

constexpr const char* kOctetRange = " must be 0 to 255";
constexpr const char* kTwoHexDigits = " must be two hex digits";
constexpr const char* kMaskNotContiguous = "Subnet mask must be contiguous";
constexpr const char* kGatewayOutside = "Gateway must be inside the subnet";
constexpr const char* kNetworkAddress = "IP address is the network address";
constexpr const char* kBroadcastAddress = "IP address is the broadcast address";
constexpr const char* kAddressIsGateway = "IP address equals the gateway";
constexpr const char* kMulticastMac = "MAC address must not be multicast";
constexpr std::uint8_t kMulticastBit = 0x01;

std::optional<std::uint8_t> parseOctet(std::string_view text) {
    // Three digits at most keep the value at 999 or below, so it cannot overflow before the range
    // test; "007" is accepted as 7.
    if (text.empty() || text.size() > 3) return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 255) return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::optional<std::uint8_t> parseHexByte(std::string_view text) {
    if (text.size() != 2) return std::nullopt;
    const int high = hexDigit(text[0]);
    const int low = hexDigit(text[1]);
    if (high < 0 || low < 0) return std::nullopt;
    return static_cast<std::uint8_t>(high << 4 | low);
}

std::uint32_t toWord(const Ipv4Octets& o) {
    return std::uint32_t{o[0]} << 24 | std::uint32_t{o[1]} << 16 | std::uint32_t{o[2]} << 8 | o[3];
}

// Ones from the top, then zeros, and at least one of the ones.
bool contiguous(std::uint32_t mask) {
    const std::uint32_t hosts = ~mask;
    return mask != 0 && (hosts & (hosts + 1)) == 0;
}

// The group's octets, or the notice naming the first bad one.
std::string readOctets(const NetConfigEdits& edits, NetConfigEdits::Group group, Ipv4Octets& out) {
    for (int i = 0; i < 4; ++i) {
        const auto value = parseOctet(edits.text(group, i));
        if (!value) return NetConfigEdits::fieldName(group, i) + kOctetRange;
        out[static_cast<std::size_t>(i)] = *value;
    }
    return {};
}

std::string checkStatic(const StaticAddress& a) {
    const std::uint32_t address = toWord(a.address);
    const std::uint32_t mask = toWord(a.mask);
    const std::uint32_t gateway = toWord(a.gateway);
    // The mask comes first because the later tests split the addresses with it.
    if (!contiguous(mask)) return kMaskNotContiguous;
    if ((gateway & mask) != (address & mask)) return kGatewayOutside;
    if ((address & ~mask) == 0) return kNetworkAddress;
    if ((address & ~mask) == ~mask) return kBroadcastAddress;
    if (address == gateway) return kAddressIsGateway;
    return {};
}

}  // namespace

std::string NetConfigEdits::fieldName(Group group, int index) {
    const std::string number = std::to_string(index + 1);
    switch (group) {
        case Group::Address:
            return "IP address octet " + number;
        case Group::Mask:
            return "Subnet mask octet " + number;
        case Group::Gateway:
            return "Gateway octet " + number;
        case Group::Mac:
            return "MAC byte " + number;
    }
    return {};
}

std::string& NetConfigEdits::text(Group group, int index) {
    return const_cast<std::string&>(static_cast<const NetConfigEdits&>(*this).text(group, index));
}

const std::string& NetConfigEdits::text(Group group, int index) const {
    // A negative index turns into a huge one here, so at() throws for it as for any other index
    // out of range.
    const auto i = static_cast<std::size_t>(index);
    switch (group) {
        case Group::Address:
            return address.at(i);
        case Group::Mask:
            return mask.at(i);
        case Group::Gateway:
            return gateway.at(i);
        case Group::Mac:
            break;
    }
    return mac.at(i);
}

NetConfigCheck checkEdits(const NetConfigEdits& edits, AddressMode mode) {
    using Group = NetConfigEdits::Group;
    NetConfigCheck check;
    // In Auto mode the address texts are not read at all, and the address values stay zero.
    if (mode == AddressMode::Static) {
        for (Group group : {Group::Address, Group::Mask, Group::Gateway}) {
            Ipv4Octets& out = group == Group::Address ? check.values.address.address
                              : group == Group::Mask  ? check.values.address.mask
                                                      : check.values.address.gateway;
            check.notice = readOctets(edits, group, out);
            // Set before the test, so that an early return carries the group that failed.
            check.field = group;
            if (!check.ok()) return check;
        }
    }
    for (int i = 0; i < 6; ++i) {
        const auto value = parseHexByte(edits.mac[static_cast<std::size_t>(i)]);
        if (!value) {
            check.notice = NetConfigEdits::fieldName(Group::Mac, i) + kTwoHexDigits;
            check.field = Group::Mac;
            return check;
        }
        check.values.mac[static_cast<std::size_t>(i)] = *value;
    }
    if (mode == AddressMode::Static) {
        check.notice = checkStatic(check.values.address);
        // The row is worked out from the notice's text, so a new notice from checkStatic() counts
        // as an address problem unless it is added here.
        check.field = check.notice == kMaskNotContiguous ? Group::Mask
                      : check.notice == kGatewayOutside  ? Group::Gateway
                                                         : Group::Address;
        if (!check.ok()) return check;
    }
    check.field = Group::Mac;
    // The lowest bit of the first byte marks a multicast address: 01 is refused, 02 passes.
    if (check.values.mac[0] & kMulticastBit) check.notice = kMulticastMac;
    return check;
}

bool parseMacText(std::string_view text, MacAddress& out) {
    // The exact length also keeps each substr() below within the text.
    if (text.size() != 12) return false;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto value = parseHexByte(text.substr(2 * i, 2));
        if (!value) return false;
        out[i] = *value;
    }
    return true;
}

std::string macText(const MacAddress& mac) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (const std::uint8_t b : mac) {
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0F];
    }
    return text;
}

std::array<std::string, 4> derivedGateway(const std::array<std::string, 4>& address) {
    // Leading zeros are skipped, so "1" and "001" both lead to 254 while "10" leads to 1. An empty
    // or all-zero octet fails the first test, which keeps substr() from being called with npos,
    // where it would throw.
    const bool endsInOne = address[3].find_first_not_of('0') != std::string::npos &&
                           address[3].substr(address[3].find_first_not_of('0')) == "1";
    return {address[0], address[1], address[2], endsInOne ? "254" : "1"};
}

}  // namespace tessaroute
