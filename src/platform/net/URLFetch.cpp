#include "platform/net/URLFetch.h"

#include "platform/net/URLConnection.h"

#include <QTimer>
#include <memory>

namespace tw {

namespace {

// Lives as a child of the caller's context, so the transfer ends with it.
class URLFetch : public QObject, public URLConnectionDelegate {
public:
    URLFetch(QObject *context, qint64 maxBytes, std::function<void(const URLFetchResult &)> done)
        : QObject(context), m_maxBytes(maxBytes), m_done(std::move(done))
    {
    }

    void start(const QUrl &url, int timeoutMs)
    {
        if (!url.isValid() || (url.scheme() != QLatin1StringView("http") && url.scheme() != QLatin1StringView("https"))) {
            // Answered on the loop all the same, as every other outcome.
            QTimer::singleShot(0, this, [this, url] { finish(QStringLiteral("%1 is no web address").arg(url.toString())); });
            return;
        }
        URLRequest request;
        request.url = url;
        request.timeoutMs = timeoutMs;
        m_connection = std::make_unique<URLConnection>(request, this);
    }

    void didReceiveResponse(URLConnection &, const URLResponse &response) override { m_status = response.statusCode; }
    void didReceiveData(URLConnection &, const QByteArray &data) override
    {
        if (m_body.size() + data.size() > m_maxBytes) {
            finish(QStringLiteral("larger than %1 MB").arg(m_maxBytes >> 20));
            return;
        }
        m_body += data;
    }
    void didFinishLoading(URLConnection &) override
    {
        finish(m_status >= 200 && m_status < 300 ? QString() : QStringLiteral("HTTP %1").arg(m_status));
    }
    void didFailWithError(URLConnection &, const Error &error) override
    {
        finish(error.localizedDescription.isEmpty() ? error.description() : error.localizedDescription);
    }

private:
    void finish(const QString &error)
    {
        if (m_connection)
            m_connection->cancel();
        URLFetchResult result;
        result.error = error;
        if (error.isEmpty())
            result.body = std::move(m_body);
        const auto done = std::move(m_done);
        m_done = nullptr;
        deleteLater();
        if (done)
            done(result);
    }

    qint64 m_maxBytes;
    std::function<void(const URLFetchResult &)> m_done;
    std::unique_ptr<URLConnection> m_connection;
    QByteArray m_body;
    int m_status = 0;
};

} // namespace

void fetchURL(const QUrl &url, QObject *context, std::function<void(const URLFetchResult &)> done, qint64 maxBytes,
              int timeoutMs)
{
    (new URLFetch(context, maxBytes, std::move(done)))->start(url, timeoutMs);
}

} // namespace tw
