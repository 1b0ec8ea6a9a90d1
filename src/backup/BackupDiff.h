#pragma once

#include <string>
#include <vector>

#include "backup/MatrixBackup.h"

namespace tessaroute::backup {

// One field where the matrix (and what the program keeps for it) differs from a backup file.
struct Difference {
    enum class Field { Route, Edid, InputName, OutputName, Preset, Network };
    Field field;
    int index;         // the output, input or preset row, 1..8 (0 for the network record)
    std::string text;  // "output B: input 3 here, input 5 in the file"
    bool operator==(const Difference&) const = default;
};

// Every difference, routes first, then EDIDs, names, presets and the network record (listed
// only when both hold one: a backup made over a serial link has none). Device and firmware are
// not set-up: a clone may run another version, so they are not compared.
std::vector<Difference> differences(const MatrixBackup& here, const MatrixBackup& file);

// "matches", or one line per difference.
std::vector<std::string> comparisonLines(const std::vector<Difference>& differences);

}  // namespace tessaroute::backup
