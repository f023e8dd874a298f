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
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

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

// Starts program over the tests filter selects; under the command under
// (valgrind, another user) when given.
void startProbe(QProcess &p, const char *program, const QString &filter, Started started, int limitS = 900,
                const QStringList &env = {}, const QStringList &args = {}, const QStringList &under = {})
{
    p.setProcessEnvironment(probeEnvironment(started, limitS, env));
    p.setProcessChannelMode(QProcess::MergedChannels);
    const QStringList command = under + QStringList{builtProgram(program), QStringLiteral("--gtest_filter=") + filter} + args;
    p.start(command.first(), command.mid(1));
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

// A test as a report gives it.
struct ReportedTest {
    QString suite;
    QString name;
    QString failures;
    double seconds;
};

// What an XML or a JSON report of gtest's holds.
struct Report {
    int total = 0;
    int failed = 0;
    int suites = 0;
    QList<ReportedTest> tests;
};

Report jsonReport(const QByteArray &bytes)
{
    const QJsonObject all = QJsonDocument::fromJson(bytes).object();
    Report report{all[u"tests"].toInt(), all[u"failures"].toInt(), 0, {}};
    for (const QJsonValue suite : all[u"testsuites"].toArray()) {
        ++report.suites;
        for (const QJsonValue test : suite[u"testsuite"].toArray()) {
            QString failures;
            for (const QJsonValue failure : test[u"failures"].toArray())
                failures += failure[u"failure"].toString() + u'\n';
            report.tests.append(
                {suite[u"name"].toString(), test[u"name"].toString(), failures, test[u"time"].toString().chopped(1).toDouble()});
        }
    }
    return report;
}

Report readReport(const QByteArray &bytes)
{
    if (bytes.startsWith('{'))
        return jsonReport(bytes);
    Report report;
    QXmlStreamReader xml(bytes);
    QString suite;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        if (xml.name() == u"testsuites") {
            report.total = attributes.value(QLatin1String("tests")).toInt();
            report.failed = attributes.value(QLatin1String("failures")).toInt();
        } else if (xml.name() == u"testsuite") {
            ++report.suites;
            suite = attributes.value(QLatin1String("name")).toString();
        } else if (xml.name() == u"testcase") {
            report.tests.append(ReportedTest{suite,
                                             attributes.value(QLatin1String("name")).toString(),
                                             {},
                                             attributes.value(QLatin1String("time")).toDouble()});
        } else if (xml.name() == u"failure" && !report.tests.isEmpty()) {
            report.tests.last().failures += xml.readElementText() + u'\n';
        }
    }
    return report;
}

// The processes of the tree under pid, pid first.
QList<long long> treeOf(long long pid)
{
    QList<long long> tree{pid};
    for (const QByteArray &child : readFile(QStringLiteral("/proc/%1/task/%1/children").arg(pid)).split(' '))
        if (child.trimmed().toLongLong() > 0)
            tree += treeOf(child.trimmed().toLongLong());
    return tree;
}

unsigned long long ownNetwork()
{
    struct stat network {};
    ::stat("/proc/self/ns/net", &network);
    return network.st_ino;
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
        // Its child shows the program's name, as ps lists it.
        EXPECT_TRUE(run.output.contains("probe name isolation_probe\n")) << run.output.toStdString();
    }
}

// The report, in each form gtest writes, from its flag or from GTEST_OUTPUT,
// holds every test of every child with its own failures: a failure in a
// child that later crashed, the crash, and the tests after it; the tests
// of a suite in one suite, their times in milliseconds. Nothing else is left
// where it goes, and the run ends with one list of every failure.
TEST(SharedTestProcess, EachChildsResultsAreKept)
{
    const struct {
        const char *output;
        bool fromEnvironment;
        const char *file;
    } forms[] = {{"xml:report.xml", false, "report.xml"},
                 {"xml:reports/", false, "reports/isolation_probe.xml"},
                 {"json:report.json", false, "report.json"},
                 {"json:reports/", false, "reports/isolation_probe.json"},
                 {"xml:reports/", true, "reports/isolation_probe.xml"},
                 {"json:report.json", true, "report.json"}};
    for (const auto &form : forms) {
        SCOPED_TRACE(std::string(form.output) + (form.fromEnvironment ? " from GTEST_OUTPUT" : " from the flag"));
        QTemporaryDir dir;
        const QString output = QString::fromLatin1(form.output).replace(u':', u':' + dir.path() + u'/');
        const QStringList flag{QStringLiteral("--gtest_output=") + output};
        const QStringList environment{QStringLiteral("GTEST_OUTPUT=") + output};
        const ProbeRun run = probe(
            QStringLiteral("Probe.Fails:Probe.TakesAWhile:Probe.StartsAfresh:Probe.Crashes:Probe.ComesLast"), 900,
            Started::ByCtest, form.fromEnvironment ? environment : QStringList(), form.fromEnvironment ? QStringList() : flag);
        EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
        const QString file = dir.filePath(QLatin1String(form.file));
        const QByteArray bytes = readFile(file);
        const Report report = readReport(bytes);
        EXPECT_EQ(report.total, 5) << bytes.toStdString();
        EXPECT_EQ(report.failed, 2) << bytes.toStdString();
        EXPECT_EQ(report.suites, 1) << bytes.toStdString();
        QStringList names;
        for (const ReportedTest &test : report.tests) {
            names << test.suite + u'.' + test.name;
            const char *failure = test.name == u"Fails" ? "a failure of its own"
                : test.name == u"Crashes"               ? "it ended the program (Segmentation fault)"
                                                        : nullptr;
            EXPECT_EQ(test.failures.isEmpty(), !failure) << test.name.toStdString() << "\n" << bytes.toStdString();
            if (failure) {
                EXPECT_TRUE(test.failures.contains(QLatin1String(failure))) << bytes.toStdString();
            }
            if (test.name == u"TakesAWhile") {
                EXPECT_GE(test.seconds, 0.05) << bytes.toStdString();
            }
        }
        EXPECT_EQ(names.join(u' '),
                  QStringLiteral("Probe.StartsAfresh Probe.Fails Probe.TakesAWhile Probe.Crashes Probe.ComesLast"));
        EXPECT_EQ(QDir(QFileInfo(file).path()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(file).fileName()});
        EXPECT_TRUE(run.output.contains("*** 2 of 5 tests failed, here and in the test processes before:\n"
                                        "***   Probe.Fails\n"
                                        "***   Probe.Crashes: it ended the program (Segmentation fault)\n"))
            << run.output.toStdString();
    }
}

// ctest's time limit kills a program and everything under it at once: the
// supervisor leaves nothing of its own in the temporary folder.
TEST(SharedTestProcess, AKilledRunLeavesNoProgressBehind)
{
    QTemporaryDir tmp;
    QProcess p;
    startProbe(p, ISOLATION_PROBE, QStringLiteral("Probe.WaitsPastTheTimeLimit"), Started::ByCtest, 900,
               {QStringLiteral("TMPDIR=") + tmp.path()});
    QByteArray output;
    ASSERT_TRUE(pollUntil([&] {
        p.waitForReadyRead(10);
        output += p.readAll();
        return output.contains("[ RUN      ] Probe.WaitsPastTheTimeLimit");
    })) << output.toStdString();
    for (const long long pid : treeOf(p.processId()))
        ::kill(pid_t(pid), SIGKILL);
    p.waitForFinished(timeLeftMs());
    EXPECT_EQ(QDir(tmp.path()).entryList({QStringLiteral("tw-test-*")}, QDir::AllEntries | QDir::Hidden).join(u' '), QString());
}

// Under valgrind, as ctest -T memcheck runs a test (TW_TEST_SUPERVISE in its
// environment), with the programs it starts traced or not, a program's
// tests run in the one process valgrind checks.
TEST(SharedTestProcess, ASupervisedProgramRunsUnderValgrind)
{
    for (const char *children : {"--trace-children=no", "--trace-children=yes"}) {
        SCOPED_TRACE(children);
        QProcess p;
        startProbe(p, DEFERRED_DELETE_AT_EXIT, QStringLiteral("*"), Started::ByCtest, 900, {}, {},
                   {QStringLiteral("valgrind"), QStringLiteral("--tool=memcheck"), QLatin1String(children)});
        const ProbeRun run = finished(p);
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains("[  PASSED  ] 1 test")) << run.output.toStdString();
        EXPECT_EQ(run.output.count("ERROR SUMMARY"), 1) << run.output.toStdString();
    }
}

// A private network that cannot be made whole says what failed. Root
// leaves it, and the tests run in the network the program started in;
// another user, who cannot leave a user namespace, runs no test.
TEST(SharedTestProcess, ABrokenPrivateNetworkSaysWhatBroke)
{
    const bool root = ::geteuid() == 0;
    const struct {
        const char *step;
        bool asNobody; // as root: run the program as nobody
        const char *says;
    } cases[] = {{"lo", false, "the loopback interface of the private network could not be brought up (Operation not permitted)"},
                 {"lo", true, "the loopback interface of the private network could not be brought up (Operation not permitted)"},
                 {"ids", true, "the user namespace's ids could not be mapped (Operation not permitted)"}};
    for (const auto &c : cases) {
        const bool asNobody = c.asNobody && root, leaves = root && !asNobody;
        SCOPED_TRACE(std::string(c.step) + (asNobody ? " as nobody" : ""));
        QProcess p;
        startProbe(p, ISOLATION_PROBE, QStringLiteral("Probe.SaysItsNetwork"), Started::ByCtest, 900,
                   {QStringLiteral("TW_TEST_BREAK_PRIVATE_NETWORK=") + QLatin1String(c.step)}, {},
                   asNobody ? QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"),
                                          QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups")}
                            : QStringList());
        const ProbeRun run = finished(p);
        EXPECT_TRUE(run.output.contains(c.says)) << run.output.toStdString();
        if (leaves) {
            EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
            EXPECT_TRUE(run.output.contains("*** the tests share the machine's network: ")) << run.output.toStdString();
            EXPECT_TRUE(run.output.contains("probe network " + QByteArray::number(ownNetwork()) + '\n'))
                << run.output.toStdString();
        } else {
            EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
            EXPECT_TRUE(run.output.contains("*** the tests cannot run: ")) << run.output.toStdString();
            EXPECT_FALSE(run.output.contains("[ RUN")) << run.output.toStdString();
        }
    }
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

// Inside one program: a closed port it holds stays refused while the same
// program binds every other port it can.
TEST(TestPorts, AClosedPortStaysRefusedWhileItsProgramBindsEveryOtherPort)
{
    QProcess p;
    startProbe(p, PORT_PROBE, QStringLiteral("PortProbe.AClosedPortStaysRefusedWhileItsProgramBindsEveryOtherPort"),
               Started::ByCtest);
    const ProbeRun run = finished(p);
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("[  PASSED  ] 1 test")) << run.output.toStdString();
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
