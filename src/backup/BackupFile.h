#pragma once

#include <string>
#include <variant>

#include "backup/MatrixBackup.h"

namespace tessaroute {
class Files;
}

namespace tessaroute::backup {

// A backup file read through the file seam's bounded read (what is not a regular file, or larger
// than a backup can be, is refused before it is read) and checked. The set-up, or why not, for
// the operator.
std::variant<MatrixBackup, std::string> loadBackupFile(Files& files, const std::string& path);

// Written atomically through the file seam: false when it could not be written.
bool saveBackupFile(Files& files, const std::string& path, const MatrixBackup& backup);

}  // namespace tessaroute::backup
