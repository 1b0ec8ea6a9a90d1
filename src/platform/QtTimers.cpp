/*
 * Runs repeating millisecond timers by id, each QTimer made on its first start and kept after a
 * stop; starting a running id begins its wait afresh.
 */
#include "platform/QtTimers.h"

namespace tessaroute {

void QtTimers::start(int id, int ms) {
    auto& timer = timers_[id];
    if (!timer) {
        timer = std::make_unique<QTimer>();
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer.get(), &QTimer::timeout, [this, id] { fire(id); });
    }
    timer->start(ms);
}

void QtTimers::stop(int id) {
    auto it = timers_.find(id);
    if (it != timers_.end()) it->second->stop();
}

bool QtTimers::isRunning(int id) const {
    auto it = timers_.find(id);
    return it != timers_.end() && it->second->isActive();
}

}  // namespace tessaroute
