/*
 * Drives guarded exchanges using the timers themselves as state: which timer of an exchange's span
 * runs tells which attempt is out, and no separate counter is kept. start() opens the first wait,
 * onTimer() or resendNow() moves to the next, and take() or the last expiry ends it. Waits without
 * a timer live in a set beside this and count only as waiting.
 */
#include "page/GuardedExchange.h"

#include <algorithm>

namespace tessaroute {

const GuardedExchange::Guard* GuardedExchange::find(int exchange) const {
    for (const Guard& g : guards_)
        if (g.exchange == exchange) return &g;
    return nullptr;
}

void GuardedExchange::stopTimers(const Guard& g) {
    // Covers the whole span, as any of its waits may be the one running: first timer 13 with two
    // waits stops 13 and 14.
    for (int w = 0; w < g.waits; ++w) timers_.stop(g.firstTimer + w);
}

void GuardedExchange::start(int exchange, std::optional<int> firstMs) {
    const Guard* g = find(exchange);
    if (!g) return;
    awaited_.erase(exchange);
    // A restart during a resend wait would otherwise leave that later timer running beside the
    // first.
    stopTimers(*g);
    if (handlers_.send) handlers_.send(exchange, 0);
    timers_.start(g->firstTimer, firstMs.value_or(g->firstMs));
}

bool GuardedExchange::take(int exchange) {
    if (!waiting(exchange)) return false;
    answered(exchange);
    return true;
}

void GuardedExchange::answered(int exchange) {
    awaited_.erase(exchange);
    if (const Guard* g = find(exchange)) stopTimers(*g);
}

bool GuardedExchange::resendNow(int exchange) {
    const Guard* g = find(exchange);
    if (!g) return false;
    // The bound leaves out the last wait, which has no attempt after it: with two waits only the
    // first can be cut short.
    for (int w = 0; w + 1 < g->waits; ++w) {
        if (!timers_.isRunning(g->firstTimer + w)) continue;
        timers_.stop(g->firstTimer + w);
        if (handlers_.send) handlers_.send(exchange, w + 1);
        timers_.start(g->firstTimer + w + 1, g->resendMs);
        return true;
    }
    return false;
}

void GuardedExchange::stopAll() {
    awaited_.clear();
    for (const Guard& g : guards_) stopTimers(g);
}

bool GuardedExchange::anyWaiting() const {
    return !awaited_.empty() ||
           std::any_of(guards_.begin(), guards_.end(), [this](const Guard& g) { return waiting(g.exchange); });
}

std::optional<GuardedExchange::Role> GuardedExchange::roleOf(int timerId) const {
    // With first timer 13 and two waits, id 13 is attempt 0, id 14 is attempt 1 and id 15 belongs
    // to no row here.
    for (const Guard& g : guards_)
        if (timerId >= g.firstTimer && timerId < g.firstTimer + g.waits)
            return Role{g.exchange, timerId - g.firstTimer};
    return std::nullopt;
}

GuardedExchange::Stage GuardedExchange::stage(int exchange) const {
    const Guard* g = find(exchange);
    if (!g) return Stage::Idle;
    // Looks from the last wait down, so the latest attempt decides; every wait after the first
    // reads Resent.
    for (int w = g->waits - 1; w >= 0; --w)
        if (timers_.isRunning(g->firstTimer + w)) return w == 0 ? Stage::Sent : Stage::Resent;
    return Stage::Idle;
}

bool GuardedExchange::onTimer(int id) {
    const auto role = roleOf(id);
    if (!role) return false;
    // find() cannot return null here: roleOf() took the key from the same table.
    const Guard& g = *find(role->exchange);
    // Stopped before the handlers run, so timedOut may start the same exchange anew without this
    // stop ending its new wait.
    timers_.stop(id);
    const int next = role->attempt + 1;
    // With two waits, the first expiry gives next = 1 and resends; the second gives 2 and reports
    // the timeout.
    if (next < g.waits) {
        if (handlers_.send) handlers_.send(role->exchange, next);
        timers_.start(g.firstTimer + next, g.resendMs);
    } else if (handlers_.timedOut) {
        handlers_.timedOut(role->exchange);
    }
    return true;
}

}  // namespace tessaroute
