/*
 * Runs the OAuth token exchange and sends signed API requests. MPOAuthAPI owns the credential
 * store, shared with its loaders, and the authentication method that picks the next step from the
 * tokens held. A loader signs and sends one request, and its reply passes through
 * readOAuthReply(), which updates the store and posts a notification. The authentication method
 * observes these notifications to record tokens and plan the refresh. The signature scheme must be
 * set before the first load, since each loader reads it from the store.
 */
#include "dropbox/MPOAuthAPI.h"

#include "dropbox/DBSession.h"
#include "platform/core/PropertyList.h"
#include "platform/core/UserDefaults.h"

#include <QDateTime>
#include <QEventLoop>

namespace tw {
namespace {

// Zero point of the stored expiry, which is kept as seconds since this date. Writing and reading
// must use the same one, or stored expiries shift.
const QDateTime kReferenceDate(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);

// One path for the whole process. It is read while an MPOAuthAPI is being constructed, so
// setConfigurationPath() affects only objects created after it.
QString &configurationPath()
{
    static QString path = QStringLiteral(":/oauthAutoConfig.plist");
    return path;
}

// Gives observers lookup by name; the order of the pairs is lost. A name without a value stays in
// the map, so contains() still finds it.
QVariantMap toVariantMap(const StringPairs &pairs)
{
    QVariantMap map;
    for (const auto &pair : pairs)
        map.insert(pair.first, pair.second);
    return map;
}

} // namespace

// ---- loader

MPOAuthAPIRequestLoader::MPOAuthAPIRequestLoader(std::shared_ptr<MPOAuthCredentialConcreteStore> credentials,
                                                 MPOAuthURLRequest request)
    : m_credentials(std::move(credentials)), m_request(std::move(request))
{
}

QString MPOAuthAPIRequestLoader::responseString() const
{
    // Replies name their character set; UTF-8 when they name none we know.
    const QString charset = m_response.textEncodingName().toLower();
    if (charset == QLatin1String("iso-8859-1") || charset == QLatin1String("latin1"))
        return QString::fromLatin1(m_data);
    return QString::fromUtf8(m_data);
}

// Call this once per loader: every call appends a full set of OAuth parameters to m_request, and a
// second set would be signed and sent along with the first. The check for a consumer key comes
// first, so a refused load leaves the request unchanged.
void MPOAuthAPIRequestLoader::loadSynchronously(bool synchronous)
{
    if (!m_credentials || m_credentials->consumerKey().isEmpty())
        throw MPOAuthException(QStringLiteral("NSInternalInconsistencyException"),
                               m_credentials ? QStringLiteral("Unable to load, credentials contain no consumer key")
                                             : QStringLiteral("Unable to load without valid credentials"));
    m_request.addParameters(m_credentials->oauthParameters());
    // The key and the method are read after the OAuth parameters were added, with no token change
    // in between, so the signature belongs to the token that is named.
    const URLRequest signedRequest =
        m_request.urlRequestSignedWithSecret(m_credentials->signingKey(), m_credentials->signatureMethod());
    m_connection = std::make_unique<URLConnection>(signedRequest, this);
    if (synchronous) {
        QEventLoop loop;
        Finished finished = m_finished;
        Failed failed = m_failed;
        // The wrappers call the caller's callback first and then end the loop, so the callback has
        // run by the time this method returns.
        m_finished = [&](MPOAuthAPIRequestLoader &l) {
            if (finished)
                finished(l);
            loop.quit();
        };
        m_failed = [&](MPOAuthAPIRequestLoader &l, const Error &e) {
            if (failed)
                failed(l, e);
            loop.quit();
        };
        // A quit() that comes before exec() is lost. If the connection has already reported its
        // end, waiting here would therefore never finish.
        if (!m_done)
            loop.exec();
        // The wrappers refer to the local loop and must not outlive this block.
        m_finished = finished;
        m_failed = failed;
    }
}

// The reply is interpreted before the callback runs, so the callback already sees the new tokens
// in the store. requestTokenStep() depends on this order.
void MPOAuthAPIRequestLoader::didFinishLoading(URLConnection &)
{
    m_done = true;
    interrogateResponseForOAuthData();
    if (m_finished)
        m_finished(*this);
}

// Only the error is recorded here; the credentials stay as they were, and no OAuth notification is
// posted.
void MPOAuthAPIRequestLoader::didFailWithError(URLConnection &, const Error &error)
{
    m_done = true;
    m_error = error;
    if (m_failed)
        m_failed(*this, error);
}

// The store is present here, as loadSynchronously() throws without one before it opens a
// connection.
void MPOAuthAPIRequestLoader::interrogateResponseForOAuthData()
{
    m_oauthParameters = readOAuthReply(responseString(), m_response.statusCode, *m_credentials);
}

// Decides from the reply text and the tokens already held what the reply means. With no token it
// brings a request token, with only a request token it brings the access token, and with only an
// access token it is a refresh. If both are held, nothing is stored. Replies that do not begin
// with "oauth" are ordinary data and give an empty result.
StringPairs MPOAuthAPIRequestLoader::readOAuthReply(const QString &text, int statusCode, MPOAuthCredentialConcreteStore &store)
{
    if (text.size() < 6 || !text.startsWith(QLatin1String("oauth")))
        return {};
    const StringPairs parameters = MPURLRequestParameter::parameterDictionaryFromString(text);
    const QVariantMap info = toVariantMap(parameters);
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // Status 401 counts as a problem whatever the text says, so no token is taken from such a
    // reply. "oauth_problem" has 13 characters, so the prefix needs at least one more after it.
    const bool problem = statusCode == 401 || (text.size() > 13 && text.startsWith(QLatin1String("oauth_problem")));
    if (problem) {
        const QString problemName = valueForKey(parameters, QStringLiteral("oauth_problem"));
        if (problemName == QLatin1String("token_rejected")) {
            // A rejected request token is dropped, so the next authenticate() asks for a new one.
            // A rejected access token is only announced and stays in the store.
            if (!store.requestToken().isEmpty() && store.accessToken().isEmpty()) {
                store.setRequestToken({});
                store.setRequestTokenSecret({});
                center.post(kMPOAuthNotificationRequestTokenRejected, nullptr, {}, info);
            } else if (!store.accessToken().isEmpty() && store.requestToken().isEmpty()) {
                center.post(kMPOAuthNotificationAccessTokenRejected, nullptr, {}, info);
            }
        }
        // Posted in addition to a rejection. An "oauth_problem=" without a value reads as null and
        // posts nothing.
        if (!problemName.isNull())
            center.post(kMPOAuthNotificationErrorHasOccurred, nullptr, {}, info);
        return parameters;
    }
    const QString token = valueForKey(parameters, QStringLiteral("oauth_token"));
    // The prefix also fits a reply that starts with "oauth_token_secret", so the token itself is
    // looked up and required as well.
    if (text.size() < 12 || !text.startsWith(QLatin1String("oauth_token")) || token.isNull())
        return parameters;
    const QString secret = valueForKey(parameters, QStringLiteral("oauth_token_secret"));
    // Both flags are taken before any change, so the branches below can remove tokens without
    // altering the decision.
    const bool hasRequest = !store.requestToken().isEmpty(), hasAccess = !store.accessToken().isEmpty();
    if (!hasRequest && !hasAccess) {
        store.setRequestToken(token);
        store.setRequestTokenSecret(secret);
        center.post(kMPOAuthNotificationRequestTokenReceived, nullptr, {}, info);
    } else if (hasRequest && !hasAccess) {
        // The request token has served its purpose once it is exchanged. Leaving it would make
        // both flags true next time, and a refresh would no longer be stored.
        store.setRequestToken({});
        store.setRequestTokenSecret({});
        store.setAccessToken(token);
        store.setAccessTokenSecret(secret);
        center.post(kMPOAuthNotificationAccessTokenReceived, nullptr, {}, info);
    } else if (hasAccess && !hasRequest) {
        // The keychain follows a refresh, so no expired token is left there.
        store.setCredential(token, kMPOAuthCredentialAccessToken);
        store.setCredential(secret, kMPOAuthCredentialAccessTokenSecret);
        center.post(kMPOAuthNotificationAccessTokenRefreshed, nullptr, {}, info);
    }
    return parameters;
}

// ---- the exchange

MPOAuthAuthenticationMethodOAuth::MPOAuthAuthenticationMethodOAuth(MPOAuthAPI *api, const QVariantMap &configuration) : m_api(api)
{
    // A configuration needs at least three entries. The empty map that forURL() passes for an
    // unknown domain therefore ends in this exception.
    if (configuration.size() <= 2)
        throw MPOAuthException(QStringLiteral("NSInternalInconsistencyException"),
                               QStringLiteral("Incorrect number of oauth authorization methods"));
    m_requestTokenURL = QUrl(configuration.value(QStringLiteral("MPOAuthRequestTokenURL")).toString());
    m_authorizeTokenURL = QUrl(configuration.value(QStringLiteral("MPOAuthUserAuthorizationURL")).toString());
    m_accessTokenURL = QUrl(configuration.value(QStringLiteral("MPOAuthAccessTokenURL")).toString());
    NotificationCenter &center = NotificationCenter::defaultCenter();
    m_observers.push_back(center.addObserver(kMPOAuthNotificationRequestTokenReceived,
                                             [this](const Notification &n) { requestTokenReceived(n.userInfo); }));
    // The mode belongs to the rejected token; the next request token reply sets it again if it
    // confirms the callback.
    m_observers.push_back(center.addObserver(kMPOAuthNotificationRequestTokenRejected,
                                             [this](const Notification &) { m_oauth10aModeActive = false; }));
    m_observers.push_back(center.addObserver(kMPOAuthNotificationAccessTokenReceived,
                                             [this](const Notification &n) { accessTokenReceived(n.userInfo); }));
    m_refreshTimer.callOnTimeout([this] { refreshAccessToken(); });
}

MPOAuthAuthenticationMethodOAuth::~MPOAuthAuthenticationMethodOAuth() { m_refreshTimer.stop(); }

void MPOAuthAuthenticationMethodOAuth::setConfigurationPath(const QString &path) { configurationPath() = path; }

std::unique_ptr<MPOAuthAuthenticationMethodOAuth> MPOAuthAuthenticationMethodOAuth::forURL(MPOAuthAPI *api,
                                                                                           const QUrl &authenticationURL)
{
    // An unreadable file becomes an empty map and is treated like an unknown domain.
    const QVariantMap domains = readPropertyListFile(configurationPath()).value_or(QVariant()).toMap();
    // The map is sorted by key and the first match wins. For the host "a.api.example.com", the key
    // "api.example.com" is tried before "example.com".
    for (auto it = domains.begin(); it != domains.end(); ++it) {
        if (!domainMatches(authenticationURL, it.key()))
            continue;
        const QVariantMap entry = it.value().toMap();
        const QVariantList preferred = entry.value(QStringLiteral("MPOAuthAuthenticationPreferredMethods")).toList();
        if (preferred.isEmpty())
            return std::make_unique<MPOAuthAuthenticationMethodOAuth>(api, entry);
        // With preferred methods listed, the entry holds one map per method, and the first name in
        // the list selects the one used.
        return std::make_unique<MPOAuthAuthenticationMethodOAuth>(api, entry.value(preferred.first().toString()).toMap());
    }
    return std::make_unique<MPOAuthAuthenticationMethodOAuth>(api, QVariantMap());
}

// Sends a request of the token exchange without waiting. A failed connection goes to the delegate,
// if there is one; the outcome of a reply arrives through the notifications of readOAuthReply()
// and the optional callback.
void MPOAuthAuthenticationMethodOAuth::load(const QUrl &url, const StringPairs &parameters,
                                            MPOAuthAPIRequestLoader::Finished finished)
{
    auto loader = std::make_unique<MPOAuthAPIRequestLoader>(
        m_api->credentials(), MPOAuthURLRequest(url, MPURLRequestParameter::parametersFromDictionary(parameters)));
    loader->setFinished(std::move(finished));
    loader->setFailed([this](MPOAuthAPIRequestLoader &, const Error &error) {
        if (m_delegate)
            m_delegate->authenticationDidFailWithError(error);
    });
    loader->loadSynchronously(false);
    // The loader has to outlive this call because the connection reports back to it. Moving the
    // pointer does not move the loader, so the address the connection holds stays valid.
    m_loaders.push_back(std::move(loader));
}

// Performs one step per call. After the user has approved the request token, another call is
// needed to exchange it for the access token.
void MPOAuthAuthenticationMethodOAuth::authenticate()
{
    const auto &store = *m_api->credentials();
    if (store.accessToken().isEmpty() && store.requestToken().isEmpty()) {
        requestTokenStep();
    } else if (store.accessToken().isEmpty()) {
        accessTokenStep();
    } else {
        // Without a stored expiry the access token is used as it is. Otherwise the stored seconds
        // become milliseconds on the reference date, and a moment already past starts a refresh.
        const QVariant expiry = UserDefaults::standard().objectForKey(kMPOAuthTokenRefreshDateDefaultsKey);
        if (expiry.isValid() && kReferenceDate.addMSecs(qint64(expiry.toDouble() * 1000)) < QDateTime::currentDateTimeUtc())
            refreshAccessToken();
    }
}

void MPOAuthAuthenticationMethodOAuth::requestTokenStep()
{
    if (m_requestTokenURL.isEmpty())
        return;
    const QUrl callback = m_delegate ? m_delegate->callbackURLForCompletedUserAuthorization() : QUrl();
    // "oob" is the OAuth value for out-of-band: no callback address, so the user carries the
    // verifier over by hand.
    const QString callbackText = callback.isEmpty() ? QStringLiteral("oob") : callback.toString(QUrl::FullyEncoded);
    // The callback URL is captured by value because the reply arrives after this method has
    // returned.
    load(m_requestTokenURL, {{QStringLiteral("oauth_callback"), callbackText}},
         [this, callback](MPOAuthAPIRequestLoader &loader) {
             const QString token = m_api->credentials()->requestToken();
             if (token.isEmpty())
                 return;
             // An authorization page named by the service takes precedence over the configured
             // one.
             const QString offered = valueForKey(loader.oauthParameters(), QStringLiteral("xoauth_request_auth_url"));
             QUrl authorize = offered.isEmpty() ? m_authorizeTokenURL : QUrl(offered);
             StringPairs add{{QStringLiteral("oauth_token"), token}};
             // In OAuth 1.0a the callback went out with the token request. A service that did not
             // confirm it gets it here, on the authorization page's URL.
             if (!m_oauth10aModeActive && !callback.isEmpty())
                 add.append({QStringLiteral("oauth_callback"), callback.toString(QUrl::FullyEncoded)});
             const QString separator = authorize.toString().contains(u'?') ? QStringLiteral("&") : QStringLiteral("?");
             authorize = QUrl(authorize.toString(QUrl::FullyEncoded) + separator +
                              MPURLRequestParameter::parameterStringForDictionary(add));
             // A delegate that returns false stops the page from being opened here; without a
             // delegate it is opened.
             if (m_delegate && !m_delegate->automaticallyRequestAuthenticationFromURL(authorize, callback))
                 return;
             DBSession::openURL(authorize);
         });
}

// Exchanges the request token, which the loader adds from the store, for an access token. The
// verifier is sent only when the delegate has one.
void MPOAuthAuthenticationMethodOAuth::accessTokenStep()
{
    StringPairs parameters;
    const QString verifier = m_delegate ? m_delegate->oauthVerifierForCompletedUserAuthorization() : QString();
    if (!verifier.isEmpty())
        parameters.append({QStringLiteral("oauth_verifier"), verifier});
    load(m_accessTokenURL, parameters);
}

// Uses the same URL as the first exchange. The reply counts as a refresh because the store then
// holds only an access token.
void MPOAuthAuthenticationMethodOAuth::refreshAccessToken()
{
    StringPairs parameters;
    const QString handle = m_api->credentials()->sessionHandle();
    if (!handle.isEmpty())
        parameters.append({QStringLiteral("oauth_session_handle"), handle});
    load(m_accessTokenURL, parameters);
}

void MPOAuthAuthenticationMethodOAuth::requestTokenReceived(const QVariantMap &parameters)
{
    // The presence of the name is enough; its value is not read.
    if (parameters.contains(QStringLiteral("oauth_callback_confirmed")))
        m_oauth10aModeActive = true;
    m_api->setCredential(parameters.value(QStringLiteral("oauth_token")).toString(), kMPOAuthCredentialRequestToken);
    m_api->setCredential(parameters.value(QStringLiteral("oauth_token_secret")).toString(), kMPOAuthCredentialRequestTokenSecret);
}

void MPOAuthAuthenticationMethodOAuth::accessTokenReceived(const QVariantMap &parameters)
{
    m_api->setCredential(parameters.value(QStringLiteral("oauth_token")).toString(), kMPOAuthCredentialAccessToken);
    m_api->setCredential(parameters.value(QStringLiteral("oauth_token_secret")).toString(), kMPOAuthCredentialAccessTokenSecret);
    // A reply without a handle leaves an earlier one in place.
    if (parameters.contains(QStringLiteral("oauth_session_handle")))
        m_api->setCredential(parameters.value(QStringLiteral("oauth_session_handle")).toString(),
                             kMPOAuthCredentialSessionHandle);
    m_api->setAuthenticationState(MPOAuthAPI::Authenticated);
    UserDefaults &defaults = UserDefaults::standard();
    if (parameters.contains(QStringLiteral("oauth_expires_in"))) {
        // Text that is not a number gives 0. The expiry is then the present moment and no timer
        // starts, so the next authenticate() refreshes.
        const qint64 seconds = parameters.value(QStringLiteral("oauth_expires_in")).toString().toLongLong();
        const double expiry = double(kReferenceDate.msecsTo(QDateTime::currentDateTimeUtc().addSecs(seconds))) / 1000.0;
        defaults.setDouble(expiry, kMPOAuthTokenRefreshDateDefaultsKey);
        // The cap of 86,400 seconds keeps the later conversion to milliseconds within an int:
        // 86,400,000 fits, while anything above 2,147,483 seconds would overflow.
        if (seconds > 0)
            setTokenRefreshInterval(int(std::min<qint64>(seconds, 24 * 3600)));
    } else {
        // An old date would otherwise make authenticate() refresh the new token on the expiry of
        // its predecessor.
        defaults.removeObjectForKey(kMPOAuthTokenRefreshDateDefaultsKey);
    }
}

// A running timer keeps its interval; a later call does not restart or shorten it.
void MPOAuthAuthenticationMethodOAuth::setTokenRefreshInterval(int seconds)
{
    if (m_refreshTimer.isActive())
        return;
    m_refreshTimer.start(seconds * 1000);
}

// ---- the API

MPOAuthAPI::MPOAuthAPI(const QHash<QString, QString> &credentials, const QUrl &authenticationURL, const QUrl &baseURL,
                       bool autoStart)
    : m_credentials(std::make_shared<MPOAuthCredentialConcreteStore>(credentials, baseURL, authenticationURL)),
      m_baseURL(baseURL), m_authenticationURL(authenticationURL)
{
    // Throws when no configuration entry matches the authentication URL, so construction fails
    // then.
    m_authenticationMethod = MPOAuthAuthenticationMethodOAuth::forURL(this, authenticationURL);
    // Has to precede authenticate(): the loader takes the method name from the store, and an empty
    // name makes signing throw.
    setSignatureScheme(HMACSHA1);
    if (autoStart)
        authenticate();
}

MPOAuthAPI::~MPOAuthAPI() = default;

// The name goes into the credential store, where each load reads it, so a change applies to
// requests loaded afterwards.
void MPOAuthAPI::setSignatureScheme(SignatureScheme scheme)
{
    m_signatureScheme = scheme;
    m_credentials->setSignatureMethod(scheme == PlainText     ? QStringLiteral("PLAINTEXT")
                                          : scheme == RSASHA1 ? QStringLiteral("RSA-SHA1")
                                                              : QStringLiteral("HMAC-SHA1"));
}

void MPOAuthAPI::authenticate()
{
    if (m_credentials->consumerKey().isEmpty())
        throw MPOAuthException(QStringLiteral("NSInternalInconsistencyException"),
                               QStringLiteral("A Consumer Key is required for use of OAuth."));
    m_authenticationMethod->authenticate();
}

// Starts the request and returns at once. The returned pointer is not the caller's to delete, as
// m_activeLoaders owns the loader.
MPOAuthAPIRequestLoader *MPOAuthAPI::performMethod(const QString &method, const QUrl &url, const StringPairs &parameters,
                                                   const QString &httpMethod)
{
    const QUrl target = method.isEmpty() ? url : url.resolved(QUrl(method));
    // Without a method, the URL itself must say what to request, by a path or a query.
    if (method.isEmpty() && url.path().isEmpty() && url.query().isEmpty())
        throw MPOAuthException(QStringLiteral("MPOAuthNilMethodRequestException"),
                               QStringLiteral("Nil was passed as the method to be performed on %1").arg(url.toString()));
    MPOAuthURLRequest request(target, MPURLRequestParameter::parametersFromDictionary(parameters));
    request.setHTTPMethod(httpMethod);
    auto loader = std::make_unique<MPOAuthAPIRequestLoader>(m_credentials, request);
    MPOAuthAPIRequestLoader *raw = loader.get();
    m_activeLoaders.push_back(std::move(loader));
    raw->loadSynchronously(false);
    return raw;
}

// Blocks the caller in a nested event loop. Timers and other connections go on being served
// meanwhile, so their callbacks can run, and change the tokens, before this returns. The request
// is a GET, the default method.
QByteArray MPOAuthAPI::dataForURL(const QUrl &url, const QString &method, const StringPairs &parameters)
{
    MPOAuthURLRequest request(method.isEmpty() ? url : url.resolved(QUrl(method)),
                              MPURLRequestParameter::parametersFromDictionary(parameters));
    MPOAuthAPIRequestLoader loader(m_credentials, request);
    loader.loadSynchronously(true);
    return loader.data();
}

// The consumer key and secret survive, so authenticate() can be called again and starts with a new
// request token.
void MPOAuthAPI::discardCredentials()
{
    m_credentials->discardOAuthCredentials();
    m_authenticationState = NotAuthenticated;
}

} // namespace tw
