#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "link/LinkState.h"
#include "page/Page.h"

namespace tessaroute {

// A page as the main window hosts it: a child widget that renders page logic it does not own.
class PageWidget : public QWidget {
    Q_OBJECT
  public:
    using QWidget::QWidget;
    virtual Page& page() = 0;
};

// Makes the widget of one page, built by the page set, the first time the page is shown. The
// widget is created with `parent` as its parent; the main window places it in the page area.
// Returning nullptr leaves a placeholder.
using PageWidgetFactory = std::function<std::unique_ptr<PageWidget>(PageId id, Page& page, QWidget* parent)>;

}  // namespace tessaroute
