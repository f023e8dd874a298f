/*
 * Keeps one process per application home by means of a local socket whose path both sides derive
 * from that home. A launch either takes the socket with listen() or hands its URLs over with
 * forward(); urlsFromArguments() prepares them within the limits the receiver enforces. On the
 * receiving side accept() wires up each connection and read() collects its lines until the empty
 * one, then answers and emits urlsReceived.
 */
#include "shell/SingleInstance.h"

#include "platform/core/AppHome.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

namespace tw {

SingleInstance::SingleInstance(const QString &home, QObject *parent) : QObject(parent), m_path(socketPath(home)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::socketPath(const QString &home)
{
    QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        dir = AppHome::tmp();
    // The hash keeps the path short, as local socket paths have a small length limit: 16 hex
    // digits are 64 bits of it. Symbolic links are not resolved, so two routes to one home give
    // two sockets.
    const QByteArray id = QCryptographicHash::hash(QDir(home).absolutePath().toUtf8(), QCryptographicHash::Sha256);
    return dir + QStringLiteral("/tidewren-") + QString::fromLatin1(id.toHex().left(16)) + QStringLiteral(".sock");
}

bool SingleInstance::listen()
{
    // Someone answers on the socket: that is the running instance. (Listening
    // with user-only access replaces the socket file, so ask first.)
    QLocalSocket probe;
    probe.connectToServer(m_path);
    if (probe.waitForConnected(1000))
        return false;
    // Reached only when nobody answered within a second, so a file at this path is a leftover of
    // an ended process.
    QLocalServer::removeServer(m_path);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_path))
        return false;
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
    return true;
}

void SingleInstance::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        socket->setReadBufferSize(kMaxLineBytes + 2);
        // Counted from the accept and not renewed by incoming data. With the socket as context the
        // timer dies with it.
        QTimer::singleShot(kReadTimeoutMs, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Data may have arrived before readyRead was connected.
        read(socket);
    }
}

void SingleInstance::read(QLocalSocket *socket)
{
    QStringList urls = socket->property("urls").toStringList();
    while (socket->canReadLine()) {
        const QByteArray line = socket->readLine(kMaxLineBytes + 2);
        // A full line is 8192 bytes plus its newline, 8193 in all; reading up to 8194 lets one
        // byte too many show.
        if (!line.endsWith('\n') || line.size() > kMaxLineBytes + 1) {
            socket->abort();
            return;
        }
        const QString url = QString::fromUtf8(line.chopped(1));
        if (url.isEmpty()) {
            socket->write("OK\n");
            socket->flush();
            socket->disconnectFromServer();
            // The answer is sent before the signal, so the sender does not wait while the URLs are
            // opened.
            Q_EMIT urlsReceived(urls);
            return;
        }
        if (urls.size() == kMaxURLs) {
            socket->abort();
            return;
        }
        urls.append(url);
    }
    // What remains has no newline yet; beyond 8192 bytes it can no longer become a valid line.
    if (socket->bytesAvailable() > kMaxLineBytes) {
        socket->abort();
        return;
    }
    socket->setProperty("urls", urls);
}

// timeoutMs applies to each wait separately, not to the whole exchange.
bool SingleInstance::forward(const QString &home, const QStringList &urls, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath(home));
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QByteArray message;
    for (const QString &url : urls.mid(0, kMaxURLs))
        message += url.toUtf8() + '\n';
    message += '\n';
    socket.write(message);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    return socket.readLine() == "OK\n";
}

QStringList SingleInstance::urlsFromArguments(const QStringList &arguments, const QString &workingDirectory)
{
    static const QRegularExpression kScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    static const QRegularExpression kControl(QStringLiteral("[\\x00-\\x1f\\x7f]"));
    QStringList urls;
    for (const QString &arg : arguments) {
        if (arg.isEmpty() || arg.contains(kControl))
            continue;
        const QFileInfo file(QDir(workingDirectory), arg);
        QString url;
        // An existing file wins over a scheme: "a:b.txt" becomes a file URL if such a file exists.
        if (!arg.contains(kScheme) || file.exists())
            url = QUrl::fromLocalFile(file.absoluteFilePath()).toString(QUrl::FullyEncoded);
        else
            url = arg;
        if (url.toUtf8().size() <= kMaxLineBytes && urls.size() < kMaxURLs)
            urls.append(url);
    }
    return urls;
}

} // namespace tw
