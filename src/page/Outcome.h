#pragma once

#include <string>

#include "link/LinkState.h"

namespace tessaroute {

// What a page's operation was.
enum class Operation {
    Status,        // the port-state query (device, size, version, ports)
    Beep,          // the beeper switch, or its setting read
    Ir,            // the IR switch, or its setting read
    Route,         // one input to one output
    Refresh,       // the eight routes read
    PresetSet,     // a preset, or "All Output", applied output by output
    PortToPort,    // inputs 1..8 to outputs 1..8
    EdidSet,       // a built-in EDID
    EdidDefault,   // the matrix's default EDID
    EdidCopy,      // a display's EDID copied
    EdidDownload,  // an EDID file downloaded
    EdidStatus,    // the eight inputs' EDID read
    FirmwareUpgrade,
    Configuration,  // the network configuration sent by UDP
    Search,         // the UDP search for matrices
    Connect,        // the link opened on the "General" page
    DeviceRead,     // the device line and version read once "Connect" opened the link
};

// How it ended.
enum class OutcomeKind {
    Done,      // what was asked was confirmed or read (`detail` says what)
    Refused,   // the matrix answered that it did not do it
    TimedOut,  // no answer within the last wait
    LinkLost,  // the link went away under it
    Standby,   // the matrix reported standby
    NotSent,   // refused before anything was sent (`detail` says why)
};

// The reason of a NotSent outcome when the link the operation needs is not open.
inline constexpr const char* kLinkNotOpen = "the link is not open";

// The one result of one operation, published by the page that ran it.
struct Outcome {
    PageId page = PageId::General;
    Operation operation = Operation::Status;
    OutcomeKind kind = OutcomeKind::Done;
    // The input or output (1..8) the operation was about, 0 for all or none.
    int target = 0;
    // What was confirmed or read ("input 3 to output B"), or why it was refused.
    std::string detail;

    bool done() const { return kind == OutcomeKind::Done; }
};

const char* operationName(Operation operation);
const char* outcomeKindName(OutcomeKind kind);
// "route: time-out", "EDID set IN3: confirmed", for event lines and messages.
std::string describe(const Outcome& outcome);

}  // namespace tessaroute
