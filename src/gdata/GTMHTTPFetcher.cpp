/*
 * Runs an HTTP fetch from its begin call to its completion handler. beginFetchMayDelay may wait
 * for the service or the authorizer, then adds the ETag and cookies and opens a connection, whose
 * delegate calls gather the body in memory or a temporary file. didFinishLoading and
 * didFailWithError either arm a retry timer, which begins again, or call finishWithError, which
 * runs the handler and stops. m_selfWhileFetching keeps the fetcher alive meanwhile; as callbacks
 * may drop other references, methods around them hold a local self. Fetchers must therefore be
 * owned by a shared_ptr, as the factories arrange.
 */
#include "gdata/GTMHTTPFetcher.h"
#include "gdata/GDataLogging.h"

#include "gdata/GDataConfig.h"
#include "gdata/GTMCookieStorage.h"
#include "gdata/GTMHTTPFetchHistory.h"
#include "gdata/GTMHTTPFetcherLogging.h"
#include "gdata/GTMHTTPFetcherService.h"
#include "gdata/GTMReadMonitorInputStream.h"
#include "platform/core/AppHome.h"
#include "platform/core/Clock.h"
#include "platform/core/NotificationCenter.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QFileInfo>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QTimer>

#include <cerrno>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace tw {

namespace GTMHTTPFetcherErrors {

QString domain() { return gdataconfig::errorDomainPrefix() + QStringLiteral(".GTMHTTPFetcher"); }
QString statusDomain() { return gdataconfig::errorDomainPrefix() + QStringLiteral(".HTTPStatus"); }
QString urlErrorDomain() { return URLConnection::errorDomain(); }

// Translates the network library's error into the URL error domain that shouldRetryNowForStatus
// tests. Codes without a case become kURLUnknown; the original error stays reachable through
// underlying.
Error fromConnectionError(const Error &error)
{
    int code = kURLUnknown;
    switch (error.code) {
    case QNetworkReply::OperationCanceledError: // a transfer timeout: our own cancels call no one
    case QNetworkReply::TimeoutError:
        code = kURLTimedOut;
        break;
    case QNetworkReply::RemoteHostClosedError:
        code = kURLNetworkConnectionLost;
        break;
    case QNetworkReply::HostNotFoundError:
        code = kURLCannotFindHost;
        break;
    case QNetworkReply::ConnectionRefusedError:
        code = kURLCannotConnectToHost;
        break;
    case QNetworkReply::SslHandshakeFailedError:
        code = kURLSecureConnectionFailed;
        break;
    default:
        break;
    }
    Error mapped;
    mapped.domain = urlErrorDomain();
    mapped.code = code;
    mapped.localizedDescription = error.localizedDescription;
    mapped.underlying = std::make_shared<Error>(error);
    return mapped;
}

} // namespace GTMHTTPFetcherErrors

namespace {

namespace Errors = GTMHTTPFetcherErrors;

Error makeError(const QString &domain, long long code, const QString &description = {})
{
    Error error;
    error.domain = domain;
    error.code = code;
    error.localizedDescription = description;
    return error;
}

// False when there is no application object; primeRetryTimer then uses a QTimer.
bool isGUIThread() { return QCoreApplication::instance() && QThread::currentThread() == qApp->thread(); }

void post(const char *name, const GTMHTTPFetcher *fetcher)
{
    NotificationCenter::defaultCenter().post(QString::fromLatin1(name), fetcher);
}

} // namespace

const char *GTMHTTPFetcher::kGTMHTTPFetcherStartedNotification = "kGTMHTTPFetcherStartedNotification";
const char *GTMHTTPFetcher::kGTMHTTPFetcherStoppedNotification = "kGTMHTTPFetcherStoppedNotification";
const char *GTMHTTPFetcher::kGTMHTTPFetcherRetryDelayStartedNotification = "kGTMHTTPFetcherRetryDelayStartedNotification";
const char *GTMHTTPFetcher::kGTMHTTPFetcherRetryDelayStoppedNotification = "kGTMHTTPFetcherRetryDelayStoppedNotification";

std::shared_ptr<GTMHTTPFetcher> GTMHTTPFetcher::fetcherWithRequest(const URLRequest &request)
{
    return std::shared_ptr<GTMHTTPFetcher>(new GTMHTTPFetcher(request));
}

std::shared_ptr<GTMHTTPFetcher> GTMHTTPFetcher::fetcherWithURL(const QUrl &url)
{
    URLRequest request;
    request.url = url;
    return fetcherWithRequest(request);
}

std::shared_ptr<GTMHTTPFetcher> GTMHTTPFetcher::fetcherWithURLString(const QString &url) { return fetcherWithURL(QUrl(url)); }

// One storage for all fetchers that use the static method, created on the first call; the language
// makes that creation thread-safe.
std::shared_ptr<GTMCookieStorage> GTMHTTPFetcher::staticCookieStorage()
{
    static const auto storage = std::make_shared<GTMCookieStorage>();
    return storage;
}

GTMHTTPFetcher::GTMHTTPFetcher(const URLRequest &request) : m_request(request)
{
    setCookieStorageMethod(kCookieStorageMethodStatic);
}

GTMHTTPFetcher::~GTMHTTPFetcher()
{
    destroyRetryTimer();
    // The connection was given this object as its delegate, so it goes before the members it could
    // call into.
    m_connection.reset();
    removeTemporaryDownloadFile();
}

// Giving a history also switches to its cookies. Taking it away falls back to the static storage,
// but leaves another chosen method alone.
void GTMHTTPFetcher::setFetchHistory(std::shared_ptr<GTMHTTPFetchHistory> history)
{
    m_fetchHistory = std::move(history);
    if (m_fetchHistory)
        setCookieStorageMethod(kCookieStorageMethodFetchHistory);
    else if (m_cookieStorageMethod == kCookieStorageMethodFetchHistory)
        setCookieStorageMethod(kCookieStorageMethodStatic);
}

// The storage is picked here and held: a storage set on the history later is not seen until this
// runs again. The history method without a history leaves no storage, and the fetch then neither
// sends nor takes cookies.
void GTMHTTPFetcher::setCookieStorageMethod(int method)
{
    m_cookieStorageMethod = method;
    if (method == kCookieStorageMethodStatic)
        m_cookieStorage = staticCookieStorage();
    else if (method == kCookieStorageMethodFetchHistory && m_fetchHistory)
        m_cookieStorage = m_fetchHistory->cookieStorage();
    else
        m_cookieStorage.reset();
    // Cookies are handled either by the connection or by this class, not by both.
    m_request.handleCookies = method == kCookieStorageMethodSystemDefault;
}

void GTMHTTPFetcher::setCredential(const std::optional<URLCredential> &credential)
{
    m_credential = credential;
    if (m_credential && m_credential->host.isEmpty()) {
        m_credential->host = m_request.url.host();
        m_credential->port = m_request.url.port(m_request.url.scheme() == QLatin1String("https") ? 443 : 80);
    }
}

// Shared by the fetcher and the body device, so the device may outlive the fetcher; the mutex
// allows reading the log copy while the body is being sent.
struct GTMHTTPFetcher::LoggedStream {
    mutable std::mutex mutex;
    QByteArray data;
};

QByteArray GTMHTTPFetcher::loggedStreamData() const
{
    if (!m_loggedStream)
        return {};
    std::lock_guard lock(m_loggedStream->mutex);
    return m_loggedStream->data;
}

void GTMHTTPFetcher::setupStreamLogging()
{
    // Data in memory needs no copy for the log and takes precedence over a file or stream, so just
    // the latter two are wrapped.
    if (!GTMHTTPFetcherLogging::isLoggingEnabled() || !m_postData.isNull() || (m_postFile.isEmpty() && !m_postStream))
        return;
    GTMInputStreamFactory source = m_postStream;
    if (!source) {
        const QString path = m_postFile;
        source = [path]() -> QIODevice * { return new QFile(path); };
    }
    auto logged = std::make_shared<LoggedStream>();
    m_loggedStream = logged;
    m_request.bodyDevice = [source, logged]() -> QIODevice * {
        {
            std::lock_guard lock(logged->mutex);
            // The factory runs again when the body has to be sent again, so the copy starts afresh
            // and holds one sending, not two joined together.
            logged->data.clear();
        }
        return new GTMReadMonitorInputStream(std::unique_ptr<QIODevice>(source()), [logged](const char *data, qint64 length) {
            std::lock_guard lock(logged->mutex);
            logged->data.append(data, length);
        });
    };
}

void GTMHTTPFetcher::logNowWithError(const std::optional<Error> &error)
{
    if (GTMHTTPFetcherLogging::isLoggingEnabled())
        m_log = GTMHTTPFetcherLogging::logFetchWithError(*this, error);
}

void GTMHTTPFetcher::setProperty(const QString &key, const QVariant &value)
{
    if (value.isValid())
        m_properties.insert(key, value);
    else
        m_properties.remove(key);
}

// The handler may run before this returns: a fetch that cannot begin reports its error through it
// and answers false.
bool GTMHTTPFetcher::beginFetchWithCompletionHandler(CompletionHandler handler)
{
    m_completionHandler = std::move(handler);
    return beginFetchMayDelay(true, true);
}

// Entered for a first begin, after authorization and for each retry, so it resets what the last
// attempt left. mayDelay lets the service queue the fetch and mayAuthorize lets the authorizer
// sign it; the authorizer's answer passes false for both, or the fetch would wait for them again.
bool GTMHTTPFetcher::beginFetchMayDelay(bool mayDelay, bool mayAuthorize)
{
    auto self = shared_from_this();
    m_startPending = false;
    // A connection that still exists means the fetch is under way. A retry must therefore drop the
    // old one before it comes here.
    if (m_connection)
        return false;
    // From here on the fetcher owns itself, so the caller may let go of it; stopping or failing to
    // begin breaks the cycle.
    m_selfWhileFetching = self;
    m_bytesSentBefore = 0;
    m_downloadedData.clear();
    m_downloadedLength = 0;
    m_response.reset();
    // The connection and the retry timer deliver through the thread's event loop; without one the
    // handler would wait forever.
    if (!QAbstractEventDispatcher::instance()) {
        failToBeginFetchWithError(makeError(Errors::domain(), Errors::kCouldNotBegin,
                                            QStringLiteral("The fetch was begun on a thread without an event loop")));
        return false;
    }
    if (m_request.url.isEmpty() || !m_request.url.isValid()) {
        qCWarning(lcGData, "beginFetchWithDelegate requires a request");
        failToBeginFetchWithError(std::nullopt);
        return false;
    }
    m_thread = QThread::currentThread();
    m_handOff = threadHandOffReceiver();
    // True means accepted, not connected: the service keeps the fetcher back for now, and
    // isFetching asks it about that state.
    if (mayDelay && m_service && !m_service->fetcherShouldBeginFetching(self))
        return true;

    // The override names the real method of a request sent under another one, so a POST overridden
    // to "DELETE" is treated as a DELETE when the retry limit is chosen.
    const QByteArray override = m_request.value("X-HTTP-Method-Override");
    const QByteArray method = override.isEmpty() ? m_request.httpMethod : override;
    bool isGet = method.isEmpty() || method == "GET";
    // Any body makes this a non-GET for the history. A method set on purpose, such as PUT, is
    // kept; GET or none becomes POST.
    if (!m_postData.isNull() || !m_postFile.isEmpty() || m_postStream) {
        if (m_request.httpMethod.isEmpty() || m_request.httpMethod == "GET")
            m_request.httpMethod = "POST";
        m_request.body = m_postData;
        m_request.bodyFile = m_postData.isNull() ? m_postFile : QString();
        if (m_postData.isNull() && m_postStream)
            m_request.bodyDevice = m_postStream;
        // Comes after bodyDevice is set, because it replaces that device with one that also copies
        // the bytes for the log.
        setupStreamLogging();
        isGet = false;
    }
    // The method and body are final by now, so the authorizer sees what will be sent. The work
    // below is done once it has answered.
    if (mayAuthorize && m_authorizer && !m_authorizer->isAuthorizedRequest(m_request)) {
        authorizeRequest();
        return true;
    }
    if (m_fetchHistory)
        m_fetchHistory->updateRequest(m_request, isGet);
    // -1 marks a limit that was not set: reads give up sooner, at 60 seconds, and requests that
    // change something at 600.
    if (m_isRetryEnabled && m_maxRetryInterval <= -1)
        m_maxRetryInterval = (isGet || method == "HEAD") ? 60.0 : 600.0;
    addCookiesToRequest();
    m_request.followRedirects = false;
    if (m_request.timeoutMs <= 0)
        m_request.timeoutMs = kTimeoutMs;

    if (!m_downloadPath.isEmpty() && !m_downloadFile) {
        Error error;
        if (!openTemporaryDownloadFile(error)) {
            failToBeginFetchWithError(error);
            return false;
        }
    }
    m_hasConnectionEnded = false;
    // Armed just before the connection is made, so a fetch that failed above posts neither a
    // started nor a stopped notification.
    m_isStopNotificationNeeded = true;
    m_connection = std::make_unique<URLConnection>(m_request, static_cast<URLConnectionDelegate *>(this));
    post(kGTMHTTPFetcherStartedNotification, this);
    return true;
}

void GTMHTTPFetcher::authorizeRequest()
{
    // Set before the call, in case the authorizer answers at once.
    m_isAuthorizing = true;
    std::weak_ptr<GTMHTTPFetcher> weak = weak_from_this();
    m_authorizer->authorizeRequest(m_request, [weak](const std::optional<Error> &error) {
        const auto self = weak.lock();
        // stopFetchReleasingCallbacks clears the flag, so an answer that arrives after a stop does
        // not start the fetch again.
        if (!self || !self->m_isAuthorizing)
            return;
        self->m_isAuthorizing = false;
        if (error)
            self->failToBeginFetchWithError(error);
        else
            self->beginFetchMayDelay(false, false);
    });
}

// Ends a fetch that has no connection yet. A missing error becomes kCouldNotBegin, so the handler
// can tell this from success. The self reference goes last, after the service has been told.
void GTMHTTPFetcher::failToBeginFetchWithError(std::optional<Error> error)
{
    auto self = shared_from_this();
    if (!error)
        error = makeError(Errors::domain(), Errors::kCouldNotBegin);
    invokeFetchCallbacks({}, error);
    releaseCallbacks();
    if (m_service)
        m_service->fetcherDidStop(self);
    m_authorizer.reset();
    m_downloadFile.reset();
    removeTemporaryDownloadFile();
    m_selfWhileFetching.reset();
}

bool GTMHTTPFetcher::openTemporaryDownloadFile(Error &error)
{
    QByteArray path = QFile::encodeName(AppHome::tmp() + QStringLiteral("/gtmhttpfetcher_XXXXXX"));
    // mkstemp creates the file and writes its name over the X's in this buffer, so the path is
    // read back from it afterwards.
    const int fd = ::mkstemp(path.data());
    if (fd < 0) {
        error = makeError(QStringLiteral("NSPOSIXErrorDomain"), errno, QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    m_temporaryDownloadPath = QFile::decodeName(path);
    m_downloadFile = std::make_unique<QFile>();
    // After a successful open the QFile closes the descriptor; after a failed one it is still ours
    // to close.
    if (!m_downloadFile->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        error = makeError(Errors::statusDomain(), Errors::kFileWriteFailed, m_downloadFile->errorString());
        m_downloadFile.reset();
        removeTemporaryDownloadFile();
        return false;
    }
    return true;
}

void GTMHTTPFetcher::removeTemporaryDownloadFile()
{
    // An empty path means there is no temporary file to remove, so the various ending paths can
    // all call this.
    if (m_temporaryDownloadPath.isEmpty())
        return;
    QFile::remove(m_temporaryDownloadPath);
    m_temporaryDownloadPath.clear();
}

void GTMHTTPFetcher::addCookiesToRequest()
{
    // The comparison relies on the order of the method constants: those after
    // kCookieStorageMethodFetchHistory do not use m_cookieStorage.
    if (!m_cookieStorage || m_cookieStorageMethod > kCookieStorageMethodFetchHistory)
        return;
    const QByteArray header = GTMCookieStorage::cookieHeader(m_cookieStorage->cookiesForURL(m_request.url));
    if (!header.isEmpty())
        m_request.setValue(header, "Cookie");
}

void GTMHTTPFetcher::takeCookiesFromResponse(const URLResponse &response)
{
    // The cookies are completed against the URL that answered, which after a redirect is not the
    // one first asked for.
    if (m_cookieStorage && m_cookieStorageMethod <= kCookieStorageMethodFetchHistory)
        m_cookieStorage->setCookiesFromResponse(response.headers, response.url);
}

// The next hop keeps https; an http request redirected to https follows.
// Credentials bound to one host stay with it: "Authorization" and "Cookie"
// are dropped for another host, and the cookies of the new URL are added.
void GTMHTTPFetcher::willSendRequest(URLConnection &, URLRequest &request, const URLResponse &redirectResponse)
{
    // Done first, so that cookies set by the redirect itself can already go with the next hop.
    takeCookiesFromResponse(redirectResponse);
    m_response = redirectResponse;
    logNowWithError(std::nullopt);
    QUrl next = request.url;
    if (m_request.url.scheme() == QLatin1String("https"))
        next.setScheme(QStringLiteral("https"));
    const bool sameHost =
        next.host().compare(m_request.url.host(), Qt::CaseInsensitive) == 0 && next.port() == m_request.url.port();
    request.url = next;
    if (!sameHost) {
        request.headers.removeIf([](const auto &h) {
            return h.first.compare("Authorization", Qt::CaseInsensitive) == 0 ||
                h.first.compare("Cookie", Qt::CaseInsensitive) == 0;
        });
    } else {
        // The old field is dropped on the same host too: the new path may match other cookies, and
        // the redirect may have changed them.
        request.headers.removeIf([](const auto &h) { return h.first.compare("Cookie", Qt::CaseInsensitive) == 0; });
    }
    // From here the history, the cookies and later attempts go by the new URL.
    m_request = request;
    addCookiesToRequest();
    request = m_request;
    m_response = redirectResponse;
}

std::optional<URLCredential> GTMHTTPFetcher::didReceiveAuthenticationChallenge(URLConnection &,
                                                                               const URLAuthenticationChallenge &challenge)
{
    // The credential is offered for failure counts 0, 1 and 2, so a wrong password ends after
    // three tries. Going by the challenge's URL keeps it from another host after a redirect.
    if (challenge.previousFailureCount < 3 && m_credential && m_credential->isForURL(challenge.url))
        return m_credential;
    return std::nullopt;
}

void GTMHTTPFetcher::didReceiveResponse(URLConnection &, const URLResponse &response)
{
    // Each response starts its body from nothing; bytes of an earlier one must not end up in front
    // of it.
    m_downloadedData.clear();
    if (m_downloadFile) {
        m_downloadFile->resize(0);
        m_downloadFile->seek(0);
    }
    m_downloadedLength = 0;
    m_response = response;
    takeCookiesFromResponse(response);
    // Refuses a too long body before any of it is read. The length may be absent or wrong, so
    // didReceiveData counts as well; a download to a file has no such limit.
    if (!m_downloadFile && expectedContentLength() > qint64(gdataconfig::maxDocumentBytes))
        stopReceivingWithError(makeError(Errors::urlErrorDomain(), Errors::kURLDataLengthExceedsMaximum));
}

// Ends the fetch without a retry, since another attempt would meet the same limit or disk. The
// connection goes first, so no more data is delivered while the handler runs.
void GTMHTTPFetcher::stopReceivingWithError(const Error &error)
{
    auto self = shared_from_this();
    m_connection.reset();
    m_hasConnectionEnded = true;
    postStoppedNotificationIfNeeded();
    finishWithError(error, {});
}

bool GTMHTTPFetcher::writeDownloadedBytes(const QByteArray &bytes)
{
    // A short write, as on a full disk, counts as a failure too.
    if (m_downloadFile->write(bytes) != bytes.size())
        return false;
    m_downloadedLength = quint64(m_downloadFile->pos());
    return true;
}

void GTMHTTPFetcher::didReceiveData(URLConnection &, const QByteArray &data)
{
    auto self = shared_from_this();
    if (m_downloadFile) {
        if (!writeDownloadedBytes(data)) {
            stopReceivingWithError(makeError(Errors::statusDomain(), Errors::kFileWriteFailed, m_downloadFile->errorString()));
            return;
        }
    } else {
        // Tested before appending, so the buffer stays within the limit; a body of exactly
        // maxDocumentBytes passes.
        if (quint64(m_downloadedData.size()) + quint64(data.size()) > gdataconfig::maxDocumentBytes) {
            stopReceivingWithError(makeError(Errors::urlErrorDomain(), Errors::kURLDataLengthExceedsMaximum));
            return;
        }
        m_downloadedData += data;
        m_downloadedLength = quint64(m_downloadedData.size());
    }
    // The block gets the whole body so far, not just the new piece, and a null array when the
    // bytes go to a file.
    if (m_receivedDataBlock)
        m_receivedDataBlock(m_downloadFile ? QByteArray() : m_downloadedData);
}

void GTMHTTPFetcher::didSendBodyData(URLConnection &, qint64 written, qint64 expected)
{
    // written is a running total: 1000 and then 2500 report 1000 and then 1500 new bytes.
    // beginFetchMayDelay sets the base back to 0.
    const qint64 now = written - m_bytesSentBefore;
    m_bytesSentBefore = written;
    if (m_sentDataBlock)
        m_sentDataBlock(now, written, expected);
}

void GTMHTTPFetcher::didFinishLoading(URLConnection &)
{
    auto self = shared_from_this();
    m_hasConnectionEnded = true;
    int status = statusCode();
    // A 304 with a kept body becomes a success for the handler. Just the local status changes:
    // m_response still says 304, so updateFetchHistory below leaves the entry as it is. Without a
    // kept body the 304 is reported as an error.
    if (status == 304 && m_fetchHistory) {
        const QByteArray cached = m_fetchHistory->cachedDataForRequest(m_request);
        if (!cached.isNull()) {
            status = 200;
            if (m_downloadFile) {
                m_downloadFile->resize(0);
                m_downloadFile->seek(0);
                if (!writeDownloadedBytes(cached))
                    status = Errors::kFileWriteFailed;
            } else {
                m_downloadedData = cached;
                m_downloadedLength = quint64(cached.size());
            }
        }
    }
    // In file mode the body is not kept, so neither is the entry (looked up above first).
    if (m_fetchHistory && m_response) {
        if (m_downloadFile)
            m_fetchHistory->removeCachedDataForRequest(m_request);
        else
            m_fetchHistory->updateFetchHistory(m_request, *m_response, m_downloadedData);
    }
    logNowWithError(std::nullopt);
    postStoppedNotificationIfNeeded();
    std::optional<Error> error;
    if (status >= 300 || status < 0) {
        // With a retry due the handler is not called yet; the fetcher lives on through
        // m_selfWhileFetching until the timer fires.
        if (shouldRetryNowForStatus(status, std::nullopt)) {
            primeRetryTimer();
            return;
        }
        error = makeError(Errors::statusDomain(), status);
        // The server's error text goes along in userInfo; in file mode the body was not held in
        // memory, so it is empty there.
        if (status >= 300)
            error->userInfo.insert(QStringLiteral("data"), m_downloadedData);
    } else if (!m_downloadPath.isEmpty()) {
        // Reached on success alone, so a failed fetch leaves a file already at the target
        // untouched.
        error = moveDownloadIntoPlace();
    }
    // The move has closed m_downloadFile, so the path is tested as well to recognise file mode.
    finishWithError(error, m_downloadFile || !m_downloadPath.isEmpty() ? QByteArray() : m_downloadedData);
}

std::optional<Error> GTMHTTPFetcher::moveDownloadIntoPlace()
{
    // Closing writes out the buffered bytes, which must be in the file before it takes its final
    // name. rename then replaces an existing target in one step.
    m_downloadFile.reset();
    const QByteArray from = QFile::encodeName(m_temporaryDownloadPath);
    const QByteArray to = QFile::encodeName(m_downloadPath);
    if (::rename(from.constData(), to.constData()) == 0) {
        m_temporaryDownloadPath.clear();
        return std::nullopt;
    }
    // Another file system: copy beside the target, then rename over it.
    const QString staging = m_downloadPath + QStringLiteral(".part");
    // QFile::copy does not overwrite, so a staging file left by an earlier attempt would make it
    // fail.
    QFile::remove(staging);
    if (QFile::copy(m_temporaryDownloadPath, staging) && ::rename(QFile::encodeName(staging).constData(), to.constData()) == 0) {
        removeTemporaryDownloadFile();
        return std::nullopt;
    }
    QFile::remove(staging);
    return makeError(QStringLiteral("NSCocoaErrorDomain"), 512,
                     QStringLiteral("The download could not be moved to %1").arg(m_downloadPath));
}

void GTMHTTPFetcher::didFailWithError(URLConnection &, const Error &connectionError)
{
    auto self = shared_from_this();
    m_hasConnectionEnded = true;
    logNowWithError(Errors::fromConnectionError(connectionError));
    postStoppedNotificationIfNeeded();
    // Handled before the mapping, which has no case for it and would answer kURLUnknown. It is not
    // retried, since the same credential would be refused again.
    if (connectionError.code == QNetworkReply::AuthenticationRequiredError) {
        Error refused = makeError(Errors::domain(), Errors::kChallengeFailed,
                                  QStringLiteral("The server asked for credentials this fetch does not hold"));
        refused.userInfo.insert(QStringLiteral("challenge"), connectionError.userInfo.value(QStringLiteral("challenge")));
        finishWithError(refused, {});
        return;
    }
    const Error error = Errors::fromConnectionError(connectionError);
    // Status 0 says there was no HTTP status, so the authorizer's 401 refresh is not tried for a
    // failed connection.
    if (shouldRetryNowForStatus(0, error)) {
        primeRetryTimer();
        return;
    }
    finishWithError(error, {});
}

void GTMHTTPFetcher::finishWithError(const std::optional<Error> &error, const QByteArray &data)
{
    auto self = shared_from_this();
    invokeFetchCallbacks(data, error);
    // Follows the handler, so that the handler can still read the response from the fetcher.
    stopFetchReleasingCallbacks(shouldReleaseCallbacksUponCompletion());
}

void GTMHTTPFetcher::invokeFetchCallbacks(const QByteArray &data, const std::optional<Error> &error)
{
    invokeFetchCallbacksWithData(data, error);
}

void GTMHTTPFetcher::invokeFetchCallbacksWithData(const QByteArray &data, const std::optional<Error> &error)
{
    auto self = shared_from_this();
    // The handler is moved out first: it may begin another fetch or drop this one.
    CompletionHandler handler = std::move(m_completionHandler);
    // A moved-from std::function has an unspecified value, so it is emptied outright; the handler
    // cannot run twice.
    m_completionHandler = nullptr;
    if (handler)
        handler(data, error);
}

bool GTMHTTPFetcher::shouldRetryNowForStatus(int status, const std::optional<Error> &maybeError)
{
    bool suggested = false;
    // A 401 allows one more try with fresh authorization, even with retries disabled. The flag is
    // set after the first, so a server that keeps answering 401 cannot cause a loop.
    if (m_authorizer && !m_hasAttemptedAuthRefresh && status == 401 && m_authorizer->primeForRefresh()) {
        m_hasAttemptedAuthRefresh = true;
        suggested = true;
    } else {
        // Gives up when the next wait would reach the limit. With a minimum of 1, a factor of 2
        // and a limit of 60 the waits are 1, 2, 4, 8, 16 and 32 seconds; the next, 64, is capped
        // to 60 and ends it after six retries.
        if (!m_isRetryEnabled || nextRetryInterval() >= m_maxRetryInterval)
            return false;
    }
    const Error error = maybeError ? *maybeError : makeError(Errors::statusDomain(), status);
    if (!suggested) {
        if (error.domain == Errors::statusDomain())
            suggested = error.code == 408 || error.code == 503 || error.code == 504;
        else if (error.domain == Errors::urlErrorDomain())
            suggested = error.code == Errors::kURLTimedOut || error.code == Errors::kURLNetworkConnectionLost;
    }
    // The block has the last word in both directions, but it is not asked once the interval limit
    // above has ended the retries.
    if (m_retryBlock)
        suggested = m_retryBlock(suggested, error);
    return suggested;
}

double GTMHTTPFetcher::nextRetryInterval() const
{
    // m_lastRetryInterval starts at 0, so the first wait is the minimum.
    return std::max(m_minRetryInterval, std::min(m_lastRetryInterval * m_retryFactor, m_maxRetryInterval));
}

void GTMHTTPFetcher::setRetryEnabled(bool enabled)
{
    // Switching on from off resets the intervals, so limits must be set after enabling; enabling
    // again while on changes nothing.
    if (enabled && !m_isRetryEnabled) {
        setMinRetryInterval(0);
        m_maxRetryInterval = -1;
        m_retryFactor = 2.0;
        m_lastRetryInterval = 0;
    }
    m_isRetryEnabled = enabled;
}

// Zero or less means not set, and the next begin chooses a limit by method.
void GTMHTTPFetcher::setMaxRetryInterval(double seconds) { m_maxRetryInterval = seconds > 0 ? seconds : -1; }

void GTMHTTPFetcher::setMinRetryInterval(double seconds)
{
    // bounded(65536) gives 0 to 65535, so the default lies between 1.0 and 2.0 seconds; the spread
    // keeps fetchers that failed together from retrying together.
    m_minRetryInterval = seconds > 0 ? seconds : 1.0 + QRandomGenerator::global()->bounded(65536) / 65535.0;
}

// The retry waits on the fetcher's own thread: the injectable clock on the
// GUI thread, a timer of that thread elsewhere.
void GTMHTTPFetcher::primeRetryTimer()
{
    destroyRetryTimer();
    // With retries disabled, what leads here is a refreshed authorization, and that goes out
    // without a wait.
    const double interval = m_isRetryEnabled ? std::min(nextRetryInterval(), m_maxRetryInterval) : 0.0;
    m_lastRetryInterval = interval;
    const qint64 delayMs = qint64(std::max(interval, 0.0) * 1000);
    // A weak reference, since the fetcher owns the timer and a strong one would form a cycle.
    std::weak_ptr<GTMHTTPFetcher> weak = weak_from_this();
    auto fire = [weak] {
        if (const auto self = weak.lock())
            self->retryTimerFired();
    };
    if (isGUIThread()) {
        m_retryGuiTimer = Timer::scheduledTimerWithTimeInterval(double(delayMs) / 1000, false, [fire](Timer &) { fire(); });
    } else {
        auto timer = std::make_unique<QTimer>();
        timer->setSingleShot(true);
        QObject::connect(timer.get(), &QTimer::timeout, timer.get(), fire);
        timer->start(int(delayMs));
        m_retryTimer = std::move(timer);
    }
    post(kGTMHTTPFetcherRetryDelayStartedNotification, this);
}

void GTMHTTPFetcher::destroyRetryTimer()
{
    // Nothing is posted without a timer, so each delay-stopped notification answers a
    // delay-started one.
    if (!m_retryGuiTimer && !m_retryTimer)
        return;
    if (m_retryGuiTimer)
        m_retryGuiTimer->invalidate();
    m_retryGuiTimer.reset();
    if (m_retryTimer)
        m_retryTimer.release()->deleteLater(); // it may be calling us
    post(kGTMHTTPFetcherRetryDelayStoppedNotification, this);
}

// The stop drops the old connection and m_selfWhileFetching, hence the local self. It keeps the
// handler, the blocks and the authorizer for the new attempt, and tells the service, which may
// then queue the fetch again.
void GTMHTTPFetcher::retryTimerFired()
{
    auto self = shared_from_this();
    destroyRetryTimer();
    ++m_retryCount;
    stopFetchReleasingCallbacks(false);
    beginFetchMayDelay(true, true);
}

void GTMHTTPFetcher::postStoppedNotificationIfNeeded()
{
    if (!m_isStopNotificationNeeded)
        return;
    // Cleared before posting, so an observer that stops the fetch does not cause a second
    // notification.
    m_isStopNotificationNeeded = false;
    post(kGTMHTTPFetcherStoppedNotification, this);
}

// The callbacks often capture the fetcher itself; letting go of them breaks such cycles.
void GTMHTTPFetcher::releaseCallbacks()
{
    m_completionHandler = nullptr;
    m_receivedDataBlock = nullptr;
    m_sentDataBlock = nullptr;
    m_retryBlock = nullptr;
}

void GTMHTTPFetcher::stopFetching() { stopFetchReleasingCallbacks(true); }

// Serves a cancel by the caller, the end of a fetch and the pause before a retry, so each step
// copes with having nothing to undo. No handler is called here.
void GTMHTTPFetcher::stopFetchReleasingCallbacks(bool shouldReleaseCallbacks)
{
    auto self = shared_from_this();
    m_startPending = false;
    destroyRetryTimer();
    m_connection.reset();
    postStoppedNotificationIfNeeded();
    // Asked before the flag is cleared, because the flag tells whether an authorization is
    // pending.
    if (m_authorizer && m_isAuthorizing)
        m_authorizer->stopAuthorizationForRequest(m_request);
    m_isAuthorizing = false;
    if (shouldReleaseCallbacks) {
        releaseCallbacks();
        // The authorizer goes with the callbacks, so a fetcher begun again after this needs a new
        // one, while a retry still has it.
        m_authorizer.reset();
    }
    if (m_service)
        m_service->fetcherDidStop(self);
    m_downloadFile.reset();
    removeTemporaryDownloadFile();
    m_selfWhileFetching.reset();
}

// True during the waits too: retry delay, authorization, a pending start or a place in the
// service's queue.
bool GTMHTTPFetcher::isFetching() const
{
    if (m_connection || m_retryGuiTimer || m_retryTimer || m_isAuthorizing || m_startPending)
        return true;
    return m_service && m_service->isDelayingFetcher(this);
}

int GTMHTTPFetcher::statusCode() const { return m_response ? m_response->statusCode : 0; }

HTTPHeaders GTMHTTPFetcher::responseHeaders() const { return m_response ? m_response->headers : HTTPHeaders(); }

qint64 GTMHTTPFetcher::expectedContentLength() const
{
    if (!m_response)
        return -1;
    bool ok = false;
    const qint64 length = m_response->header("Content-Length").toLongLong(&ok);
    return ok ? length : -1;
}

// Makes text fit for a User-Agent token: a space becomes "_", and other white space and separators
// are dropped. "My App (beta)" gives "My_App_beta".
QString GTMHTTPFetcher::cleanedUserAgentToken(const QString &token)
{
    if (token.isNull())
        return {};
    static const QString separators = QStringLiteral("()<>@,;:\\\"/[]?={}");
    QString cleaned;
    for (QChar c : token) {
        if (c == u' ')
            c = u'_';
        if (c.isSpace() || separators.contains(c))
            continue;
        cleaned += c;
    }
    return cleaned;
}

QString GTMHTTPFetcher::systemVersionString()
{
    static const QString version =
        QStringLiteral("%1/%2").arg(cleanedUserAgentToken(QSysInfo::productType()), QSysInfo::productVersion());
    return version;
}

QString GTMHTTPFetcher::applicationIdentifierString()
{
    // Worked out once, so the application's name, domain and version must be set before the first
    // call. "example.org", "Notes" and "2.1" give "example.org.Notes/2.1".
    static const QString identifier = [] {
        QString name = QCoreApplication::organizationDomain().isEmpty()
            ? QCoreApplication::applicationName()
            : QCoreApplication::organizationDomain() + u'.' + QCoreApplication::applicationName();
        if (name.isEmpty())
            name = QStringLiteral("proc_") + QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        QString result = cleanedUserAgentToken(name);
        const QString version = cleanedUserAgentToken(QCoreApplication::applicationVersion());
        if (!version.isEmpty())
            result += u'/' + version;
        return result;
    }();
    return identifier;
}

} // namespace tw
