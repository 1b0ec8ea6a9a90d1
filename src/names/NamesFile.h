#pragma once

#include <cstddef>
#include <string>
#include <variant>

#include "names/MatrixNames.h"

namespace tessaroute {

// Sixteen names of 24 characters, each escaped as \uXXXX pairs, take under 5 kB: a larger file
// is no names file.
constexpr std::size_t kNamesFileCapacity = 64 * 1024;

// The names of one matrix as a small JSON file an installer carries to site:
// {"inputs": ["Laptop", "", ...], "outputs": ["Projector", ...]}, up to eight strings each.
std::string exportNames(const MatrixNames& names);

// The names in the file, or the message naming why it is refused.
std::variant<MatrixNames, std::string> importNames(const std::string& text);

}  // namespace tessaroute
