#pragma once

#include <optional>

namespace tessaroute::matrix {

constexpr int kOutputs = 8;
constexpr int kInputs = 8;

// Timer ids of the "Matrix" page. Route exchanges use 1..16, the status refresh 18..33; each
// exchange waits twice, on two consecutive ids.
constexpr int kRouteFirstTimeout(int output) {
    return 2 * output - 1;
}
constexpr int kRouteFinalTimeout(int output) {
    return 2 * output;
}
constexpr int kRefreshFirstTimeout(int output) {
    return 16 + 2 * output;
}
constexpr int kRefreshFinalTimeout(int output) {
    return 17 + 2 * output;
}
// The exchange engine's keys: one route exchange and one refresh query per output.
constexpr int kRouteExchange(int output) {
    return output;
}
constexpr int kRefreshExchange(int output) {
    return kOutputs + output;
}
constexpr int kNoticeTimer = 59;
constexpr int kProgressTimer = 60;
constexpr int kClickFirstTimeoutMs = 3000;
constexpr int kSequenceFirstTimeoutMs = 5000;
constexpr int kFinalTimeoutMs = 5000;
constexpr int kRefreshFirstQueryMs = 3000;
constexpr int kRefreshLaterQueryMs = 5000;

// What a timer guards: the exchange it belongs to, and which of its two time-outs it is.
enum class Exchange { Route, Refresh, Notice, Progress };
enum class Guard { FirstTimeout, FinalTimeout, None };

struct TimerRole {
    Exchange exchange;
    Guard guard;
    int output;  // 1..8 for Route and Refresh, 0 otherwise
};

constexpr std::optional<TimerRole> timerRole(int id) {
    for (int k = 1; k <= kOutputs; ++k) {
        if (id == kRouteFirstTimeout(k)) return TimerRole{Exchange::Route, Guard::FirstTimeout, k};
        if (id == kRouteFinalTimeout(k)) return TimerRole{Exchange::Route, Guard::FinalTimeout, k};
        if (id == kRefreshFirstTimeout(k)) return TimerRole{Exchange::Refresh, Guard::FirstTimeout, k};
        if (id == kRefreshFinalTimeout(k)) return TimerRole{Exchange::Refresh, Guard::FinalTimeout, k};
    }
    if (id == kNoticeTimer) return TimerRole{Exchange::Notice, Guard::None, 0};
    if (id == kProgressTimer) return TimerRole{Exchange::Progress, Guard::None, 0};
    return std::nullopt;
}

}  // namespace tessaroute::matrix
