#pragma once

#include <string>
#include <utility>

#include "link/Timers.h"
#include "page/Popups.h"

namespace tessaroute {

// The busy popup's animated text while a page's operation runs: a first text at once, then the
// word with one, two and three dots every 500 ms on the page's timer 60.
class ProgressAnimation {
  public:
    static constexpr int kTimer = 60;
    static constexpr int kPeriodMs = 500;

    ProgressAnimation(BusyState& busy, Timers& timers, int timerId = kTimer)
        : busy_(busy), timers_(timers), timerId_(timerId) {}

    // Shows `firstText`, animates `word`, and opens the popup unless `open` is false (a page that
    // opens it a step later).
    void start(std::string word, const std::string& firstText, bool open = true) {
        word_ = std::move(word);
        busy_.setProgressText(firstText);
        timers_.start(timerId_, kPeriodMs);
        if (open) busy_.open();
    }
    void start(std::string word, bool open = true) {
        const std::string first = progressText(word, 3);
        start(std::move(word), first, open);
    }
    // The next dot; true when `id` is the animation's timer.
    bool onTimer(int id) {
        if (id != timerId_) return false;
        if (!word_.empty()) {
            busy_.setProgressText(progressText(word_, busy_.nextDot()));
            busy_.refresh();
        }
        return true;
    }
    // The operation ended: the animation stops and the popup closes.
    void stop() {
        timers_.stop(timerId_);
        busy_.close();
    }
    bool running() const { return timers_.isRunning(timerId_); }
    int timerId() const { return timerId_; }

  private:
    BusyState& busy_;
    Timers& timers_;
    int timerId_;
    std::string word_;
};

}  // namespace tessaroute
