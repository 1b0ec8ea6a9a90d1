#pragma once

#include <string>

#include "link/Bytes.h"
#include "link/LinkTraffic.h"
#include "names/MatrixNames.h"

namespace tessaroute::console {

// What a frame or block on the link means, in a few words ("route input 3 to output B", "status
// of IN5: connected"); empty when the program does not know it. Routes name the ports with their
// names where set ("route Laptop (3) to Projector (B)").
std::string frameMeaning(TrafficDirection direction, ByteView bytes, const MatrixNames& names = {});

}  // namespace tessaroute::console
