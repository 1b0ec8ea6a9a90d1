#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "link/Timers.h"

namespace tessaroute {

// Test clock: timers of every window made from it fire in time order when the test advances it.
class VirtualClock : public TimerFactory {
  public:
    VirtualClock();
    ~VirtualClock() override;

    std::unique_ptr<Timers> create() override;

    // Fires every timer that falls due within `ms`, in order of due time (then start order).
    void advance(std::int64_t ms);
    std::int64_t now() const { return now_; }
    // The ids running on `timers` (one window's), ascending; empty for timers of another clock.
    std::vector<int> runningIds(const Timers& timers) const;

    class VirtualTimers;

  private:
    friend class VirtualTimers;
    struct Entry {
        VirtualTimers* owner;
        int id;
        std::int64_t due;
        int period;
        std::uint64_t sequence;
    };
    Entry* nextDue(std::int64_t limit);
    void remove(VirtualTimers* owner, int id);
    void detach(VirtualTimers* owner);

    std::vector<Entry> entries_;
    std::vector<VirtualTimers*> timers_;
    std::int64_t now_ = 0;
    std::uint64_t sequence_ = 0;
};

}  // namespace tessaroute
