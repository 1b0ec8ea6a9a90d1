#pragma once

#include <QPalette>
#include <QStyle>
#include <QVariant>
#include <QWidget>

#include "skin/Colours.h"

namespace tessaroute::skin {

// What a screen reader hears of a value read before the link was lost.
inline constexpr const char* kStaleDescription = "stale: read before the link was lost";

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

// Sets a property the page's style sheet selects on (`QLabel[stale="true"]`). Such a rule takes
// hold only when the widget is polished, so a widget already polished is polished again.
inline void setStyleProperty(QWidget& widget, const char* name, const QVariant& value) {
    if (widget.property(name) == value) return;
    widget.setProperty(name, value);
    if (!widget.testAttribute(Qt::WA_WState_Polished)) return;
    widget.style()->unpolish(&widget);
    widget.style()->polish(&widget);
    widget.update();
}

}  // namespace tessaroute::skin
