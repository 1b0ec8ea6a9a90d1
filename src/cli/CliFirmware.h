#pragma once

#include <string>
#include <vector>

#include "cli/CliCommandLine.h"

namespace tessaroute::cli {

// "fw merge --main A.bin --slave B.bin --ir C.bin --panel D.bin [--key KK]": the images merged into
// one firmware file beside the last of them, as the "Merge FW" panel does; no link needed.
Built buildFwMerge(const CommandWords& given);
std::vector<std::string> fwMergeOptions();
// "fw upgrade FILE [--key KK]": the "FW Upgrade" page's upgrade; Ctrl-C waits for the part on its way.
Built buildFwUpgrade(const CommandWords& given);

}  // namespace tessaroute::cli
