#include "support/AppProcess.h"

#include <QElapsedTimer>

#include <algorithm>

namespace tw::test {

AppProcess::AppProcess(const QString &program, const QStringList &args, const QProcessEnvironment &env)
{
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(program, args);
    m_started = m_process.waitForStarted(timeLeftMs());
}

bool AppProcess::waitForOutput(const QByteArray &text, int limitMs, qsizetype from)
{
    QElapsedTimer t;
    t.start();
    m_output += m_process.readAll();
    while (m_output.indexOf(text, from) < 0 && m_process.state() == QProcess::Running && t.elapsed() < limitMs) {
        m_process.waitForReadyRead(int(std::max<qint64>(1, limitMs - t.elapsed())));
        m_output += m_process.readAll();
    }
    return m_output.indexOf(text, from) >= 0;
}

bool AppProcess::terminate(int limitMs)
{
    m_process.terminate();
    const bool finished = m_process.waitForFinished(limitMs);
    m_output += m_process.readAll();
    return finished;
}

} // namespace tw::test
