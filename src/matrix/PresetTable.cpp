/*
 * Sets straight routing: output 3 gets entry 2, meaning input 3.
 */
#include "matrix/PresetTable.h"

namespace tessaroute {

void PresetTable::portToPort() {
    for (int n = 1; n <= matrix::kOutputs; ++n) set(n, static_cast<std::uint8_t>(n - 1));
}

}  // namespace tessaroute
