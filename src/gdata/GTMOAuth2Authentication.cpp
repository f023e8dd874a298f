/*
 * Keeps the state of one OAuth 2 sign-in, trades a code or refresh token for an access token, and
 * signs requests with it. Token fields live in one parameter map guarded by a mutex; replies in
 * form or JSON encoding are merged into it and the expiry date is derived from it. A request that
 * finds the token stale joins a queue, the first of them starts a token fetch, and when that ends
 * the queue is emptied and each request is signed on the thread that asked. Callbacks and
 * notifications run with the mutex released, because they may call back into the object.
 */
#include "gdata/GTMOAuth2Authentication.h"

#include "gdata/GDataConfig.h"
#include "gdata/GDataUtilities.h"
#include "gdata/GTMHTTPFetcherService.h"
#include "gdata/GTMOAuth2Settings.h"
#include "gdata/SBJSON.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Values.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>

#include <algorithm>

namespace tw {

namespace GTMOAuth2Errors {
// Built on each call, so it follows whatever prefix the configuration returns at that moment.
QString domain() { return gdataconfig::errorDomainPrefix() + QStringLiteral(".GTMOAuth2"); }
} // namespace GTMOAuth2Errors

namespace {

// Keys of m_parameters. Token replies are merged into that map under their own field names, so the
// OAuth names here must match what the provider sends; the provider and email entries share the
// map and are written out by persistenceResponseString.
constexpr const char *kAccessTokenKey = "access_token";
constexpr const char *kRefreshTokenKey = "refresh_token";
constexpr const char *kCodeKey = "code";
constexpr const char *kErrorKey = "error";
constexpr const char *kTokenTypeKey = "token_type";
constexpr const char *kScopeKey = "scope";
constexpr const char *kExpiresInKey = "expires_in";
constexpr const char *kServiceProviderKey = "serviceProvider";
constexpr const char *kUserEmailKey = "email";
constexpr const char *kUserEmailIsVerifiedKey = "isVerified";

QString key(const char *name) { return QString::fromLatin1(name); }

Error oauthError(int code, const QUrl &url, const QString &description)
{
    Error error;
    error.domain = GTMOAuth2Errors::domain();
    error.code = code;
    error.localizedDescription = description;
    // The query and user info of an address can carry credentials, so they are cut off before the
    // address goes into an error that callers may show or log.
    if (!url.isEmpty())
        error.userInfo.insert(QStringLiteral("request"), url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo));
    return error;
}

// Only the text is lowered, so the prefix must be given in lower case. "Application/JSON;
// charset=utf-8" matches "application/json", and the parameters after the type do no harm.
bool startsWithIgnoringCase(const QByteArray &text, const char *prefix) { return text.toLower().startsWith(QByteArray(prefix)); }

} // namespace

// The first four are notification names, the next two are keys of the user info, and the last
// three are values for the fetch type key.
const char *GTMOAuth2Authentication::kGTMOAuth2RefreshTokenChanged = "kGTMOAuth2RefreshTokenChanged";
const char *GTMOAuth2Authentication::kGTMOAuth2FetchStarted = "kGTMOAuth2FetchStarted";
const char *GTMOAuth2Authentication::kGTMOAuth2FetchStopped = "kGTMOAuth2FetchStopped";
const char *GTMOAuth2Authentication::kGTMOAuth2SignInRequired = "kGTMOAuth2SignInRequired";
const char *GTMOAuth2Authentication::kGTMOAuth2FetcherKey = "fetcher";
const char *GTMOAuth2Authentication::kGTMOAuth2FetchTypeKey = "FetchType";
const char *GTMOAuth2Authentication::kGTMOAuth2FetchTypeToken = "token";
const char *GTMOAuth2Authentication::kGTMOAuth2FetchTypeRefresh = "refresh";
const char *GTMOAuth2Authentication::kGTMOAuth2FetchTypeUserInfo = "userInfo";

// ---- the arguments of one waiting request

std::shared_ptr<GTMOAuth2AuthorizationArgs> GTMOAuth2AuthorizationArgs::argsWithRequest(URLRequest *request,
                                                                                        DelegateCallback delegate,
                                                                                        CompletionHandler completionHandler,
                                                                                        QThread *thread)
{
    // Keeps the address of the request, not a copy: the signature is written into the caller's
    // object, which must therefore outlive the wait or be withdrawn with
    // stopAuthorizationForRequest.
    std::shared_ptr<GTMOAuth2AuthorizationArgs> args(new GTMOAuth2AuthorizationArgs);
    args->m_request = request;
    args->m_delegate = std::move(delegate);
    args->m_completionHandler = std::move(completionHandler);
    args->m_thread = thread;
    return args;
}

// Locked because the thread that ends a refresh records the error while the thread that asked
// reads it later. The value is returned as a copy, so nothing refers to the field once the lock is
// gone.
std::optional<Error> GTMOAuth2AuthorizationArgs::error() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

void GTMOAuth2AuthorizationArgs::setError(const std::optional<Error> &error)
{
    std::lock_guard lock(m_mutex);
    m_error = error;
}

// ---- creation and plain values

GTMOAuth2Authentication::GTMOAuth2Authentication() = default;
GTMOAuth2Authentication::~GTMOAuth2Authentication() = default;

std::shared_ptr<GTMOAuth2Authentication> GTMOAuth2Authentication::create()
{
    // The object has to be owned by a shared_ptr: the asynchronous steps hold weak_from_this() and
    // drop their answer when it can't be locked, so an instance owned otherwise would never finish
    // a refresh.
    return std::shared_ptr<GTMOAuth2Authentication>(new GTMOAuth2Authentication);
}

std::shared_ptr<GTMOAuth2Authentication>
GTMOAuth2Authentication::authenticationWithServiceProvider(const QString &serviceProvider, const QUrl &tokenURL,
                                                           const QString &redirectURI, const QString &clientID,
                                                           const QString &clientSecret)
{
    auto auth = create();
    auth->setServiceProvider(serviceProvider);
    auth->setTokenURL(tokenURL);
    auth->setRedirectURI(redirectURI);
    auth->setClientID(clientID);
    auth->setClientSecret(clientSecret);
    return auth;
}

// Defines a getter and setter pair that copies the value under the mutex, so a caller never holds
// a reference to a field that another thread may be replacing.
#define TW_LOCKED_FIELD(Type, getter, setter, field)                                                                             \
    Type GTMOAuth2Authentication::getter() const                                                                                 \
    {                                                                                                                            \
        std::lock_guard lock(m_mutex);                                                                                           \
        return field;                                                                                                            \
    }                                                                                                                            \
    void GTMOAuth2Authentication::setter(const Type &value)                                                                      \
    {                                                                                                                            \
        std::lock_guard lock(m_mutex);                                                                                           \
        field = value;                                                                                                           \
    }
TW_LOCKED_FIELD(QString, clientID, setClientID, m_clientID)
TW_LOCKED_FIELD(QString, clientSecret, setClientSecret, m_clientSecret)
TW_LOCKED_FIELD(QString, redirectURI, setRedirectURI, m_redirectURI)
TW_LOCKED_FIELD(QUrl, tokenURL, setTokenURL, m_tokenURL)
TW_LOCKED_FIELD(QVariantMap, additionalTokenRequestParameters, setAdditionalTokenRequestParameters,
                m_additionalTokenRequestParameters)
TW_LOCKED_FIELD(QDateTime, expirationDate, setExpirationDate, m_expirationDate)
#undef TW_LOCKED_FIELD

void GTMOAuth2Authentication::setCodeVerifier(const QString &verifier)
{
    std::lock_guard lock(m_mutex);
    m_codeVerifier = verifier;
}

void GTMOAuth2Authentication::setDateSource(DateSource source)
{
    std::lock_guard lock(m_mutex);
    m_dateSource = std::move(source);
}

QDateTime GTMOAuth2Authentication::now() const
{
    DateSource source;
    {
        // The source is copied under the lock but called after it is released, so a source that
        // uses this object again doesn't run with the mutex held.
        std::lock_guard lock(m_mutex);
        source = m_dateSource;
    }
    return source ? source() : QDateTime::currentDateTimeUtc();
}

QVariantMap GTMOAuth2Authentication::parameters() const
{
    std::lock_guard lock(m_mutex);
    return m_parameters;
}

QString GTMOAuth2Authentication::stringParameter(const char *name) const
{
    // Returns the value as text whatever type the reply gave it, since JSON replies may store
    // numbers or booleans in the same map.
    std::lock_guard lock(m_mutex);
    return stringValue(m_parameters.value(key(name)));
}

void GTMOAuth2Authentication::setStringParameter(const char *name, const QString &value)
{
    std::lock_guard lock(m_mutex);
    // A null string removes the entry, while an empty one is stored as an entry. The difference
    // shows in persistenceResponseString, which writes out entries that exist, but not in the
    // token checks, which test for empty.
    if (value.isNull())
        m_parameters.remove(key(name));
    else
        m_parameters.insert(key(name), value);
}

QString GTMOAuth2Authentication::accessToken() const { return stringParameter(kAccessTokenKey); }
void GTMOAuth2Authentication::setAccessToken(const QString &token) { setStringParameter(kAccessTokenKey, token); }
QString GTMOAuth2Authentication::refreshToken() const { return stringParameter(kRefreshTokenKey); }
void GTMOAuth2Authentication::setRefreshToken(const QString &token) { setStringParameter(kRefreshTokenKey, token); }
QString GTMOAuth2Authentication::code() const { return stringParameter(kCodeKey); }
void GTMOAuth2Authentication::setCode(const QString &code) { setStringParameter(kCodeKey, code); }
QString GTMOAuth2Authentication::errorString() const { return stringParameter(kErrorKey); }
void GTMOAuth2Authentication::setErrorString(const QString &error) { setStringParameter(kErrorKey, error); }
QString GTMOAuth2Authentication::tokenType() const { return stringParameter(kTokenTypeKey); }
void GTMOAuth2Authentication::setTokenType(const QString &type) { setStringParameter(kTokenTypeKey, type); }
QString GTMOAuth2Authentication::scope() const { return stringParameter(kScopeKey); }
void GTMOAuth2Authentication::setScope(const QString &scope) { setStringParameter(kScopeKey, scope); }
QString GTMOAuth2Authentication::serviceProvider() const { return stringParameter(kServiceProviderKey); }
void GTMOAuth2Authentication::setServiceProvider(const QString &p) { setStringParameter(kServiceProviderKey, p); }
QString GTMOAuth2Authentication::userEmail() const { return stringParameter(kUserEmailKey); }
void GTMOAuth2Authentication::setUserEmail(const QString &email) { setStringParameter(kUserEmailKey, email); }
QString GTMOAuth2Authentication::userEmailIsVerified() const { return stringParameter(kUserEmailIsVerifiedKey); }
void GTMOAuth2Authentication::setUserEmailIsVerified(const QString &v) { setStringParameter(kUserEmailIsVerifiedKey, v); }

qint64 GTMOAuth2Authentication::expiresIn() const
{
    std::lock_guard lock(m_mutex);
    return longLongValue(m_parameters.value(key(kExpiresInKey)));
}

void GTMOAuth2Authentication::setExpiresIn(std::optional<qint64> seconds)
{
    // now() takes the mutex itself, so the time is read before locking here and in the other
    // methods that need both.
    const QDateTime time = now();
    std::lock_guard lock(m_mutex);
    if (seconds)
        m_parameters.insert(key(kExpiresInKey), qlonglong(*seconds));
    else
        m_parameters.remove(key(kExpiresInKey));
    // The date is derived again at once, so it can't go on describing the lifetime that was just
    // replaced or removed.
    updateExpirationDateLocked(time);
}

void GTMOAuth2Authentication::updateExpirationDate()
{
    // Counts the stored lifetime from the present moment, and overwrites a date given through
    // setExpirationDate.
    const QDateTime time = now();
    std::lock_guard lock(m_mutex);
    updateExpirationDateLocked(time);
}

// A text "expires_in" (from a form reply) counts by its leading integer; a
// lifetime beyond a century is read as a century (the date arithmetic would
// overflow).
void GTMOAuth2Authentication::updateExpirationDateLocked(const QDateTime &time)
{
    // 100 * 366 * 24 * 3600 is 3,162,240,000 seconds, more than 32 bits hold, hence the LL. The
    // bound applies on both sides, so a huge negative lifetime is limited too.
    constexpr qint64 kCentury = 100LL * 366 * 24 * 3600;
    const qint64 seconds = std::clamp(longLongValue(m_parameters.value(key(kExpiresInKey))), -kCentury, kCentury);
    // A lifetime of 3600 read at 12:00 gives 13:00. Zero gives an invalid date, meaning the expiry
    // is unknown, and shouldRefreshLocked then asks for a refresh when there is a refresh token. A
    // negative lifetime gives a date already past.
    m_expirationDate = seconds != 0 ? time.addSecs(seconds) : QDateTime();
}

QVariantMap GTMOAuth2Authentication::properties() const
{
    std::lock_guard lock(m_mutex);
    return m_properties;
}

void GTMOAuth2Authentication::setProperty(const QString &name, const QVariant &value)
{
    std::lock_guard lock(m_mutex);
    // An invalid variant removes the property. Properties are kept apart from the token
    // parameters: they go neither into token requests nor into persistenceResponseString, and
    // reset() leaves them.
    if (value.isValid())
        m_properties.insert(name, value);
    else
        m_properties.remove(name);
}

QVariant GTMOAuth2Authentication::propertyForKey(const QString &name) const
{
    std::lock_guard lock(m_mutex);
    return m_properties.value(name);
}

// ---- token state

bool GTMOAuth2Authentication::canAuthorize() const
{
    // True means there is something to sign or refresh with, not that the token is still good: an
    // access token past its date counts as well.
    std::lock_guard lock(m_mutex);
    const QString refresh = stringValue(m_parameters.value(key(kRefreshTokenKey)));
    if (!refresh.isEmpty())
        return true;
    return !stringValue(m_parameters.value(key(kAccessTokenKey))).isEmpty();
}

bool GTMOAuth2Authentication::shouldRefreshAccessToken() const
{
    const QDateTime time = now();
    std::lock_guard lock(m_mutex);
    return shouldRefreshLocked(time);
}

// The caller must hold m_mutex and pass a time taken before locking.
bool GTMOAuth2Authentication::shouldRefreshLocked(const QDateTime &time) const
{
    // Without a refresh token there is nothing to refresh with, so even an expired access token is
    // reported as not needing it, and requests are signed with what is held.
    if (stringValue(m_parameters.value(key(kRefreshTokenKey))).isEmpty())
        return false;
    if (stringValue(m_parameters.value(key(kAccessTokenKey))).isEmpty())
        return true;
    // The margin replaces a token shortly before it runs out, so that it doesn't expire on the way
    // to the server. The comparison is strict: a token with exactly the margin left is still used,
    // one with a millisecond less is refreshed.
    return !m_expirationDate.isValid() || time.msecsTo(m_expirationDate) < kRefreshMarginSeconds * 1000LL;
}

void GTMOAuth2Authentication::setKeysForResponseDictionary(const QVariantMap &dict)
{
    const QDateTime time = now();
    bool refreshTokenChanged = false;
    {
        std::lock_guard lock(m_mutex);
        // A new code or token makes the old lifetime meaningless. If the last reply said 3600 and
        // this one brings an access token without "expires_in", the old 3600 must not be counted
        // again from now; a lifetime in this reply is put back by the loop below.
        if (dict.contains(key(kCodeKey)) || dict.contains(key(kAccessTokenKey)))
            m_parameters.remove(key(kExpiresInKey));
        // Compared before the loop overwrites the stored token. A reply without a refresh token,
        // as is common after a refresh, is no change, and the one held stays because the loop
        // touches only the keys present in the reply.
        const QVariant newRefresh = dict.value(key(kRefreshTokenKey));
        refreshTokenChanged =
            newRefresh.isValid() && stringValue(newRefresh) != stringValue(m_parameters.value(key(kRefreshTokenKey)));
        for (auto it = dict.begin(); it != dict.end(); ++it) {
            if (it.value().isValid())
                m_parameters.insert(it.key(), it.value());
            else
                m_parameters.remove(it.key());
        }
        updateExpirationDateLocked(time);
    }
    // Posted after the lock is released, so an observer can read the new token from this object,
    // for instance to store it.
    if (refreshTokenChanged)
        postNotification(kGTMOAuth2RefreshTokenChanged);
}

void GTMOAuth2Authentication::setKeysForResponseString(const QString &responseString)
{
    // Also reads back what persistenceResponseString wrote. Restoring a refresh token into an
    // object that had none counts as a change and is announced.
    if (const auto dict = dictionaryWithResponseString(responseString))
        setKeysForResponseDictionary(*dict);
}

void GTMOAuth2Authentication::setKeysForResponseJSONData(const QByteArray &data)
{
    // Data that isn't a JSON object leaves the parameters as they were.
    if (const auto dict = dictionaryWithJSONData(data))
        setKeysForResponseDictionary(*dict);
}

QString GTMOAuth2Authentication::persistenceResponseString() const
{
    QVariantMap dict;
    {
        std::lock_guard lock(m_mutex);
        // The refresh token is enough to obtain the rest, so the access token is written only when
        // there is none. The lifetime is never written: it counts from the moment of the reply and
        // would be wrong when read later.
        const QString refresh = stringValue(m_parameters.value(key(kRefreshTokenKey)));
        if (!refresh.isNull())
            dict.insert(key(kRefreshTokenKey), refresh);
        else if (m_parameters.contains(key(kAccessTokenKey)))
            dict.insert(key(kAccessTokenKey), m_parameters.value(key(kAccessTokenKey)));
        for (const char *name : {kServiceProviderKey, kUserEmailKey, kUserEmailIsVerifiedKey})
            if (m_parameters.contains(key(name)))
                dict.insert(key(name), m_parameters.value(key(name)));
    }
    return encodedQueryParametersForDictionary(dict);
}

bool GTMOAuth2Authentication::primeForRefresh()
{
    // Drops the access token, for instance after a server refused it, so that the next
    // authorizeRequest with a callback refreshes first. Without a refresh token it changes nothing
    // and returns false, as dropping the token would leave nothing to sign with.
    std::lock_guard lock(m_mutex);
    if (stringValue(m_parameters.value(key(kRefreshTokenKey))).isEmpty())
        return false;
    for (const char *name : {kAccessTokenKey, kExpiresInKey, kErrorKey})
        m_parameters.remove(key(name));
    m_expirationDate = QDateTime();
    return true;
}

void GTMOAuth2Authentication::reset()
{
    // Signs out but keeps what describes the client rather than the user: scope, token type,
    // service provider, client values and properties stay for the next sign-in.
    std::lock_guard lock(m_mutex);
    for (const char *name :
         {kCodeKey, kAccessTokenKey, kRefreshTokenKey, kExpiresInKey, kErrorKey, kUserEmailKey, kUserEmailIsVerifiedKey})
        m_parameters.remove(key(name));
    m_expirationDate = QDateTime();
}

// ---- authorizing

bool GTMOAuth2Authentication::isEligibleURL(const QUrl &url) const
{
    // The flag lifts only the demand for https. The host must be in the authorized list in either
    // case, and it is compared whole, so a subdomain needs its own entry.
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 && !m_shouldAuthorizeAllRequests)
        return false;
    return GTMOAuth2Settings::authorizedHosts().contains(url.host().toLower());
}

void GTMOAuth2Authentication::authorizeRequest(URLRequest &request, Completion completionHandler)
{
    // May return before the request is signed. The handler runs on the calling thread: within this
    // call when no refresh is needed, otherwise later through that thread's event loop.
    authorizeRequestArgs(Args::argsWithRequest(&request, nullptr, std::move(completionHandler), QThread::currentThread()));
}

void GTMOAuth2Authentication::authorizeRequestDelegate(URLRequest &request, Args::DelegateCallback delegate)
{
    authorizeRequestArgs(Args::argsWithRequest(&request, std::move(delegate), nullptr, QThread::currentThread()));
}

bool GTMOAuth2Authentication::authorizeRequest(URLRequest &request)
{
    const auto args = Args::argsWithRequest(&request, nullptr, nullptr, QThread::currentThread());
    // Never waits and never refreshes: it signs with the token held now, even an expired one, and
    // returns false when there is none or the address isn't eligible.
    authorizeRequestImmediateArgs(args);
    return !args->error();
}

// Signs at once when the token is fresh; otherwise the request waits for the
// one refresh, which this call starts when none runs.
void GTMOAuth2Authentication::authorizeRequestArgs(const std::shared_ptr<Args> &args)
{
    const QDateTime time = now();
    quint64 generation = 0;
    {
        // The check, the queueing and the claim of the refresh share one lock. Otherwise
        // finishedRefresh could empty the queue just before this request joins it, and the request
        // would wait for an answer that has already gone out.
        std::lock_guard lock(m_mutex);
        if (shouldRefreshLocked(time)) {
            m_authorizationQueue.append(args);
            if (m_isRefreshing)
                return;
            m_isRefreshing = true;
            generation = ++m_refreshGeneration;
        }
    }
    // Still 0 when no refresh is needed; a call that has to start one carries the number it has
    // just claimed.
    if (!generation) {
        authorizeRequestImmediateArgs(args);
        return;
    }
    std::weak_ptr<GTMOAuth2Authentication> weak = weak_from_this();
    const auto fetcher =
        beginTokenFetchWithDelegate([weak, generation](GTMOAuth2Authentication &, const std::shared_ptr<GTMHTTPFetcher> &,
                                                       const std::optional<Error> &error) {
            if (const auto self = weak.lock())
                self->finishedRefresh(generation, error);
        });
    bool nothingStarted = false;
    {
        std::lock_guard lock(m_mutex);
        // By now the fetch may have ended or been stopped, and another may have begun. The fetcher
        // is stored only if this refresh is still the current one, so it can't replace a newer one
        // or linger after its end. A fetch that could not start has already run the callback, so
        // it isn't finished twice.
        const bool stillRunning = m_isRefreshing && m_refreshGeneration == generation;
        if (stillRunning && fetcher)
            m_refreshFetcher = fetcher;
        nothingStarted = stillRunning && !fetcher;
    }
    // The tokens changed under us (a reset on another thread): nothing to refresh with.
    if (nothingStarted)
        finishedRefresh(generation, std::nullopt);
}

void GTMOAuth2Authentication::finishedRefresh(quint64 generation, const std::optional<Error> &error)
{
    QList<std::shared_ptr<Args>> queue;
    {
        std::lock_guard lock(m_mutex);
        // stopAuthorization clears the flag but not the number. If refresh 3 is stopped and 4
        // begins, a late answer of 3 finds the flag set but 3 != 4, and must not empty the queue
        // that waits for 4.
        if (!m_isRefreshing || generation != m_refreshGeneration)
            return;
        m_isRefreshing = false;
        m_refreshFetcher.reset();
        queue.swap(m_authorizationQueue);
        // A refresh error reaches the requests only when no access token is left. If a network
        // failure ends the refresh while the old token is still held, the requests are signed with
        // that token and the server decides.
        const bool hasToken = !stringValue(m_parameters.value(key(kAccessTokenKey))).isEmpty();
        for (const auto &args : queue)
            if (!hasToken && error && !args->error())
                args->setError(error);
        // Between leaving the queue and running on their own threads, requests are listed here so
        // that the stop methods can still find and cancel them.
        m_delivering.append(queue);
    }
    for (const auto &args : queue)
        deliverOnRecordedThread(args);
}

// Each waiting request is signed and answered on the thread that asked, in
// the order it asked: the request belongs to that thread's fetcher.
void GTMOAuth2Authentication::deliverOnRecordedThread(const std::shared_ptr<Args> &args)
{
    std::weak_ptr<GTMOAuth2Authentication> weak = weak_from_this();
    auto run = [weak, args] {
        const auto self = weak.lock();
        if (!self)
            return;
        {
            // Taken off the list before signing, and with the lock released again before the
            // callbacks run.
            std::lock_guard lock(self->m_mutex);
            self->m_delivering.removeOne(args);
        }
        self->authorizeRequestImmediateArgs(args);
    };
    if (args->thread() == QThread::currentThread()) {
        run();
        return;
    }
    // The call is queued on the thread's event dispatcher, which is an object living in that
    // thread. A thread without one can't receive the call.
    QAbstractEventDispatcher *dispatcher = args->thread() ? QAbstractEventDispatcher::instance(args->thread()) : nullptr;
    if (!dispatcher || !QMetaObject::invokeMethod(dispatcher, run, Qt::QueuedConnection)) {
        // The asking thread has ended, and its fetcher with it.
        std::lock_guard lock(m_mutex);
        m_delivering.removeOne(args);
    }
}

void GTMOAuth2Authentication::authorizeRequestImmediateArgs(const std::shared_ptr<Args> &args)
{
    // A cancelled request gets neither a signature nor a callback, so whoever stops it must not
    // expect an answer.
    if (args->isCancelled())
        return;
    URLRequest *request = args->request();
    if (request) {
        const bool eligible = isEligibleURL(request->url);
        const QString token = accessToken();
        if (eligible && !token.isEmpty()) {
            // Replaces an Authorization value the request already carries, and clears an error
            // recorded earlier, since signing worked after all.
            request->setValue("Bearer " + token.toUtf8(), "Authorization");
            args->setError(std::nullopt);
        } else if (!args->error()) {
            // Set only when no error is recorded yet: the reason a refresh failed tells the caller
            // more than the missing token that follows from it.
            args->setError(eligible ? oauthError(GTMOAuth2Errors::kTokenUnavailable, request->url,
                                                 QStringLiteral("No access token to authorize the request with"))
                                    : oauthError(GTMOAuth2Errors::kUnauthorizableRequest, request->url,
                                                 QStringLiteral("The request is not to an authorized https host")));
        }
    }
    const std::optional<Error> error = args->error();
    // The delegate is handed the request itself and so needs one; the completion handler gets only
    // the error and runs even without a request.
    if (args->m_delegate && request)
        args->m_delegate(*this, *request, error);
    if (args->m_completionHandler)
        args->m_completionHandler(error);
}

bool GTMOAuth2Authentication::waitForCompletionWithTimeout(double seconds)
{
    // The timeout is in seconds with fractions: 0.5 becomes 500 milliseconds.
    const QDeadlineTimer deadline(qint64(seconds * 1000));
    auto refreshing = [this] {
        std::lock_guard lock(m_mutex);
        return m_isRefreshing;
    };
    // Events are processed while waiting because the reply of the token fetch may arrive through
    // this thread's event loop; just sleeping would hold it back. Other handlers of the thread can
    // therefore run inside this call.
    while (refreshing() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    // True says that no refresh is running, not that one succeeded.
    return !refreshing();
}

void GTMOAuth2Authentication::stopAuthorization()
{
    QList<std::shared_ptr<Args>> dropped;
    std::shared_ptr<GTMHTTPFetcher> fetcher;
    {
        std::lock_guard lock(m_mutex);
        // Covers the requests still waiting as well as those already on their way to their
        // threads. The latter stay in m_delivering until their queued call runs, which removes
        // them and then stops at the cancelled check.
        dropped = m_authorizationQueue + m_delivering;
        m_authorizationQueue.clear();
        fetcher = std::move(m_refreshFetcher);
        m_refreshFetcher.reset();
        m_isRefreshing = false;
    }
    for (const auto &args : dropped)
        args->cancel();
    // Stopped with the lock released, because stopping a fetch may lead back into this object. An
    // answer that still arrives is ignored, as m_isRefreshing is already false.
    if (fetcher)
        fetcher->stopFetching();
}

void GTMOAuth2Authentication::stopAuthorizationForRequest(const URLRequest &request)
{
    std::lock_guard lock(m_mutex);
    // Requests are matched by address, so the caller must pass the same object it asked with, not
    // an equal copy. The refresh itself goes on, since other requests may be waiting for it.
    for (const auto *list : {&m_authorizationQueue, &m_delivering})
        for (const auto &args : *list)
            if (args->request() == &request)
                args->cancel();
    m_authorizationQueue.removeIf([&](const auto &args) { return args->request() == &request; });
}

bool GTMOAuth2Authentication::isAuthorizingRequest(const URLRequest &request) const
{
    std::lock_guard lock(m_mutex);
    return std::any_of(m_authorizationQueue.begin(), m_authorizationQueue.end(),
                       [&](const auto &args) { return args->request() == &request; });
}

// Signed with the token held now: after primeForRefresh a request that
// carries the old token is signed again (with a fresh one).
bool GTMOAuth2Authentication::isAuthorizedRequest(const URLRequest &request) const
{
    const QByteArray header = request.value("Authorization");
    return !header.isEmpty() && header == "Bearer " + accessToken().toUtf8();
}

// ---- the token request

std::shared_ptr<GTMHTTPFetcher> GTMOAuth2Authentication::beginTokenFetchWithDelegate(TokenFetchCallback callback)
{
    QVariantMap params;
    const char *fetchType = nullptr;
    QString comment;
    URLRequest request;
    {
        // All values are read under one lock, so the request can't mix the tokens of one sign-in
        // with the client values of another set meanwhile.
        std::lock_guard lock(m_mutex);
        const QString refresh = stringValue(m_parameters.value(key(kRefreshTokenKey)));
        const QString code = stringValue(m_parameters.value(key(kCodeKey)));
        const QString scope = stringValue(m_parameters.value(key(kScopeKey)));
        // A refresh token wins over a code: once the code has been exchanged it is normally spent,
        // while the refresh token can be used again.
        if (!refresh.isEmpty()) {
            params.insert(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
            params.insert(key(kRefreshTokenKey), refresh);
            fetchType = kGTMOAuth2FetchTypeRefresh;
            comment = QStringLiteral("refresh token for %1");
        } else if (!code.isEmpty()) {
            params.insert(QStringLiteral("grant_type"), QStringLiteral("authorization_code"));
            params.insert(key(kCodeKey), code);
            if (!m_redirectURI.isEmpty())
                params.insert(QStringLiteral("redirect_uri"), m_redirectURI);
            if (!scope.isEmpty())
                params.insert(key(kScopeKey), scope);
            // Sent with the code only: the verifier proves that the exchange comes from the client
            // that began the sign-in (PKCE), which has no part in a refresh.
            if (!m_codeVerifier.isEmpty())
                params.insert(QStringLiteral("code_verifier"), m_codeVerifier);
            fetchType = kGTMOAuth2FetchTypeToken;
            comment = QStringLiteral("fetch tokens for %1");
        } else {
            // Nothing to exchange: the callback isn't called, so the caller must handle the null
            // result itself, as authorizeRequestArgs does.
            return nullptr;
        }
        if (!m_clientID.isEmpty())
            params.insert(QStringLiteral("client_id"), m_clientID);
        if (!m_clientSecret.isEmpty())
            params.insert(QStringLiteral("client_secret"), m_clientSecret);
        // Added last, so an additional parameter with the same name replaces the standard one.
        for (auto it = m_additionalTokenRequestParameters.begin(); it != m_additionalTokenRequestParameters.end(); ++it)
            params.insert(it.key(), it.value());
        request.url = m_tokenURL;
    }
    request.httpMethod = "POST";
    request.setValue("application/x-www-form-urlencoded", "Content-Type");
    request.setValue(userAgent().toUtf8(), "User-Agent");

    std::shared_ptr<GTMHTTPFetcher> fetcher;
    if (const auto service = fetcherService()) {
        fetcher = service->fetcherWithRequest(request);
        // The token request carries its own credentials. With this object as its authorizer it
        // could end up waiting for the very refresh it is meant to perform.
        fetcher->setAuthorizer(nullptr);
    } else {
        fetcher = GTMHTTPFetcher::fetcherWithRequest(request);
    }
    fetcher->setPostData(encodedQueryParametersForDictionary(params).toUtf8());
    fetcher->setComment(comment.arg(request.url.host()));
    fetcher->setRetryEnabled(true);
    fetcher->setMaxRetryInterval(15.0);

    // Compares pointers, not text, which works because fetchType was assigned from this same
    // constant above.
    const bool isRefresh = fetchType == kGTMOAuth2FetchTypeRefresh;
    // Shared with the completion handler and true while the fetch is being started. A fetch that
    // fails at once may call the handler before beginFetchWithCompletionHandler returns false; the
    // flag silences that call, so the callback gets one answer and not two.
    auto beginning = std::make_shared<bool>(true);
    std::weak_ptr<GTMOAuth2Authentication> weakSelf = weak_from_this();
    // Held weakly because the fetcher keeps the handler: a strong pointer inside it would make the
    // fetcher own itself.
    std::weak_ptr<GTMHTTPFetcher> weakFetcher = fetcher;
    const bool started = fetcher->beginFetchWithCompletionHandler(
        [weakSelf, weakFetcher, beginning, callback, isRefresh](const QByteArray &data, const std::optional<Error> &error) {
            const auto self = weakSelf.lock();
            if (*beginning || !self)
                return; // a fetch that cannot start is answered below
            self->tokenFetcherFinished(weakFetcher.lock(), data, error, callback, isRefresh);
        });
    *beginning = false;
    if (!started) {
        Error error;
        error.domain = GTMHTTPFetcherErrors::statusDomain();
        error.code = -1;
        error.localizedDescription = QStringLiteral("The token request could not start");
        if (callback)
            callback(*this, nullptr, error);
        // Null here means that the callback has already had the error, unlike the null above for
        // nothing to exchange.
        return nullptr;
    }
    postNotification(kGTMOAuth2FetchStarted,
                     {{key(kGTMOAuth2FetcherKey), QVariant::fromValue(fetcher)},
                      {key(kGTMOAuth2FetchTypeKey), QString::fromLatin1(fetchType)}});
    return fetcher;
}

void GTMOAuth2Authentication::tokenFetcherFinished(const std::shared_ptr<GTMHTTPFetcher> &fetcher, const QByteArray &data,
                                                   std::optional<Error> error, const TokenFetchCallback &callback, bool isRefresh)
{
    postNotification(kGTMOAuth2FetchStopped, {{key(kGTMOAuth2FetcherKey), QVariant::fromValue(fetcher)}});
    // Without a fetcher or response the type is empty, and the data is then read as a form reply.
    const QByteArray contentType = fetcher && fetcher->response() ? fetcher->response()->header("Content-Type") : QByteArray();
    const bool isJSON = startsWithIgnoringCase(contentType, "application/json");
    if (error) {
        // The body of a refused request can come either as data or inside the error, so both
        // places are tried; it holds the provider's own reason, which is added to the error under
        // "json".
        const QByteArray body = data.isEmpty() ? error->userInfo.value(QStringLiteral("data")).toByteArray() : data;
        const auto json = isJSON && !body.isEmpty() ? dictionaryWithJSONData(body) : std::nullopt;
        if (json && !json->isEmpty()) {
            QVariantMap userInfo = error->userInfo;
            userInfo.insert(QStringLiteral("json"), *json);
            error->userInfo = userInfo;
            // Only this reason, and only for a refresh, ends the sign-in; after other failures the
            // tokens stay for another try. Clearing comes before the callback, so finishedRefresh
            // finds no token and passes the error on to the waiting requests.
            if (isRefresh && stringValue(json->value(key(kErrorKey))) == QLatin1String("invalid_grant"))
                clearRevokedGrant();
        }
    } else if (!data.isEmpty()) {
        if (isJSON)
            setKeysForResponseJSONData(data);
        else
            setKeysForResponseString(QString::fromUtf8(data));
    }
    // Called last, when the reply is already merged, so the callback can read the new tokens from
    // this object.
    if (callback)
        callback(*this, fetcher, error);
}

// The provider no longer honours the refresh token: keeping it would fail
// every request the same way, so the account is signed out and says so.
void GTMOAuth2Authentication::clearRevokedGrant()
{
    {
        std::lock_guard lock(m_mutex);
        for (const char *name : {kRefreshTokenKey, kAccessTokenKey, kExpiresInKey})
            m_parameters.remove(key(name));
        m_expirationDate = QDateTime();
    }
    // Both are posted after unlocking, and the token change goes first, so listeners that store
    // the token have dropped it before the user is asked to sign in.
    postNotification(kGTMOAuth2RefreshTokenChanged);
    postNotification(kGTMOAuth2SignInRequired);
}

void GTMOAuth2Authentication::postNotification(const char *name, const QVariantMap &userInfo)
{
    NotificationCenter::defaultCenter().post(QString::fromLatin1(name), this, {}, userInfo);
}

// ---- description and class helpers

QString GTMOAuth2Authentication::description() const
{
    QStringList pairs;
    for (const auto &[label, name] :
         {std::pair{"accessToken", kAccessTokenKey}, std::pair{"refreshToken", kRefreshTokenKey}, std::pair{"code", kCodeKey}}) {
        // Tokens and the code appear only by length, as in accessToken="(20 characters)", so the
        // text can go into a log without giving them away.
        const QString value = stringParameter(name);
        if (!value.isNull())
            pairs << QStringLiteral("%1=\"(%2 characters)\"").arg(QLatin1String(label)).arg(value.size());
    }
    const QDateTime expiry = expirationDate();
    if (expiry.isValid())
        pairs << QStringLiteral("expirationDate=\"%1\"").arg(expiry.toString(Qt::ISODate));
    const QString error = errorString();
    if (!error.isNull())
        pairs << QStringLiteral("errorString=\"%1\"").arg(error);
    // Both values go into one arg() call, which fills the places in a single pass; a "%1" inside
    // an error text is left as it is and not taken for a place.
    return QStringLiteral("GTMOAuth2Authentication %1: {%2}")
        .arg(QStringLiteral("0x") + QString::number(quintptr(this), 16), pairs.join(QStringLiteral(", ")));
}

QString GTMOAuth2Authentication::encodedOAuthValueForString(const QString &s)
{
    if (s.isNull())
        return s;
    return GDataUtilities::stringByURLEncodingForURI(s);
}

QString GTMOAuth2Authentication::encodedQueryParametersForDictionary(const QVariantMap &dict)
{
    // Sorting without regard to case gives the same text for the same map: "Scope", "client_id"
    // and "code" come out as client_id, code, Scope. The sort is stable, so names differing only
    // in case keep the order of the map.
    QStringList names = dict.keys();
    std::stable_sort(names.begin(), names.end(),
                     [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    QStringList pairs;
    for (const QString &name : names)
        pairs << encodedOAuthValueForString(name) + u'=' + encodedOAuthValueForString(stringValue(dict.value(name)));
    return pairs.join(u'&');
}

QString GTMOAuth2Authentication::unencodedOAuthParameterForString(const QString &s)
{
    if (s.isNull())
        return s;
    // Decodes after the pairs have been split, so an encoded "&" or "=" inside a value isn't taken
    // for a separator.
    return QUrl::fromPercentEncoding(s.toUtf8());
}

std::optional<QVariantMap> GTMOAuth2Authentication::dictionaryWithResponseString(const QString &responseString)
{
    if (responseString.isNull())
        return std::nullopt;
    QVariantMap dict;
    for (const QString &piece : responseString.split(u'&')) {
        // Splits at the first "=" only: "a=b=c" gives the name "a" and the value "b=c". When a
        // name comes twice, the later value replaces the earlier one.
        const qsizetype equals = piece.indexOf(u'=');
        const QString name = equals < 0 ? piece : piece.left(equals);
        const QString value = equals < 0 ? QString(u""_qs) : piece.mid(equals + 1);
        dict.insert(unencodedOAuthParameterForString(name), unencodedOAuthParameterForString(value));
    }
    return dict;
}

std::optional<QVariantMap> GTMOAuth2Authentication::dictionaryWithResponseData(const QByteArray &data)
{
    if (data.isNull())
        return std::nullopt;
    return dictionaryWithResponseString(QString::fromUtf8(data));
}

std::optional<QVariantMap> GTMOAuth2Authentication::dictionaryWithJSONData(const QByteArray &data)
{
    if (data.isNull())
        return std::nullopt;
    SBJSON parser;
    const auto value = parser.objectWithString(QString::fromUtf8(data));
    // A reply such as "[1]" is valid JSON but has no named fields, so it yields no dictionary,
    // just like text that can't be parsed.
    if (!value || !value->isObject())
        return std::nullopt;
    return jsonToVariant(*value).toMap();
}

QString GTMOAuth2Authentication::scopeWithStrings(const QStringList &scopes) { return scopes.join(u' '); }

QString GTMOAuth2Authentication::userAgent()
{
    const QString domain = QCoreApplication::organizationDomain();
    const QString name = QCoreApplication::applicationName();
    // The domain is put in front only when both parts are set: "example.com" and "Notes" give
    // "example.com.Notes", a name alone stands by itself, and without a name the plain library
    // name is returned.
    const QString identifier = domain.isEmpty() || name.isEmpty() ? name : domain + u'.' + name;
    if (identifier.isEmpty())
        return QStringLiteral("gtm-oauth2");
    const QString version = QCoreApplication::applicationVersion();
    QString agent = QStringLiteral("gtm-oauth2 ") + GTMHTTPFetcher::cleanedUserAgentToken(identifier);
    // The version follows after a slash, as in "gtm-oauth2 example.com.Notes/1.2", and is left out
    // together with the slash when the application has none.
    if (!version.isEmpty())
        agent += u'/' + GTMHTTPFetcher::cleanedUserAgentToken(version);
    return agent;
}

} // namespace tw
