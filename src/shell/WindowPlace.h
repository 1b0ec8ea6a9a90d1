#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tessaroute {

// Where the main window was left: its top-left corner, kept in the settings as "x,y".
struct WindowPlace {
    int x = 0;
    int y = 0;
    bool operator==(const WindowPlace&) const = default;
};

// The part of a screen windows may use.
struct ScreenArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

std::string windowPlaceText(WindowPlace place);

// The kept place, when `text` is one and the window's caption row (`width` by `captionHeight`)
// placed there lies on one screen over its full height and at least kGrip pixels of its width, so
// the operator can still reach and drag it. Otherwise nothing: the window is centred instead.
std::optional<WindowPlace> restoredWindowPlace(const std::string& text, int width, int captionHeight,
                                               const std::vector<ScreenArea>& screens);

inline constexpr int kGrip = 100;

// The top-left corner for a `width` by `height` window wanted at `wanted`, moved the least so that
// it lies inside `area` (its top-left corner inside when it is larger than the area).
WindowPlace placedInside(WindowPlace wanted, int width, int height, const ScreenArea& area);

}  // namespace tessaroute
