#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaroute::edid {

// The built-in EDIDs of the mode list, "Default EDID" last.
constexpr int kEdidModeCount = 16;
constexpr int kDefaultEdidMode = 15;
// Target lists: IN1..IN8, then "All Inputs".
constexpr int kTargetCount = 9;
constexpr int kAllInputs = 8;
// The target drop-downs' "All" item.
constexpr bool allInputs(int target) {
    return target == kAllInputs;
}
constexpr int kOutputCount = 8;
// How the status list names an EDID the matrix was given by a download.
inline constexpr const char* kUserDefine = "User define";

// Item of the mode list (index 0..15), exactly as listed, trailing blanks included; empty outside.
std::string_view edidModeItem(int index);
// The code that selects a built-in EDID: index + 1; none for "Default EDID" or outside the list.
std::optional<std::uint8_t> edidSetCode(int index);
// What the status list shows for a status code (codes count from 0: set code - 1).
std::string edidStatusName(std::uint8_t statusCode);

// "IN1".."IN8", "All Inputs".
std::string edidTargetItem(int index);
// "HDMI OUT A".."HDMI OUT H".
std::string edidCopySourceItem(int index);

}  // namespace tessaroute::edid
