#pragma once

#include <memory>
#include <string>

#include "backup/MatrixBackup.h"
#include "link/LinkState.h"
#include "page/Outcome.h"

namespace tessaroute::server {

// One operation a client asked for. Ports are 1..8; an EDID target of 8 is every input.
struct Operation {
    // Backup: everything read, as a backup reads it; Restore: `backup`'s routes and EDIDs applied.
    enum class Kind { Route, Refresh, Status, Beep, Ir, EdidSet, EdidCopy, Preset, Backup, Restore };
    Kind kind = Kind::Refresh;
    int output = 0;   // Route: 1..8
    int input = 0;    // Route: 1..8; EDID: the target list's index (0..7, 8 for all)
    bool on = false;  // Beep, Ir
    int mode = 0;     // EdidSet: the mode list's index (the default EDID included)
    int source = 0;   // EdidCopy: output 0..7
    int preset = 0;   // Preset: row 1..8
    std::shared_ptr<const backup::MatrixBackup> backup = {};  // Restore
    bool withNetwork = false;                                 // Restore
};

// How it ended, from the pages' outcome.
struct OperationResult {
    enum class Code { Done, Refused, Standby, TimedOut, NoLink, QueueFull };
    Code code = Code::Done;
    std::string detail;
};

// The backup engine runs these, switching pages itself, step by step.
inline bool backupKind(Operation::Kind kind) {
    return kind == Operation::Kind::Backup || kind == Operation::Kind::Restore;
}
// The page an operation runs on (a backup's and a restore's reads start on "General").
PageId pageOf(Operation::Kind kind);
// The page's outcome ends `operation`.
bool endedBy(const Operation& operation, const Outcome& outcome);
OperationResult resultOf(const Outcome& outcome);

}  // namespace tessaroute::server
