#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/CliCommandLine.h"

namespace tessaroute::cli {

// The "edid" commands: each drives the "EDID" page as the operator would, after its entry.
Built buildEdidSet(const std::vector<std::string>& words);
Built buildEdidDefault(const std::vector<std::string>& words);
Built buildEdidCopy(const std::vector<std::string>& words);
Built buildEdidDownload(const std::vector<std::string>& words);
Built buildEdidStatus(const std::vector<std::string>& words);

// "1".."8", "IN1".."IN8" or "all": the target list's index (8 for all inputs).
std::optional<int> parseEdidTarget(const std::string& word);
// A set code "1".."15", or an item of the mode list in any case, its trailing blank optional:
// the mode list's index ("Default EDID" included).
std::optional<int> parseEdidMode(const std::string& text);
// The codes and names for --help.
std::string edidModeHelp();

}  // namespace tessaroute::cli
