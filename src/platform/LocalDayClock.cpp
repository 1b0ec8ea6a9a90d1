/*
 * Converts the current UTC time to milliseconds since local midnight, reusing the looked-up UTC
 * offset for less than a second.
 */
#include "platform/LocalDayClock.h"

#include <QDateTime>
#include <memory>

namespace tessaroute {

namespace {
constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;
constexpr qint64 kOffsetKeptMs = 1000;

struct Offset {
    qint64 lookedUpAt = 0;
    qint64 ms = 0;
    bool known = false;
};
}  // namespace

std::function<std::int64_t()> localDayClock() {
    // Copies of the returned function share one cached offset through the shared pointer.
    return [offset = std::make_shared<Offset>()]() -> std::int64_t {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // A clock set back looks the offset up afresh too.
        if (!offset->known || now - offset->lookedUpAt >= kOffsetKeptMs || now < offset->lookedUpAt) {
            offset->ms = static_cast<qint64>(QDateTime::fromMSecsSinceEpoch(now).offsetFromUtc()) * 1000;
            offset->lookedUpAt = now;
            offset->known = true;
        }
        // Adding a day before the second remainder keeps the result in 0..86399999: a sum of -1
        // leaves -1, then 86399999.
        return ((now + offset->ms) % kDayMs + kDayMs) % kDayMs;
    };
}

}  // namespace tessaroute
