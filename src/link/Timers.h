#pragma once

#include <functional>
#include <memory>

namespace tessaroute {

// One window's numbered timers. A started timer fires every `ms` until stopped, like a window
// timer; starting a running id restarts it with the new period. Handlers that want one shot stop
// their own timer first.
class Timers {
  public:
    using Handler = std::function<void(int id)>;

    virtual ~Timers() = default;
    virtual void start(int id, int ms) = 0;
    virtual void stop(int id) = 0;
    virtual bool isRunning(int id) const = 0;
    // Expiry reaches the owner through this handler.
    void setHandler(Handler handler) { handler_ = std::move(handler); }

    // Stops every running timer whose id lies in [first, last].
    virtual void stopRange(int first, int last) {
        for (int id = first; id <= last; ++id) stop(id);
    }

  protected:
    void fire(int id) {
        if (handler_) handler_(id);
    }

  private:
    Handler handler_;
};

// Makes one Timers object per window (main window, each page, the configure popup).
class TimerFactory {
  public:
    virtual ~TimerFactory() = default;
    virtual std::unique_ptr<Timers> create() = 0;
};

}  // namespace tessaroute
