#pragma once

#include "link/LinkState.h"

namespace tessaroute {

// The window that holds the pages: the main window's logic shows pages through it, after the page
// set has built them.
class PageHost {
  public:
    virtual ~PageHost() = default;
    // Shows this page and hides the three others.
    virtual void showOnly(PageId id) = 0;
};

}  // namespace tessaroute
