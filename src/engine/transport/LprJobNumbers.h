#pragma once
// The numbers in an LPR job's file names (cfA<N><host>, dfA<N><host>): a
// daemon that spools by file name would let a job replace another of the
// same name still waiting, so each job of a process takes the next number,
// 0 after 999. Any thread.
#include <atomic>
#include <cstdint>

namespace tw {

class LprJobNumbers {
public:
    explicit LprJobNumbers(int first) : m_first(uint64_t(first)) {}
    int take() { return int((m_first + m_taken.fetch_add(1)) % 1000); }
    // The next job takes next (tests).
    void restartAt(int next)
    {
        m_first = uint64_t(next);
        m_taken = 0;
    }

private:
    uint64_t m_first;
    std::atomic<uint64_t> m_taken{0};
};

} // namespace tw
