/*
 * Runs a Python HTTP stub as a separate process and steers it through files in a temporary
 * directory. Replies are kept in m_routes and written out whole to routes.json after each change,
 * while requests are read back from a log holding one JSON object per line. Only release speaks to
 * the stub over HTTP.
 */
#include "webdav/DAVStub.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QTcpSocket>

#include <csignal>

namespace tw::test {

DAVStub::DAVStub()
{
    // Writes routes.json before the script below is handed its path; a later route("/") replaces
    // this entry.
    route(QStringLiteral("/"), 404, {});
    const QString peers = sourceDir() + QStringLiteral("/tests/peers");
    // With bash -c the first argument after the script becomes $0, so $0 is the peers directory,
    // $1 the log and $2 the routes file. The server's own output is discarded, which leaves the
    // pid and port lines for the parse below.
    const QString script = QStringLiteral("source \"$0/free-port.sh\"\n"
                                          "start() { setsid python3 \"$0/dav-stub.py\" \"$1\" \"$2\" \"$3\" >/dev/null 2>&1 & }\n"
                                          "ready() { serves_here \"$1\" && (exec 3<>\"/dev/tcp/127.0.0.1/$1\") 2>/dev/null; }\n"
                                          "log=$1 routes=$2\n"
                                          "start_here() { start \"$1\" \"$log\" \"$routes\"; }\n"
                                          "peer_on_free_port start_here ready || exit 1\n"
                                          "echo \"$pid\"; echo \"$port\"\n");
    QByteArray out;
    const int rc = run(QStringLiteral("bash"),
                       {QStringLiteral("-c"), script, peers, m_dir.filePath(QStringLiteral("log")),
                        m_dir.filePath(QStringLiteral("routes.json"))},
                       &out);
    const QList<QByteArray> lines = out.trimmed().split('\n');
    // On failure m_pid stays 0, so started() is false and the destructor sends no signal.
    if (rc != 0 || lines.size() != 2) {
        m_error = QStringLiteral("dav-stub.py did not start (%1): %2").arg(rc).arg(QString::fromUtf8(out));
        return;
    }
    m_pid = lines[0].toLongLong();
    m_port = lines[1].toInt();
}

DAVStub::~DAVStub()
{
    // kill with pid 0 would signal the test's own process group.
    if (m_pid > 0)
        ::kill(pid_t(m_pid), SIGTERM);
}

QString DAVStub::url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path); }

void DAVStub::route(const QString &path, int status, const QStringList &chunks, const QJsonArray &headers, const QString &auth,
                    bool announceLength)
{
    QJsonObject reply{{"status", status}, {"chunks", QJsonArray::fromStringList(chunks)}, {"headers", headers}};
    if (!auth.isEmpty())
        reply.insert(QStringLiteral("auth"), auth);
    if (!announceLength)
        reply.insert(QStringLiteral("length"), false);
    // Replaces the whole entry, so routing a path again drops an earlier hold; call hold after
    // route.
    m_routes.insert(path, reply);
    writeRoutes();
}

void DAVStub::hold(const QString &path)
{
    QJsonObject reply = m_routes.value(path).toObject();
    reply.insert(QStringLiteral("hold"), true);
    m_routes.insert(path, reply);
    writeRoutes();
}

bool DAVStub::release(const QString &path) const
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(m_port));
    if (!socket.waitForConnected(workWaitMs()))
        return false;
    // The path follows the prefix directly: "/a" is released by GET /release/a.
    socket.write("GET /release" + path.toUtf8() + " HTTP/1.0\r\n\r\n");
    QByteArray reply;
    // Ends when the stub closes the connection or nothing arrives within workWaitMs().
    while (socket.waitForReadyRead(workWaitMs()))
        reply += socket.readAll();
    reply += socket.readAll();
    return reply.startsWith("HTTP/1.1 204") || reply.startsWith("HTTP/1.0 204");
}

void DAVStub::writeRoutes()
{
    QFile file(m_dir.filePath(QStringLiteral("routes.json")));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QJsonDocument(m_routes).toJson());
}

QList<QJsonObject> DAVStub::requests() const
{
    QList<QJsonObject> requests;
    QFile file(m_dir.filePath(QStringLiteral("log")));
    if (!file.open(QIODevice::ReadOnly))
        return requests;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (!line.isEmpty())
            requests.append(QJsonDocument::fromJson(line).object());
    return requests;
}

} // namespace tw::test
