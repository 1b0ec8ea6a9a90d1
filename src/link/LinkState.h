#pragma once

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
    // The link went away by itself and nothing has tried to open it since: a page that cannot send
    // says so, rather than naming an open or connect that never happened.
    bool lostByItself = false;
    PageId activePage = PageId::General;

    bool tcp() const { return mode == LinkMode::Tcp; }
};

}  // namespace tessaroute
