/*
 * Fetches a web address, or a local file when the caller allows it, into memory and hands the body
 * or an error text to one callback. A web transfer collects its body from the connection's
 * delegate calls, while a file is read on a pool thread and comes back through a future. Both
 * ways, and a refused address, end in the same finishing step, which stops the connection,
 * schedules the object's deletion and calls back. Cookies and a login go only to the server first
 * asked, so a request with either handles its redirects hop by hop.
 */
#include "platform/net/URLFetch.h"

#include "platform/core/FileRead.h"
#include "platform/net/URLConnection.h"

#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace tw {

namespace {

// Lives as a child of the caller's context, so the transfer ends with it.
class URLFetch : public QObject, public URLConnectionDelegate {
public:
    URLFetch(QObject *context, qint64 maxBytes, QByteArray start, std::function<void(const URLFetchResult &)> done)
        : QObject(context), m_maxBytes(maxBytes), m_start(std::move(start)), m_done(std::move(done))
    {
    }

    void start(const QUrl &url, int timeoutMs, LocalFiles localFiles, URLFetchSignIn signIn)
    {
        // A file address without LocalFiles::Read falls through to the scheme test below and ends
        // as "is no web address".
        if (url.isLocalFile() && localFiles == LocalFiles::Read) {
            readFile(url.toLocalFile());
            return;
        }
        if (!url.isValid() || (url.scheme() != QLatin1StringView("http") && url.scheme() != QLatin1StringView("https"))) {
            // Answered on the loop all the same, as every other outcome.
            QTimer::singleShot(0, this, [this, url] { finish(QStringLiteral("%1 is no web address").arg(url.toString())); });
            return;
        }
        URLRequest request;
        request.url = url;
        request.timeoutMs = timeoutMs;
        // m_signIn and m_server must be set before setCookies, which reads both. Without a sign-in
        // the request keeps its defaults: the shared cookie jar and followed redirects.
        if (signIn.cookies || signIn.login) {
            m_signIn = std::move(signIn);
            m_server = url;
            request.handleCookies = false;
            request.followRedirects = false; // each hop gets the cookies of its own host, or none
            setCookies(request);
        }
        m_connection = std::make_unique<URLConnection>(request, this);
    }

    void willSendRequest(URLConnection &, URLRequest &request, const URLResponse &) override { setCookies(request); }
    std::optional<URLCredential> didReceiveAuthenticationChallenge(URLConnection &,
                                                                   const URLAuthenticationChallenge &challenge) override
    {
        // The login is asked for once: a challenge after a failed answer gets none, which fails
        // the connection.
        if (!m_signIn.login || challenge.previousFailureCount > 0 || !sameServer(challenge.url))
            return std::nullopt;
        std::optional<URLCredential> login = m_signIn.login(challenge);
        if (login) {
            // A credential answers only the host and port it is bound to, so it is bound here to
            // the challenge's own, whatever the callback filled in. An https address that names no
            // port gives 443.
            login->host = challenge.url.host();
            login->port = challenge.url.port(defaultPort(challenge.url));
        }
        return login;
    }

    void didReceiveResponse(URLConnection &, const URLResponse &response) override { m_status = response.statusCode; }
    void didReceiveData(URLConnection &, const QByteArray &data) override
    {
        // Tested before appending, so m_body never outgrows the limit; a body of exactly
        // m_maxBytes still passes.
        if (m_body.size() + data.size() > m_maxBytes) {
            finish(tooLarge(m_maxBytes));
            return;
        }
        m_body += data;
        // Compares only what has arrived, so a wrong reply is stopped early. With a 4-byte start,
        // a first chunk of 2 bytes is checked on 2, and later chunks on all 4. An empty start
        // matches anything.
        const qsizetype shown = std::min(m_body.size(), m_start.size());
        if (m_body.first(shown) != m_start.first(shown))
            finish(QStringLiteral("the reply does not begin with %1").arg(QString::fromLatin1(m_start.toPercentEncoding())));
    }
    void didFinishLoading(URLConnection &) override
    {
        // An empty error means success. A redirect delivered as the answer is a failure here, such
        // as "HTTP 308".
        finish(m_status >= 200 && m_status < 300 ? QString() : QStringLiteral("HTTP %1").arg(m_status));
    }
    void didFailWithError(URLConnection &, const Error &error) override
    {
        finish(error.localizedDescription.isEmpty() ? error.description() : error.localizedDescription);
    }

private:
    // Read on a pool thread; the answer comes back through a watcher that
    // goes with this object.
    void readFile(const QString &path)
    {
        // Shared because QPromise can't be copied, and so that the pool task can still finish it
        // after this object is gone. The task captures no this, only copies.
        auto read = std::make_shared<QPromise<URLFetchResult>>();
        auto *watcher = new QFutureWatcher<URLFetchResult>(this);
        // Connected before setFuture, so that a quick read's finished signal is not missed.
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
            const URLFetchResult result = watcher->result();
            m_body = result.body;
            finish(result.error);
        });
        watcher->setFuture(read->future());
        read->start();
        QThreadPool::globalInstance()->start([read, path, maxBytes = m_maxBytes] {
            read->addResult(readLocalFile(path, maxBytes));
            read->finish();
        });
    }

    // Only a regular file is read, and looking at a FIFO does not wait for
    // a writer: this pool thread must end, for the program's exit waits for it.
    static URLFetchResult readLocalFile(const QString &path, qint64 maxBytes)
    {
        FileContents file = readRegularFile(path, maxBytes);
        URLFetchResult result;
        result.body = std::move(file.bytes);
        result.error = std::move(file.error);
        return result;
    }

    // The shift divides by 1048576: a limit of 5242880 bytes reads "5 MB".
    static QString tooLarge(qint64 maxBytes) { return QStringLiteral("larger than %1 MB").arg(maxBytes >> 20); }

    static int defaultPort(const QUrl &url) { return url.scheme() == QLatin1StringView("https") ? 443 : 80; }
    bool sameServer(const QUrl &url) const
    {
        // Scheme, host and port must all match; an address without a port equals one naming its
        // scheme's default.
        return url.scheme() == m_server.scheme() && url.host().compare(m_server.host(), Qt::CaseInsensitive) == 0 &&
            url.port(defaultPort(url)) == m_server.port(defaultPort(m_server));
    }
    void setCookies(URLRequest &request) const
    {
        // Any earlier Cookie field goes first, so a redirect to another server does not carry the
        // first one's cookies along.
        request.headers.removeIf([](const auto &field) { return field.first.compare("Cookie", Qt::CaseInsensitive) == 0; });
        const QByteArray cookies = m_signIn.cookies && sameServer(request.url) ? m_signIn.cookies(request.url) : QByteArray();
        if (!cookies.isEmpty())
            request.headers.append({QByteArrayLiteral("Cookie"), cookies});
    }

    void finish(const QString &error)
    {
        // Null for a local file or a refused address. Cancelling ensures that no further delegate
        // call follows.
        if (m_connection)
            m_connection->cancel();
        URLFetchResult result;
        result.error = error;
        if (error.isEmpty())
            result.body = std::move(m_body);
        // The callback is moved out and called last, since it may destroy the context and this
        // object with it; no member may be touched afterwards. The emptied m_done keeps a second
        // call from reporting again.
        const auto done = std::move(m_done);
        m_done = nullptr;
        deleteLater();
        if (done)
            done(result);
    }

    qint64 m_maxBytes;
    QByteArray m_start; // what the body must begin with; empty: anything
    std::function<void(const URLFetchResult &)> m_done;
    std::unique_ptr<URLConnection> m_connection;
    QByteArray m_body;
    int m_status = 0;
    URLFetchSignIn m_signIn;
    QUrl m_server; // where the sign-in goes
};

} // namespace

// The object made here deletes itself after calling done. If context is destroyed first, done is
// never called.
void fetchURL(const QUrl &url, QObject *context, std::function<void(const URLFetchResult &)> done, qint64 maxBytes, int timeoutMs,
              LocalFiles localFiles, URLFetchSignIn signIn, const QByteArray &start)
{
    (new URLFetch(context, maxBytes, start, std::move(done)))->start(url, timeoutMs, localFiles, std::move(signIn));
}

} // namespace tw
