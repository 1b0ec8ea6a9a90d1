#pragma once

#include <optional>
#include <string>

#include "link/PageId.h"

namespace tessaroute {

enum class LinkMode { Serial, Tcp };

// The one process-wide link state that every page shares. Created by the application and handed
// to each page, never reached through a global.
struct LinkState {
    LinkMode mode = LinkMode::Serial;
    std::string matrixAddress;
    bool socketConnected = false;
    // Why the socket last closed: 0 when the peer closed it, otherwise the link's error code.
    int tcpCloseError = 0;
    bool linkUp = false;
    bool comOpen = false;
    int comPortNumber = 0;
    // The link that went away by itself, until something tries to open one again: a page that
    // cannot send says so, rather than naming an open or connect that never happened.
    std::optional<LinkMode> lostByItself;
    PageId activePage = PageId::General;

    bool tcp() const { return mode == LinkMode::Tcp; }
    // The link of the mode chosen now is the one that went by itself.
    bool currentLinkLost() const { return lostByItself == mode; }
};

}  // namespace tessaroute
