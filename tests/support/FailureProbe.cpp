// A test program for FailuresTest.cpp: tests whose fatal failures come from
// a helper, an event's handler or another thread, one whose failure is not
// fatal, and taps of what shows late or never. Each says on its output how
// far it went.
#include "support/ClickDriver.h"

#include <QLabel>
#include <QListWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

using namespace tw::test;

namespace {

void failingHelper() { ASSERT_TRUE(false) << "failed in the helper"; }

void wentOn(const char *where)
{
    std::printf("went on %s\n", where);
    std::fflush(stdout);
}

} // namespace

TEST(Probe, FailsInAHelper)
{
    failingHelper();
    wentOn("after the helper");
}

TEST(Probe, FailsInAnEventHandler)
{
    QTimer::singleShot(0, [] { FAIL() << "failed in the timer"; });
    QTimer::singleShot(0, [] { wentOn("in the next event"); });
    ClickDriver().until([] { return false; }, 1000);
    wentOn("after the wait");
}

TEST(Probe, FailsOnAnotherThread)
{
    std::thread([] { FAIL() << "failed on the thread"; }).join();
    wentOn("after the thread");
    pollUntil([] { return false; }, 100);
    wentOn("after the wait");
}

TEST(Probe, FailsNotFatally)
{
    EXPECT_TRUE(false) << "a failure that lets the test go on";
    wentOn("after the failure");
}

TEST(Probe, Passes) { wentOn("in the next test"); }

// A list whose row shows a moment after the list, as a picker's wheel shows its digits.
TEST(Probe, TapsWhatShowsLate)
{
    QListWidget wheel;
    wheel.resize(200, 200);
    wheel.show();
    QTimer::singleShot(500, &wheel, [&] { wheel.addItem(QStringLiteral("1")); });
    ASSERT_TRUE(ClickDriver().tap(QStringLiteral("1"), &wheel));
    EXPECT_EQ(wheel.currentRow(), 0);
    wentOn("after the tap");
}

TEST(Probe, TapsWhatNeverShows)
{
    QLabel shown(QStringLiteral("Only this"));
    shown.show();
    ASSERT_TRUE(ClickDriver().tap(QStringLiteral("Never")));
    wentOn("after the tap");
}
