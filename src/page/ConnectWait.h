#pragma once

#include <functional>
#include <utility>

#include "link/Timers.h"

namespace tessaroute {

// Waits on one timer of a page for the socket's connect notification: the outcome as soon as it
// arrives, a failure when none has come within the limit. A connection over a routed network or
// a VPN may take far longer than on a LAN, so nothing is concluded from a quick look.
class ConnectWait {
  public:
    static constexpr int kLimitMs = 3000;
    using Done = std::function<void(bool connected)>;

    ConnectWait(Timers& timers, int timerId) : timers_(timers), timerId_(timerId) {}

    // (Re)starts the wait; `done` runs once, with the outcome.
    void start(Done done, int limitMs = kLimitMs) {
        done_ = std::move(done);
        timers_.start(timerId_, limitMs);
    }
    // Ends the wait without an outcome.
    void cancel() {
        timers_.stop(timerId_);
        done_ = nullptr;
    }
    bool waiting() const { return done_ != nullptr && timers_.isRunning(timerId_); }
    int timerId() const { return timerId_; }

    // The page's connect notification; true when it ended the wait.
    bool onConnect(int error) {
        if (!waiting()) return false;
        finish(error == 0);
        return true;
    }
    // True when `id` is the wait's timer: the limit ran out.
    bool onTimer(int id) {
        if (id != timerId_) return false;
        if (waiting())
            finish(false);
        else
            timers_.stop(timerId_);
        return true;
    }

  private:
    void finish(bool connected) {
        timers_.stop(timerId_);
        Done done = std::move(done_);
        done_ = nullptr;
        if (done) done(connected);
    }

    Timers& timers_;
    int timerId_;
    Done done_;
};

}  // namespace tessaroute
