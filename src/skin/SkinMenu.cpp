/*
 * Fixes the menu's look once, in the constructor, as a style sheet filled with the skin's colours;
 * a menu already made does not follow a later colour change.
 */
#include "skin/SkinMenu.h"

#include "skin/Colours.h"

namespace tessaroute::skin {

SkinMenu::SkinMenu(QWidget* parent) : QMenu(parent) {
    const auto css = [](const QColor& c) { return c.name(QColor::HexRgb); };
    // The colours go in by position, so their order must match the numbers; %3 serves both the
    // border and the disabled entries.
    setStyleSheet(QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; padding: 2px; }"
                                 "QMenu::item { padding: 4px 24px 4px 16px; background: transparent; }"
                                 "QMenu::item:selected { background: %4; color: %5; }"
                                 "QMenu::item:disabled { color: %3; }"
                                 "QMenu::separator { height: 1px; background: %6; margin: 3px 6px; }")
                      .arg(css(Colours::background()), css(Colours::unselectedLabelText()),
                           css(Colours::frame()), css(Colours::selectedLabelBackground()),
                           css(Colours::selectedLabelText()), css(Colours::separatorInner())));
}

}  // namespace tessaroute::skin
