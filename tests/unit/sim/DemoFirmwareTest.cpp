#include <gtest/gtest.h>

#include "firmware/FirmwareCheck.h"
#include "sim/DemoFirmware.h"

namespace tessaroute::sim {
namespace {

// The demo's file loads as ready with the program's default key, and reads as no part with another.
TEST(DemoFirmware, IsReadyWithTheDefaultKeyOnly) {
    const Bytes file = demoFirmwareFile();
    const auto image = FirmwareImage::fromFile(file);
    ASSERT_TRUE(image);
    const firmware::FirmwareCheck check = firmware::checkFirmware(*image);
    EXPECT_EQ(check.verdict, firmware::Verdict::Ready);
    ASSERT_EQ(check.parts.size(), 2u);
    EXPECT_EQ(check.parts[0].part, 2);
    EXPECT_EQ(check.parts[0].dataLength, 3000u);
    EXPECT_EQ(check.parts[1].part, 3);
    EXPECT_EQ(check.parts[1].dataLength, 700u);

    const auto otherKey = FirmwareImage::fromFile(file, 0x5A);
    ASSERT_TRUE(otherKey);
    EXPECT_EQ(firmware::checkFirmware(*otherKey).verdict, firmware::Verdict::NoPart);
}

}  // namespace
}  // namespace tessaroute::sim
