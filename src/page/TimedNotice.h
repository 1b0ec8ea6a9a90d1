#pragma once

#include <string>

#include "link/Timers.h"
#include "page/NoticeTexts.h"
#include "page/Popups.h"

namespace tessaroute {

// The program-wide notice as one window shows it: always together with that window's own close
// timer, which closes it again.
class TimedNotice {
  public:
    TimedNotice(NoticeState& notice, Timers& timers, int timerId)
        : notice_(notice), timers_(timers), timerId_(timerId) {}

    void show(const std::string& text, int delayMs = notice::kNoticeMs) {
        timers_.start(timerId_, delayMs);
        notice_.show(text);
    }
    // The close timer fired.
    void close() {
        timers_.stop(timerId_);
        notice_.close();
    }
    int timerId() const { return timerId_; }

  private:
    NoticeState& notice_;
    Timers& timers_;
    int timerId_;
};

}  // namespace tessaroute
