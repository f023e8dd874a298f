/*
 * The listener sees each assertion result and throws on a fatal one where canEndTestHere() allows
 * it; otherwise the result goes to g_kept, for endTestOnKeptFailure() to throw later. Each test's
 * start and end empty g_kept, so a failure nobody threw does not end the next test.
 */
#include "support/FatalFailures.h"

#include <gtest/gtest.h>

#include <exception>
#include <mutex>
#include <optional>
#include <thread>

namespace tw::test {

namespace {

// A depth rather than a flag, because a handler can run an event loop of its own: leaving the
// inner dispatch takes 2 to 1, and throwing stays barred.
thread_local int t_dispatchDepth = 0;
std::thread::id g_testThread;
bool g_inTest = false; // between the test's start and end, on the test's thread
std::mutex g_keptLock;
std::optional<::testing::TestPartResult> g_kept;

bool canEndTestHere()
{
    // The thread is compared first, so other threads never read g_inTest, which is unlocked here.
    return std::this_thread::get_id() == g_testThread && g_inTest && t_dispatchDepth == 0 && std::uncaught_exceptions() == 0 &&
        GTEST_FLAG_GET(catch_exceptions);
}

class EndOnFatalFailure : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override { begin(true); }
    void OnTestEnd(const ::testing::TestInfo &) override { begin(false); }

    void OnTestPartResult(const ::testing::TestPartResult &result) override
    {
        if (!result.fatally_failed())
            return;
        if (canEndTestHere())
            throw ::testing::AssertionException(result);
        const std::lock_guard lock(g_keptLock);
        if (!g_kept)
            g_kept = result;
    }

    static void begin(bool inTest)
    {
        const std::lock_guard lock(g_keptLock);
        g_inTest = inTest;
        g_kept.reset();
    }
};

} // namespace

void endTestsOnFatalFailures()
{
    g_testThread = std::this_thread::get_id();
    // Last, so that the printer and the reports have the failure before the test ends.
    ::testing::UnitTest::GetInstance()->listeners().Append(new EndOnFatalFailure);
}

void endTestOnKeptFailure()
{
    if (!canEndTestHere())
        return;
    std::unique_lock lock(g_keptLock);
    if (!g_kept)
        return;
    // Copied and cleared before the throw, so that a wait in TearDown does not end the test again
    // for the same failure.
    const ::testing::TestPartResult kept = *g_kept;
    g_kept.reset();
    lock.unlock();
    throw ::testing::AssertionException(kept);
}

EventDispatch::EventDispatch() { ++t_dispatchDepth; }
EventDispatch::~EventDispatch() { --t_dispatchDepth; }

} // namespace tw::test
