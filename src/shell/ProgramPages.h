#pragma once

#include "shell/PageWidget.h"

namespace tessaroute {

// The program's pages; the main window shows a placeholder for those not built yet.
PageWidgetFactory programPageFactory();

}  // namespace tessaroute
