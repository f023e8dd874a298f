#pragma once
// A GET over HTTP/1.1 on a connection of its own, read by us, as a
// QNetworkReply: its body ends where its framing says (HttpReplyParser.h),
// and a connection that closes before that end fails the reply with
// RemoteHostClosedError, a chunked body's or a close-delimited head's as
// much as one with a Content-Length. (Qt's own client may end such a reply
// as finished when the close and its read of the socket cross.)
//
// What the request carries is used: its raw header fields (one holding a
// line break fails the reply, ProtocolInvalidOperationError), its TLS
// configuration (the peer is verified against it; the faults are told by
// sslErrors and the reply fails, SslHandshakeFailedError), its transfer
// timeout (no byte either way within it: OperationCanceledError) and its
// cookie controls against the jar given. A 401 whose challenge we speak
// (HttpAuthentication.h) asks the answer of the caller and sends the
// request again on a new connection; one refused ends the reply with
// AuthenticationRequiredError. Redirects are delivered, not followed. What
// the reader has not read is held up to readBufferSize(); past it the
// socket is not read, so a fast sender waits.
#include <QByteArray>
#include <QNetworkReply>
#include <QPointer>

#include <functional>
#include <memory>

class QNetworkCookieJar;
class QSslSocket;
class QTimer;

namespace tw {

class HttpReplyParser;

class HttpGetReply final : public QNetworkReply {
public:
    // The answer to a challenge for realm: true with the name and password
    // set, false to refuse it.
    using AnswerChallenge = std::function<bool(const QString &realm, QString &user, QString &password)>;

    HttpGetReply(const QNetworkRequest &request, QNetworkCookieJar *cookies, AnswerChallenge answer, QObject *parent = nullptr);
    ~HttpGetReply() override;

    void abort() override;
    qint64 bytesAvailable() const override;
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;

private:
    void connectToServer();
    QByteArray requestHead() const;
    void sendRequest();
    void onSocketError();
    // Reads the socket while what is held has room.
    void pull();
    void pullLater();
    void onHead();
    // true when the challenge was answered (the request goes again) or refused (the reply ends).
    bool answerChallenge(const QList<QByteArray> &challenges);
    // The end of the bytes: the socket closed and all of it read.
    void endOfBytes();
    void finishWithError(NetworkError code, const QString &text);
    void finish();
    void dropSocket();
    qsizetype held() const { return m_body.size() - m_bodyStart; }

    QPointer<QNetworkCookieJar> m_cookies;
    AnswerChallenge m_answer;
    QSslSocket *m_socket = nullptr;
    QTimer *m_idle = nullptr;
    std::unique_ptr<HttpReplyParser> m_parser;
    QByteArray m_authorization;
    QString m_user;
    QString m_password;
    bool m_staleAnswered = false; // the last answer went again for a stale nonce
    QByteArray m_body; // held for the reader from m_bodyStart
    qsizetype m_bodyStart = 0;
    bool m_headDone = false;
    bool m_sent = false;
    bool m_closed = false;
    bool m_pullQueued = false;
    bool m_ended = false;
};

} // namespace tw
