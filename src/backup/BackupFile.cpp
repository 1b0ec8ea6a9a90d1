/*
 * Puts a load through three checks in turn (size, reading, content), each failure returning a
 * sentence that names the path instead of a set-up, and saves a set-up as the bytes of its text.
 */
#include "backup/BackupFile.h"

#include "page/Files.h"

namespace tessaroute::backup {

std::variant<MatrixBackup, std::string> loadBackupFile(Files& files, const std::string& path) {
    const FileRead read = files.read(path, kMaxFileBytes);
    // Tested ahead of ok() so that an oversized file gets its own wording.
    if (read.problem == FileRead::Problem::TooLarge) return path + " is larger than a backup can be";
    if (!read.ok()) return "Cannot read " + path + ": " + read.reason(kMaxFileBytes);
    auto backup = readBackup(std::string(read.bytes.begin(), read.bytes.end()));
    if (const auto* why = std::get_if<std::string>(&backup)) return path + " refused: " + *why;
    return backup;
}

bool saveBackupFile(Files& files, const std::string& path, const MatrixBackup& backup) {
    const std::string text = writeBackup(backup);
    return files.write(path, ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace tessaroute::backup
