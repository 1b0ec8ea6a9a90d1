/*
 * Draws a flat four-digit display without a frame, and remembers its text so that repeated updates
 * with the same value cost no redraw.
 */
#include "skin/DigitDisplay.h"

#include <QPainter>

namespace tessaroute::skin {

DigitDisplay::DigitDisplay(QWidget* parent) : QLCDNumber(parent) {
    setSegmentStyle(QLCDNumber::Flat);
    setFrameStyle(QFrame::NoFrame);
    setDigitCount(4);
    // Needed for the Window colour from setColours() to be painted behind the digits.
    setAutoFillBackground(true);
}

void DigitDisplay::setColours(const QColor& background, const QColor& lit, const QColor& unlit) {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, background);
    pal.setColor(QPalette::WindowText, lit);
    pal.setColor(QPalette::Light, lit);
    pal.setColor(QPalette::Dark, unlit);
    setPalette(pal);
}

void DigitDisplay::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    display(text);
    // Gives screen readers the text that the segments only draw.
    setAccessibleDescription(text);
}

void DigitDisplay::paintEvent(QPaintEvent* event) {
    // Counts real paint events, including those caused by the window system and not by setText().
    ++redraws_;
    QLCDNumber::paintEvent(event);
}

}  // namespace tessaroute::skin
