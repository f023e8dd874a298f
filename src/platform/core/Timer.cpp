/*
 * Builds one-shot and repeating timers from single clock tasks. Each task fires the timer and,
 * while it is still valid, arm() schedules the next one.
 */
#include "platform/core/Timer.h"

#include "platform/core/ThreadCheck.h"

#include <cmath>

namespace tw {

namespace {
// Zero, negative and NaN delays give 0; 0.0015 s rounds to 2 ms.
qint64 toMs(double seconds) { return seconds > 0 ? qint64(std::llround(seconds * 1000)) : 0; }
} // namespace

std::shared_ptr<Timer> Timer::scheduledTimerWithTimeInterval(double seconds, bool repeats, Action action)
{
    TW_ASSERT_MAIN_THREAD();
    std::shared_ptr<Timer> timer(new Timer(toMs(seconds), repeats, std::move(action)));
    // The timer owns itself while scheduled, so callers may drop the returned pointer.
    timer->m_selfWhileScheduled = timer;
    timer->arm();
    return timer;
}

Timer::Timer(qint64 intervalMs, bool repeats, Action action)
    // A repeating timer of 0 would spin; the platform uses 0.1 ms as its least interval.
    : m_intervalMs(repeats ? std::max<qint64>(intervalMs, 1) : intervalMs), m_repeats(repeats), m_action(std::move(action))
{
}

Timer::~Timer()
{
    if (m_task)
        m_clock.cancel(m_task);
}

void Timer::arm()
{
    // Remembers the clock that holds the task, so a later cancel goes to that clock even if the
    // current one has changed.
    m_clock = HeldClock(Clock::current());
    m_task = Clock::current().schedule(m_intervalMs, [this] {
        m_task = 0;
        // The action may invalidate the timer and drop its last other reference; m_valid is still
        // read afterwards.
        auto keep = shared_from_this();
        fire();
        if (m_valid)
            arm();
    });
}

void Timer::invalidate()
{
    TW_ASSERT_MAIN_THREAD();
    if (!m_valid)
        return;
    m_valid = false;
    if (m_task)
        m_clock.cancel(m_task);
    m_task = 0;
    m_selfWhileScheduled.reset(); // may destroy this: nothing after it
}

void Timer::fire()
{
    if (!m_valid)
        return;
    auto keep = shared_from_this();
    if (!m_repeats) {
        if (m_task)
            m_clock.cancel(m_task);
        m_task = 0;
        m_valid = false;
        m_selfWhileScheduled.reset();
    }
    if (m_action)
        m_action(*this);
}

void performAfterDelay(double seconds, std::function<void()> fn)
{
    TW_ASSERT_MAIN_THREAD();
    Clock::current().schedule(toMs(seconds), std::move(fn));
}

} // namespace tw
