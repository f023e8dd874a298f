#pragma once
// Worker threads of the band loop, one a lane: each runs the work handed to
// its lane, one piece at a time, while the caller goes on. The caller hands a
// lane new work only after waiting for the lane's last piece; what the work
// wrote is visible to the caller once wait() has returned. A piece that its
// thread has not begun when the caller waits for it runs on the caller's
// thread instead, so that a busy machine that leaves the workers unscheduled
// costs no more than doing every piece in turn. The threads wait between
// pieces, so one set serves every page of a job.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tw {

class LaneWorkers {
public:
    explicit LaneWorkers(int lanes);
    // Lets the work in hand finish, then ends the threads.
    ~LaneWorkers();
    LaneWorkers(const LaneWorkers &) = delete;
    LaneWorkers &operator=(const LaneWorkers &) = delete;

    // Runs work on the lane's thread; the lane must be idle.
    void start(int lane, std::function<void()> work);
    // Returns once the lane's work has finished (at once when it is idle),
    // running it here when its thread has not begun it.
    void wait(int lane);
    int lanes() const { return int(m_lanes.size()); }
    // The lanes worth having on this machine: one a core, at most 8.
    static int coreLanes();

private:
    struct Lane {
        std::function<void()> work;
        bool pending = false;   // handed over, not begun
        bool busy = false;      // handed over, not finished
        std::condition_variable started;   // wakes this lane's thread only
    };
    void run(int lane);
    // Runs the lane's pending piece with the lock released, then marks the lane idle.
    void runPiece(std::unique_lock<std::mutex> &lock, Lane &lane);
    std::mutex m_mutex;
    std::condition_variable m_finished;
    std::vector<Lane> m_lanes;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;   // last: they start once the rest is built
};

} // namespace tw
