#pragma once

#include <array>
#include <string>
#include <string_view>

#include "discovery/NetConfigRecord.h"

namespace tessaroute {

enum class AddressMode { Auto, Static };

// The texts of the dialog's edits, in the order the operator reads them.
struct NetConfigEdits {
    enum class Group { Address, Mask, Gateway, Mac };

    std::array<std::string, 4> address;
    std::array<std::string, 4> mask;
    std::array<std::string, 4> gateway;
    std::array<std::string, 6> mac;

    // The edit's name as the operator and assistive technology know it: "IP address octet 3".
    static std::string fieldName(Group group, int index);
    static int count(Group group) { return group == Group::Mac ? 6 : 4; }

    std::string& text(Group group, int index);
    const std::string& text(Group group, int index) const;
    // Whether the mode lets the operator change this group.
    static bool enabledIn(AddressMode mode, Group group) {
        return group == Group::Mac || mode == AddressMode::Static;
    }
};

// What the edits mean once every one of them has been checked.
struct NetConfigValues {
    StaticAddress address;
    MacAddress mac{};
};

struct NetConfigCheck {
    std::string notice;  // the first problem, naming the field; empty when the edits are good
    NetConfigEdits::Group field = NetConfigEdits::Group::Address;  // the row the problem is in
    NetConfigValues values;
    bool ok() const { return notice.empty(); }
};

// Checks the edits the mode uses: whole octets 0 to 255, two hexadecimal digits per MAC byte, a
// contiguous mask, a gateway inside the subnet, an address that is neither the subnet's network
// nor its broadcast address nor the gateway, and a MAC address that is not multicast.
NetConfigCheck checkEdits(const NetConfigEdits& edits, AddressMode mode);

// Twelve hexadecimal digits as six bytes; false for anything else.
bool parseMacText(std::string_view text, MacAddress& out);
// Six bytes as twelve upper-case hexadecimal digits, as the search reports a MAC.
std::string macText(const MacAddress& mac);

// The gateway the address suggests: its first three octets, then 1; then 254 for an address that
// ends in 1 itself, since the check refuses a gateway equal to the address.
std::array<std::string, 4> derivedGateway(const std::array<std::string, 4>& address);
inline constexpr std::array<const char*, 4> kDefaultMask{"255", "255", "255", "0"};

}  // namespace tessaroute
