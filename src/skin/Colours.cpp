/*
 * Holds the fixed colours of the program's windows in one place, and derives the faded form of a
 * colour from them.
 */
#include "skin/Colours.h"

namespace tessaroute::skin {

QColor Colours::background() {
    return {30, 144, 225};
}
QColor Colours::captionText() {
    return {255, 255, 251};
}
QColor Colours::selectedLabelText() {
    return Qt::black;
}
QColor Colours::selectedLabelBackground() {
    return {240, 245, 230};
}
QColor Colours::unselectedLabelText() {
    return Qt::white;
}
QColor Colours::separatorOuter() {
    // The same value as background(), so the outer separator line blends into the page and the
    // inner one, with less green, shows as darker.
    return {30, 144, 225};
}
QColor Colours::separatorInner() {
    return {30, 115, 225};
}
QColor Colours::connected() {
    return {0, 255, 0};
}
QColor Colours::disconnected() {
    return {255, 0, 0};
}
QColor Colours::frame() {
    return {128, 128, 128};
}
QColor Colours::popupBackground() {
    return Qt::black;
}
QColor Colours::popupText() {
    return Qt::white;
}

QColor Colours::keyboardFocus() {
    return {255, 170, 0};
}

// Averages each channel with the grey, rounding down: connected green 0,255,0 becomes 85,217,97.
// The result is opaque whatever the alpha of the input.
QColor Colours::stale(const QColor& colour) {
    const QColor grey(170, 180, 195);
    return QColor((colour.red() + grey.red()) / 2, (colour.green() + grey.green()) / 2,
                  (colour.blue() + grey.blue()) / 2);
}

}  // namespace tessaroute::skin
