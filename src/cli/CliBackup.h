#pragma once

#include "cli/CliCommandLine.h"

namespace tessaroute::cli {

// "backup FILE", "compare FILE", "restore FILE [--yes] [--with-network]": the set-up read from the
// matrix as the pages read it (backup/BackupEngine.h).
Built buildBackup(const CommandWords& given);
Built buildCompare(const CommandWords& given);
Built buildRestore(const CommandWords& given);

}  // namespace tessaroute::cli
