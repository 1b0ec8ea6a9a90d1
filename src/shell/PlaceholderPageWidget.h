#pragma once

#include <QSize>
#include <QString>

#include "shell/AppContext.h"
#include "shell/PageWidget.h"
#include "shell/PlaceholderPage.h"

namespace tessaroute {

// Stands in for a page that is not built yet: the page's size, its title in the middle, and the
// take-over step every page shares.
class PlaceholderPageWidget : public PageWidget {
    Q_OBJECT
  public:
    PlaceholderPageWidget(PageId id, AppContext& context, QWidget* parent = nullptr);
    ~PlaceholderPageWidget() override;

    Page& page() override { return page_; }
    PlaceholderPage& placeholder() { return page_; }

    // The page's title as its label shows it.
    static QString title(PageId id);
    // The page's size in pixels (two per dialog unit).
    static QSize pageSize(PageId id);

  private:
    PlaceholderPage page_;
};

// Placeholders for all four pages.
PageWidgetFactory placeholderPageFactory();
// The factory the program uses until the real pages are plugged in.
inline PageWidgetFactory defaultPageFactory() {
    return placeholderPageFactory();
}

}  // namespace tessaroute
