#pragma once
// A raw printer port for the benchmarks that time a job's first byte: it
// listens on a free port of 9000-9999 on 127.0.0.1, reads each job to its
// end and notes when the job's first byte came.
#include <atomic>
#include <chrono>
#include <thread>

namespace tw::bench {

class FirstBytePort {
public:
    using Clock = std::chrono::steady_clock;

    FirstBytePort();
    ~FirstBytePort();
    FirstBytePort(const FirstBytePort &) = delete;
    FirstBytePort &operator=(const FirstBytePort &) = delete;

    int port() const { return m_port; } // 0 when no port could be had
    // When the first byte of the last job came, and how many jobs have been read to their end.
    Clock::time_point firstByte() const { return Clock::time_point(Clock::duration(m_first.load())); }
    int jobsRead() const { return m_jobs.load(); }

private:
    void serve();

    int m_port = 0;
    int m_fd = -1;
    std::thread m_thread;
    std::atomic<Clock::rep> m_first{0};
    std::atomic<int> m_jobs{0};
};

} // namespace tw::bench
