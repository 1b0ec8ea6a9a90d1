#pragma once

#include "link/Bytes.h"

namespace tessaroute::sim {

// A small firmware file as it lies on disk, for trying the upgrade against the simulator: part 2
// of 3,000 bytes and part 3 of 700, scrambled with the program's default key.
Bytes demoFirmwareFile();

}  // namespace tessaroute::sim
