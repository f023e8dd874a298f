#pragma once
// The time source of timers and view animations on the GUI thread. The
// system clock runs tasks from QTimer; a test installs a ManualClock and runs
// time forward with advance(), which runs every task that falls due, in the
// order of their due times (ties in the order they were scheduled).
#include <QtGlobal>
#include <functional>
#include <map>
#include <utility>

namespace tw {

class Clock {
public:
    using TaskId = quint64;
    virtual ~Clock() = default;

    // Milliseconds since an arbitrary start.
    virtual qint64 nowMs() const = 0;
    // Runs task once, delayMs from now (0: after the current event).
    virtual TaskId schedule(qint64 delayMs, std::function<void()> task) = 0;
    // A cancelled or already run task is ignored.
    virtual void cancel(TaskId id) = 0;

    // The clock in use: the system clock unless a test installed another.
    static Clock &current();
    // Installs clock (nullptr: back to the system clock). The caller keeps ownership.
    static void setCurrent(Clock *clock);
};

class ManualClock : public Clock {
public:
    qint64 nowMs() const override { return m_now; }
    TaskId schedule(qint64 delayMs, std::function<void()> task) override;
    void cancel(TaskId id) override;
    // Runs time forward by ms, running the tasks that fall due on the way.
    void advance(qint64 ms);
    bool hasPendingTasks() const { return !m_tasks.empty(); }

private:
    qint64 m_now = 0;
    TaskId m_next = 1;
    // (due time, id) → task: the map's order is the run order.
    std::map<std::pair<qint64, TaskId>, std::function<void()>> m_tasks;
};

// Installs a ManualClock for the lifetime of the object.
class ScopedManualClock {
public:
    ScopedManualClock() { Clock::setCurrent(&m_clock); }
    ~ScopedManualClock() { Clock::setCurrent(nullptr); }
    ScopedManualClock(const ScopedManualClock &) = delete;
    ScopedManualClock &operator=(const ScopedManualClock &) = delete;
    ManualClock *operator->() { return &m_clock; }
    ManualClock &clock() { return m_clock; }

private:
    ManualClock m_clock;
};

} // namespace tw
