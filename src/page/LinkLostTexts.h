#pragma once

#include <string>

#include "link/LinkState.h"
#include "page/NoticeTexts.h"

namespace tessaroute {

// Which link went away and how; the notices beside it (NoticeTexts.h) are for links the program
// tried to open.
enum class LinkLossHow {
    PeerClosed,  // the matrix (or what stands for it) closed the TCP connection
    Broken,      // the TCP connection failed under us (reset, network gone)
    SerialGone,  // the serial port failed while open: unplugged, or its device went away
};

// How the link of `state`'s mode was lost, from what the link last reported.
LinkLossHow linkLossHow(const LinkState& state);

// "The matrix closed the connection.", "The serial port COM3 went away.": the one text the program
// shows, logs and prints when it reports a lost link itself, and the detail of LinkLost outcomes.
std::string linkLostText(LinkLossHow how, const LinkState& state);
inline std::string linkLostText(const LinkState& state) {
    return linkLostText(linkLossHow(state), state);
}

// What is said where the link is not there and nothing was tried: the loss when the link of the
// current mode went by itself, else the notice of a failed open or connect.
inline std::string noLinkText(const LinkState& state) {
    if (state.currentLinkLost()) return linkLostText(state);
    return state.tcp() ? notice::kConnectFailed : notice::kOpenComFailed;
}

}  // namespace tessaroute
