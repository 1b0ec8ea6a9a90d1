#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "shell/WindowPlace.h"

namespace tessaroute {
namespace {

// A 660 px wide window with a 31 px caption row, on a 1920x1040 screen and a second one to its
// right that starts lower down.
constexpr int kWidth = 660;
constexpr int kCaption = 31;
const std::vector<ScreenArea> kScreens = {{0, 0, 1920, 1040}, {1920, 200, 1280, 800}};

TEST(WindowPlace, AKeptPlaceIsUsedWhileTheCaptionRowCanBeReached) {
    struct Case {
        const char* kept;
        std::optional<WindowPlace> place;
    };
    const std::string huge = std::to_string(std::numeric_limits<int>::max());
    const std::string hugePlace = huge + "," + huge;
    const Case cases[] = {
        {"100,80", WindowPlace{100, 80}},
        {"0,0", WindowPlace{0, 0}},
        {"-560,0", WindowPlace{-560, 0}},  // 100 px of the row still on the screen
        {"-561,0", std::nullopt},          // 99 px
        {"1820,1009", WindowPlace{1820, 1009}},
        {"100,1010", std::nullopt},            // the row runs off the bottom
        {"100,-1", std::nullopt},              // the row starts above the top
        {"2500,500", WindowPlace{2500, 500}},  // on the second screen
        {"2500,100", std::nullopt},            // above the second screen, right of the first
        {"5000,5000", std::nullopt},           // a screen that has gone
        {"100", std::nullopt},
        {"100,", std::nullopt},
        {",80", std::nullopt},
        {"100,80,3", std::nullopt},
        {"1e2,80", std::nullopt},
        {" 100,80", std::nullopt},
        {"x,y", std::nullopt},
        {"", std::nullopt},
        {hugePlace.c_str(), std::nullopt},
        {"99999999999,0", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kept);
        EXPECT_EQ(restoredWindowPlace(c.kept, kWidth, kCaption, kScreens), c.place);
    }
    EXPECT_EQ(restoredWindowPlace("100,80", kWidth, kCaption, {}), std::nullopt);
}

// "Merge FW..." beside a main window on a 1280-wide screen: kept inside the available area.
TEST(WindowPlace, AWindowPlacedBesideAnotherStaysInsideTheScreen) {
    const ScreenArea screen{0, 0, 1280, 760};
    struct Case {
        const char* what;
        WindowPlace wanted;
        WindowPlace placed;
    };
    const Case cases[] = {
        {"room beside", {100, 40}, {100, 40}},
        {"past the right edge", {1168, 40}, {680, 40}},
        {"past the bottom", {100, 500}, {100, 460}},
        {"above and left of the screen", {-50, -20}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(placedInside(c.wanted, 600, 300, screen), c.placed);
    }
    // A second screen to the right: its own area counts.
    EXPECT_EQ(placedInside({3000, 10}, 600, 300, {1280, 0, 1920, 1080}), (WindowPlace{2600, 10}));
}

TEST(WindowPlace, TheTextReadsBackAsThePlace) {
    for (const WindowPlace place : {WindowPlace{100, 80}, WindowPlace{-300, 12}, WindowPlace{2500, 500}}) {
        SCOPED_TRACE(windowPlaceText(place));
        EXPECT_EQ(restoredWindowPlace(windowPlaceText(place), kWidth, kCaption, kScreens), place);
    }
}

}  // namespace
}  // namespace tessaroute
