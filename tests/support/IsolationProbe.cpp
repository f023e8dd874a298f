// A test program for the test support's own tests (TestMainTest.cpp): tests
// that leave things behind, look for them, fail, crash, end the program,
// leave a process running, wait past its time limit or say where they run,
// chosen by the caller's filter.
#include "platform/core/AppHome.h"
#include "platform/core/UserDefaults.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QWidget>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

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

TEST(Probe, Fails) { ADD_FAILURE() << "a failure of its own"; }

// Takes a twentieth of a second at least, for the caller to find it in the time of the report.
TEST(Probe, TakesAWhile) { ::usleep(50000); }

TEST(Probe, Crashes) { std::raise(SIGSEGV); }

// A process in a session of its own, left to run: its id goes to the file
// PROBE_LEFT_PID names.
TEST(Probe, LeavesAProcessRunning)
{
    QByteArray pid;
    ASSERT_EQ(
        run(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("setsid sleep 600 >/dev/null 2>&1 & echo $!")}, &pid), 0);
    writeFile(qEnvironmentVariable("PROBE_LEFT_PID"), pid.trimmed());
    // The test ends once the shell's child is sleep, so that the caller knows the name it is ended by.
    QFile name(QStringLiteral("/proc/%1/comm").arg(QString::fromLatin1(pid.trimmed())));
    while (name.open(QIODevice::ReadOnly) && name.readAll() != "sleep\n") {
        name.close();
        ::usleep(1000);
    }
}

// Says which process ran it, for the caller to tell whether it was the one
// it started, and the name the process shows.
TEST(Probe, SaysItsProcess)
{
    std::printf("probe process %d\nprobe name %s", int(::getpid()), readFile(QStringLiteral("/proc/self/comm")).constData());
}

// Says which network it is in, for the caller to tell whether it is its own.
TEST(Probe, SaysItsNetwork)
{
    struct stat network {};
    ASSERT_EQ(::stat("/proc/self/ns/net", &network), 0);
    std::printf("probe network %llu\n", static_cast<unsigned long long>(network.st_ino));
}

TEST(Probe, EndsTheProgram) { std::exit(0); }

TEST(Probe, WaitsPastTheTimeLimit) { EXPECT_EQ(run(QStringLiteral("sleep"), {QStringLiteral("600")}), 0); }

TEST(Probe, ComesLast) {}
