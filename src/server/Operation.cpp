/*
 * Maps the server's operations onto the pages that carry them out and back again. pageOf names the
 * page for a kind, endedBy decides whether an outcome from the pages belongs to the running
 * operation, and resultOf turns that outcome into the code a client gets. The functions keep no
 * state, so the answer depends on the arguments alone.
 */
#include "server/Operation.h"

namespace tessaroute::server {

namespace {

using Kind = Operation::Kind;
using Code = OperationResult::Code;

// Backup and Restore have no page operation of their own and share the fallback, Status.
tessaroute::Operation outcomeOperation(Kind kind) {
    switch (kind) {
        case Kind::Route:
            return tessaroute::Operation::Route;
        case Kind::Refresh:
            return tessaroute::Operation::Refresh;
        case Kind::Status:
            return tessaroute::Operation::Status;
        case Kind::Beep:
            return tessaroute::Operation::Beep;
        case Kind::Ir:
            return tessaroute::Operation::Ir;
        case Kind::EdidSet:
            return tessaroute::Operation::EdidSet;
        case Kind::EdidCopy:
            return tessaroute::Operation::EdidCopy;
        case Kind::Preset:
            return tessaroute::Operation::PresetSet;
        case Kind::Backup:
        case Kind::Restore:
            break;
    }
    return tessaroute::Operation::Status;
}

}  // namespace

PageId pageOf(Kind kind) {
    switch (kind) {
        case Kind::Route:
        case Kind::Refresh:
        case Kind::Preset:
            return PageId::Matrix;
        case Kind::EdidSet:
        case Kind::EdidCopy:
            return PageId::Edid;
        case Kind::Status:
        case Kind::Beep:
        case Kind::Ir:
        case Kind::Backup:  // its reads start there
        case Kind::Restore:
            return PageId::General;
    }
    return PageId::General;
}

bool endedBy(const Operation& operation, const Outcome& outcome) {
    // The default EDID is one of the modes of an EdidSet, and pages report it as EdidDefault, so
    // either outcome ends the operation.
    if (operation.kind == Kind::EdidSet)
        return outcome.operation == tessaroute::Operation::EdidSet ||
               outcome.operation == tessaroute::Operation::EdidDefault;
    if (outcome.operation != outcomeOperation(operation.kind)) return false;
    // The output must match too: while output 3 is being routed, a Route outcome for output 2 does
    // not end it.
    if (operation.kind == Kind::Route) return outcome.target == operation.output;
    return true;
}

OperationResult resultOf(const Outcome& outcome) {
    switch (outcome.kind) {
        case OutcomeKind::Done:
            return {Code::Done, outcome.detail};
        case OutcomeKind::Refused:
            return {Code::Refused, outcome.detail};
        case OutcomeKind::Standby:
            return {Code::Standby, outcome.detail};
        case OutcomeKind::TimedOut:
            return {Code::TimedOut, outcome.detail};
        case OutcomeKind::LinkLost:
            return {Code::NoLink, outcome.detail};
        case OutcomeKind::NotSent:
            break;
    }
    // NotSent covers two cases told apart by the detail text alone: kLinkNotOpen becomes NoLink,
    // and another text becomes Refused. Changing how that text is passed on would change the code
    // clients see.
    return {outcome.detail == kLinkNotOpen ? Code::NoLink : Code::Refused, outcome.detail};
}

}  // namespace tessaroute::server
