#pragma once
// Worker threads of the band loop. The caller hands work to lanes, one
// piece a lane at a time; lane l is served by thread l % threads, which runs
// its lanes' pieces in the order they came while the caller goes on (with
// more lanes than threads, a thread finds its next piece waiting and keeps
// its lanes' buffers in its own cache). The caller hands a lane new work
// only after waiting for the lane's last piece; what the work wrote is
// visible to the caller once wait() has returned. A piece that its thread
// has not begun when the caller waits for it runs on the caller's thread
// instead, so that a busy machine that leaves the workers unscheduled costs
// no more than doing every piece in turn. The threads wait between pieces,
// so one set serves every page of a job.
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tw {

class LaneWorkers {
public:
    // `lanes` places for pieces, served by `threads` threads (one a lane
    // when 0 or more than the lanes; fewer when no more can start, and a
    // std::system_error when none can). bound: each thread keeps to a
    // processor of its own when there is a thread for each (bindToProcessor).
    explicit LaneWorkers(int lanes, int threads = 0, bool bound = false);
    // Lets the work in hand finish, then ends the threads.
    ~LaneWorkers();
    LaneWorkers(const LaneWorkers &) = delete;
    LaneWorkers &operator=(const LaneWorkers &) = delete;

    // Hands work to the lane; the lane must be idle.
    void start(int lane, std::function<void()> work);
    // Returns once the lane's work has finished (at once when it is idle),
    // running it here when its thread has not begun it; what the work threw
    // (memory that ran short) is thrown here.
    void wait(int lane);
    // Whether the lane's work has finished (or it had none); when it
    // answers true, what the work wrote is visible as after wait().
    bool finished(int lane);
    int lanes() const { return int(m_lanes.size()); }
    int threads() const { return int(m_threads.size()); }
    bool bound() const { return m_bound; }
    // The lanes worth having: one for each processor the calling thread may
    // run on, at most 8.
    static int coreLanes();
    // coreLanes less those that other work keeps busy now (the machine's
    // load over the last minute): on a busy machine more lanes only cost
    // processor time, waiting for processors the others hold.
    static int freeLanes();
    // `lanes` less the share of them that `load` (the machine's run queue
    // over its `processors`, the calling thread's own unit aside) keeps
    // busy, rounded; at least one.
    static int lanesForLoad(int lanes, int processors, double load);
    // Binds the calling thread, the index-th of `threads`, to the index-th
    // processor the process may run on, when there is a thread for each of
    // them. Threads that work at once are best on processors of their own,
    // and a scheduler may put them together after an idle spell (virtual
    // machines whose kernel packs work onto few processors do) and be slow
    // to part them.
    static void bindToProcessor(int index, int threads);

private:
    struct Lane {
        std::function<void()> work;
        bool pending = false; // handed over, not begun
        bool busy = false; // handed over, not finished
        std::exception_ptr failure; // what the piece threw (a failed allocation), for wait() to throw
    };
    struct Worker {
        std::deque<int> pending; // its lanes whose piece it has not begun, oldest first
        std::condition_variable started; // wakes this thread only
    };
    void run(int thread);
    // Runs the lane's pending piece with the lock released, then marks the lane idle.
    void runPiece(std::unique_lock<std::mutex> &lock, int lane);
    // Of the threads that started (fewer than asked when no more could).
    Worker &workerOf(int lane) { return m_workers[size_t(lane) % m_threads.size()]; }
    std::mutex m_mutex;
    std::condition_variable m_finished;
    std::vector<Lane> m_lanes;
    std::vector<Worker> m_workers;
    bool m_stopping = false;
    bool m_bound = false;
    std::vector<std::thread> m_threads; // last: they start once the rest is built
};

} // namespace tw
