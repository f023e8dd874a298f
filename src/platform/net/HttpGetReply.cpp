/*
 * Carries out one HTTP GET over a socket of its own and presents it as a QNetworkReply. The
 * constructor queues connectToServer, which sends the request once connected; pull then moves
 * bytes from the socket through the parser into m_body, where readData takes them. A 401 that can
 * be answered drops the socket and goes through connectToServer again with an Authorization field.
 * The reply ends once, in finish or finishWithError, and m_ended keeps later events from acting.
 * Signals and the challenge callback may delete the reply, so code that goes on after them checks
 * a QPointer first.
 */
#include "platform/net/HttpGetReply.h"

#include "platform/net/HttpAuthentication.h"
#include "platform/net/HttpReplyParser.h"

#include <QNetworkCookie>
#include <QLocale>
#include <QNetworkCookieJar>
#include <QRandomGenerator>
#include <QSslSocket>
#include <QTimer>

#include <algorithm>
#include <cstring>

namespace tw {

namespace {

// Both the socket's read buffer limit and the size of one read. With the limit, a reader that
// stops reading in turn holds up the server instead of filling memory.
constexpr qint64 kSocketRead = 64 * 1024;

bool isHttp(const QUrl &url) { return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"); }

// A CR or LF inside a name or value would end the header line early and change the request's
// structure.
bool holdsLineBreak(const QByteArray &text) { return text.contains('\r') || text.contains('\n') || text.contains('\0'); }

QByteArray target(const QUrl &url)
{
    QByteArray path = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    return path.startsWith('/') ? path : '/' + path;
}

QNetworkReply::NetworkError replyError(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::HostNotFoundError:
        return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError:
        return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError:
        return QNetworkReply::SslHandshakeFailedError;
    default:
        return QNetworkReply::UnknownNetworkError;
    }
}

// The system's language first, then any, as Qt's own client asks.
QByteArray acceptedLanguages()
{
    // "de_DE" gives "de-DE,en,*", "en_US" gives "en-US,*", and the C locale gives "en,*".
    const QByteArray system = QLocale::system().name().replace(u'_', u'-').toLatin1();
    if (system == "C")
        return "en,*";
    return system.startsWith("en-") ? system + ",*" : system + ",en,*";
}

} // namespace

HttpGetReply::HttpGetReply(const QNetworkRequest &request, QNetworkCookieJar *cookies, AnswerChallenge answer, QObject *parent)
    : QNetworkReply(parent), m_cookies(cookies), m_answer(std::move(answer))
{
    setRequest(request);
    setUrl(request.url());
    setOperation(QNetworkAccessManager::GetOperation);
    // Unbuffered, so QIODevice keeps no second copy of the body and reads come straight from
    // m_body.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    // The timer limits silence, not the whole transfer: it starts again on connecting, sending and
    // receiving. Without a timeout m_idle stays null, so each use tests it.
    if (request.transferTimeout() > 0) {
        m_idle = new QTimer(this);
        m_idle->setSingleShot(true);
        m_idle->setInterval(request.transferTimeout());
        connect(m_idle, &QTimer::timeout, this,
                [this] { finishWithError(OperationCanceledError, QStringLiteral("Operation canceled")); });
    }
    // Failures are told once the caller has had the reply.
    QTimer::singleShot(0, this, [this] { connectToServer(); });
}

HttpGetReply::~HttpGetReply() = default;

// Runs once for the first request and again for each answered challenge, so it replaces the socket
// and parser and resets the flags that belong to one connection.
void HttpGetReply::connectToServer()
{
    // The call was queued, and the reply may have been aborted in the meantime.
    if (m_ended)
        return;
    const QUrl address = url();
    if (!isHttp(address)) {
        finishWithError(ProtocolUnknownError, QStringLiteral("Protocol \"%1\" is unknown").arg(address.scheme()));
        return;
    }
    const QNetworkRequest asked = request();
    // Checked before a socket is opened, since requestHead copies these names and values into the
    // head as they are.
    for (const QByteArray &name : asked.rawHeaderList())
        if (holdsLineBreak(name) || holdsLineBreak(asked.rawHeader(name))) {
            finishWithError(ProtocolInvalidOperationError, QStringLiteral("A request header holds a line break"));
            return;
        }
    dropSocket();
    m_parser = std::make_unique<HttpReplyParser>();
    m_headDone = false;
    m_sent = false;
    m_closed = false;
    m_socket = new QSslSocket(this);
    m_socket->setReadBufferSize(kSocketRead);
    QSslSocket *socket = m_socket;
    connect(socket, &QSslSocket::readyRead, this, [this] { pull(); });
    connect(socket, &QSslSocket::bytesWritten, this, [this, socket] {
        if (m_idle)
            m_idle->start();
        // bytesWritten can come several times for one head; the signal waits until nothing is left
        // to write and comes once per connection.
        if (!m_sent && socket->bytesToWrite() == 0) {
            m_sent = true;
            Q_EMIT requestSent();
        }
    });
    connect(socket, &QSslSocket::errorOccurred, this, [this] { onSocketError(); });
    connect(socket, &QSslSocket::disconnected, this, [this] {
        // The socket may still hold unread bytes, so this marks the close and lets pull decide
        // when the end is reached.
        m_closed = true;
        pull();
    });
    connect(socket, &QSslSocket::sslErrors, this, [this](const QList<QSslError> &errors) { Q_EMIT sslErrors(errors); });
    if (m_idle)
        m_idle->start();
    const int port = address.port(address.scheme() == QLatin1String("https") ? 443 : 80);
    if (address.scheme() == QLatin1String("https")) {
        QSslConfiguration tls = asked.sslConfiguration();
        // This class writes and reads HTTP/1.1 text, so no other protocol may be agreed on in the
        // TLS handshake, whatever the request's configuration lists.
        tls.setAllowedNextProtocols({QByteArrayLiteral("http/1.1")});
        socket->setSslConfiguration(tls);
        // For https the head waits for the end of the handshake, not just for the connection.
        connect(socket, &QSslSocket::encrypted, this, [this] { sendRequest(); });
        socket->connectToHostEncrypted(address.host(), quint16(port));
    } else {
        connect(socket, &QSslSocket::connected, this, [this] { sendRequest(); });
        socket->connectToHost(address.host(), quint16(port));
    }
}

QByteArray HttpGetReply::requestHead() const
{
    const QNetworkRequest asked = request();
    QByteArray head = "GET " + target(url()) +
        " HTTP/1.1\r\nHost: " + url().adjusted(QUrl::RemoveUserInfo).authority(QUrl::FullyEncoded).toLatin1() + "\r\n";
    // Once a challenge has been answered, the caller's own Authorization field is left out, so
    // that the head does not carry two.
    for (const QByteArray &name : asked.rawHeaderList())
        if (m_authorization.isEmpty() || name.compare("Authorization", Qt::CaseInsensitive) != 0)
            head += name + ": " + asked.rawHeader(name) + "\r\n";
    if (!asked.hasRawHeader("User-Agent"))
        head += "User-Agent: Mozilla/5.0\r\n";
    if (!asked.hasRawHeader("Accept-Language"))
        head += "Accept-Language: " + acceptedLanguages() + "\r\n";
    const bool loadCookies = asked.attribute(QNetworkRequest::CookieLoadControlAttribute).toInt() != QNetworkRequest::Manual;
    // A Cookie header set by the caller takes the place of the jar's cookies. The jar is read anew
    // for each request, so cookies saved from a 401 go with the second one.
    if (m_cookies && loadCookies && !asked.hasRawHeader("Cookie")) {
        QList<QByteArray> pairs;
        for (const QNetworkCookie &cookie : m_cookies->cookiesForUrl(url()))
            pairs << cookie.toRawForm(QNetworkCookie::NameAndValueOnly);
        if (!pairs.isEmpty())
            head += "Cookie: " + pairs.join("; ") + "\r\n";
    }
    if (!m_authorization.isEmpty())
        head += "Authorization: " + m_authorization + "\r\n";
    // One connection serves one request. The empty line ends the head.
    return head + "Connection: close\r\n\r\n";
}

void HttpGetReply::sendRequest()
{
    if (m_idle)
        m_idle->start();
    m_socket->write(requestHead());
}

void HttpGetReply::onSocketError()
{
    if (m_ended)
        return;
    // A close by the server is not yet a failure: a body without a stated length may end this way.
    // The parser settles it in endOfBytes.
    if (m_socket->error() == QAbstractSocket::RemoteHostClosedError) {
        m_closed = true;
        pull();
        return;
    }
    const QString text = m_socket->error() == QAbstractSocket::HostNotFoundError
        ? QStringLiteral("Host %1 not found").arg(url().host())
        : m_socket->errorString();
    finishWithError(replyError(m_socket->error()), text);
}

// Reads until the socket is empty, the reader's buffer is full or the reply ends. It is called for
// new data, for a close and after a read has made room, so it must bear being called with nothing
// to do.
void HttpGetReply::pull()
{
    if (m_ended || !m_socket)
        return;
    // Zero means no limit. The limit is tested before a read, so one read can carry the held bytes
    // past it: with 100000 allowed and 99999 held, another 64 KiB may still be read.
    const qint64 room = readBufferSize();
    const QPointer<HttpGetReply> alive = this;
    while (!m_ended && m_socket->bytesAvailable() > 0 && (room <= 0 || held() < room)) {
        if (m_idle)
            m_idle->start();
        const QByteArray bytes = m_socket->read(kSocketRead);
        const qsizetype before = held();
        m_parser->feed(bytes, m_body);
        // One read can hold the head and part of the body, so the head is reported before
        // readyRead. A failed parse is left to the test further down.
        if (!m_headDone && m_parser->state() != HttpReplyParser::State::Head &&
            m_parser->state() != HttpReplyParser::State::Failed) {
            m_headDone = true;
            onHead();
            // alive comes first, as the members are gone if the reply was deleted. m_headDone is
            // false again when answerChallenge has dropped this connection for a new one; m_socket
            // is then null and the loop must not go on.
            if (!alive || m_ended || !m_headDone)
                return;
        }
        if (held() > before) {
            // Sent before the Done test, so the last bytes are announced before finished().
            Q_EMIT readyRead();
            if (!alive || m_ended)
                return;
        }
        if (m_parser->state() == HttpReplyParser::State::Done) {
            finish();
            return;
        }
        if (m_parser->state() == HttpReplyParser::State::Failed) {
            finishWithError(ProtocolFailure, QStringLiteral("The server's reply breaks HTTP's framing"));
            return;
        }
    }
    // With a full reader's buffer the socket may still hold bytes after the close; the end then
    // waits until later reads have drained them.
    if (m_closed && m_socket->bytesAvailable() == 0)
        endOfBytes();
}

// Several reads in a row lead to one pull. It is queued so that readyRead does not come from
// inside the caller's own read().
void HttpGetReply::pullLater()
{
    if (m_pullQueued || m_ended)
        return;
    m_pullQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_pullQueued = false;
        pull();
    });
}

void HttpGetReply::onHead()
{
    // Setting a null value removes the header, so fields of the 401 do not mix with those of the
    // final reply.
    for (const QByteArray &name : rawHeaderList()) // a challenge's, when the request went again
        setRawHeader(name, QByteArray());
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, m_parser->status());
    // Fields of one name are joined as Qt joins them: Set-Cookie by line, others by comma.
    QList<QPair<QByteArray, QByteArray>> joined;
    QList<QByteArray> challenges;
    const bool saveCookies = request().attribute(QNetworkRequest::CookieSaveControlAttribute).toInt() != QNetworkRequest::Manual;
    for (const auto &field : m_parser->fields()) {
        const QByteArray &name = field.first, &value = field.second;
        const bool cookie = name.compare("Set-Cookie", Qt::CaseInsensitive) == 0;
        // Done before the challenge is looked at, so the second request can already send these
        // cookies.
        if (cookie && m_cookies && saveCookies)
            m_cookies->setCookiesFromUrl(QNetworkCookie::parseCookies(value), url());
        if (name.compare("WWW-Authenticate", Qt::CaseInsensitive) == 0)
            challenges << value;
        // Names match without regard to case and the first spelling stays: "Vary: A" and "vary: B"
        // become "Vary: A, B". Cookies get a line break because their dates contain commas.
        const auto same = std::find_if(joined.begin(), joined.end(),
                                       [&](const auto &known) { return known.first.compare(name, Qt::CaseInsensitive) == 0; });
        if (same == joined.end())
            joined.append(field);
        else
            same->second += (cookie ? "\n" : ", ") + value;
    }
    for (const auto &[name, value] : joined)
        setRawHeader(name, value);
    // When this returns true the reply is being sent again, has ended or was deleted, and no
    // metadata is announced. Otherwise the 401 goes on to the caller like any other status.
    if (m_parser->status() == 401 && answerChallenge(challenges))
        return;
    Q_EMIT metaDataChanged();
}

// Returns false when no scheme is known or no callback was given, which leaves the 401 as it is.
// After true the caller must not touch members before checking that the reply still exists.
bool HttpGetReply::answerChallenge(const QList<QByteArray> &challenges)
{
    const std::optional<HttpChallenge> chosen = chosenChallenge(parseChallenges(challenges));
    if (!chosen || !m_answer)
        return false;
    // A nonce that only grew old is answered again with what was accepted.
    const bool stale = chosen->params.value("stale").toLower() == "true" && !m_authorization.isEmpty() && !m_staleAnswered;
    // Allows one silent retry: a second stale challenge directly after it makes stale false, so
    // the callback is asked again.
    m_staleAnswered = stale;
    if (!stale) {
        const QPointer<HttpGetReply> alive = this;
        const bool answered = m_answer(chosen->realm(), m_user, m_password);
        // The callback may have deleted or aborted the reply; the 401 counts as dealt with either
        // way.
        if (!alive || m_ended)
            return true;
        if (!answered) {
            finishWithError(AuthenticationRequiredError, QStringLiteral("Host requires authentication"));
            return true;
        }
    }
    // A new value for each answer, from two 64-bit numbers in hex, at most 32 digits.
    const QByteArray cnonce = QByteArray::number(QRandomGenerator::system()->generate64(), 16) +
        QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    m_authorization = authorization(*chosen, m_user, m_password, "GET", target(url()), cnonce);
    // The answer repeats values from the server's challenge and the user name, so it gets the same
    // check as the caller's headers.
    if (holdsLineBreak(m_authorization)) {
        finishWithError(ProtocolInvalidOperationError, QStringLiteral("A request header holds a line break"));
        return true;
    }
    // Tells pull, which is still on the call stack, to stop. Any part of the 401's own body
    // already read is thrown away, so the reader sees the final reply alone.
    m_headDone = false;
    m_body.clear();
    m_bodyStart = 0;
    // Queued, because pull and the socket's signal are still running and connectToServer replaces
    // the parser they use.
    QTimer::singleShot(0, this, [this] { connectToServer(); });
    dropSocket();
    return true;
}

void HttpGetReply::endOfBytes()
{
    // Tells the parser that no more bytes will come, after which its state shows whether the reply
    // was complete.
    m_parser->close();
    if (m_parser->state() == HttpReplyParser::State::Done) {
        finish();
        return;
    }
    const qint64 length = m_parser->contentLength();
    const quint64 read = m_parser->bodyRead();
    QString text;
    // The texts go from the least received to the most. With a stated length of 50 and 10 bytes
    // read, the message is "The connection closed after 10 of 50 bytes".
    if (m_parser->failure() == HttpReplyParser::Failure::Closed)
        text = QStringLiteral("Connection closed");
    else if (!m_headDone)
        text = QStringLiteral("The connection closed before the end of the reply's head");
    else if (length >= 0)
        text = QStringLiteral("The connection closed after %1 of %2 bytes").arg(read).arg(length);
    else
        text = QStringLiteral("The connection closed after %1 bytes, before the body's end").arg(read);
    finishWithError(RemoteHostClosedError, text);
}

// The first ending wins. State, socket and finished flag are settled before the signals, so a
// handler that calls abort() or asks isFinished() meets an ended reply. errorOccurred comes before
// finished, which is left out if the first handler deleted the reply.
void HttpGetReply::finishWithError(NetworkError code, const QString &text)
{
    if (m_ended)
        return;
    setError(code, text);
    m_ended = true;
    dropSocket();
    setFinished(true);
    const QPointer<HttpGetReply> alive = this;
    Q_EMIT errorOccurred(code);
    if (alive)
        Q_EMIT finished();
}

void HttpGetReply::finish()
{
    if (m_ended)
        return;
    m_ended = true;
    dropSocket();
    setFinished(true);
    Q_EMIT finished();
}

void HttpGetReply::dropSocket()
{
    // The timer stops just at the end of the reply, so m_ended must be set before the call;
    // between two connections it keeps running.
    if (m_idle && m_ended)
        m_idle->stop();
    if (!m_socket)
        return;
    // Disconnected first, because abort() can emit disconnected, which would set m_closed and
    // enter pull again.
    m_socket->disconnect(this);
    m_socket->abort();
    // Deleted later, since this often runs inside one of the socket's own signals.
    m_socket->deleteLater();
    m_socket = nullptr;
}

void HttpGetReply::abort() { finishWithError(OperationCanceledError, QStringLiteral("Operation canceled")); }

qint64 HttpGetReply::bytesAvailable() const { return held() + QNetworkReply::bytesAvailable(); }

// With nothing held, 0 means that more may come and -1 that the reply has ended.
qint64 HttpGetReply::readData(char *data, qint64 maxSize)
{
    const qsizetype n = qsizetype(std::min<qint64>(maxSize, held()));
    if (n == 0)
        return m_ended ? -1 : 0;
    std::memcpy(data, m_body.constData() + m_bodyStart, size_t(n));
    m_bodyStart += n;
    if (m_bodyStart == m_body.size()) {
        m_body.clear();
        m_bodyStart = 0;
    } else if (m_bodyStart > 1024 * 1024 && m_bodyStart * 2 > m_body.size()) {
        // Read bytes are cut off once they exceed 1 MiB and half the buffer, which keeps the cost
        // of moving the rest low. Of 3 MiB, 1.2 MiB read stays in place, while 1.6 MiB read is
        // removed and 1.4 MiB moves to the front.
        m_body.remove(0, m_bodyStart);
        m_bodyStart = 0;
    }
    if (!m_ended)
        pullLater(); // room again for what the socket holds
    return n;
}

} // namespace tw
