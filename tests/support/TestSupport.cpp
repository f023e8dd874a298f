#include "support/TestSupport.h"

#include "platform/core/AppHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

namespace tw::test {

QString sourceDir() { return qEnvironmentVariable("TW_SOURCE_DIR", QStringLiteral(TW_DEFAULT_SOURCE_DIR)); }
QString buildDir() { return qEnvironmentVariable("TW_BUILD_DIR", QStringLiteral(TW_DEFAULT_BUILD_DIR)); }
QString fixture(const QString &relative) { return sourceDir() + QStringLiteral("/tests/fixtures/") + relative; }
QString tidewrenHome() { return AppHome::root(); }

QList<QJsonObject> jsonLines(const QString &path, const QString &pathPrefix)
{
    QList<QJsonObject> result;
    for (const QByteArray &line : readFile(path).split('\n')) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (!line.isEmpty() && object.value(QStringLiteral("path")).toString().startsWith(pathPrefix))
            result.append(object);
    }
    return result;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString testCertificateAuthority(const QString &file)
{
    static QTemporaryDir dir;
    static const bool made = [] {
        QByteArray out;
        const int rc = run(QStringLiteral("bash"), {sourceDir() + QStringLiteral("/tests/peers/test-ca.sh"), dir.path()}, &out);
        if (rc != 0)
            qWarning("test-ca.sh failed: %s", out.constData());
        return rc == 0;
    }();
    (void)made;
    return dir.filePath(file);
}

int run(const QString &program, const QStringList &args, QByteArray *output, int timeoutMs)
{
    return runWithInput(program, args, {}, output, timeoutMs);
}

int runWithInput(const QString &program, const QStringList &args, const QByteArray &input,
                 QByteArray *output, int timeoutMs)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted())
        return -1;
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    if (output)
        *output = p.readAll();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

Peer::Peer(const QString &script, const QStringList &args)
{
    const QString path = sourceDir() + QStringLiteral("/tests/peers/") + script;
    QByteArray out;
    // The scripts wait as long as their server lives; this limit only stops
    // one that hangs, and a loaded machine needs far more than a quiet one.
    const int rc = run(QStringLiteral("bash"), QStringList{path} + args, &out, 300000);
    const QStringList lines = QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
    if (rc != 0 || lines.isEmpty()) {
        m_error = QStringLiteral("%1 failed (%2): %3").arg(script).arg(rc).arg(QString::fromUtf8(out));
        return;
    }
    bool ok = false;
    m_pid = lines.first().trimmed().toLongLong(&ok);
    if (!ok || m_pid <= 0) {
        m_pid = 0;
        m_error = QStringLiteral("%1 printed no process id: %2").arg(script, QString::fromUtf8(out));
        return;
    }
    m_lines = lines.mid(1);
}

QString Peer::value(const QString &name) const
{
    const QString prefix = name + u'=';
    for (const QString &line : m_lines)
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed();
    return {};
}

// A stopped peer whose parent script has already exited stays a zombie
// until init reaps it; it counts as gone.
static bool running(long long pid)
{
    if (::kill(pid_t(pid), 0) != 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype end = line.lastIndexOf(')');
    return end < 0 || line.mid(end + 2, 1) != "Z";
}

Peer::~Peer()
{
    if (m_pid <= 0)
        return;
    ::kill(pid_t(m_pid), SIGTERM);
    for (int i = 0; i < 50 && running(m_pid); ++i)
        QThread::msleep(100);
    ::kill(pid_t(m_pid), SIGKILL);
}

} // namespace tw::test
