#include "platform/net/URLConnection.h"

#include "platform/core/Logging.h"
#include "platform/core/ThreadCheck.h"
#include "platform/net/HttpGetReply.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QThread>
#include <QThreadStorage>
#include <QTimer>

#include <openssl/crypto.h>

#include <algorithm>
#include <future>
#include <mutex>

namespace tw {
namespace {

// No clean-up of OpenSSL at the process's exit: it frees the TLS state of
// every thread, even of one still ending, which then frees its own state a
// second time. Qt's threads are detached, so waiting for a manager's network
// thread as the application closes does not wait for the thread's very end,
// and the process may exit meanwhile. Each thread frees its own state as it
// ends; the process's end takes the rest. OpenSSL takes this choice only
// before anything else starts it, hence as the program loads.
[[maybe_unused]] const bool g_threadsFreeTheirTlsState = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;

std::mutex g_trustMutex;
QList<QSslCertificate> &extraCertificates()
{
    static QList<QSslCertificate> certificates;
    return certificates;
}

QThreadStorage<QNetworkAccessManager *> &managers()
{
    static QThreadStorage<QNetworkAccessManager *> storage;
    return storage;
}

// One manager per thread: a reply's signals arrive in its manager's thread.
// A thread's manager goes when the thread ends; the main thread's goes as the
// application starts to close, so that the manager's network thread stops
// while everything it reports to is still there.
QNetworkAccessManager *threadManager()
{
    if (!managers().hasLocalData()) {
        managers().setLocalData(new QNetworkAccessManager);
        const QCoreApplication *application = QCoreApplication::instance();
        if (application && QThread::currentThread() == application->thread())
            qAddPostRoutine([] { managers().setLocalData(nullptr); });
    }
    return managers().localData();
}

constexpr qint64 kReadChunk = 64 * 1024;
// What Qt may hold of a reply that this thread has not read yet. A bound
// makes a fast sender wait (TCP flow control) while the thread is busy,
// instead of the whole body gathering in memory.
constexpr qint64 kReadBuffer = 1024 * 1024;

bool hasBody(const URLRequest &r) { return r.bodyDevice || !r.bodyFile.isEmpty() || !r.body.isEmpty(); }

int defaultPort(const QUrl &url) { return url.scheme() == QLatin1String("https") ? 443 : 80; }

bool sameField(const QByteArray &a, const QByteArray &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Errors that mean no complete HTTP reply arrived (as opposed to an HTTP
// status). Qt also names some statuses by protocol errors (400 as an invalid
// operation, 502 and 504 as an unknown server error); a reply that carries a
// status of 400 or more is that status, not a broken transfer, unless its
// body broke HTTP's framing.
bool isTransportFailure(QNetworkReply::NetworkError error, int status)
{
    if (status >= 400 && error >= 200 && error != QNetworkReply::ProtocolFailure)
        return false;
    return (error >= 1 && error < 200) || (error >= 300 && error < 400) || error == QNetworkReply::UnknownServerError;
}

// Followed without the delegate, a redirect stays on HTTP and never leaves
// TLS: the failure of a hop that would.
std::optional<Error> refusedHop(const QUrl &from, const QUrl &to)
{
    Error failure;
    failure.domain = URLConnection::errorDomain();
    if (to.scheme() != QLatin1String("https") && to.scheme() != QLatin1String("http")) {
        failure.code = QNetworkReply::ProtocolUnknownError;
        failure.localizedDescription = QStringLiteral("Protocol \"%1\" is unknown").arg(to.scheme());
        return failure;
    }
    if (from.scheme() == QLatin1String("https") && to.scheme() == QLatin1String("http")) {
        failure.code = QNetworkReply::InsecureRedirectError;
        failure.localizedDescription = QStringLiteral("Insecure redirect");
        return failure;
    }
    return std::nullopt;
}

} // namespace

void URLRequest::setValue(const QByteArray &value, const QByteArray &field)
{
    for (auto &header : headers)
        if (sameField(header.first, field)) {
            header.second = value;
            return;
        }
    headers.append({field, value});
}

QByteArray URLRequest::value(const QByteArray &field) const
{
    for (const auto &header : headers)
        if (sameField(header.first, field))
            return header.second;
    return {};
}

QByteArray URLResponse::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (sameField(h.first, name))
            return h.second;
    return {};
}

bool URLResponse::hasHeader(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (sameField(h.first, name))
            return true;
    return false;
}

QString URLResponse::textEncodingName() const
{
    for (const QByteArray &part : header("Content-Type").split(';')) {
        const QByteArray p = part.trimmed();
        if (p.toLower().startsWith("charset="))
            return QString::fromLatin1(p.mid(8).trimmed()).remove(u'"');
    }
    return {};
}

bool URLCredential::isForURL(const QUrl &url) const
{
    return !host.isEmpty() && url.host().compare(host, Qt::CaseInsensitive) == 0 &&
        url.port(url.scheme() == QLatin1String("https") ? 443 : 80) == port;
}

QString URLAuthenticationChallenge::description() const
{
    return QStringLiteral("%1 at %2:%3").arg(realm, url.host()).arg(url.port(url.scheme() == QLatin1String("https") ? 443 : 80));
}

URLConnection::URLConnection(const URLRequest &request, URLConnectionDelegate *delegate)
    : m_request(request), m_delegate(delegate)
{
    start();
}

URLConnection::~URLConnection()
{
    release();
    if (m_ownManager)
        m_ownManager->deleteLater(); // it may be the sender of the signal that destroys us
}

void URLConnection::addTrustedCertificates(const QList<QSslCertificate> &certificates)
{
    {
        std::lock_guard lock(g_trustMutex);
        extraCertificates() += certificates;
    }
    // A connection to a host is kept with the certificate checks it was
    // opened with, a failed one too.
    threadManager()->clearConnectionCache();
}

QList<QSslCertificate> URLConnection::trustedCertificates()
{
    std::lock_guard lock(g_trustMutex);
    return extraCertificates();
}

void URLConnection::start()
{
    QNetworkRequest request(m_request.url);
    for (const auto &header : m_request.headers)
        request.setRawHeader(header.first, header.second);
    request.setRawHeader("Accept-Encoding", "identity");
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    if (m_request.timeoutMs > 0)
        request.setTransferTimeout(m_request.timeoutMs);
    // A GET is read by us (HttpGetReply.h), which follows no redirect; Qt
    // would send a body again to wherever a 307 or 308 points.
    const bool ownReply = m_request.httpMethod == "GET" && !hasBody(m_request);
    m_manualRedirects = ownReply || !m_request.followRedirects || hasBody(m_request);
    if (m_manualRedirects)
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (!m_request.handleCookies) {
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    }
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    {
        std::lock_guard lock(g_trustMutex);
        if (!extraCertificates().isEmpty())
            ssl.addCaCertificates(extraCertificates());
    }
    if (!m_request.caCertificates.isEmpty())
        ssl.addCaCertificates(m_request.caCertificates);
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    request.setSslConfiguration(ssl);

    QNetworkAccessManager *manager = m_ownManager ? m_ownManager : threadManager();
    if (m_request.bodyDevice) {
        QIODevice *device = m_request.bodyDevice();
        m_reply = manager->sendCustomRequest(request, m_request.httpMethod, device);
        if (device)
            device->setParent(m_reply);
    } else if (!m_request.bodyFile.isEmpty()) {
        auto *file = new QFile(m_request.bodyFile);
        if (!file->open(QIODevice::ReadOnly)) {
            delete file;
            file = nullptr;
        }
        m_reply = manager->sendCustomRequest(request, m_request.httpMethod, file);
        if (file)
            file->setParent(m_reply);
    } else if (ownReply) {
        m_reply = new HttpGetReply(
            request, m_request.handleCookies ? manager->cookieJar() : nullptr,
            [this](const QString &realm, QString &user, QString &password) { return answerOwnChallenge(realm, user, password); });
    } else {
        m_reply = manager->sendCustomRequest(request, m_request.httpMethod, m_request.body);
    }
    m_reply->setReadBufferSize(kReadBuffer);
    m_bodyRead = 0;
    // Our handlers hang on a context of their own: releasing the reply drops
    // them and leaves Qt's own connections to it (its abort) in place.
    m_context = new QObject(m_reply);
    // The manager is shared by the thread's connections: each answers its own reply.
    QObject::connect(manager, &QNetworkAccessManager::authenticationRequired, m_context,
                     [this](QNetworkReply *reply, QAuthenticator *authenticator) { answerChallenge(reply, authenticator); });
    QObject::connect(m_reply, &QNetworkReply::readyRead, m_context, [this] { onReadyRead(); });
    QObject::connect(m_reply, &QNetworkReply::finished, m_context, [this] { onFinished(); });
    QObject::connect(m_reply, &QNetworkReply::uploadProgress, m_context, [this](qint64 sent, qint64 total) {
        if (total > 0 && sent > 0)
            m_delegate->didSendBodyData(*this, sent, total);
    });
    QObject::connect(m_reply, &QNetworkReply::sslErrors, m_context, [this](const QList<QSslError> &errors) {
        QStringList texts;
        for (const QSslError &error : errors)
            texts << error.errorString();
        m_tlsErrors = texts.join(QStringLiteral("; "));
    });
    if (m_request.connectTimeoutMs > 0) {
        auto *connecting = new QTimer(m_context);
        connecting->setSingleShot(true);
        QObject::connect(connecting, &QTimer::timeout, m_context, [this] { failConnecting(); });
        QObject::connect(m_reply, &QNetworkReply::requestSent, connecting, &QTimer::stop);
        connecting->start(m_request.connectTimeoutMs);
    }
}

void URLConnection::failConnecting()
{
    Error failure;
    failure.domain = errorDomain();
    failure.code = QNetworkReply::TimeoutError;
    failure.localizedDescription = QStringLiteral("No connection within %1 ms").arg(m_request.connectTimeoutMs);
    fail(failure);
}

void URLConnection::fail(const Error &failure)
{
    // The host only: a URL's path or query may carry a token.
    qCWarning(lcNet, "HTTP request to %s failed: network error %d %s", qUtf8Printable(m_request.url.host()), int(failure.code),
              qUtf8Printable(m_tlsErrors));
    release();
    m_delegate->didFailWithError(*this, failure);
}

void URLConnection::answerChallenge(QNetworkReply *reply, QAuthenticator *authenticator)
{
    if (reply != m_reply || m_challengeRefused)
        return;
    // The thread's manager would keep the answer and send it again for any
    // later request to this host and port, whoever makes it: the request
    // starts again on a manager of its own, and is answered there.
    if (!m_ownManager) {
        m_restartOnOwnManager = true;
        return;
    }
    const std::optional<URLCredential> credential = askCredential(reply->url(), authenticator->realm());
    if (credential) {
        authenticator->setUser(credential->user);
        authenticator->setPassword(credential->password);
    }
}

bool URLConnection::answerOwnChallenge(const QString &realm, QString &user, QString &password)
{
    const std::optional<URLCredential> credential = askCredential(m_request.url, realm);
    if (credential) {
        user = credential->user;
        password = credential->password;
    }
    return credential.has_value();
}

std::optional<URLCredential> URLConnection::askCredential(const QUrl &url, const QString &realm)
{
    URLAuthenticationChallenge challenge;
    challenge.url = url;
    challenge.realm = realm;
    challenge.previousFailureCount = m_challenges++;
    m_lastChallenge = challenge.description();
    std::optional<URLCredential> credential = m_delegate->didReceiveAuthenticationChallenge(*this, challenge);
    if (!credential)
        m_challengeRefused = true; // the reply then finishes as a failure
    return credential;
}

URLResponse URLConnection::currentResponse() const
{
    URLResponse response;
    response.url = m_reply->url();
    response.statusCode = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    for (const auto &pair : m_reply->rawHeaderPairs())
        response.headers.append(pair);
    return response;
}

bool URLConnection::isManualRedirect() const
{
    if (!m_manualRedirects || m_redirectRefused)
        return false;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return (status == 301 || status == 302 || status == 303 || status == 307 || (status == 308 && m_request.redirectOn308)) &&
        m_reply->hasRawHeader("Location");
}

// Builds the next hop, lets the delegate rewrite it and starts it.
bool URLConnection::followRedirect()
{
    constexpr int maxRedirects = 20;
    const URLResponse response = currentResponse();
    URLRequest next = m_request;
    next.url = m_reply->url().resolved(QUrl::fromEncoded(response.header("Location")));
    const bool becomesGet = response.statusCode == 303 ||
        ((response.statusCode == 301 || response.statusCode == 302) && m_request.httpMethod == "POST");
    if (becomesGet) {
        next.httpMethod = "GET";
        next.body.clear();
        next.bodyFile.clear();
        next.bodyDevice = nullptr;
    }
    const bool sameHost = next.url.host().compare(m_reply->url().host(), Qt::CaseInsensitive) == 0 &&
        next.url.port(defaultPort(next.url)) == m_reply->url().port(defaultPort(m_reply->url()));
    if (hasBody(next) && !sameHost) {
        m_redirectRefused = true;
        return false;
    }
    const std::optional<Error> refused = m_request.followRedirects ? refusedHop(m_reply->url(), next.url) : std::nullopt;
    release();
    if (refused || ++m_redirects > maxRedirects) {
        Error failure;
        failure.domain = errorDomain();
        failure.code = QNetworkReply::TooManyRedirectsError;
        failure.localizedDescription = QStringLiteral("Too many redirects");
        m_delegate->didFailWithError(*this, refused.value_or(failure));
        return true;
    }
    const QPointer<QObject> alive = m_lifetime.get();
    if (!m_request.followRedirects)
        m_delegate->willSendRequest(*this, next, response);
    if (!alive || m_cancelled)
        return true;
    m_request = next;
    start();
    return true;
}

void URLConnection::deliverResponse()
{
    if (m_responseDelivered)
        return;
    m_responseDelivered = true;
    m_delegate->didReceiveResponse(*this, currentResponse());
}

void URLConnection::onReadyRead()
{
    const QPointer<QObject> alive = m_lifetime.get();
    if (!m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return;
    // A body nobody reads is dropped, or the bounded buffer would stop the
    // reply before its end.
    if (m_challengeRefused || m_restartOnOwnManager || isManualRedirect()) {
        m_bodyRead += std::max<qint64>(0, m_reply->skip(m_reply->bytesAvailable()));
        return;
    }
    deliverResponse();
    if (!alive || !m_reply)
        return;
    // Bounded pieces: readAll would gather everything that arrived while the
    // thread was busy into one growing array, copied again and again and too
    // big to stay in the cache on its way to the delegate.
    while (m_reply->bytesAvailable() > 0) {
        const QByteArray chunk = m_reply->read(kReadChunk);
        if (chunk.isEmpty())
            return;
        m_bodyRead += chunk.size();
        m_delegate->didReceiveData(*this, chunk);
        if (!alive || !m_reply)
            return;
    }
}

void URLConnection::onFinished()
{
    if (m_restartOnOwnManager) {
        restartOnOwnManager();
        return;
    }
    const QPointer<QObject> alive = m_lifetime.get();
    const QNetworkReply::NetworkError error = m_reply->error();
    const QVariant statusAttribute = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const bool hasStatus = statusAttribute.isValid();
    // Refused here, or answered and still refused by the server (Qt asks no more).
    const bool challengeFailed = m_challengeRefused || (error == QNetworkReply::AuthenticationRequiredError && m_challenges > 0);
    const bool transportFailure = challengeFailed || isTransportFailure(error, statusAttribute.toInt());
    if (!transportFailure && hasStatus && isManualRedirect() && followRedirect())
        return;
    if (!transportFailure && hasStatus) {
        onReadyRead();
        if (!alive || !m_reply)
            return;
        deliverResponse();
        if (!alive || !m_reply)
            return;
        if (const std::optional<Error> cut = cutBody()) {
            fail(*cut);
            return;
        }
        release();
        m_delegate->didFinishLoading(*this);
        return;
    }
    Error failure;
    failure.domain = errorDomain();
    failure.code = error == QNetworkReply::NoError ? QNetworkReply::UnknownNetworkError : error;
    if (challengeFailed) {
        failure.code = QNetworkReply::AuthenticationRequiredError;
        failure.userInfo.insert(QStringLiteral("challenge"), m_lastChallenge);
    }
    failure.localizedDescription = m_reply->errorString();
    // Qt names the failed handshake; the certificate's faults say why.
    if (error == QNetworkReply::SslHandshakeFailedError && !m_tlsErrors.isEmpty())
        failure.localizedDescription += QStringLiteral(" (%1)").arg(m_tlsErrors);
    fail(failure);
}

// Qt may end a reply as finished when its connection closes inside the
// body, whatever the body's framing said: a chunked body cut before its
// last chunk ends so at times, even when the close comes well after the
// first chunk was read. A body shorter than its Content-Length is therefore
// counted here; a compressed body is not, as the bytes read are the ones Qt
// unpacked.
std::optional<Error> URLConnection::cutBody() const
{
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (m_request.httpMethod == "HEAD" || status < 200 || status == 204 || status == 304 ||
        m_reply->hasRawHeader("Transfer-Encoding") || m_reply->hasRawHeader("Content-Encoding"))
        return std::nullopt;
    bool announced = false;
    const qint64 length = m_reply->rawHeader("Content-Length").trimmed().toLongLong(&announced);
    if (!announced || m_bodyRead >= length)
        return std::nullopt;
    Error failure;
    failure.domain = errorDomain();
    failure.code = QNetworkReply::RemoteHostClosedError;
    failure.localizedDescription = QStringLiteral("The connection closed after %1 of %2 bytes").arg(m_bodyRead).arg(length);
    return failure;
}

void URLConnection::restartOnOwnManager()
{
    release();
    m_restartOnOwnManager = false;
    QNetworkAccessManager *shared = threadManager();
    m_ownManager = new QNetworkAccessManager;
    QNetworkCookieJar *cookies = shared->cookieJar(); // cookies stay the thread's
    m_ownManager->setCookieJar(cookies);
    cookies->setParent(shared);
    start();
}

void URLConnection::cancel()
{
    m_cancelled = true;
    release();
}

void URLConnection::release()
{
    if (!m_reply)
        return;
    TW_ASSERT_THREAD(m_reply); // a connection ends on the thread that started it
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    delete m_context;
    m_context = nullptr;
    // Stops the transfer at once: a reply left to run reads on to its end.
    reply->abort();
    reply->deleteLater();
}

namespace {

// The network worker: the thread whose event loop runs the synchronous calls,
// made with the first of them. Once ended (with the application), no call
// waits on it again.
std::mutex g_workerMutex;
QObject *g_worker = nullptr; // its context object, once made
bool g_workerEnded = false;

QObject *networkWorker()
{
    if (!g_worker) {
        auto *thread = new QThread;
        thread->setObjectName(QStringLiteral("network worker"));
        g_worker = new QObject;
        g_worker->moveToThread(thread);
        QObject::connect(thread, &QThread::finished, g_worker, &QObject::deleteLater);
        thread->start();
        if (QCoreApplication::instance())
            qAddPostRoutine(&URLConnection::endSynchronousCalls);
    }
    return g_worker;
}

Error applicationEnding()
{
    Error failure;
    failure.domain = URLConnection::errorDomain();
    failure.code = QNetworkReply::OperationCanceledError;
    failure.localizedDescription = QStringLiteral("The application is ending");
    return failure;
}

// One synchronous call on the worker, a child of its context: forwards every
// delegate call and says when the connection has ended.
class SynchronousCall final : public QObject, public URLConnectionDelegate {
public:
    SynchronousCall(URLConnectionDelegate &delegate, std::promise<void> ended, QObject *worker)
        : QObject(worker), m_delegate(delegate), m_ended(std::move(ended))
    {
    }

    void start(const URLRequest &request) { m_connection = std::make_unique<URLConnection>(request, this); }

    // The application is ending: the connection stops, and fails.
    void abandon()
    {
        if (m_over)
            return;
        m_connection->cancel();
        m_delegate.didFailWithError(*m_connection, applicationEnding());
        end();
    }

    void didReceiveResponse(URLConnection &c, const URLResponse &r) override
    {
        m_delegate.didReceiveResponse(c, r);
        endIfCancelled(c);
    }
    void didReceiveData(URLConnection &c, const QByteArray &data) override
    {
        m_delegate.didReceiveData(c, data);
        endIfCancelled(c);
    }
    void didSendBodyData(URLConnection &c, qint64 written, qint64 expected) override
    {
        m_delegate.didSendBodyData(c, written, expected);
        endIfCancelled(c);
    }
    void willSendRequest(URLConnection &c, URLRequest &request, const URLResponse &response) override
    {
        m_delegate.willSendRequest(c, request, response);
        endIfCancelled(c);
    }
    std::optional<URLCredential> didReceiveAuthenticationChallenge(URLConnection &c,
                                                                   const URLAuthenticationChallenge &challenge) override
    {
        return m_delegate.didReceiveAuthenticationChallenge(c, challenge);
    }
    void didFinishLoading(URLConnection &c) override
    {
        m_delegate.didFinishLoading(c);
        end();
    }
    void didFailWithError(URLConnection &c, const Error &error) override
    {
        m_delegate.didFailWithError(c, error);
        end();
    }

private:
    void endIfCancelled(URLConnection &c)
    {
        if (c.isCancelled())
            end();
    }
    // The caller goes on; the connection, already stopped, goes with this
    // object once the delegate call has returned.
    void end()
    {
        if (m_over)
            return;
        m_over = true;
        deleteLater();
        m_ended.set_value();
    }

    URLConnectionDelegate &m_delegate;
    std::promise<void> m_ended;
    std::unique_ptr<URLConnection> m_connection;
    bool m_over = false;
};

// Posts the call to the worker, unless the worker has ended: a call posted
// before the end has begun by then, and is failed there.
bool postToNetworkWorker(const URLRequest &request, URLConnectionDelegate &delegate, std::promise<void> ended)
{
    std::lock_guard lock(g_workerMutex);
    if (g_workerEnded)
        return false;
    QObject *worker = networkWorker();
    Q_ASSERT(QThread::currentThread() != worker->thread());
    QMetaObject::invokeMethod(
        worker,
        [request, &delegate, worker, ended = std::make_shared<std::promise<void>>(std::move(ended))]() mutable {
            (new SynchronousCall(delegate, std::move(*ended), worker))->start(request);
        },
        Qt::QueuedConnection);
    return true;
}

} // namespace

URLConnection::URLConnection(const URLRequest &request, URLConnectionDelegate *delegate, NotStarted)
    : m_request(request), m_delegate(delegate), m_cancelled(true)
{
}

void URLConnection::sendSynchronously(const URLRequest &request, URLConnectionDelegate &delegate)
{
    std::promise<void> ended;
    std::future<void> done = ended.get_future();
    if (!postToNetworkWorker(request, delegate, std::move(ended))) {
        URLConnection refused(request, &delegate, NotStarted{});
        delegate.didFailWithError(refused, applicationEnding());
        return;
    }
    done.wait();
}

void URLConnection::endSynchronousCalls()
{
    QObject *worker = nullptr;
    {
        std::lock_guard lock(g_workerMutex);
        if (g_workerEnded)
            return;
        g_workerEnded = true;
        worker = g_worker;
    }
    if (!worker)
        return;
    Q_ASSERT(QThread::currentThread() != worker->thread());
    // Queued after every call posted before the end, so each has begun.
    QMetaObject::invokeMethod(
        worker,
        [worker] {
            for (QObject *child : worker->children())
                if (auto *call = dynamic_cast<SynchronousCall *>(child))
                    call->abandon();
        },
        Qt::BlockingQueuedConnection);
    QThread *thread = worker->thread();
    thread->quit();
    thread->wait();
}

} // namespace tw
