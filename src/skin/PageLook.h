#pragma once

#include <QPalette>
#include <QWidget>

#include "skin/Colours.h"

namespace tessaroute::skin {

// A page's fixed size, the program's background behind it and its style sheet, which names the page
// by `objectName`.
inline void dressPage(QWidget& page, const QString& objectName, QSize size, const QString& styleSheet) {
    page.setObjectName(objectName);
    page.setAttribute(Qt::WA_StyledBackground);
    page.setFixedSize(size);
    QPalette pal = page.palette();
    pal.setColor(QPalette::Window, Colours::background());
    page.setPalette(pal);
    page.setAutoFillBackground(true);
    page.setStyleSheet(styleSheet);
}

inline void dressPage(QWidget& page, const QString& objectName, QSize size, const char* styleSheet) {
    dressPage(page, objectName, size, QString::fromLatin1(styleSheet));
}

}  // namespace tessaroute::skin
