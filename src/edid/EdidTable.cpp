/*
 * Translates between list indexes, wire codes and the texts the user reads. Mode names sit in one
 * table that serves both the mode list and the status names; the code that selects a mode is its
 * index plus one, while a reported status uses the index itself. An index outside its list gives
 * empty text or no code, but each status code gets some name.
 */
#include "edid/EdidTable.h"

#include <array>

namespace tessaroute::edid {

namespace {

constexpr std::array<std::string_view, kEdidModeCount> kModeItems = {
    "1080i,Stereo Audio 2.0", "1080i,Dolby/DTS 5.1",   "1080i,HD Audio 7.1",  "1080p,Stereo Audio 2.0",
    "1080p,Dolby/DTS 5.1",    "1080p,HD Audio 7.1",    "3D,Stereo Audio 2.0", "3D,Dolby/DTS 5.1",
    "3D,HD Audio 7.1",        "4K2K,Stereo Audio 2.0", "4K2K,Dolby/DTS 5.1",  "4K2K,HD Audio 7.1",
    "DVI 1024X768 ",          "DVI 1920X1080 ",        "DVI 1920X1200 ",      "Default EDID",
};

// Status codes 15 + n: a copy of output n's display.
constexpr std::uint8_t kFirstCopyStatus = 15;

}  // namespace

std::string_view edidModeItem(int index) {
    if (index < 0 || index >= kEdidModeCount) return {};
    return kModeItems[static_cast<std::size_t>(index)];
}

std::optional<std::uint8_t> edidSetCode(int index) {
    if (index < 0 || index >= kDefaultEdidMode) return std::nullopt;
    return static_cast<std::uint8_t>(index + 1);
}

std::string edidStatusName(std::uint8_t statusCode) {
    // Code 15 is left out here although the table has a sixteenth item: as a status it already
    // means a copy of the first output.
    if (statusCode < kDefaultEdidMode) {
        std::string_view item = kModeItems[statusCode];
        while (item.ends_with(' ')) item.remove_suffix(1);  // the DVI items' blank is the list's only
        return std::string(item);
    }
    // Codes 15 to 22 are copies: 17 gives 17 - 15 = 2, so "Copy HDMI OUT C". From 23 up it is a
    // download.
    if (statusCode < kFirstCopyStatus + kOutputCount)
        return "Copy " + edidCopySourceItem(statusCode - kFirstCopyStatus);
    return kUserDefine;
}

std::string edidTargetItem(int index) {
    if (index == kAllInputs) return "All Inputs";
    if (index < 0 || index > kAllInputs) return {};
    return "IN" + std::to_string(index + 1);
}

std::string edidCopySourceItem(int index) {
    if (index < 0 || index >= kOutputCount) return {};
    return std::string("HDMI OUT ") + static_cast<char>('A' + index);
}

}  // namespace tessaroute::edid
