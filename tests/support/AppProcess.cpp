/*
 * Runs a child program and gathers its output in one growing buffer that the waits search. The
 * constructor returns only when the start has succeeded, failed or timed out. waitForOutput() and
 * terminate() both append to the buffer, so text read by an earlier wait is found again unless
 * from is set past it.
 */
#include "support/AppProcess.h"

#include "support/FatalFailures.h"

#include <QElapsedTimer>

#include <algorithm>

namespace tw::test {

AppProcess::AppProcess(const QString &program, const QStringList &args, const QProcessEnvironment &env)
{
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(program, args);
    m_started = m_process.waitForStarted(waitLimitMs(kEndWaitMs));
}

::testing::AssertionResult AppProcess::waitForOutput(const QByteArray &text, int limitMs, qsizetype from)
{
    limitMs = waitLimitMs(limitMs);
    QElapsedTimer t;
    t.start();
    m_output += m_process.readAll();
    while (m_output.indexOf(text, from) < 0 && m_process.state() == QProcess::Running && t.elapsed() < limitMs) {
        // Waits in slices of at most 100 ms: with 30 ms left it waits 30. The lower bound of 1
        // matters because Qt takes -1 as no time limit.
        m_process.waitForReadyRead(int(std::clamp<qint64>(limitMs - t.elapsed(), 1, 100)));
        m_output += m_process.readAll();
        endTestOnKeptFailure();
    }
    if (m_output.indexOf(text, from) >= 0)
        return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << "waited " << seconds(t.elapsed()) << " for \"" << text.constData() << "\"";
    if (m_process.state() != QProcess::Running)
        failure << " (the program ended)";
    return failure;
}

::testing::AssertionResult AppProcess::terminate(int limitMs)
{
    limitMs = waitLimitMs(limitMs);
    m_process.terminate();
    const bool finished = m_process.waitForFinished(limitMs);
    m_output += m_process.readAll();
    if (finished)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the program did not end within " << seconds(limitMs) << " of SIGTERM";
}

} // namespace tw::test
