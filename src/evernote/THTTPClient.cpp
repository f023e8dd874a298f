/*
 * Buffers a Thrift message, posts it on flush and serves the reply from memory. flush hands the
 * buffered request to a URL connection whose delegate, Exchange, fills m_reply and leaves a
 * failure text when something went wrong; flush turns that text into an exception. read, borrow
 * and consume then walk m_reply through m_readPos, so a reply can be read only after a flush that
 * returned, and the next flush discards it.
 */
#include "evernote/THTTPClient.h"

#include "evernote/EDAMService.h"
#include "platform/core/UserDefaults.h"

#include "platform/net/URLConnection.h"

#include <QNetworkReply>

#include <cstring>

namespace tw {

using apache::thrift::transport::TTransportException;

namespace {

int timeoutSetting(const char *key)
{
    const long long ms = UserDefaults::standard().integerForKey(QString::fromLatin1(key));
    // Values from 1 to 86400000 ms (24 hours) are taken and fit an int. A larger one is not
    // clamped: 90000000 gives 15000, just as 0 does.
    return ms > 0 && ms <= 24LL * 3600 * 1000 ? int(ms) : 15000;
}

} // namespace

THTTPClient::Options THTTPClient::optionsFromSettings()
{
    Options options;
    options.connectTimeoutMs = timeoutSetting("Evernote Connect Timeout");
    options.inactivityTimeoutMs = timeoutSetting("Evernote Inactivity Timeout");
    return options;
}

THTTPClient::THTTPClient(QUrl url, Options options) : m_url(std::move(url)), m_options(std::move(options)) {}

uint32_t THTTPClient::read(uint8_t *buf, uint32_t len)
{
    // Hands out what is left when that is less than len: with 10 bytes held and 8 read, a request
    // for 4 copies 2. At the end it returns 0.
    const uint32_t n = uint32_t(std::min<qsizetype>(len, m_reply.size() - m_readPos));
    std::memcpy(buf, m_reply.constData() + m_readPos, n);
    consume(n);
    return n;
}

// Lends the whole unread rest, not just the *len bytes asked for, and moves nothing; the caller
// reports what it used through consume. Null means that fewer than *len bytes are left. The
// pointer holds until the next flush, which clears m_reply.
const uint8_t *THTTPClient::borrow(uint8_t *, uint32_t *len)
{
    if (m_reply.size() - m_readPos < qsizetype(*len))
        return nullptr;
    *len = uint32_t(std::min<qsizetype>(m_reply.size() - m_readPos, UINT32_MAX));
    return reinterpret_cast<const uint8_t *>(m_reply.constData() + m_readPos);
}

void THTTPClient::consume(uint32_t len)
{
    // Counted first, since Thrift throws here when the message's allowance is used up, and
    // m_readPos then stays where it was.
    countConsumedMessageBytes(len);
    m_readPos += len;
}

void THTTPClient::write(const uint8_t *buf, uint32_t len)
{
    m_request.append(reinterpret_cast<const char *>(buf), qsizetype(len));
}

void THTTPClient::fail(const QString &what)
{
    // Part of a reply may already be held; dropping it makes peek report nothing to read.
    m_reply.clear();
    qCWarning(lcEvernote, "POST to %s failed: %s", qUtf8Printable(m_url.host()), qUtf8Printable(what));
    throw TTransportException(TTransportException::UNKNOWN,
                              QStringLiteral("POST to %1 failed: %2").arg(m_url.host(), what).toStdString());
}

// The delegate of one POST: keeps the reply up to the cap and names what
// went wrong.
class THTTPClient::Exchange final : public URLConnectionDelegate {
public:
    Exchange(const Options &options, QByteArray &reply) : m_options(options), m_reply(reply) {}

    QString failure; // empty when a 200 reply came whole

    void didReceiveResponse(URLConnection &connection, const URLResponse &response) override
    {
        m_status = response.statusCode;
        // A missing or non-numeric length reads as 0 and passes, so didReceiveData has to check
        // the size again as the data comes in.
        const qint64 announced = response.header("Content-Length").toLongLong();
        if (announced > m_options.maxReplySize)
            return stop(connection, tooLarge());
        // Into the room reserved for the announced length: no copy on growth.
        m_reply.reserve(qsizetype(announced));
    }
    void didReceiveData(URLConnection &connection, const QByteArray &data) override
    {
        if (m_reply.size() + data.size() > m_options.maxReplySize)
            return stop(connection, tooLarge());
        m_reply.append(data);
    }
    void willSendRequest(URLConnection &connection, URLRequest &, const URLResponse &redirect) override
    {
        stop(connection, QStringLiteral("HTTP status %1").arg(redirect.statusCode));
    }
    void didFinishLoading(URLConnection &) override
    {
        if (m_status != 200)
            failure = QStringLiteral("HTTP status %1").arg(m_status);
    }
    void didFailWithError(URLConnection &, const Error &error) override
    {
        switch (error.code) {
        case QNetworkReply::OperationCanceledError: // Qt's end of a silent transfer
            failure = QStringLiteral("no data for %1 ms").arg(m_options.inactivityTimeoutMs);
            break;
        case QNetworkReply::TimeoutError:
            failure = QStringLiteral("no connection within %1 ms").arg(m_options.connectTimeoutMs);
            break;
        case QNetworkReply::SslHandshakeFailedError:
            failure = QStringLiteral("TLS failure: ") + error.localizedDescription;
            break;
        default:
            failure = error.localizedDescription;
        }
    }

private:
    QString tooLarge() const { return QStringLiteral("reply larger than %1 bytes").arg(m_options.maxReplySize); }
    void stop(URLConnection &connection, const QString &why)
    {
        failure = why;
        connection.cancel();
    }

    const Options &m_options;
    QByteArray &m_reply;
    int m_status = 0;
};

void THTTPClient::flush()
{
    URLRequest request;
    request.url = m_url;
    request.httpMethod = "POST";
    // Emptied before sending, so a failed POST leaves nothing behind to be put in front of the
    // next call.
    request.body = std::exchange(m_request, QByteArray());
    request.setValue("application/x-thrift", "Content-Type");
    request.setValue("application/x-thrift", "Accept");
    request.setValue(m_options.userAgent.toUtf8(), "User-Agent");
    request.timeoutMs = m_options.inactivityTimeoutMs;
    request.connectTimeoutMs = m_options.connectTimeoutMs;
    request.caCertificates = m_options.extraCaCertificates;
    request.followRedirects = false;
    request.handleCookies = false;
    m_reply.clear();
    m_readPos = 0;
    // Thrift lets a sized reset shrink the allowance but not grow it, so the full reset comes
    // first; without it a 5000-byte reply after a 200-byte one would be refused.
    resetConsumedMessageSize();

    Exchange exchange(m_options, m_reply);
    URLConnection::sendSynchronously(request, exchange);
    if (!exchange.failure.isEmpty())
        fail(exchange.failure);
    resetConsumedMessageSize(long(m_reply.size()));
}

} // namespace tw
