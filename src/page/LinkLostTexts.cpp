/*
 * Classifies a lost link from the last reported state and builds the sentence for it from a
 * constant table.
 */
#include "page/LinkLostTexts.h"

namespace tessaroute {

namespace {

struct LostText {
    LinkLossHow how;
    const char* before;  // the COM entry's name, if any, goes between the two parts
    const char* after;
};

constexpr LostText kLostTexts[] = {
    {LinkLossHow::PeerClosed, "The matrix closed the connection.", ""},
    {LinkLossHow::Broken, "The connection to the matrix was lost.", ""},
    {LinkLossHow::SerialGone, "The serial port ", " went away."},
};

}  // namespace

LinkLossHow linkLossHow(const LinkState& state) {
    if (!state.tcp()) return LinkLossHow::SerialGone;
    // A close error of 0 counts as an orderly close by the peer, any other value as a broken
    // connection.
    return state.tcpCloseError == 0 ? LinkLossHow::PeerClosed : LinkLossHow::Broken;
}

std::string linkLostText(LinkLossHow how, const LinkState& state) {
    for (const LostText& entry : kLostTexts) {
        if (entry.how != how) continue;
        std::string text = entry.before;
        // Port 3 fills the gap as "COM3"; a number of 0 or less leaves plain "COM".
        if (how == LinkLossHow::SerialGone)
            text +=
                state.comPortNumber > 0 ? "COM" + std::to_string(state.comPortNumber) : std::string("COM");
        return text + entry.after;
    }
    // Reached only for a kind that has no table row.
    return {};
}

}  // namespace tessaroute
