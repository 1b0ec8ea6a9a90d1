/*
 * Writes the main window's position as text and checks it when it is read back, so that a window
 * is not restored where it cannot be reached. Text that is malformed, or a place that fits no
 * screen, gives no position.
 */
#include "shell/WindowPlace.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace tessaroute {

namespace {

// The whole text must be one number in int range: "-5" passes, while "", "12a", "+5" and " 5" do
// not.
std::optional<int> wholeNumber(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

}  // namespace

std::string windowPlaceText(WindowPlace place) {
    return std::to_string(place.x) + "," + std::to_string(place.y);
}

std::optional<WindowPlace> restoredWindowPlace(const std::string& text, int width, int captionHeight,
                                               const std::vector<ScreenArea>& screens) {
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos) return std::nullopt;
    const std::string_view all(text);
    const auto x = wholeNumber(all.substr(0, comma));
    // Only the first comma splits, so "1,2,3" leaves "2,3" here and is refused.
    const auto y = wholeNumber(all.substr(comma + 1));
    if (!x || !y) return std::nullopt;
    for (const ScreenArea& s : screens) {
        // Widened so that no sum below can overflow for any kept number.
        const long long left = std::max<long long>(*x, s.x);
        const long long right =
            std::min<long long>(static_cast<long long>(*x) + width, static_cast<long long>(s.x) + s.width);
        const bool rowInside =
            *y >= s.y && static_cast<long long>(*y) + captionHeight <= static_cast<long long>(s.y) + s.height;
        // With a screen from 0 to 1920 and a width of 800, x = 1820 leaves 100 pixels visible and
        // passes; x = 1850 leaves 70 and does not.
        if (rowInside && right - left >= kGrip) return WindowPlace{*x, *y};
    }
    return std::nullopt;
}

WindowPlace placedInside(WindowPlace wanted, int width, int height, const ScreenArea& area) {
    const auto fit = [](int at, int size, int first, int room) {
        // The lower bound is applied last, so an oversized window starts at the area's edge: size
        // 1000 in room 800 from 0, wanted at 50, gives min(50, -200) and then 0.
        return std::max(first, std::min(at, first + room - size));
    };
    return {fit(wanted.x, width, area.x, area.width), fit(wanted.y, height, area.y, area.height)};
}

}  // namespace tessaroute
