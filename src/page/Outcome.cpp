/*
 * Turns the result of a page's operation into one line of text. describe() joins the operation's
 * name, the optional detail and the name of how it ended; both names come from switches that
 * return string literals, so the pointers stay valid for the whole run.
 */
#include "page/Outcome.h"

namespace tessaroute {

const char* operationName(Operation operation) {
    switch (operation) {
        case Operation::Status:
            return "status";
        case Operation::Beep:
            return "beep";
        case Operation::Ir:
            return "IR";
        case Operation::Route:
            return "route";
        case Operation::Refresh:
            return "route read";
        case Operation::PresetSet:
            return "preset";
        case Operation::PortToPort:
            return "port to port";
        case Operation::EdidSet:
            return "EDID set";
        case Operation::EdidDefault:
            return "EDID default";
        case Operation::EdidCopy:
            return "EDID copy";
        case Operation::EdidDownload:
            return "EDID download";
        case Operation::EdidStatus:
            return "EDID status";
        case Operation::FirmwareUpgrade:
            return "firmware upgrade";
        case Operation::Configuration:
            return "network configuration";
        case Operation::Search:
            return "search";
        case Operation::Connect:
            return "connect";
        case Operation::DeviceRead:
            return "device read";
    }
    // Without a default case, compilers that check enum switches can warn when a new Operation has
    // no name here. A value outside the enumerators still gets a usable word.
    return "operation";
}

const char* outcomeKindName(OutcomeKind kind) {
    switch (kind) {
        case OutcomeKind::Done:
            return "confirmed";
        case OutcomeKind::Refused:
            return "refused by the matrix";
        case OutcomeKind::TimedOut:
            return "time-out";
        case OutcomeKind::LinkLost:
            return "link lost";
        case OutcomeKind::Standby:
            return "standby";
        case OutcomeKind::NotSent:
            return "not sent";
    }
    // Only a value outside the enumerators gets here; describe() then ends right after its colon
    // and space.
    return "";
}

std::string describe(const Outcome& outcome) {
    std::string text = operationName(outcome.operation);
    // The space comes with the detail, so an empty one leaves no gap: Beep with Standby gives
    // "beep: standby", Route with "input 3 to output B" and Done gives "route input 3 to output B:
    // confirmed".
    if (!outcome.detail.empty()) text += " " + outcome.detail;
    text += ": ";
    text += outcomeKindName(outcome.kind);
    return text;
}

}  // namespace tessaroute
