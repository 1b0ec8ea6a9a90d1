/*
 * Keeps the running timers of all its windows in one list and moves time only in advance(), which
 * repeatedly picks the earliest due entry, sets the clock to it and fires its owner's handler.
 * Clock and timers point at each other without owning, so whichever is destroyed first unlinks
 * itself from the other.
 */
#include "link/VirtualClock.h"

#include <algorithm>

namespace tessaroute {

class VirtualClock::VirtualTimers : public Timers {
  public:
    explicit VirtualTimers(VirtualClock* clock) : clock_(clock) {}
    ~VirtualTimers() override {
        if (clock_) clock_->detach(this);
    }

    void start(int id, int ms) override {
        if (!clock_) return;
        clock_->remove(this, id);
        // A period of 0 would leave the entry due for ever and advance() would not end, so 1 is
        // the least.
        clock_->entries_.push_back(
            {this, id, clock_->now_ + std::max(ms, 1), std::max(ms, 1), clock_->sequence_++});
    }
    void stop(int id) override {
        if (clock_) clock_->remove(this, id);
    }
    bool isRunning(int id) const override {
        return clock_ && std::any_of(clock_->entries_.begin(), clock_->entries_.end(),
                                     [&](const Entry& e) { return e.owner == this && e.id == id; });
    }
    void expire(int id) { fire(id); }
    void forget() { clock_ = nullptr; }

  private:
    VirtualClock* clock_;
};

VirtualClock::VirtualClock() = default;

VirtualClock::~VirtualClock() {
    for (VirtualTimers* t : timers_) t->forget();
}

std::unique_ptr<Timers> VirtualClock::create() {
    auto timers = std::make_unique<VirtualTimers>(this);
    timers_.push_back(timers.get());
    return timers;
}

std::vector<int> VirtualClock::runningIds(const Timers& timers) const {
    std::vector<int> ids;
    for (const Entry& e : entries_)
        if (static_cast<const Timers*>(e.owner) == &timers) ids.push_back(e.id);
    std::sort(ids.begin(), ids.end());
    return ids;
}

VirtualClock::Entry* VirtualClock::nextDue(std::int64_t limit) {
    Entry* best = nullptr;
    for (auto& e : entries_) {
        if (e.due > limit) continue;
        if (!best || e.due < best->due || (e.due == best->due && e.sequence < best->sequence)) best = &e;
    }
    return best;
}

void VirtualClock::advance(std::int64_t ms) {
    const std::int64_t target = now_ + ms;
    while (Entry* e = nextDue(target)) {
        now_ = e->due;
        // Copied out first, because the handler may start or stop timers and so move or erase the
        // entry.
        VirtualTimers* owner = e->owner;
        const int id = e->id;
        // A repeating timer is rescheduled before its handler runs, so the handler may stop it.
        e->due += e->period;
        // The new number puts it behind timers already due at that moment: with 10 and 20 ms
        // timers started in that order, the 20 ms one fires first at 20.
        e->sequence = sequence_++;
        owner->expire(id);
    }
    // Time after the last expiry passes too.
    now_ = target;
}

void VirtualClock::remove(VirtualTimers* owner, int id) {
    std::erase_if(entries_, [&](const Entry& e) { return e.owner == owner && e.id == id; });
}

void VirtualClock::detach(VirtualTimers* owner) {
    std::erase_if(entries_, [&](const Entry& e) { return e.owner == owner; });
    std::erase(timers_, owner);
}

}  // namespace tessaroute
