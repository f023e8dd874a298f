#pragma once
// One HTTP request of the document feed client, with what the feed, token,
// upload and export requests need around it: signing by an authorizer before
// the request goes out, cookies in one of four storages, ETags and cached
// bodies through a fetch history, redirects rewritten here (an https request
// stays https, and an "Authorization" field never follows to another host),
// retry with exponential back-off, admission by a fetcher service, and the
// body in memory or streamed into a file.
//
// A fetcher lives on the thread that begins it, which must run an event loop
// (a thread without one fails the fetch at once, fetcher code -1). Every
// callback and notification arrives on that thread; the completion handler
// is called exactly once per begun fetch, and never after stopFetching().
// The fetcher keeps itself alive from begin to its end, and while it calls
// back, so a caller may drop its pointer inside a callback.
//
// A body kept in memory is capped at gdataconfig::maxDocumentBytes: a reply
// that announces or sends more stops the fetch with kURLDataLengthExceedsMaximum.
// A download goes to a private temporary file (mkstemp in the application's
// tmp/) that replaces the file at the download path only on success; a
// stopped or failed download leaves neither.
#include "gdata/GTMMIMEDocument.h"
#include "platform/core/ThreadHandOff.h"
#include "platform/core/Timer.h"
#include "platform/core/Error.h"
#include "platform/net/URLConnection.h"

#include <QByteArray>
#include <QFile>
#include <QPointer>
#include <QString>
#include <QThread>
#include <QVariantMap>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace tw {

class GTMCookieStorage;
class GTMHTTPFetchHistory;
class GTMHTTPFetcher;
class GTMHTTPFetcherService;

// Signs requests before they go out (the OAuth 2 authentication).
class GTMFetcherAuthorizationProtocol {
public:
    using Completion = std::function<void(const std::optional<Error> &error)>;
    virtual ~GTMFetcherAuthorizationProtocol() = default;
    // Signs request in place and calls done once, on the calling thread's
    // event loop or at once.
    virtual void authorizeRequest(URLRequest &request, Completion done) = 0;
    virtual void stopAuthorization() {}
    // Drops only this request's pending authorization (its fetcher stopped).
    virtual void stopAuthorizationForRequest(const URLRequest &) { stopAuthorization(); }
    virtual bool isAuthorizingRequest(const URLRequest &) const { return false; }
    virtual bool isAuthorizedRequest(const URLRequest &request) const = 0;
    virtual QString userEmail() const { return {}; }
    // YES when a fresh token will be fetched before the next request.
    virtual bool primeForRefresh() { return false; }
};

namespace GTMHTTPFetcherErrors {
QString domain(); // "<prefix>.GTMHTTPFetcher"
QString statusDomain(); // "<prefix>.HTTPStatus"
constexpr int kCouldNotBegin = -1;
constexpr int kChallengeFailed = -2; // user info "challenge": its description
constexpr int kBackgroundExpired = -6;
constexpr int kFileWriteFailed = -4; // in the status domain
// The platform URL error domain and the codes the fetcher maps Qt's errors to.
QString urlErrorDomain(); // "NSURLErrorDomain"
constexpr int kURLCancelled = -999;
constexpr int kURLTimedOut = -1001;
constexpr int kURLCannotFindHost = -1003;
constexpr int kURLCannotConnectToHost = -1004;
constexpr int kURLNetworkConnectionLost = -1005;
constexpr int kURLSecureConnectionFailed = -1200;
constexpr int kURLDataLengthExceedsMaximum = -1103; // a body kept in memory passed its cap
constexpr int kURLUnknown = -1;
// A connection failure of URLConnection in the platform URL error domain.
Error fromConnectionError(const Error &error);
} // namespace GTMHTTPFetcherErrors

class GTMHTTPFetcher : public std::enable_shared_from_this<GTMHTTPFetcher>, private URLConnectionDelegate {
public:
    using CompletionHandler = std::function<void(const QByteArray &data, const std::optional<Error> &error)>;
    using ReceivedDataBlock = std::function<void(const QByteArray &dataSoFar)>; // null data in file mode
    using SentDataBlock = std::function<void(qint64 bytesSent, qint64 totalSent, qint64 totalExpected)>;
    using RetryBlock = std::function<bool(bool suggestedWillRetry, const Error &error)>;

    enum CookieStorageMethod {
        kCookieStorageMethodStatic = 0,
        kCookieStorageMethodFetchHistory = 1,
        kCookieStorageMethodSystemDefault = 2,
        kCookieStorageMethodNone = 3
    };

    static const char *kGTMHTTPFetcherStartedNotification;
    static const char *kGTMHTTPFetcherStoppedNotification;
    static const char *kGTMHTTPFetcherRetryDelayStartedNotification;
    static const char *kGTMHTTPFetcherRetryDelayStoppedNotification;

    // Each read of a transfer waits at most this long.
    static constexpr int kTimeoutMs = 60000;

    static std::shared_ptr<GTMHTTPFetcher> fetcherWithRequest(const URLRequest &request);
    static std::shared_ptr<GTMHTTPFetcher> fetcherWithURL(const QUrl &url);
    static std::shared_ptr<GTMHTTPFetcher> fetcherWithURLString(const QString &url);
    static std::shared_ptr<GTMCookieStorage> staticCookieStorage();
    ~GTMHTTPFetcher() override;
    GTMHTTPFetcher(const GTMHTTPFetcher &) = delete;
    GTMHTTPFetcher &operator=(const GTMHTTPFetcher &) = delete;

    // YES when the fetch started or was queued; NO when it failed at once
    // (the handler has then been called).
    virtual bool beginFetchWithCompletionHandler(CompletionHandler handler);
    virtual void stopFetching();
    virtual bool isFetching() const;

    virtual int statusCode() const;
    HTTPHeaders responseHeaders() const;
    const std::optional<URLResponse> &response() const { return m_response; }
    // Content-Length of the response, -1 when unknown.
    qint64 expectedContentLength() const;
    quint64 downloadedLength() const { return m_downloadedLength; }
    const QByteArray &downloadedData() const { return m_downloadedData; }

    URLRequest &mutableRequest() { return m_request; }
    const URLRequest &request() const { return m_request; }
    void setPostData(const QByteArray &data) { m_postData = data; }
    const QByteArray &postData() const { return m_postData; }
    // A file streamed as the body (used when there is no post data).
    void setPostFile(const QString &path) { m_postFile = path; }
    // A body streamed from a fresh stream for each send (used when there is
    // neither post data nor a post file): a multipart body, say.
    void setPostStream(GTMInputStreamFactory factory) { m_postStream = std::move(factory); }
    void setDownloadPath(const QString &path) { m_downloadPath = path; }
    const QString &downloadPath() const { return m_downloadPath; }
    // The temporary file while a download runs; empty otherwise.
    const QString &temporaryDownloadPath() const { return m_temporaryDownloadPath; }

    // Answers the server's Basic or Digest challenge, only for the host the
    // credential is bound to (the request's host when it names none), and
    // only while fewer than 3 answers have failed.
    void setCredential(const std::optional<URLCredential> &credential);
    const std::optional<URLCredential> &credential() const { return m_credential; }

    void setAuthorizer(std::shared_ptr<GTMFetcherAuthorizationProtocol> authorizer) { m_authorizer = std::move(authorizer); }
    std::shared_ptr<GTMFetcherAuthorizationProtocol> authorizer() const { return m_authorizer; }
    void setFetchHistory(std::shared_ptr<GTMHTTPFetchHistory> history);
    std::shared_ptr<GTMHTTPFetchHistory> fetchHistory() const { return m_fetchHistory; }
    void setCookieStorageMethod(int method);
    int cookieStorageMethod() const { return m_cookieStorageMethod; }
    std::shared_ptr<GTMCookieStorage> cookieStorage() const { return m_cookieStorage; }
    void setService(std::shared_ptr<GTMHTTPFetcherService> service) { m_service = std::move(service); }
    std::shared_ptr<GTMHTTPFetcherService> service() const { return m_service; }
    const QString &serviceHost() const { return m_serviceHost; }
    void setServiceHost(const QString &host) { m_serviceHost = host; }
    int servicePriority() const { return m_servicePriority; }
    void setServicePriority(int priority) { m_servicePriority = priority; }
    QThread *thread() const { return m_thread; }
    void setThread(QThread *thread) { m_thread = thread; }
    // Where work for the fetcher's thread is handed; null once it has ended.
    HandOffReceiver *handOffReceiver() const { return m_handOff; }

    void setReceivedDataBlock(ReceivedDataBlock block) { m_receivedDataBlock = std::move(block); }
    virtual void setSentDataBlock(SentDataBlock block) { m_sentDataBlock = std::move(block); }
    void setRetryBlock(RetryBlock block) { m_retryBlock = std::move(block); }

    bool isRetryEnabled() const { return m_isRetryEnabled; }
    void setRetryEnabled(bool enabled);
    double maxRetryInterval() const { return m_maxRetryInterval; }
    void setMaxRetryInterval(double seconds);
    double minRetryInterval() const { return m_minRetryInterval; }
    void setMinRetryInterval(double seconds);
    double retryFactor() const { return m_retryFactor; }
    void setRetryFactor(double factor) { m_retryFactor = factor; }
    unsigned retryCount() const { return m_retryCount; }
    double nextRetryInterval() const;

    // The fetch log's text of the last fetch (empty unless logging is on),
    // and the streamed body it captured.
    const QString &log() const { return m_log; }
    QByteArray loggedStreamData() const;
    // While logging is on, the streamed body (the post stream, else the post
    // file) is read through a monitor that keeps every block it reads for the
    // log; a fetch with post data or without a streamed body is left as it
    // is. A fetch with a body calls it as it begins.
    void setupStreamLogging();

    void setShouldFetchInBackground(bool) {} // no background tasks on this platform
    void setComment(const QString &comment) { m_comment = comment; }
    const QString &comment() const { return m_comment; }
    QVariantMap &properties() { return m_properties; }
    void setProperty(const QString &key, const QVariant &value);
    QVariant propertyForKey(const QString &key) const { return m_properties.value(key); }
    QVariant userData;

    // Begins without asking the service (it admitted the fetcher) or the
    // authorizer when mayAuthorize is off; used by the service and retries.
    bool beginFetchMayDelay(bool mayDelay, bool mayAuthorize);
    // Set by the service when it admits a waiting fetcher whose start is
    // posted to its own thread: the fetcher counts as fetching until then.
    void setStartPending() { m_startPending = true; }
    void stopFetchReleasingCallbacks(bool shouldReleaseCallbacks);

    // The user agent helpers of the service layer.
    static QString cleanedUserAgentToken(const QString &token);
    static QString systemVersionString();
    static QString applicationIdentifierString();

protected:
    explicit GTMHTTPFetcher(const URLRequest &request);
    // YES: the callbacks are released once the completion has been delivered.
    virtual bool shouldReleaseCallbacksUponCompletion() const { return true; }
    // Called with the final data and error; the upload fetcher hooks here.
    virtual void invokeFetchCallbacks(const QByteArray &data, const std::optional<Error> &error);
    void invokeFetchCallbacksWithData(const QByteArray &data, const std::optional<Error> &error);
    CompletionHandler &completionHandler() { return m_completionHandler; }

private:
    void didReceiveResponse(URLConnection &, const URLResponse &response) override;
    void didReceiveData(URLConnection &, const QByteArray &data) override;
    void didFinishLoading(URLConnection &) override;
    void didFailWithError(URLConnection &, const Error &error) override;
    void didSendBodyData(URLConnection &, qint64 written, qint64 expected) override;
    void willSendRequest(URLConnection &, URLRequest &request, const URLResponse &redirectResponse) override;
    std::optional<URLCredential> didReceiveAuthenticationChallenge(URLConnection &,
                                                                   const URLAuthenticationChallenge &challenge) override;

    void failToBeginFetchWithError(std::optional<Error> error);
    void authorizeRequest();
    bool openTemporaryDownloadFile(Error &error);
    void finishWithError(const std::optional<Error> &error, const QByteArray &data);
    bool writeDownloadedBytes(const QByteArray &bytes);
    void stopReceivingWithError(const Error &error);
    std::optional<Error> moveDownloadIntoPlace();
    void removeTemporaryDownloadFile();
    void addCookiesToRequest();
    void takeCookiesFromResponse(const URLResponse &response);
    bool shouldRetryNowForStatus(int status, const std::optional<Error> &error);
    void primeRetryTimer();
    void destroyRetryTimer();
    void retryTimerFired();
    void postStoppedNotificationIfNeeded();
    void releaseCallbacks();
    void logNowWithError(const std::optional<Error> &error);

    URLRequest m_request;
    std::unique_ptr<URLConnection> m_connection;
    QByteArray m_downloadedData;
    QString m_downloadPath;
    QString m_temporaryDownloadPath;
    std::unique_ptr<QFile> m_downloadFile;
    std::atomic<quint64> m_downloadedLength{0};
    QByteArray m_postData;
    QString m_postFile;
    GTMInputStreamFactory m_postStream;
    std::optional<URLResponse> m_response;
    CompletionHandler m_completionHandler;
    ReceivedDataBlock m_receivedDataBlock;
    SentDataBlock m_sentDataBlock;
    RetryBlock m_retryBlock;
    bool m_hasConnectionEnded = true;
    bool m_isStopNotificationNeeded = false;
    bool m_isAuthorizing = false;
    std::atomic<bool> m_startPending{false};
    QVariantMap m_properties;
    std::shared_ptr<GTMHTTPFetchHistory> m_fetchHistory;
    int m_cookieStorageMethod = kCookieStorageMethodStatic;
    std::shared_ptr<GTMCookieStorage> m_cookieStorage;
    std::shared_ptr<GTMFetcherAuthorizationProtocol> m_authorizer;
    std::shared_ptr<GTMHTTPFetcherService> m_service;
    QString m_serviceHost;
    int m_servicePriority = 0;
    QThread *m_thread = nullptr;
    QPointer<HandOffReceiver> m_handOff; // of m_thread
    bool m_isRetryEnabled = false;
    std::shared_ptr<Timer> m_retryGuiTimer; // the retry wait on the GUI thread
    std::unique_ptr<QObject> m_retryTimer; // the QTimer of a retry off the GUI thread
    unsigned m_retryCount = 0;
    double m_maxRetryInterval = -1, m_minRetryInterval = 0, m_lastRetryInterval = 0;
    std::atomic<double> m_retryFactor{2.0};
    bool m_hasAttemptedAuthRefresh = false;
    qint64 m_bytesSentBefore = 0;
    QString m_comment;
    QString m_log;
    struct LoggedStream;
    std::shared_ptr<LoggedStream> m_loggedStream; // filled on the thread that reads the body
    std::optional<URLCredential> m_credential;
    // Held from begin to the end of the fetch, so the connection's delegate lives.
    std::shared_ptr<GTMHTTPFetcher> m_selfWhileFetching;
};

} // namespace tw
