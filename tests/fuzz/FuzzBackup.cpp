// Arbitrary bytes as a backup file: the reader either refuses, naming why, or gives a set-up that
// written out and read again comes back the same, and that compares as matching with itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>

#include "backup/BackupDiff.h"
#include "backup/MatrixBackup.h"

using namespace tessaroute::backup;

#define CHECK(condition) \
    if (!(condition)) std::abort()

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto read = readBackup(text);
    if (const auto* refused = std::get_if<std::string>(&read)) {
        CHECK(!refused->empty());
        return 0;
    }
    const MatrixBackup& backup = std::get<MatrixBackup>(read);
    for (const int input : backup.routes) CHECK(input >= 1 && input <= kPorts);
    const auto again = readBackup(writeBackup(backup));
    CHECK(std::holds_alternative<MatrixBackup>(again));
    CHECK(std::get<MatrixBackup>(again) == backup);
    CHECK(differences(backup, backup).empty());
    return 0;
}
