#pragma once
// Asynchronous HTTP in the manner of the phone platform's URL connection:
// the request starts when the connection is made, on the calling thread's
// event loop, and every delegate call arrives on that thread. Certificates
// are always verified (the system's CAs plus any added with
// addTrustedCertificates); the reply body is never transparently
// decompressed ("Accept-Encoding: identity"), so byte counts are the
// server's. Redirects are followed unless the request asks its delegate to
// decide each one; nothing is cached.
//
// A body is never sent to another host: a redirect that turns the request
// into a GET (303, and 301 or 302 of a POST) drops every form of the body,
// and a 307 or 308 of a request with a body to another host or port is not
// followed; its reply is delivered as the answer.
//
// A password goes only where its connection's delegate sends it: a
// connection asked for one runs on a network manager of its own, because the
// thread's shared manager would send an accepted password again with every
// later request to that host and port.
//
// A reply that ends before the length its Content-Length announced fails
// with QNetworkReply::RemoteHostClosedError, whenever the server's close
// comes; a GET's reply, which is read here (HttpGetReply.h), fails so too
// when its chunked body or its head is cut.
//
// Destroying or cancelling a connection stops it at once: no delegate call
// follows, even from inside another delegate call.
#include "platform/core/Error.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSslCertificate>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QIODevice;
class QAuthenticator;

class QNetworkAccessManager;
class QNetworkReply;
class QObject;

namespace tw {

using HTTPHeaders = QList<QPair<QByteArray, QByteArray>>;

struct URLRequest {
    QUrl url;
    QByteArray httpMethod = "GET";
    HTTPHeaders headers;
    QByteArray body; // sent when bodyFile is empty
    QString bodyFile; // a file streamed as the body
    int timeoutMs = 0; // inactivity limit; 0 for none
    // Longest wait for the connection, its TLS handshake and the request
    // sent; past it the connection fails with QNetworkReply::TimeoutError.
    // 0 for none.
    int connectTimeoutMs = 0;
    // Trusted for this request besides the system's CAs and those added with
    // URLConnection::addTrustedCertificates.
    QList<QSslCertificate> caCertificates;
    // false: each redirect goes through the delegate's willSendRequest.
    bool followRedirects = true;
    // false: no shared cookie jar; only a "Cookie" field the caller sets is sent.
    bool handleCookies = true;
    // false: a 308 reply is delivered as it is (the resumable-upload "go on"),
    // not followed to its Location.
    bool redirectOn308 = true;
    // When set, makes the body stream for each send (ahead of body and
    // bodyFile); the connection owns what it returns.
    std::function<QIODevice *()> bodyDevice;

    void setValue(const QByteArray &value, const QByteArray &field); // replaces a header
    QByteArray value(const QByteArray &field) const; // case-insensitive
};

struct URLResponse {
    QUrl url;
    int statusCode = 0;
    HTTPHeaders headers;

    QByteArray header(const QByteArray &name) const; // case-insensitive; empty when absent
    bool hasHeader(const QByteArray &name) const;
    // The charset parameter of Content-Type, or empty.
    QString textEncodingName() const;
};

// A name and password for one server, bound to its host and port: a
// challenge from any other host is not answered with it.
struct URLCredential {
    QString user;
    QString password;
    QString host;
    int port = -1;
    bool isForURL(const QUrl &url) const;
};

// A server asking for credentials (HTTP Basic or Digest).
struct URLAuthenticationChallenge {
    QUrl url;
    QString realm;
    int previousFailureCount = 0;
    QString description() const; // "<realm> at <host>:<port>"
};

class URLConnection;

class URLConnectionDelegate {
public:
    virtual ~URLConnectionDelegate() = default;
    virtual void didReceiveResponse(URLConnection &, const URLResponse &) {}
    virtual void didReceiveData(URLConnection &, const QByteArray &) {}
    virtual void didFinishLoading(URLConnection &) {}
    virtual void didFailWithError(URLConnection &, const Error &) {}
    virtual void didSendBodyData(URLConnection &, qint64 /*written*/, qint64 /*expected*/) {}
    // With followRedirects off: request is the next hop (Location resolved,
    // 303 and a redirected POST become GET); the delegate may rewrite it. The
    // connection then goes on with it; the redirect reply itself is not
    // delivered.
    virtual void willSendRequest(URLConnection &, URLRequest & /*request*/, const URLResponse & /*redirectResponse*/) {}
    // A credential answers the challenge; none refuses it. A refused
    // challenge, or one whose answer the server refused too, fails the
    // connection with QNetworkReply::AuthenticationRequiredError and the
    // challenge's description under "challenge".
    virtual std::optional<URLCredential> didReceiveAuthenticationChallenge(URLConnection &, const URLAuthenticationChallenge &)
    {
        return std::nullopt;
    }
};

class URLConnection {
public:
    // The error domain of transport failures; the code is Qt's network error.
    static QString errorDomain() { return QStringLiteral("NSURLErrorDomain"); }

    URLConnection(const URLRequest &request, URLConnectionDelegate *delegate);
    ~URLConnection();
    URLConnection(const URLConnection &) = delete;
    URLConnection &operator=(const URLConnection &) = delete;

    void cancel();
    const URLRequest &originalRequest() const { return m_request; }
    bool isCancelled() const { return m_cancelled; }

    // For a caller whose own call is synchronous: runs the connection on the
    // network worker thread and returns once it has ended (finished, failed,
    // or cancelled from a delegate call). The delegate's calls arrive on the
    // worker while the caller waits. Never call it from the main thread's
    // event handling of a screen: it blocks the calling thread.
    // Once the calls have ended (see endSynchronousCalls), it fails at once
    // with QNetworkReply::OperationCanceledError.
    static void sendSynchronously(const URLRequest &request, URLConnectionDelegate &delegate);
    // For the application's end, once: the synchronous calls still running
    // fail with QNetworkReply::OperationCanceledError, so that no thread
    // waits on a server any longer, and the network worker stops. It runs by
    // itself as the application ends; a part that joins its own threads then
    // calls it first. Never from a delegate call of a synchronous call.
    static void endSynchronousCalls();

    // Trusts these CA certificates too, from now on, for every connection.
    // The calling thread's open connections are closed, so that its next
    // requests are checked again.
    static void addTrustedCertificates(const QList<QSslCertificate> &certificates);
    // The certificates added so far.
    static QList<QSslCertificate> trustedCertificates();

private:
    struct NotStarted {};
    // A connection that never starts, already cancelled: a synchronous call's
    // once the calls have ended.
    URLConnection(const URLRequest &request, URLConnectionDelegate *delegate, NotStarted);
    void start();
    URLResponse currentResponse() const;
    bool isManualRedirect() const;
    // false when the redirect is not followed (its reply is then the answer).
    bool followRedirect();
    void deliverResponse();
    void onReadyRead();
    void onFinished();
    std::optional<Error> cutBody() const;
    void release();
    void failConnecting();
    void fail(const Error &failure); // logs the host, releases, tells the delegate
    void answerChallenge(QNetworkReply *reply, QAuthenticator *authenticator);
    bool answerOwnChallenge(const QString &realm, QString &user, QString &password);
    // Asks the delegate; none refuses the challenge.
    std::optional<URLCredential> askCredential(const QUrl &url, const QString &realm);
    void restartOnOwnManager();

    URLRequest m_request;
    URLConnectionDelegate *m_delegate;
    QNetworkReply *m_reply = nullptr;
    QNetworkAccessManager *m_ownManager = nullptr; // once a challenge came; else the thread's
    bool m_restartOnOwnManager = false;
    QObject *m_context = nullptr; // of our handlers on m_reply; a child of it
    bool m_responseDelivered = false;
    qint64 m_bodyRead = 0; // of the current reply, delivered or dropped
    bool m_manualRedirects = false; // redirects handled here, not by Qt
    bool m_redirectRefused = false;
    int m_redirects = 0;
    int m_challenges = 0;
    bool m_challengeRefused = false;
    QString m_lastChallenge;
    QString m_tlsErrors;
    bool m_cancelled = false;
    // Goes with the connection: a delegate call that destroyed it leaves a
    // null QPointer behind.
    std::unique_ptr<QObject> m_lifetime = std::make_unique<QObject>();
};

} // namespace tw
