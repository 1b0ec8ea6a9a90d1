#include <gtest/gtest.h>

#include "sim/OptionValues.h"

namespace tessaroute::sim {
namespace {

TEST(OptionValues, PortSets) {
    using Set = std::array<bool, 8>;
    EXPECT_EQ(parsePortSet("1,2,5"), (Set{true, true, false, false, true, false, false, false}));
    EXPECT_EQ(parsePortSet("none"), Set{});
    EXPECT_EQ(parsePortSet("all"), (Set{true, true, true, true, true, true, true, true}));
    for (const char* bad : {"0", "9", "1,,2", "", "x"}) EXPECT_FALSE(parsePortSet(bad)) << bad;
}

TEST(OptionValues, Routes) {
    using Routes = std::array<std::uint8_t, 8>;
    EXPECT_EQ(parseRoutes("8,7,6,5,4,3,2,1"), (Routes{8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(parseRoutes("0,2,3,4,5,6,7,255"), (Routes{0, 2, 3, 4, 5, 6, 7, 255}));
    for (const char* bad : {"1,2,3", "1,2,3,4,5,6,7,8,1", "1,2,3,4,5,6,7,256"})
        EXPECT_FALSE(parseRoutes(bad)) << bad;
}

TEST(OptionValues, Scalars) {
    EXPECT_EQ(parseSwitch("on"), true);
    EXPECT_EQ(parseSwitch("off"), false);
    EXPECT_FALSE(parseSwitch("yes"));
    EXPECT_EQ(parsePair("1.2", '.'), (std::array<std::uint8_t, 2>{1, 2}));
    EXPECT_EQ(parsePair("8x8", 'x'), (std::array<std::uint8_t, 2>{8, 8}));
    EXPECT_FALSE(parsePair("1.2.3", '.'));
    EXPECT_EQ(parseMac("02:00:00:00:00:01"), (std::array<std::uint8_t, 6>{2, 0, 0, 0, 0, 1}));
    EXPECT_EQ(parseMac("A0B1C2D3E4F5"), (std::array<std::uint8_t, 6>{0xA0, 0xB1, 0xC2, 0xD3, 0xE4, 0xF5}));
    EXPECT_FALSE(parseMac("A0B1C2D3E4"));
    EXPECT_FALSE(parseMac("A0B1C2D3E4GG"));
    EXPECT_EQ(parseIpv4("192.168.0.7"), (std::array<std::uint8_t, 4>{192, 168, 0, 7}));
    EXPECT_FALSE(parseIpv4("192.168.0.256"));
}

TEST(OptionValues, Delays) {
    auto all = parseDelay("250");
    ASSERT_TRUE(all);
    EXPECT_EQ(all->key, FaultKey{});
    EXPECT_EQ(all->ms, 250);
    auto one = parseDelay("01:04:05:900");
    ASSERT_TRUE(one);
    EXPECT_EQ(one->key, (FaultKey{1, 4, 5}));
    EXPECT_EQ(one->ms, 900);
    EXPECT_FALSE(parseDelay("02:03:x"));
    EXPECT_FALSE(parseDelay("02:500"));
}

}  // namespace
}  // namespace tessaroute::sim
