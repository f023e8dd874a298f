// The tests' main: a test program deletes what its last test put away with
// deleteLater while its application still stands; the tests of a program
// share its process, each as if it were alone, and a test that crashes it,
// ends it or waits past its time limit fails the run and is named once.
// Under ctest's supervision a crash hides no test and no result, nothing a
// test started outlives the run, and two programs never share a port;
// started by hand, a program runs its tests in the process started.
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

using namespace tw::test;

namespace {

struct ProbeRun {
    int exitCode;
    QByteArray output;
    long long pid;
};

enum class Started { ByCtest, ByHand };

QProcessEnvironment probeEnvironment(Started started, int limitS, const QStringList &more)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TW_TIME_LIMIT"), QString::number(limitS));
    env.remove(QStringLiteral("TW_TEST_SUPERVISE"));
    if (started == Started::ByCtest)
        env.insert(QStringLiteral("TW_TEST_SUPERVISE"), QStringLiteral("1"));
    for (const QString &setting : more)
        env.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
    return env;
}

void startProbe(QProcess &p, const char *program, const QString &filter, Started started, int limitS = 900,
                const QStringList &env = {}, const QStringList &args = {})
{
    p.setProcessEnvironment(probeEnvironment(started, limitS, env));
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(builtProgram(program), QStringList{QStringLiteral("--gtest_filter=") + filter} + args);
}

ProbeRun finished(QProcess &p)
{
    p.waitForFinished(workWaitMs());
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAll(), p.processId()};
}

// The probe program run over the tests filter selects, as ctest runs it
// unless started says otherwise, with a time limit of limitS seconds.
ProbeRun probe(const QString &filter, int limitS = 900, Started started = Started::ByCtest, const QStringList &env = {},
               const QStringList &args = {})
{
    QProcess p;
    startProbe(p, ISOLATION_PROBE, filter, started, limitS, env, args);
    p.waitForStarted(workWaitMs());
    const long long pid = p.processId();
    ProbeRun run = finished(p);
    run.pid = pid;
    return run;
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

// Once by the supervisor under ctest, once by the program itself by hand:
// never twice.
TEST(SharedTestProcess, ACrashOrAnEndInTheMiddleFailsTheRunAndNamesTheTestOnce)
{
    const struct {
        const char *test;
        Started started;
        const char *says;
    } cases[] = {{"Probe.Crashes", Started::ByCtest, "*** FAILED Probe.Crashes: it ended the program"},
                 {"Probe.EndsTheProgram", Started::ByCtest, "*** FAILED Probe.EndsTheProgram: it ended the program"},
                 {"Probe.Crashes", Started::ByHand, "the test Probe.Crashes crashed the program"},
                 {"Probe.EndsTheProgram", Started::ByHand, "the test Probe.EndsTheProgram ended the program before it finished"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.test) + (c.started == Started::ByCtest ? " by ctest" : " by hand"));
        const ProbeRun run = probe(
            QStringLiteral("Probe.StartsAfresh:") + QLatin1String(c.test) + QStringLiteral(":Probe.ComesLast"), 900, c.started);
        EXPECT_NE(run.exitCode, 0) << run.output.toStdString();
        EXPECT_EQ(run.output.count(c.says), 1) << run.output.toStdString();
        const QByteArray bySupervisor = QByteArray("*** FAILED ") + c.test, byProgram = QByteArray("the test ") + c.test;
        EXPECT_EQ(run.output.count(bySupervisor) + run.output.count(byProgram), 1) << run.output.toStdString();
        // By hand, the program ends with the test that ended it.
        EXPECT_EQ(run.output.contains("[       OK ] Probe.ComesLast"), c.started == Started::ByCtest) << run.output.toStdString();
    }
}

// By hand (a debugger, valgrind) the tests run in the process started, on
// the machine's network; under ctest in a child of it.
TEST(SharedTestProcess, OnlyCtestsRunIsSupervised)
{
    for (const Started started : {Started::ByHand, Started::ByCtest}) {
        const ProbeRun run = probe(QStringLiteral("Probe.SaysItsProcess:Probe.ComesLast"), 900, started);
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        EXPECT_EQ(run.output.contains("probe process " + QByteArray::number(run.pid) + '\n'), started == Started::ByHand)
            << run.output.toStdString();
    }
}

// The XML report holds every test of every child, a failure before a crash
// and the crash among them, and the run ends with one list of every failure.
TEST(SharedTestProcess, EachChildsResultsAreKept)
{
    QTemporaryDir dir;
    const QString report = dir.filePath(QStringLiteral("report.xml"));
    const ProbeRun run = probe(QStringLiteral("Probe.Fails:Probe.StartsAfresh:Probe.Crashes:Probe.ComesLast"), 900,
                               Started::ByCtest, {}, {QStringLiteral("--gtest_output=xml:") + report});
    EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
    const QByteArray xml = readFile(report);
    for (const char *test : {"Fails", "StartsAfresh", "Crashes", "ComesLast"})
        EXPECT_EQ(xml.count(QByteArray("<testcase name=\"") + test + '"'), 1) << test << "\n" << xml.toStdString();
    EXPECT_TRUE(xml.contains("<testsuites tests=\"4\" failures=\"2\"")) << xml.toStdString();
    EXPECT_TRUE(xml.contains("it ended the program (Segmentation fault)")) << xml.toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("report.xml")});
    EXPECT_TRUE(run.output.contains("*** 2 of 4 tests failed, here and in the test processes before:\n"
                                    "***   Probe.Fails\n"
                                    "***   Probe.Crashes: it ended the program (Segmentation fault)\n"))
        << run.output.toStdString();
}

// A process a test started in a session of its own, and left running when
// the test ended normally or crashed, is ended with the run, as it is when
// the program ran that one test.
TEST(SharedTestProcess, NothingATestStartedOutlivesTheRun)
{
    for (const char *after : {"", ":Probe.ComesLast", ":Probe.Crashes"}) {
        SCOPED_TRACE(after);
        QTemporaryDir dir;
        const QString pidFile = dir.filePath(QStringLiteral("left"));
        const ProbeRun run = probe(QStringLiteral("Probe.LeavesAProcessRunning") + QLatin1String(after), 900, Started::ByCtest,
                                   {QStringLiteral("PROBE_LEFT_PID=") + pidFile});
        const long long left = readFile(pidFile).toLongLong();
        ASSERT_GT(left, 0) << run.output.toStdString();
        EXPECT_FALSE(processRunning(left)) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains("*** left running by the tests, now ended: sleep")) << run.output.toStdString();
    }
}

// Two test programs started at once, as ctest starts them: each takes ports
// many times over and reaches only its own listeners, and a closed port one
// holds stays refused while the other binds every raw port it can.
TEST(TestPorts, TwoProgramsStartedAtOnceNeverShareAPort)
{
    QTemporaryDir dir;
    const QStringList env{QStringLiteral("PORT_PROBE_DIR=") + dir.path()};
    QProcess holder, binder;
    startProbe(holder, PORT_PROBE, QStringLiteral("PortProbe.AClosedPortStaysRefused:PortProbe.EachPortReachesItsOwnListener"),
               Started::ByCtest, 900, env);
    startProbe(binder, PORT_PROBE, QStringLiteral("PortProbe.BindsEveryFreeRawPort:PortProbe.EachPortReachesItsOwnListener"),
               Started::ByCtest, 900, env);
    for (QProcess *program : {&holder, &binder}) {
        const ProbeRun run = finished(*program);
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains("[  PASSED  ] 2 tests")) << run.output.toStdString();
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
