#pragma once
// The thread a method is bound to, checked in debug builds and in builds
// with TW_THREAD_CHECKS (the sanitizer build, which runs the unit and screen
// tests): a call from another thread stops the program with the method's
// name. Release builds compile the checks away.
#include <QCoreApplication>
#include <QObject>
#include <QThread>

namespace tw {

[[noreturn]] void threadCheckFailed(const char *function);

} // namespace tw

#if !defined(NDEBUG) || defined(TW_THREAD_CHECKS)
// On the thread that object lives in.
#define TW_ASSERT_THREAD(object) ((object)->thread() == QThread::currentThread() ? void() : ::tw::threadCheckFailed(Q_FUNC_INFO))
// On the GUI thread (no check before the application exists).
#define TW_ASSERT_MAIN_THREAD()                                                                                                  \
    (!QCoreApplication::instance() || QCoreApplication::instance()->thread() == QThread::currentThread()                         \
         ? void()                                                                                                                \
         : ::tw::threadCheckFailed(Q_FUNC_INFO))
#else
#define TW_ASSERT_THREAD(object) ((void)0)
#define TW_ASSERT_MAIN_THREAD() ((void)0)
#endif
