#include "platform/core/NotificationCenter.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace tw;

TEST(NotificationCenter, PostRunsObserversOnThePostingThreadBeforeReturning)
{
    NotificationCenter center;
    std::thread::id ranOn;
    QVariant payload;
    auto token = center.addObserver("oKarunCompleteNotification", [&](const Notification &n) {
        ranOn = std::this_thread::get_id();
        payload = n.object;
    });
    std::thread::id worker;
    bool seenBeforeReturn = false;
    std::thread t([&] {
        worker = std::this_thread::get_id();
        center.post("oKarunCompleteNotification", nullptr, QVariant(-3));
        seenBeforeReturn = payload.isValid();
    });
    t.join();
    EXPECT_TRUE(seenBeforeReturn);
    EXPECT_EQ(ranOn, worker);
    EXPECT_EQ(payload.toInt(), -3);
}

TEST(NotificationCenter, NamesAndSendersFilter)
{
    NotificationCenter center;
    int any = 0, fromA = 0;
    const int a = 0, b = 0;
    auto t1 = center.addObserver("N", [&](const Notification &) { ++any; });
    auto t2 = center.addObserver("N", [&](const Notification &) { ++fromA; }, &a);
    center.post("N", &a);
    center.post("N", &b);
    center.post("Other", &a);
    EXPECT_EQ(any, 2);
    EXPECT_EQ(fromA, 1);
}

TEST(NotificationCenter, DestroyedTokenIsNeverCalledAgain)
{
    NotificationCenter center;
    std::atomic<bool> stop{false};
    std::atomic<int> callsAfterRemoval{0};
    std::thread poster([&] {
        while (!stop.load())
            center.post("tick");
    });
    for (int round = 0; round < 200; ++round) {
        std::atomic<bool> removed{false};
        {
            auto token = center.addObserver("tick", [&](const Notification &) {
                if (removed.load())
                    ++callsAfterRemoval;
            });
            std::this_thread::yield();
        }
        removed = true;
    }
    stop = true;
    poster.join();
    EXPECT_EQ(callsAfterRemoval.load(), 0);
}

TEST(NotificationCenter, ObserverMayRemoveItselfWhileRunning)
{
    NotificationCenter center;
    int calls = 0;
    NotificationCenter::Token token;
    token = center.addObserver("once", [&](const Notification &) {
        ++calls;
        token.reset();
    });
    center.post("once");
    center.post("once");
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, DispatchToMainRunsOnTheGuiThread)
{
    std::thread::id ranOn;
    std::thread t([&] { dispatchToMain([&] { ranOn = std::this_thread::get_id(); }); });
    t.join();
    EXPECT_EQ(ranOn, std::thread::id());
    QCoreApplication::processEvents();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}
