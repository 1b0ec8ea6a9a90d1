#pragma once

#include <QSize>
#include <QString>

#include "page/PageWidget.h"

namespace tessaroute {

// Stands in for a page that is not built yet: the page's size, its title in the middle, and the
// take-over step every page shares.
class PlaceholderPageWidget : public PageWidget {
    Q_OBJECT
  public:
    PlaceholderPageWidget(PageId id, Page& page, QWidget* parent = nullptr);
    ~PlaceholderPageWidget() override;

    Page& page() override { return page_; }

    // The page's title as its label shows it.
    static QString title(PageId id);
    // The page's size in pixels (two per dialog unit).
    static QSize pageSize(PageId id);

  private:
    Page& page_;
};

// Placeholder widgets for all four pages.
PageWidgetFactory placeholderPageFactory();

}  // namespace tessaroute
