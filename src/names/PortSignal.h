#pragma once

namespace tessaroute {

// What the last port reading said of one port: a source on an input, a display on an output.
enum class PortSignal {
    Unknown,  // not read yet, or read before the link was lost
    Present,
    Absent,
};

}  // namespace tessaroute
