#pragma once

#include <array>

#include "backup/MatrixBackup.h"

namespace tessaroute {
class Settings;
}

namespace tessaroute::backup {

// The routing presets as the program keeps them in its settings (a row not kept, or kept in a
// form that no longer fits, reads as the first-run row, as the "Matrix" page reads it).
std::array<Preset, kPorts> keptPresets(const Settings* settings);
void storePresets(Settings& settings, const std::array<Preset, kPorts>& presets);

}  // namespace tessaroute::backup
