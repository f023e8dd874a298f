// A test program for the test support's own tests (TestMainTest.cpp): tests
// that leave things behind, look for them, crash, end the program or wait
// past its time limit, chosen by the caller's filter.
#include "platform/core/AppHome.h"
#include "platform/core/UserDefaults.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QWidget>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

using namespace tw;
using namespace tw::test;

TEST(Probe, LeavesThingsBehind)
{
    writeFile(AppHome::documents() + QStringLiteral("/left.txt"), "left");
    UserDefaults::standard().setObject(QStringLiteral("Left Behind"), QStringLiteral("left"));
    ASSERT_TRUE(UserDefaults::standard().synchronize());
    (new QWidget)->show();
}

TEST(Probe, StartsAfresh)
{
    EXPECT_EQ(QDir(AppHome::root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    EXPECT_FALSE(UserDefaults::standard().objectForKey(QStringLiteral("left")).isValid());
    for (QWidget *window : QApplication::topLevelWidgets())
        EXPECT_FALSE(window->isVisible()) << "a window is left shown";
}

TEST(Probe, Crashes) { std::raise(SIGSEGV); }

TEST(Probe, EndsTheProgram) { std::exit(0); }

TEST(Probe, WaitsPastTheTimeLimit) { EXPECT_EQ(run(QStringLiteral("sleep"), {QStringLiteral("600")}), 0); }

TEST(Probe, ComesLast) {}
