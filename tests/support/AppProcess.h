#pragma once
// A program the test starts as a child (the application binary, say), its
// output and errors merged and read as they come. A program still running
// when the object goes is killed.
#include "support/TestSupport.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <gtest/gtest.h>

namespace tw::test {

class AppProcess {
public:
    explicit AppProcess(const QString &program, const QStringList &args = {},
                        const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());

    bool started() const { return m_started; }
    // Reads the output until it holds text (at from or after), the program
    // ends or limitMs pass; a failure says what it waited for, how long,
    // and whether the program ended.
    ::testing::AssertionResult waitForOutput(const QByteArray &text, int limitMs = kWorkWaitMs, qsizetype from = 0);
    // Asks the program to end (SIGTERM) and waits up to limitMs for it; the
    // rest of its output is read.
    ::testing::AssertionResult terminate(int limitMs = kEndWaitMs);
    const QByteArray &output() const { return m_output; }
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
    QByteArray m_output;
    bool m_started = false;
};

} // namespace tw::test
