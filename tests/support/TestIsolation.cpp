#include "support/TestIsolation.h"

#include "platform/core/AppHome.h"
#include "platform/core/UserDefaults.h"
#include "support/TestPorts.h"
#include "support/TestSupervisor.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#ifndef TW_TEST_CORE
#include <QApplication>
#include <QWidget>
#endif
#include <gtest/gtest.h>

#include <csignal>
#include <vector>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace tw::test {
namespace {

// The running test's name, where a signal handler can read it.
char g_running[512];

void say(const char *text) { (void)!::write(STDERR_FILENO, text, std::strlen(text)); }

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction g_before[std::size(kCrashSignals)];

// Names the test, then lets the handler that was there before (a
// sanitizer's report, or the default: the end of the program) take the signal.
void onCrash(int signal)
{
    if (g_running[0]) {
        say("\n*** the test ");
        say(g_running);
        say(" crashed the program (");
        say(strsignal(signal));
        say(")\n");
    }
    for (size_t i = 0; i < std::size(kCrashSignals); ++i)
        if (kCrashSignals[i] == signal)
            ::sigaction(signal, &g_before[i], nullptr);
    ::raise(signal);
}

// A program that ends while a test runs (exit() in the middle) fails, and says which test ended it.
void onExit()
{
    if (!g_running[0])
        return;
    say("\n*** the test ");
    say(g_running);
    say(" ended the program before it finished\n");
    std::_Exit(1);
}

// Hides the windows a test left shown; their owners delete them.
void hideLeftWindows()
{
#ifndef TW_TEST_CORE
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->isVisible())
            window->hide();
#endif
}

std::vector<std::function<void()>> &resets()
{
    static std::vector<std::function<void()>> registered;
    return registered;
}

// The home main() made for the process; nothing else is ever emptied.
QString g_home;

void emptyHome()
{
    if (g_home.isEmpty() || AppHome::root() != QDir(g_home).absolutePath())
        return;
    QDir home(g_home);
    for (const QFileInfo &entry : home.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            home.remove(entry.fileName());
    }
}

class Isolation : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &test) override
    {
        std::snprintf(g_running, sizeof g_running, "%s.%s", test.test_suite_name(), test.name());
    }

    void OnTestEnd(const ::testing::TestInfo &) override
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        hideLeftWindows();
        emptyHome();
        releaseHeldPorts();
#ifndef __SANITIZE_THREAD__
        // The ThreadSanitizer programs ran their tests in one process from
        // the first, with the settings kept; the tool takes the reload for a
        // race with a previous test's thread that reads them under the lock.
        UserDefaults::standard().reload();
#endif
        for (const std::function<void()> &reset : resets())
            reset();
        if (timeLeftMs() == 0 && !GTEST_FLAG_GET(fail_fast)) {
            say("\n*** the program's time limit has come: the tests after ");
            say(g_running);
            say(" are skipped\n");
            GTEST_FLAG_SET(fail_fast, true);
        }
        g_running[0] = 0;
    }
};

} // namespace

bool resetAfterEachTest(std::function<void()> reset)
{
    resets().push_back(std::move(reset));
    return true;
}

void installTestIsolation()
{
    g_home = qEnvironmentVariable("TIDEWREN_HOME");
    ::testing::UnitTest::GetInstance()->listeners().Append(new Isolation);
    // Under a supervisor, the supervisor alone names a test that ends the program.
    if (supervised())
        return;
    for (size_t i = 0; i < std::size(kCrashSignals); ++i) {
        struct sigaction action = {};
        action.sa_handler = onCrash;
        sigemptyset(&action.sa_mask);
        ::sigaction(kCrashSignals[i], &action, &g_before[i]);
    }
    std::atexit(onExit);
}

} // namespace tw::test
