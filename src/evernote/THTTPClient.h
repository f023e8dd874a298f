#pragma once
// The Thrift client transport of the Evernote stores: writes are buffered,
// flush() sends them as one HTTP POST ("application/x-thrift" both ways, the
// caller's user agent) and holds the whole reply, up to a cap, which read()
// then serves.
//
// A status other than 200 (redirects included), a TLS failure, a failed
// connection, a reply over the cap, no connection within the connect timeout
// or no data for the inactivity timeout end flush() with a TTransportException
// naming the failure. Certificates are always verified (extra trusted CAs can
// be added, nothing can be ignored).
//
// flush() runs on the calling thread: it blocks it with an event loop of its
// own until the exchange ends, so it belongs on a worker thread. The transport
// serves one exchange at a time.
#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <thrift/transport/TVirtualTransport.h>

#include <memory>

QT_BEGIN_NAMESPACE
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QThread;
QT_END_NAMESPACE

namespace tw {

class THTTPClient final : public apache::thrift::transport::TVirtualTransport<THTTPClient> {
public:
    struct Options {
        QString userAgent = QStringLiteral("Tidewren");
        int connectTimeoutMs = 15000;      // connection and TLS handshake
        int inactivityTimeoutMs = 15000;   // longest wait for the next data
        qint64 maxReplySize = 100 * 1024 * 1024;
        QList<QSslCertificate> extraCaCertificates;   // trusted besides the system's
    };

    // The timeouts from the settings "Evernote Connect Timeout" and "Evernote
    // Inactivity Timeout" (milliseconds; 15000 when absent or not positive).
    static Options optionsFromSettings();

    explicit THTTPClient(QUrl url, Options options = optionsFromSettings());
    ~THTTPClient() override;

    bool isOpen() const override { return true; }
    bool peek() override { return m_readPos < m_reply.size(); }
    void open() override {}
    void close() override {}

    uint32_t read(uint8_t *buf, uint32_t len);
    void write(const uint8_t *buf, uint32_t len);
    const uint8_t *borrow(uint8_t *buf, uint32_t *len);
    void consume(uint32_t len);
    void flush() override;

    const QUrl &url() const { return m_url; }

private:
    QNetworkAccessManager &manager();
    QNetworkRequest makeRequest() const;
    void checkOutcome(QNetworkReply &reply);
    // Moves what the reply holds into m_reply; false when it would pass the cap.
    bool appendReply(QNetworkReply &reply);
    [[noreturn]] void fail(const QString &what);

    QUrl m_url;
    Options m_options;
    QByteArray m_request;
    QByteArray m_reply;
    qsizetype m_readPos = 0;
    std::unique_ptr<QNetworkAccessManager> m_manager;
    QThread *m_managerThread = nullptr;
};

} // namespace tw
