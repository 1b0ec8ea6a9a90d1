#pragma once

#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "link/Timers.h"

namespace tessaroute {

// The exchange engine of one page, from its timer-role table: each exchange sends a request,
// waits, sends it once more when the wait runs out, and fails when the last wait runs out too. An
// exchange's waits run on consecutive timer ids, so a row names only the first; most exchanges
// wait twice (resend once), a reboot wait may wait more often.
//
// An answer acts only while its exchange waits: the page asks take() before acting on a reply,
// and a reply that nothing waits for (late after the final wait, a second answer to a step
// already answered, or one nobody asked for) changes nothing. A query the page sends without a
// timer waits too (await()), until it is answered or the page drops it (stopAll(), or
// dropUnguarded() when the page is left or starts another operation).
//
//   // The EDID page's "Set" for all inputs: timers 13 and 14, 5 s each.
//   GuardedExchange edid{timers(), {{kSetAll, 13, 5000, 5000}}};
//   edid.setHandlers({.send = [this](int ex, int attempt) { link().send(setAll()); },
//                     .timedOut = [this](int ex) { fullTimeOut(); }});
//   edid.start(kSetAll);            // sends, starts timer 13
//   ...                             // timer 13 fires: edid.onTimer(13) resends and starts timer 14
//   if (edid.take(kSetAll)) ...     // the reply came while it waited: 13 and 14 stop
//
// The page's onTimer hands every id to onTimer() first; a page's standby stops the whole span.
class GuardedExchange {
  public:
    struct Guard {
        int exchange;    // the page's own key: a step, an output, an operation
        int firstTimer;  // the first wait; resends wait on firstTimer + 1, + 2, ...
        int firstMs;
        int resendMs;
        int waits = 2;
    };
    struct Handlers {
        // Sends the request; attempt 0 is the first send, 1.. the resends.
        std::function<void(int exchange, int attempt)> send;
        // The last wait ran out: the exchange is over and its timers are stopped.
        std::function<void(int exchange)> timedOut;
    };
    enum class Stage { Idle, Sent, Resent };
    struct Role {
        int exchange;
        int attempt;  // the wait that this timer times: 0 after the first send
    };

    GuardedExchange(Timers& timers, std::vector<Guard> guards)
        : timers_(timers), guards_(std::move(guards)) {}
    void setHandlers(Handlers handlers) { handlers_ = std::move(handlers); }

    // Sends the first request of `exchange` and starts its first wait (`firstMs` for this once).
    void start(int exchange, std::optional<int> firstMs = std::nullopt);
    // The page sent a request that no timer guards: `exchange` waits for its answer all the same.
    void await(int exchange) { awaited_.insert(exchange); }
    // An answer to `exchange` arrived: true, with every wait of it ended, when it waited; false
    // (nothing changes) when nothing waited for it.
    bool take(int exchange);
    // Ends the exchange whether or not it waited (the page ends it for a reason of its own).
    void answered(int exchange);
    // Sends the next attempt now instead of at the end of the current wait; false when the
    // exchange is not waiting or is on its last wait already.
    bool resendNow(int exchange);
    // Stops every wait of every exchange, guarded or not.
    void stopAll();
    // Ends the waits that no timer guards: their answers no longer count.
    void dropUnguarded() { awaited_.clear(); }
    // Handles the expiry of one of the exchanges' timers; false for any other id.
    bool onTimer(int id);

    bool waiting(int exchange) const { return stage(exchange) != Stage::Idle || awaited_.count(exchange) > 0; }
    bool anyWaiting() const;
    // The stage of a guarded exchange (an unguarded wait reads Idle).
    Stage stage(int exchange) const;
    std::optional<Role> roleOf(int timerId) const;

  private:
    const Guard* find(int exchange) const;
    void stopTimers(const Guard& g);

    Timers& timers_;
    std::vector<Guard> guards_;
    Handlers handlers_;
    std::set<int> awaited_;
};

}  // namespace tessaroute
