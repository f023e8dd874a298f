#include "engine/raster/LaneWorkers.h"

namespace tw {

LaneWorkers::LaneWorkers(int lanes) : m_lanes(size_t(lanes))
{
    m_threads.reserve(size_t(lanes));
    for (int i = 0; i < lanes; ++i)
        m_threads.emplace_back([this, i] { run(i); });
}

LaneWorkers::~LaneWorkers()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_started.notify_all();
    for (std::thread &t : m_threads)
        t.join();
}

void LaneWorkers::start(int lane, std::function<void()> work)
{
    {
        std::lock_guard lock(m_mutex);
        Lane &l = m_lanes[size_t(lane)];
        l.work = std::move(work);
        l.pending = true;
        l.busy = true;
    }
    m_started.notify_all();
}

void LaneWorkers::wait(int lane)
{
    Lane &l = m_lanes[size_t(lane)];
    std::unique_lock lock(m_mutex);
    if (l.pending) {
        l.pending = false;
        std::function<void()> work = std::move(l.work);
        lock.unlock();
        work();
        lock.lock();
        l.busy = false;
        return;
    }
    m_finished.wait(lock, [&] { return !l.busy; });
}

void LaneWorkers::run(int lane)
{
    Lane &mine = m_lanes[size_t(lane)];
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Work handed over before the stop still runs: its caller waits for it.
        m_started.wait(lock, [&] { return mine.pending || m_stopping; });
        if (!mine.pending)
            return;
        mine.pending = false;
        std::function<void()> work = std::move(mine.work);
        lock.unlock();
        work();
        lock.lock();
        mine.busy = false;
        m_finished.notify_all();
    }
}

} // namespace tw
