/*
 * Checks how NotificationCenter delivers posts and removes observers when several threads take
 * part. A post calls the matching observers directly on the posting thread, and an observer stays
 * registered as long as its token lives. Removal from outside waits for a running handler, while a
 * handler may drop its own token without waiting for itself. The last test covers dispatchToMain,
 * which instead queues work for the main thread and ties it to a context object.
 */
#include "platform/core/NotificationCenter.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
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
        // Read on the worker right after post() returns: the payload is valid here only if the
        // handler has already run.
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
    // The two values are equal on purpose: senders are told apart by address, not by content.
    const int a = 0, b = 0;
    auto t1 = center.addObserver("N", [&](const Notification &) { ++any; });
    auto t2 = center.addObserver(
        "N", [&](const Notification &) { ++fromA; }, &a);
    center.post("N", &a);
    center.post("N", &b);
    center.post("Other", &a);
    // The posts from a and b both reach the observer without a sender, giving 2; "Other" matches
    // neither observer by name.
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
        // Declared outside the token's block so that it outlives the observer, whose handler reads
        // it by reference.
        std::atomic<bool> removed{false};
        {
            auto token = center.addObserver("tick", [&](const Notification &) {
                if (removed.load())
                    ++callsAfterRemoval;
            });
            std::this_thread::yield();
        }
        // Set once the token is destroyed, so a handler that reads true was running after its
        // removal had returned. The many rounds give the posting thread many chances to hit that
        // moment.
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
    // Declared before the observer is added because the handler captures it by reference in order
    // to reset it.
    NotificationCenter::Token token;
    token = center.addObserver("once", [&](const Notification &) {
        ++calls;
        // Removal waits for a running handler, but here that handler is the caller, so waiting
        // would never end.
        token.reset();
    });
    center.post("once");
    center.post("once");
    EXPECT_EQ(calls, 1);
}

// Each thread's handler posts to the other thread's observer. With a lock
// held around handlers the two threads wait for each other forever.
TEST(NotificationCenter, CrossPostingHandlersOnTwoThreadsDoNotDeadlock)
{
    NotificationCenter center;
    std::atomic<long> calls{0};
    auto answer = [&](const char *other) {
        return [&calls, &center, other](const Notification &n) {
            ++calls;
            // Only a 0 is answered, and with a 1, so the exchange stops after one hop: posting 0
            // to "one" makes "two" receive 1, which posts nothing. Without the test the handlers
            // would call each other endlessly.
            if (n.object.toInt() == 0)
                center.post(other, nullptr, QVariant(1));
        };
    };
    auto one = center.addObserver("one", answer("two"));
    auto two = center.addObserver("two", answer("one"));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    auto poster = [&](const char *name) {
        return std::async(std::launch::async, [&center, end, name] {
            while (std::chrono::steady_clock::now() < end)
                center.post(name, nullptr, QVariant(0));
        });
    };
    auto first = poster("one");
    auto second = poster("two");
    // A deadlock never ends: report it instead of hanging the test run.
    for (auto *f : {&first, &second}) {
        // The destructor of a future from std::async waits for its thread, so a plain test failure
        // would hang on leaving the scope. _Exit ends the process without running destructors.
        if (f->wait_for(std::chrono::milliseconds(tw::test::workWaitMs())) != std::future_status::ready) {
            std::fprintf(stderr, "deadlock: the cross-posting threads never finished\n");
            std::_Exit(1);
        }
    }
    EXPECT_GT(calls.load(), 0);
}

TEST(NotificationCenter, RemovalWaitsForACallRunningOnAnotherThread)
{
    NotificationCenter center;
    std::atomic<bool> inside{false}, release{false}, finished{false};
    auto token = center.addObserver("slow", [&](const Notification &) {
        inside = true;
        while (!release.load())
            std::this_thread::yield();
        finished = true;
    });
    std::thread poster([&] { center.post("slow"); });
    // The handler must be running before the token is reset; otherwise removal could come first
    // and the handler would never be called.
    while (!inside.load())
        std::this_thread::yield();
    // The release has to come from a third thread, since the main thread is blocked in reset() and
    // the poster is inside the handler.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        release = true;
    });
    token.reset();
    EXPECT_TRUE(finished.load()) << "removal returned while the handler still ran";
    releaser.join();
    poster.join();
}

TEST(NotificationCenter, ObserverRemovesItselfOnAPostingThread)
{
    NotificationCenter center;
    std::atomic<int> calls{0};
    std::atomic<bool> stop{false};
    NotificationCenter::Token token = center.addObserver("tick", [&](const Notification &) {
        ++calls;
        token.reset();
    });
    std::thread poster([&] {
        while (!stop.load())
            center.post("tick");
    });
    // Stopping before the first call could end the poster without a single post, so wait for one.
    while (calls.load() == 0)
        std::this_thread::yield();
    stop = true;
    poster.join();
    EXPECT_EQ(calls.load(), 1);
    // The token was reset on the posting thread; join() makes that write visible here.
    EXPECT_FALSE(token);
}

TEST(NotificationCenter, DispatchToMainRunsOnTheGuiThreadWhileItsContextLives)
{
    std::thread::id ranOn;
    auto gone = std::make_unique<QObject>();
    bool goneRan = false;
    QObject kept;
    const QPointer<QObject> keptContext = &kept;
    const QPointer<QObject> goneContext = gone.get();
    std::thread t([&] {
        dispatchToMain(keptContext, [&] { ranOn = std::this_thread::get_id(); });
        dispatchToMain(goneContext, [&] { goneRan = true; });
    });
    t.join();
    // A default id stands for no thread: the call is still queued, as no events have been
    // processed yet.
    EXPECT_EQ(ranOn, std::thread::id());
    // The context is destroyed after its call was queued but before events run, which is the case
    // where the call must be dropped.
    gone.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_FALSE(goneRan);
}
