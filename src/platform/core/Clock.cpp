#include "platform/core/Clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QTimer>

#include <utility>

namespace tw {

namespace {

class SystemClock : public Clock {
public:
    SystemClock() { m_elapsed.start(); }

    qint64 nowMs() const override { return m_elapsed.elapsed(); }

    TaskId schedule(qint64 delayMs, std::function<void()> task) override
    {
        const TaskId id = m_next++;
        auto *timer = new QTimer(timerHolder());
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        m_timers.insert(id, timer);
        QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, task = std::move(task)]() mutable {
            m_timers.remove(id);
            timer->deleteLater();
            std::exchange(task, {})();
        });
        timer->start(int(std::clamp<qint64>(delayMs, 0, std::numeric_limits<int>::max())));
        return id;
    }

    void cancel(TaskId id) override
    {
        QPointer<QTimer> timer = m_timers.take(id);
        if (timer) {
            timer->stop();
            timer->deleteLater();
        }
    }

    static SystemClock &instance()
    {
        static SystemClock system;
        return system;
    }

private:
    // A task can hold the last reference to a screen: the timers (with the
    // tasks of those pending, cancelled or not yet deleted) live under one
    // holder that goes when the application ends, while its widgets still
    // stand, not with the application's children once the widgets are gone.
    QObject *timerHolder()
    {
        if (!m_holder) {
            m_holder = new QObject(QCoreApplication::instance());
            qAddPostRoutine([] { delete instance().m_holder.data(); });
        }
        return m_holder;
    }

    QElapsedTimer m_elapsed;
    TaskId m_next = 1;
    QHash<TaskId, QPointer<QTimer>> m_timers;
    QPointer<QObject> m_holder;
};

Clock *installed = nullptr;

} // namespace

Clock &Clock::current() { return installed ? *installed : SystemClock::instance(); }

void Clock::setCurrent(Clock *clock) { installed = clock; }

Clock::TaskId ManualClock::schedule(qint64 delayMs, std::function<void()> task)
{
    const TaskId id = m_next++;
    m_tasks.emplace(std::make_pair(m_now + std::max<qint64>(delayMs, 0), id), std::move(task));
    return id;
}

void ManualClock::cancel(TaskId id)
{
    std::erase_if(m_tasks, [id](const auto &entry) { return entry.first.second == id; });
}

void ManualClock::advance(qint64 ms)
{
    const qint64 target = m_now + ms;
    while (!m_tasks.empty() && m_tasks.begin()->first.first <= target) {
        auto node = m_tasks.extract(m_tasks.begin());
        m_now = std::max(m_now, node.key().first);
        node.mapped()();
    }
    m_now = target;
}

} // namespace tw
