#include <gtest/gtest.h>

#include <QDateTime>
#include <QTime>
#include <QtGlobal>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>

#include "platform/LocalDayClock.h"

namespace tessaroute::testing {
namespace {

constexpr std::int64_t kDayMs = 24LL * 60 * 60 * 1000;

std::int64_t apart(std::int64_t a, std::int64_t b) {
    const std::int64_t d = std::llabs(a - b) % kDayMs;
    return std::min(d, kDayMs - d);  // across midnight too
}

// The kept offset gives the time of day the system's own local time gives, call after call, in a
// zone whose offset is not whole hours (a POSIX rule: no zone files needed).
TEST(LocalDayClock, TellsTheLocalTimeOfDay) {
    const QByteArray zone = qgetenv("TZ");
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", "XST-5:30");
    ::tzset();
    auto clock = localDayClock();
    for (int i = 0; i < 2000; ++i) {
        const std::int64_t ours = clock();
        ASSERT_GE(ours, 0);
        ASSERT_LT(ours, kDayMs);
        EXPECT_LE(apart(ours, QTime::currentTime().msecsSinceStartOfDay()), 50) << "call " << i;
        if (::testing::Test::HasFailure()) break;
    }
    EXPECT_GE(apart(clock(), QDateTime::currentDateTimeUtc().time().msecsSinceStartOfDay()),
              5 * 3600 * 1000 - 50)
        << "the zone's offset is in";
    if (hadZone)
        qputenv("TZ", zone);
    else
        qunsetenv("TZ");
    ::tzset();
}

}  // namespace
}  // namespace tessaroute::testing
