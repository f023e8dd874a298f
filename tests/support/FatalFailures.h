#pragma once
// A fatal failure (ASSERT_*, FAIL) ends its test at once, wherever it comes
// from: the test's body, its fixture, or a helper any number of calls down,
// so that a test does not go on to wait for what the failure has made
// impossible. endTestsOnFatalFailures() (TestMain.cpp) adds a listener that
// answers a fatal failure with testing::AssertionException, which the test's
// runner takes as a failure already reported: it reads once, with its own
// message, and the test ends there. Non-fatal failures (EXPECT_*) go on.
//
// The exception is thrown only where it reaches the runner through the
// test's own code: on the test's thread, outside Qt's event dispatch, while
// nothing unwinds. A fatal failure in a handler that an event loop runs (a
// slot, a timer's callback, a click's handler), on another thread or while
// unwinding is kept instead, and the test's next wait of the test support
// (ClickDriver::until, pollUntil, AppProcess::waitForOutput...) ends the test
// once control has come back to its code: endTestOnKeptFailure().
// With --gtest_catch_exceptions=0 (a debugger's run) nothing is thrown and a
// fatal failure ends only its own function, as gtest does by itself.
#include <QtGlobal>

namespace tw::test {

void endTestsOnFatalFailures();

// Ends the test (throws) when a fatal failure was kept from where it could
// not end it, and the test's own code runs now; nothing otherwise.
void endTestOnKeptFailure();

// Held while the application dispatches an event (TestMain.cpp's notify):
// a fatal failure inside is kept, never thrown through Qt.
class EventDispatch {
public:
    EventDispatch();
    ~EventDispatch();
    Q_DISABLE_COPY_MOVE(EventDispatch)
};

} // namespace tw::test
