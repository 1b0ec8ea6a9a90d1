#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "link/LinkState.h"
#include "shell/Page.h"

namespace tessaroute {

struct AppContext;

// A page as the main window hosts it: a child widget that owns its page logic.
class PageWidget : public QWidget {
    Q_OBJECT
  public:
    using QWidget::QWidget;
    virtual Page& page() = 0;
};

// Makes the widget of one page the first time it is chosen. The widget is created with `parent` as
// its parent; the main window places it in the page area. Returning nullptr leaves a placeholder.
using PageWidgetFactory =
    std::function<std::unique_ptr<PageWidget>(PageId id, AppContext& context, QWidget* parent)>;

}  // namespace tessaroute
