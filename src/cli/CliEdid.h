#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/CliCommandLine.h"

namespace tessaroute::cli {

// The "edid" commands: each drives the "EDID" page as the operator would, after its entry.
// An input word is a number, IN1..IN8, all or an input's name.
Built buildEdidSet(const CommandWords& given);
Built buildEdidDefault(const CommandWords& given);
Built buildEdidCopy(const CommandWords& given);
Built buildEdidDownload(const CommandWords& given);
Built buildEdidStatus(const CommandWords& given);

// "1".."8", "IN1".."IN8" or "all": the target list's index (8 for all inputs).
std::optional<int> parseEdidTarget(const std::string& word);
// A set code "1".."15", or an item of the mode list in any case, its trailing blank optional:
// the mode list's index ("Default EDID" included).
std::optional<int> parseEdidMode(const std::string& text);
// The codes and names for --help.
std::string edidModeHelp();

}  // namespace tessaroute::cli
