#pragma once

#include <string>
#include <variant>

#include "names/MatrixNames.h"

namespace tessaroute {

// The names of one matrix as a small JSON file an installer carries to site:
// {"inputs": ["Laptop", "", ...], "outputs": ["Projector", ...]}, up to eight strings each.
std::string exportNames(const MatrixNames& names);

// The names in the file, or the message naming why it is refused.
std::variant<MatrixNames, std::string> importNames(const std::string& text);

}  // namespace tessaroute
