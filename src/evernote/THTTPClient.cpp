#include "evernote/THTTPClient.h"

#include "evernote/EDAMService.h"
#include "platform/core/UserDefaults.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QThread>
#include <QTimer>

#include <cstring>

namespace tw {

using apache::thrift::transport::TTransportException;

namespace {

int timeoutSetting(const char *key)
{
    const long long ms = UserDefaults::standard().integerForKey(QString::fromLatin1(key));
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

THTTPClient::~THTTPClient()
{
    if (m_manager && m_managerThread != QThread::currentThread())
        m_manager.release()->deleteLater();
}

uint32_t THTTPClient::read(uint8_t *buf, uint32_t len)
{
    const uint32_t n = uint32_t(std::min<qsizetype>(len, m_reply.size() - m_readPos));
    std::memcpy(buf, m_reply.constData() + m_readPos, n);
    consume(n);
    return n;
}

const uint8_t *THTTPClient::borrow(uint8_t *, uint32_t *len)
{
    if (m_reply.size() - m_readPos < qsizetype(*len))
        return nullptr;
    *len = uint32_t(std::min<qsizetype>(m_reply.size() - m_readPos, UINT32_MAX));
    return reinterpret_cast<const uint8_t *>(m_reply.constData() + m_readPos);
}

void THTTPClient::consume(uint32_t len)
{
    countConsumedMessageBytes(len);
    m_readPos += len;
}

void THTTPClient::write(const uint8_t *buf, uint32_t len)
{
    m_request.append(reinterpret_cast<const char *>(buf), qsizetype(len));
}

QNetworkAccessManager &THTTPClient::manager()
{
    // A manager works on the thread that made it; a client that moves to
    // another thread gets a new one (connections are kept per manager).
    if (!m_manager || m_managerThread != QThread::currentThread()) {
        if (m_manager)
            m_manager.release()->deleteLater();
        m_manager = std::make_unique<QNetworkAccessManager>();
        m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        m_managerThread = QThread::currentThread();
    }
    return *m_manager;
}

void THTTPClient::fail(const QString &what)
{
    m_reply.clear();
    qCWarning(lcEvernote, "POST to %s failed: %s", qUtf8Printable(m_url.host()), qUtf8Printable(what));
    throw TTransportException(TTransportException::UNKNOWN,
                              QStringLiteral("POST to %1 failed: %2").arg(m_url.host(), what).toStdString());
}

bool THTTPClient::appendReply(QNetworkReply &reply)
{
    const qint64 available = reply.bytesAvailable();
    if (m_reply.size() + available > m_options.maxReplySize)
        return false;
    // Into the room reserved for the announced length: no copy on growth.
    const qsizetype had = m_reply.size();
    m_reply.resize(had + qsizetype(available));
    m_reply.resize(had + qsizetype(std::max<qint64>(0, reply.read(m_reply.data() + had, available))));
    return true;
}

QNetworkRequest THTTPClient::makeRequest() const
{
    QNetworkRequest request(m_url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-thrift"));
    request.setRawHeader("Accept", "application/x-thrift");
    request.setHeader(QNetworkRequest::UserAgentHeader, m_options.userAgent);
    request.setTransferTimeout(m_options.inactivityTimeoutMs);
    if (!m_options.extraCaCertificates.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(m_options.extraCaCertificates);
        request.setSslConfiguration(tls);
    }
    return request;
}

void THTTPClient::flush()
{
    const QByteArray body = std::exchange(m_request, QByteArray());
    m_reply.clear();
    m_readPos = 0;
    resetConsumedMessageSize();

    QEventLoop loop;
    std::unique_ptr<QNetworkReply> reply(manager().post(makeRequest(), body));
    QString failure;
    auto stop = [&](const QString &why) {
        if (failure.isEmpty())
            failure = why;
        reply->abort();
    };
    QTimer connectTimer;
    connectTimer.setSingleShot(true);
    QObject::connect(&connectTimer, &QTimer::timeout, &loop, [&] {
        stop(QStringLiteral("no connection within %1 ms").arg(m_options.connectTimeoutMs));
    });
    QObject::connect(reply.get(), &QNetworkReply::requestSent, &connectTimer, &QTimer::stop);
    QObject::connect(reply.get(), &QNetworkReply::sslErrors, &loop, [&](const QList<QSslError> &errors) {
        QStringList texts;
        for (const QSslError &e : errors)
            texts << e.errorString();
        stop(QStringLiteral("TLS failure: ") + texts.join(QStringLiteral("; ")));
    });
    const QString tooLarge = QStringLiteral("reply larger than %1 bytes").arg(m_options.maxReplySize);
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, [&] {
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (announced > m_options.maxReplySize)
            return stop(tooLarge);
        m_reply.reserve(qsizetype(announced));
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        if (!appendReply(*reply))
            stop(tooLarge);
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    connectTimer.start(m_options.connectTimeoutMs);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    if (!failure.isEmpty())
        fail(failure);
    checkOutcome(*reply);
    if (!appendReply(*reply))
        fail(tooLarge);
    resetConsumedMessageSize(long(m_reply.size()));
}

void THTTPClient::checkOutcome(QNetworkReply &reply)
{
    // Qt cancels a transfer that stays silent past its transfer timeout.
    if (reply.error() == QNetworkReply::OperationCanceledError)
        fail(QStringLiteral("no data for %1 ms").arg(m_options.inactivityTimeoutMs));
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200)
        fail(status ? QStringLiteral("HTTP status %1").arg(status) : reply.errorString());
    if (reply.error() != QNetworkReply::NoError)
        fail(reply.errorString());
}

} // namespace tw
