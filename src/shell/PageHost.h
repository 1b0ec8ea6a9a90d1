#pragma once

#include "link/LinkState.h"
#include "shell/Page.h"

namespace tessaroute {

// The window that holds the pages: the main window's logic creates and shows pages through it.
class PageHost {
  public:
    virtual ~PageHost() = default;
    // The page, created on first use and kept for the rest of the run.
    virtual Page& ensurePage(PageId id) = 0;
    // The page if it has been created, else nullptr.
    virtual Page* createdPage(PageId id) = 0;
    // Shows this page and hides the three others.
    virtual void showOnly(PageId id) = 0;
};

}  // namespace tessaroute
