#pragma once
// The time source of timers and view animations on the GUI thread. The
// system clock runs tasks from QTimer; a test installs a ManualClock and runs
// time forward with advance(), which runs every task that falls due, in the
// order of their due times (ties in the order they were scheduled). The
// clock also gives today's date, so that a test can fix the day.
#include <QDate>
#include <QtGlobal>
#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace tw {

class Clock {
public:
    using TaskId = quint64;
    Clock() = default;
    virtual ~Clock() = default;
    Clock(const Clock &) = delete;
    Clock &operator=(const Clock &) = delete;

    // Milliseconds since an arbitrary start.
    virtual qint64 nowMs() const = 0;
    // Runs task once, delayMs from now (0: after the current event).
    virtual TaskId schedule(qint64 delayMs, std::function<void()> task) = 0;
    // A cancelled or already run task is ignored.
    virtual void cancel(TaskId id) = 0;
    // Today's date in local time.
    virtual QDate today() const { return QDate::currentDate(); }

    // The clock in use: the system clock unless a test installed another.
    static Clock &current();
    // Installs clock (nullptr: back to the system clock). The caller keeps ownership.
    static void setCurrent(Clock *clock);

    // Expires when the clock goes: what holds a clock and may outlive it
    // (a screen's timer put away after its test's clock) asks it first.
    std::weak_ptr<const void> lifetime() const { return m_lifetime; }

private:
    std::shared_ptr<const void> m_lifetime = std::make_shared<char>();
};

// A clock held by something that may outlive it. A clock that is gone runs
// none of its tasks any more, so there is nothing left to cancel or wait for.
class HeldClock {
public:
    HeldClock() = default;
    explicit HeldClock(Clock &clock) : m_clock(&clock), m_lifetime(clock.lifetime()) {}
    // The clock while it stands; nullptr once it is gone (or was never set).
    Clock *get() const { return m_lifetime.expired() ? nullptr : m_clock; }
    void cancel(Clock::TaskId id) const
    {
        if (Clock *clock = get())
            clock->cancel(id);
    }

private:
    Clock *m_clock = nullptr;
    std::weak_ptr<const void> m_lifetime;
};

class ManualClock : public Clock {
public:
    qint64 nowMs() const override { return m_now; }
    TaskId schedule(qint64 delayMs, std::function<void()> task) override;
    void cancel(TaskId id) override;
    // Runs time forward by ms, running the tasks that fall due on the way.
    void advance(qint64 ms);
    bool hasPendingTasks() const { return !m_tasks.empty(); }
    // The day stands still on a manual clock, whatever the real date: a
    // fixed day until a test sets another.
    QDate today() const override { return m_today; }
    void setToday(QDate day) { m_today = day; }

private:
    qint64 m_now = 0;
    QDate m_today{2026, 6, 10};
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
