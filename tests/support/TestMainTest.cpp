// The tests' main: a test program deletes what its last test put away with
// deleteLater while its application still stands; the tests of a program
// share its process, each as if it were alone, and a test that crashes it,
// ends it or waits past its time limit fails the run and is named.
#include "support/TestSupport.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace tw::test;

namespace {

struct ProbeRun {
    int exitCode;
    QByteArray output;
};

// The probe program run over the tests filter selects, with a time limit of limitS seconds.
ProbeRun probe(const QString &filter, int limitS = 900)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TW_TIME_LIMIT"), QString::number(limitS));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(tw::test::builtProgram(ISOLATION_PROBE), {QStringLiteral("--gtest_filter=") + filter});
    p.waitForFinished(timeLeftMs());
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAll()};
}

} // namespace

TEST(TestProgramExit, WhatTheLastTestPutAwayIsDeletedWhileTheApplicationStands)
{
    QByteArray output;
    EXPECT_EQ(run(tw::test::builtProgram(DEFERRED_DELETE_AT_EXIT), {}, &output), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("deleted while the application stood")) << output.toStdString();
}

TEST(SharedTestProcess, EachTestFindsAFreshHomeSettingsAndNoWindowShown)
{
    const ProbeRun left = probe(QStringLiteral("Probe.LeavesThingsBehind:Probe.StartsAfresh"));
    EXPECT_EQ(left.exitCode, 0) << left.output.toStdString();
    EXPECT_TRUE(left.output.contains("[  PASSED  ] 2 tests")) << left.output.toStdString();
}

TEST(SharedTestProcess, ACrashOrAnEndInTheMiddleFailsTheRunAndNamesTheTest)
{
    const struct {
        const char *test, *says;
    } cases[] = {{"Probe.Crashes", "the test Probe.Crashes crashed the program"},
                 {"Probe.EndsTheProgram", "the test Probe.EndsTheProgram ended the program before it finished"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.test);
        const ProbeRun run =
            probe(QStringLiteral("Probe.StartsAfresh:") + QLatin1String(c.test) + QStringLiteral(":Probe.ComesLast"));
        EXPECT_NE(run.exitCode, 0) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(c.says)) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains("[       OK ] Probe.ComesLast")) << run.output.toStdString();
    }
}

// The tests after a crash run in a new process, and a second crash is named
// as the first was; each test runs once.
TEST(SharedTestProcess, ACrashHidesNoTestAfterIt)
{
    const ProbeRun run = probe(QStringLiteral("Probe.Crashes:Probe.StartsAfresh:Probe.EndsTheProgram:Probe.ComesLast"));
    EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
    for (const char *test : {"Probe.Crashes", "Probe.EndsTheProgram"})
        EXPECT_TRUE(run.output.contains(QByteArray("*** FAILED ") + test + ": it ended the program")) << run.output.toStdString();
    for (const char *test : {"Probe.StartsAfresh", "Probe.ComesLast"})
        EXPECT_EQ(run.output.count(QByteArray("[       OK ] ") + test), 1) << run.output.toStdString();
    EXPECT_EQ(run.output.count("[ RUN      ] Probe.Crashes"), 1) << run.output.toStdString();
}

TEST(SharedTestProcess, AWaitGivesUpBeforeTheTimeLimitAndTheTestsAfterItAreSkipped)
{
    // 31 s: half a minute to report, one second to wait.
    const ProbeRun run = probe(QStringLiteral("Probe.WaitsPastTheTimeLimit:Probe.ComesLast"), 31);
    EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("[  FAILED  ] Probe.WaitsPastTheTimeLimit")) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("[  SKIPPED ] Probe.ComesLast")) << run.output.toStdString();
}
