#include "engine/raster/LaneWorkers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <system_error>
#include <utility>

#include <sched.h>
#include <unistd.h>

namespace tw {

int LaneWorkers::coreLanes()
{
    // The processors this thread may run on (taskset, cgroup cpusets): the
    // workers it starts inherit them. Asked each time, since they can change.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int processors =
        sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : int(std::thread::hardware_concurrency());
    return std::clamp(processors, 1, 8);
}

int LaneWorkers::freeLanes()
{
    double load = 0;
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    if (getloadavg(&load, 1) != 1 || processors < 1)
        return coreLanes();
    return lanesForLoad(coreLanes(), int(processors), load);
}

int LaneWorkers::lanesForLoad(int lanes, int processors, double load)
{
    const double busy = std::clamp((load - 1) / std::max(processors, 1), 0.0, 1.0);
    return std::max(1, int(std::lround(lanes * (1 - busy))));
}

void LaneWorkers::bindToProcessor(int index, int threads)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(getpid(), sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) != threads)
        return;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed) || index-- > 0)
            continue;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        sched_setaffinity(0, sizeof one, &one);
        return;
    }
}

LaneWorkers::LaneWorkers(int lanes, int threads, bool bound)
    : m_lanes(size_t(std::max(lanes, 0))), m_workers(size_t(std::max(threads > 0 ? std::min(threads, lanes) : lanes, 0))),
      m_bound(bound)
{
    m_threads.reserve(m_workers.size());
    for (int i = 0; i < int(m_workers.size()); ++i) {
        try {
            m_threads.emplace_back([this, i] { run(i); });
        } catch (const std::system_error &) {
            // No more threads to be had (no memory for their stacks): the
            // lanes are served by those that started, and a piece that waits
            // for its thread runs on the caller's. Without any, the work
            // cannot be handed out at all.
            if (m_threads.empty())
                throw;
            break;
        }
    }
}

LaneWorkers::~LaneWorkers()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    for (Worker &worker : m_workers)
        worker.started.notify_one();
    for (std::thread &t : m_threads)
        t.join();
}

void LaneWorkers::start(int lane, std::function<void()> work)
{
    Lane &l = m_lanes[size_t(lane)];
    Worker &worker = workerOf(lane);
    {
        std::lock_guard lock(m_mutex);
        l.work = std::move(work);
        l.pending = true;
        l.busy = true;
        worker.pending.push_back(lane);
    }
    worker.started.notify_one();
}

void LaneWorkers::wait(int lane)
{
    Lane &l = m_lanes[size_t(lane)];
    std::unique_lock lock(m_mutex);
    if (l.pending) {
        std::deque<int> &pending = workerOf(lane).pending;
        pending.erase(std::find(pending.begin(), pending.end(), lane));
        runPiece(lock, lane);
    } else {
        m_finished.wait(lock, [&] { return !l.busy; });
    }
    // What the piece threw, thrown here, on the caller's thread.
    if (l.failure) {
        const std::exception_ptr failure = std::exchange(l.failure, nullptr);
        lock.unlock();
        std::rethrow_exception(failure);
    }
}

bool LaneWorkers::finished(int lane)
{
    std::lock_guard lock(m_mutex);
    return !m_lanes[size_t(lane)].busy;
}

void LaneWorkers::run(int thread)
{
    if (m_bound)
        bindToProcessor(thread, int(m_workers.size()));
    Worker &mine = m_workers[size_t(thread)];
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Work handed over before the stop still runs: its caller waits for it.
        mine.started.wait(lock, [&] { return !mine.pending.empty() || m_stopping; });
        if (mine.pending.empty())
            return;
        const int lane = mine.pending.front();
        mine.pending.pop_front();
        runPiece(lock, lane);
    }
}

void LaneWorkers::runPiece(std::unique_lock<std::mutex> &lock, int lane)
{
    Lane &l = m_lanes[size_t(lane)];
    l.pending = false;
    std::function<void()> work = std::move(l.work);
    lock.unlock();
    std::exception_ptr failure;
    try {
        work();
    } catch (...) {
        failure = std::current_exception();
    }
    lock.lock();
    l.failure = failure;
    l.busy = false;
    m_finished.notify_all();
}

} // namespace tw
