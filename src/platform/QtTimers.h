#pragma once

#include <QObject>
#include <QTimer>
#include <map>
#include <memory>

#include "link/Timers.h"

namespace tessaroute {

// Window timers on QTimer, keyed by id. Timers are never deleted while the owner lives, so a
// handler may stop or restart its own timer.
class QtTimers : public Timers {
  public:
    void start(int id, int ms) override;
    void stop(int id) override;
    bool isRunning(int id) const override;

  private:
    std::map<int, std::unique_ptr<QTimer>> timers_;
};

class QtTimerFactory : public TimerFactory {
  public:
    std::unique_ptr<Timers> create() override { return std::make_unique<QtTimers>(); }
};

}  // namespace tessaroute
