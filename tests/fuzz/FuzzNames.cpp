// Arbitrary bytes as a names file: an import either refuses with a message or gives names that
// keep every rule, and those names written out and read again come back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>

#include "names/NamesFile.h"

using namespace tessaroute;

#define CHECK(condition) \
    if (!(condition)) std::abort()

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto imported = importNames(text);
    if (const auto* refused = std::get_if<std::string>(&imported)) {
        CHECK(!refused->empty());
        return 0;
    }
    const MatrixNames& names = std::get<MatrixNames>(imported);
    CHECK(!namesProblem(names));
    const auto again = importNames(exportNames(names));
    CHECK(std::holds_alternative<MatrixNames>(again));
    CHECK(std::get<MatrixNames>(again) == names);
    return 0;
}
