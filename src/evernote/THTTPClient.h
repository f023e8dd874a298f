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
// flush() blocks the calling thread until the exchange, run on the network
// worker, ends; it belongs on a worker thread. The transport serves one
// exchange at a time.
#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <thrift/transport/TVirtualTransport.h>

namespace tw {

class THTTPClient final : public apache::thrift::transport::TVirtualTransport<THTTPClient> {
public:
    struct Options {
        QString userAgent = QStringLiteral("Tidewren");
        int connectTimeoutMs = 15000; // connection and TLS handshake
        int inactivityTimeoutMs = 15000; // longest wait for the next data
        qint64 maxReplySize = 100 * 1024 * 1024;
        QList<QSslCertificate> extraCaCertificates; // trusted besides the system's
    };

    // The timeouts from the settings "Evernote Connect Timeout" and "Evernote
    // Inactivity Timeout" (milliseconds; 15000 when absent or not positive).
    static Options optionsFromSettings();

    explicit THTTPClient(QUrl url, Options options = optionsFromSettings());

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
    class Exchange;
    [[noreturn]] void fail(const QString &what);

    QUrl m_url;
    Options m_options;
    QByteArray m_request;
    QByteArray m_reply;
    qsizetype m_readPos = 0;
};

} // namespace tw
