#pragma once

#include <QWidget>

#include "shell/Page.h"

namespace tessaroute {

// A page as the main window hosts it: a child widget that owns its page logic.
class PageWidget : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual Page& page() = 0;
};

}  // namespace tessaroute
