#pragma once

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace tessaroute::testing {

// The colour a widget's text is drawn in, as its first show would polish it.
inline QColor textColour(QWidget* widget) {
    widget->ensurePolished();
    return widget->palette().color(QPalette::WindowText);
}

}  // namespace tessaroute::testing
