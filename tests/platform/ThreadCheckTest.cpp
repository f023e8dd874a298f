// The thread checks, on in this file whatever the build: a method bound to a
// thread stops the program when called from another one.
#define TW_THREAD_CHECKS 1
#include "platform/core/ThreadCheck.h"

#include <gtest/gtest.h>

#include <thread>

TEST(ThreadCheckDeathTest, ACallFromAnotherThreadStopsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QObject here;
    TW_ASSERT_MAIN_THREAD();
    TW_ASSERT_THREAD(&here);
    EXPECT_DEATH(std::thread([] { TW_ASSERT_MAIN_THREAD(); }).join(), "not the one it is bound to");
    EXPECT_DEATH(std::thread([&here] { TW_ASSERT_THREAD(&here); }).join(), "not the one it is bound to");
}
