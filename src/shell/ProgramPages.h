#pragma once

#include "page/PageSet.h"

namespace tessaroute {

class MainWindowLogic;

// The program's pages: the one list of them, one entry per page. The "General" page is wired to
// the main window's logic as it is built.
PageSet::Entries programPages(MainWindowLogic& logic);

}  // namespace tessaroute
