#pragma once

#include "page/PageWidget.h"

namespace tessaroute {

// The widget of each page of visitProgramPages(), made on the page's logic; nullptr when the page
// is not the logic its entry builds.
PageWidgetFactory programPageWidgets();

}  // namespace tessaroute
