#pragma once
// A one-shot or repeating timer on the GUI thread, run by Clock::current().
// Held by shared pointer like the platform's timer: the schedule keeps a
// repeating timer alive until invalidate(); a one-shot timer invalidates
// itself before it calls its action. A timer that outlives its clock lets
// it be: it never fires again and touches the clock no more.
#include "platform/core/Clock.h"

#include <functional>
#include <memory>

namespace tw {

class Timer : public std::enable_shared_from_this<Timer> {
public:
    using Action = std::function<void(Timer &)>;

    static std::shared_ptr<Timer> scheduledTimerWithTimeInterval(double seconds, bool repeats, Action action);
    ~Timer();

    void invalidate();
    bool isValid() const { return m_valid; }
    // Calls the action now; a one-shot timer is invalidated by it.
    void fire();
    double timeInterval() const { return m_intervalMs / 1000.0; }

private:
    Timer(qint64 intervalMs, bool repeats, Action action);
    void arm();

    qint64 m_intervalMs;
    bool m_repeats;
    bool m_valid = true;
    Action m_action;
    Clock::TaskId m_task = 0;
    HeldClock m_clock;
    std::shared_ptr<Timer> m_selfWhileScheduled;
};

// Calls fn once after seconds on the GUI thread (performSelector:afterDelay:).
void performAfterDelay(double seconds, std::function<void()> fn);

} // namespace tw
