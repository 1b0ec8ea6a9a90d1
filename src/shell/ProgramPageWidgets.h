#pragma once

#include "page/PageWidget.h"

namespace tessaroute {

// The widgets of the program's pages, one line per page of programPages(); a page without one
// shows the placeholder.
PageWidgetFactory programPageWidgets();

}  // namespace tessaroute
