// A fatal failure ends its test at once, wherever it comes from, and reads
// once with its own message; a failure that is not fatal lets the test go
// on. A tap waits for its control, and says what is on screen when it never
// comes.
#include "support/TestSupport.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tw::test;

namespace {

struct FailureProbeRun {
    int exitCode;
    QString output;
    QString report; // its XML report
};

// The probe's tests that filter selects, run as by hand (the test's own
// process ends its tests), with a time limit of limitS seconds.
FailureProbeRun failureProbe(const QString &filter, int limitS = 900)
{
    QTemporaryDir dir;
    const QString report = dir.filePath(QStringLiteral("report.xml"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("TW_TEST_SUPERVISE"));
    env.insert(QStringLiteral("TW_TIME_LIMIT"), QString::number(limitS));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(builtProgram(FAILURE_PROBE),
            {QStringLiteral("--gtest_filter=") + filter, QStringLiteral("--gtest_output=xml:") + report});
    p.waitForFinished(workWaitMs());
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll()),
            QString::fromUtf8(readFile(report))};
}

} // namespace

TEST(FatalFailures, EndTheTestAtOnceAndReadOnce)
{
    const struct {
        const char *test;
        const char *failure; // the failure's own message
        QStringList wentOn; // what the probe says it did after the failure
        QStringList notAfter; // what it must not have done
    } cases[] = {
        {"FailsInAHelper", "failed in the helper", {}, {"went on after the helper"}},
        {"FailsInAnEventHandler", "failed in the timer", {"went on in the next event"}, {"went on after the wait"}},
        {"FailsOnAnotherThread", "failed on the thread", {"went on after the thread"}, {"went on after the wait"}},
        {"FailsNotFatally", "a failure that lets the test go on", {"went on after the failure"}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.test);
        const FailureProbeRun run = failureProbe(QStringLiteral("Probe.%1:Probe.Passes").arg(QLatin1String(c.test)));
        const std::string output = run.output.toStdString();
        EXPECT_EQ(run.exitCode, 1) << output;
        EXPECT_EQ(run.output.count(QLatin1String(c.failure)), 1) << output;
        EXPECT_FALSE(run.output.contains(QLatin1String("exception"))) << output;
        EXPECT_TRUE(run.output.contains(QLatin1String("1 FAILED TEST"))) << output;
        EXPECT_EQ(run.report.count(QLatin1String("<failure ")), 1) << run.report.toStdString();
        EXPECT_EQ(run.report.count(QLatin1String(c.failure)), 2) << "its message and its text\n" << run.report.toStdString();
        for (const QString &line : c.wentOn)
            EXPECT_TRUE(run.output.contains(line)) << output;
        for (const QString &line : c.notAfter)
            EXPECT_FALSE(run.output.contains(line)) << output;
        EXPECT_TRUE(run.output.contains(QLatin1String("went on in the next test"))) << output;
    }
}

// The row a wheel shows a moment later is tapped; a tap of what never shows
// gives up at its limit (here the program's, 40 s less the time to report)
// and says what it waited for, how long, and what is on screen.
TEST(Waits, ATapWaitsForItsControlAndSaysWhatIsOnScreenWhenItNeverComes)
{
    const FailureProbeRun late = failureProbe(QStringLiteral("Probe.TapsWhatShowsLate"));
    EXPECT_EQ(late.exitCode, 0) << late.output.toStdString();
    EXPECT_TRUE(late.output.contains(QLatin1String("went on after the tap"))) << late.output.toStdString();

    const FailureProbeRun never = failureProbe(QStringLiteral("Probe.TapsWhatNeverShows"), 40);
    const std::string output = never.output.toStdString();
    EXPECT_EQ(never.exitCode, 1) << output;
    EXPECT_TRUE(never.output.contains(QRegularExpression(QStringLiteral("no clickable \"Never\" after \\d+(\\.\\d+)? s"))))
        << output;
    EXPECT_TRUE(never.output.contains(QLatin1String("on screen: Only this"))) << output;
    EXPECT_FALSE(never.output.contains(QLatin1String("went on after the tap"))) << output;
}
