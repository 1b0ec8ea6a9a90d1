#pragma once

#include <cstdint>
#include <functional>

namespace tessaroute {

// Milliseconds of the local day, for the traffic lines' times. The offset from UTC is looked up
// at most once a second of wall time: each look-up reads the time-zone file, and a flood asks for
// the time thousands of times a second.
std::function<std::int64_t()> localDayClock();

}  // namespace tessaroute
