#include "engine/raster/LaneWorkers.h"

#include <algorithm>

namespace tw {

int LaneWorkers::coreLanes()
{
    static const int lanes = std::clamp(int(std::thread::hardware_concurrency()), 1, 8);
    return lanes;
}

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
    for (Lane &lane : m_lanes)
        lane.started.notify_one();
    for (std::thread &t : m_threads)
        t.join();
}

void LaneWorkers::start(int lane, std::function<void()> work)
{
    Lane &l = m_lanes[size_t(lane)];
    {
        std::lock_guard lock(m_mutex);
        l.work = std::move(work);
        l.pending = true;
        l.busy = true;
    }
    l.started.notify_one();
}

void LaneWorkers::wait(int lane)
{
    Lane &l = m_lanes[size_t(lane)];
    std::unique_lock lock(m_mutex);
    if (l.pending)
        runPiece(lock, l);
    else
        m_finished.wait(lock, [&] { return !l.busy; });
}

void LaneWorkers::run(int lane)
{
    Lane &mine = m_lanes[size_t(lane)];
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Work handed over before the stop still runs: its caller waits for it.
        mine.started.wait(lock, [&] { return mine.pending || m_stopping; });
        if (!mine.pending)
            return;
        runPiece(lock, mine);
    }
}

void LaneWorkers::runPiece(std::unique_lock<std::mutex> &lock, Lane &lane)
{
    lane.pending = false;
    std::function<void()> work = std::move(lane.work);
    lock.unlock();
    work();
    lock.lock();
    lane.busy = false;
    m_finished.notify_all();
}

} // namespace tw
