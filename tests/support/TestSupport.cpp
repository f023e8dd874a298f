#include "support/TestSupport.h"

#include "support/FatalFailures.h"

#include "platform/core/AppHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <sys/types.h>
#include <unistd.h>

namespace tw::test {

QString fixture(const QString &relative) { return sourceDir() + QStringLiteral("/tests/fixtures/") + relative; }
QString tidewrenHome() { return AppHome::root(); }

namespace {
// The program's own clock, started as it loads: its time limit counts from there.
const QElapsedTimer kProgramClock = [] {
    QElapsedTimer clock;
    clock.start();
    return clock;
}();
// Without ctest (a program run by hand) the limit is an hour.
constexpr qint64 kLimitByHandS = 3600;
} // namespace

int timeLeftMs()
{
    bool set = false;
    const qint64 limitS = qEnvironmentVariableIntValue("TW_TIME_LIMIT", &set);
    const qint64 limitMs = (set && limitS > 0 ? limitS : kLimitByHandS) * 1000;
    // A tenth of the limit, half a minute at least, to tell the failure, stop
    // the peers and end the program.
    const qint64 reportMs = std::max<qint64>(30000, limitMs / 10);
    return int(std::clamp<qint64>(limitMs - reportMs - kProgramClock.elapsed(), 0, INT_MAX));
}

int waitLimitMs(int limitMs) { return std::min(limitMs, timeLeftMs()); }

std::string seconds(qint64 ms) { return QString::number(ms / 1000.0, 'f', 1).toStdString() + " s"; }

void sayGaveUp(int waitedMs, const SourcePlace &where)
{
    const QString file = QFileInfo(QString::fromUtf8(where.file)).fileName();
    std::printf("%s:%u: waited %s, the wait's limit, for what did not come\n", qPrintable(file), where.line,
                seconds(waitedMs).c_str());
    std::fflush(stdout);
}

bool pollUntil(const std::function<bool()> &done, int limitMs, SourcePlace where)
{
    const int limit = waitLimitMs(limitMs);
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.hasExpired(limit)) {
            sayGaveUp(limit, where);
            return false;
        }
        QThread::msleep(10);
        endTestOnKeptFailure();
    }
    return true;
}

bool runEventsUntil(const std::function<bool()> &done, int limitMs, const std::function<void()> &step)
{
    const int limit = waitLimitMs(limitMs);
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.hasExpired(limit))
            return false;
        if (step)
            step();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        endTestOnKeptFailure();
    }
    return true;
}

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

int runWithInput(const QString &program, const QStringList &args, const QByteArray &input, QByteArray *output, int timeoutMs)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted(waitLimitMs(kEndWaitMs)))
        return -1;
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(waitLimitMs(timeoutMs))) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    if (output)
        *output = p.readAll();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// A stopped peer whose parent script has already exited stays a zombie
// until init reaps it.
bool processRunning(long long pid)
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

// Sends SIGTERM to every process, waits up to five seconds for them to go,
// then sends SIGKILL to those left.
static void stopAll(const QList<long long> &pids)
{
    for (long long pid : pids)
        ::kill(pid_t(pid), SIGTERM);
    const auto anyRunning = [&] { return std::any_of(pids.begin(), pids.end(), processRunning); };
    for (int i = 0; i < 50 && anyRunning(); ++i)
        QThread::msleep(100);
    for (long long pid : pids)
        if (processRunning(pid))
            ::kill(pid_t(pid), SIGKILL);
}

namespace {
struct ProcessEntry {
    long long pid, parent, session;
};
} // namespace

// Every process of the machine with its parent and session, from /proc.
static QList<ProcessEntry> processTable()
{
    QList<ProcessEntry> table;
    const QStringList names = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        bool number = false;
        const long long pid = name.toLongLong(&number);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(name));
        if (!number || !stat.open(QIODevice::ReadOnly))
            continue;
        // After the command's closing parenthesis: state, parent, group, session.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 3)
            table.append({pid, fields[1].toLongLong(), fields[3].toLongLong()});
    }
    return table;
}

// The script (a session leader) and everything it started: its descendants,
// and every member of its session and of the sessions its descendants made
// (servers started by setsid), which takes in a server that forked itself
// away from its parent.
static QList<long long> startedBy(long long script)
{
    const QList<ProcessEntry> table = processTable();
    QList<long long> tree{script};
    QList<long long> sessions{script};
    for (qsizetype i = 0; i < tree.size(); ++i) {
        for (const ProcessEntry &p : table) {
            if (p.parent != tree[i] || tree.contains(p.pid))
                continue;
            tree.append(p.pid);
            if (p.session == p.pid)
                sessions.append(p.pid);
        }
    }
    for (const ProcessEntry &p : table)
        if (sessions.contains(p.session) && !tree.contains(p.pid))
            tree.append(p.pid);
    return tree;
}

// Runs the script in a session of its own; one that has not ended within
// limitMs is stopped with what it started. Answers its exit code (-1 when
// it did not end by itself) and puts its output in output.
static int runScript(const QString &path, const QStringList &args, QByteArray &output, int limitMs)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setChildProcessModifier([] { ::setsid(); });
    p.start(QStringLiteral("bash"), QStringList{path} + args);
    if (!p.waitForStarted(waitLimitMs(kEndWaitMs)))
        return -1;
    p.closeWriteChannel();
    limitMs = waitLimitMs(limitMs);
    if (!p.waitForFinished(limitMs)) {
        stopAll(startedBy(p.processId()));
        p.waitForFinished();
        output = p.readAll() + "\n(no answer within " + QByteArray::fromStdString(seconds(limitMs)) + ")";
        return -1;
    }
    output = p.readAll();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

Peer::Peer(const QString &script, const QStringList &args, int startLimitMs)
{
    const QString path = sourceDir() + QStringLiteral("/tests/peers/") + script;
    QByteArray out;
    const int rc = runScript(path, args, out, startLimitMs);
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

Peer::~Peer()
{
    if (m_pid > 0)
        stopAll({m_pid});
}

} // namespace tw::test
