// Every test process runs with a private application home and an offscreen
// application, so nothing touches the user's files or display; a test during
// which a program reached outside loopback fails (OutsideLookups.h); a test
// that crashes hides none after it (TestSupervisor.h). Tests
// of the libraries without screens get a QCoreApplication (TW_TEST_CORE),
// the others a QApplication. The tests of a program share the process, each
// with a fresh home and settings (TestIsolation.h). A program that needs
// something before its application starts names it (TestMain.h). A fatal
// failure ends its test at once (FatalFailures.h).
#ifdef TW_TEST_CORE
#include <QCoreApplication>
using Application = QCoreApplication;
#else
#include <QApplication>
using Application = QApplication;
#endif
#include "support/FatalFailures.h"
#include "support/TestMain.h"
#include "support/OutsideLookups.h"
#include "support/TestIsolation.h"
#include "support/TestSupervisor.h"

#include <QEvent>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

namespace {
tw::test::StartStep g_beforeTheApplication = nullptr;
}

bool tw::test::beforeTheApplication(StartStep step)
{
    g_beforeTheApplication = step;
    return true;
}

namespace {

// Marks each event's dispatch, so that a fatal failure in its handler waits
// for the test's code instead of crossing Qt.
class TestApplication : public Application {
public:
    using Application::Application;
    bool notify(QObject *receiver, QEvent *event) override
    {
        const tw::test::EventDispatch dispatch;
        return Application::notify(receiver, event);
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (const int supervised = tw::test::superviseTests(argc, argv); supervised >= 0)
        return supervised;
    std::signal(SIGPIPE, SIG_IGN);
    QTemporaryDir home;
    qputenv("TIDEWREN_HOME", home.path().toUtf8());
    ::testing::InitGoogleTest(&argc, argv);
    if (QString why; g_beforeTheApplication && !GTEST_FLAG_GET(list_tests) && !g_beforeTheApplication(&why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
#ifndef TW_TEST_CORE
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The web engine shares its GL contexts with the widgets; it must be told before the application starts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
#endif
    TestApplication app(argc, argv);
    tw::test::takeSupervisedTests();
    tw::test::installTestIsolation();
    tw::test::failOnOutsideLookups();
    tw::test::endTestsOnFatalFailures();
    const int result = RUN_ALL_TESTS();
    // Screens put away in a test's last moments wait for deleteLater, which
    // only an event loop runs: delete them now, while the application and the
    // web engine whose pages they may hold still stand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}
