#include "backup/BackupFile.h"

#include <filesystem>
#include <system_error>

#include "page/Files.h"

namespace tessaroute::backup {

std::variant<MatrixBackup, std::string> loadBackupFile(Files& files, const std::string& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status)) return "Cannot read " + path;
    if (!std::filesystem::is_regular_file(status)) return path + " is not a regular file";
    const auto size = std::filesystem::file_size(path, error);
    if (error) return "Cannot read " + path;
    if (size > kMaxFileBytes) return path + " is larger than a backup can be";
    const auto bytes = files.read(path);
    if (!bytes) return "Cannot read " + path;
    // It may have grown between the look and the read.
    if (bytes->size() > kMaxFileBytes) return path + " is larger than a backup can be";
    auto read = readBackup(std::string(bytes->begin(), bytes->end()));
    if (const auto* why = std::get_if<std::string>(&read)) return path + " refused: " + *why;
    return read;
}

bool saveBackupFile(Files& files, const std::string& path, const MatrixBackup& backup) {
    const std::string text = writeBackup(backup);
    return files.write(path, ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace tessaroute::backup
