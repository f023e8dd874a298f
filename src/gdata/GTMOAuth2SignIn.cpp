/*
 * Runs one OAuth 2 authorization-code sign-in with PKCE, from the provider's page to the final
 * callback. The screen gets the authorization request through m_webRequest and reports back with a
 * page title, a redirect, a load failure or its closing. An accepted answer is merged into the
 * authentication, its code is exchanged for tokens, and for Google the user information may
 * follow. m_state ties an answer to its request, m_hasHandledCallback admits one answer, and
 * m_pendingFetcher holds the running fetch for cancelling. The object must be owned by a
 * shared_ptr, as its methods take shared and weak pointers to it.
 */
#include "gdata/GTMOAuth2SignIn.h"
#include "gdata/GDataLogging.h"

#include "gdata/GTMHTTPFetcherService.h"
#include "gdata/GTMOAuth2Settings.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Values.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace tw {

namespace {

// bytes must be a multiple of four, since the generator fills whole 32-bit words. Without padding,
// 16 bytes give 22 characters and 32 bytes give 43, the shortest verifier RFC 7636 permits.
QString randomURLSafeText(int bytes)
{
    QByteArray data(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(data.data()),
                                         reinterpret_cast<quint32 *>(data.data() + bytes));
    return QString::fromLatin1(data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// RFC 7636 S256: base64url(SHA-256(verifier)) without padding.
QString codeChallengeForVerifier(const QString &verifier)
{
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    // An absent port counts as 443, so "host" and "host:443" agree while "host:8443" differs from
    // both.
    return a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(443) == b.port(443);
}

Error oauthError(int code, const QString &description, const QVariantMap &userInfo = {})
{
    Error error;
    error.domain = GTMOAuth2Errors::domain();
    error.code = code;
    error.localizedDescription = description;
    error.userInfo = userInfo;
    return error;
}

// The host is pasted in as text before parsing, so a setting of the form "host:port" keeps its
// port in the endpoint.
QUrl providerURL(const QString &host, const char *path) { return QUrl(QStringLiteral("https://") + host + QLatin1String(path)); }

} // namespace

const char *GTMOAuth2SignIn::kGTMOAuth2UserSignedIn = "kGTMOAuth2UserSignedIn";
const char *GTMOAuth2SignIn::kGTMOAuthNetworkLost = "kGTMOAuthNetworkLost";
const char *GTMOAuth2SignIn::kGTMOAuthNetworkFound = "kGTMOAuthNetworkFound";

// ---- the provider

QUrl GTMOAuth2SignIn::googleAuthorizationURL() { return providerURL(GTMOAuth2Settings::accountsHost(), "/o/oauth2/auth"); }
QUrl GTMOAuth2SignIn::googleTokenURL() { return providerURL(GTMOAuth2Settings::accountsHost(), "/o/oauth2/token"); }
QUrl GTMOAuth2SignIn::googleRevocationURL() { return providerURL(GTMOAuth2Settings::accountsHost(), "/o/oauth2/revoke"); }
QUrl GTMOAuth2SignIn::googleUserInfoURL() { return providerURL(GTMOAuth2Settings::apiHost(), "/oauth2/v1/userinfo"); }
QString GTMOAuth2SignIn::nativeClientRedirectURI() { return QStringLiteral("urn:ietf:wg:oauth:2.0:oob"); }

QString GTMOAuth2SignIn::googleUserInfoEmailScope()
{
    return QStringLiteral("https://") + GTMOAuth2Settings::apiHost() + QStringLiteral("/auth/userinfo.email");
}

QString GTMOAuth2SignIn::googleUserInfoProfileScope()
{
    return QStringLiteral("https://") + GTMOAuth2Settings::apiHost() + QStringLiteral("/auth/userinfo.profile");
}

std::shared_ptr<GTMOAuth2Authentication>
GTMOAuth2SignIn::standardGoogleAuthenticationForScope(const QString &scope, const QString &clientID, const QString &clientSecret)
{
    auto auth = GTMOAuth2Authentication::authenticationWithServiceProvider(QStringLiteral("Google"), googleTokenURL(),
                                                                           nativeClientRedirectURI(), clientID, clientSecret);
    auth->setScope(scope);
    return auth;
}

void GTMOAuth2SignIn::revokeTokenForGoogleAuthentication(const std::shared_ptr<GTMOAuth2Authentication> &auth)
{
    if (!auth)
        return;
    if (auth->canAuthorize() && auth->serviceProvider() == QLatin1String("Google")) {
        // Without a refresh token the access token is what can be revoked.
        QString token = auth->refreshToken();
        if (token.isEmpty())
            token = auth->accessToken();
        URLRequest request;
        request.url = googleRevocationURL();
        request.httpMethod = "POST";
        request.setValue("application/x-www-form-urlencoded", "Content-Type");
        request.setValue(GTMOAuth2Authentication::userAgent().toUtf8(), "User-Agent");
        const auto service = auth->fetcherService();
        const auto fetcher = service ? service->fetcherWithRequest(request) : GTMHTTPFetcher::fetcherWithRequest(request);
        // This request proves itself by the token in its body, so it goes out without an
        // authorizer, even if the service supplied one.
        fetcher->setAuthorizer(nullptr);
        fetcher->setPostData("token=" + GTMOAuth2Authentication::encodedOAuthValueForString(token).toUtf8());
        fetcher->setComment(QStringLiteral("revoke token"));
        fetcher->beginFetchWithCompletionHandler([](const QByteArray &, const std::optional<Error> &) {});
    }
    // The token is already in the post body, so the local values can be cleared without waiting
    // for the provider. The reply is ignored, and an authentication that had nothing to revoke is
    // reset as well.
    auth->reset();
}

// ---- one sign-in

std::shared_ptr<GTMOAuth2SignIn> GTMOAuth2SignIn::create(std::shared_ptr<GTMOAuth2Authentication> authentication,
                                                         const QUrl &authorizationURL, WebRequestCallback webRequest,
                                                         FinishedCallback finished)
{
    return std::shared_ptr<GTMOAuth2SignIn>(
        new GTMOAuth2SignIn(std::move(authentication), authorizationURL, std::move(webRequest), std::move(finished)));
}

GTMOAuth2SignIn::GTMOAuth2SignIn(std::shared_ptr<GTMOAuth2Authentication> authentication, const QUrl &authorizationURL,
                                 WebRequestCallback webRequest, FinishedCallback finished)
    : m_authentication(std::move(authentication)), m_authorizationURL(authorizationURL), m_webRequest(std::move(webRequest)),
      m_finished(std::move(finished))
{
    const QString domain = GTMOAuth2Settings::providerDomain();
    // Matched by ending: with the domain "google.com", a page on "accounts.google.com" turns the
    // e-mail fetch on. The empty domain is ruled out first because every host ends with the empty
    // string.
    m_shouldFetchGoogleUserEmail = !domain.isEmpty() && authorizationURL.host().endsWith(domain, Qt::CaseInsensitive);
}

// Fetch callbacks hold only a weak pointer, so a reply that comes after destruction is dropped.
GTMOAuth2SignIn::~GTMOAuth2SignIn() { stopReachabilityCheck(); }

bool GTMOAuth2SignIn::startSigningIn()
{
    QString scope = m_authentication->scope();
    // A null scope is left alone and no scope parameter is sent. Otherwise the missing
    // user-information scopes are added now, because authorizationRequest reads the scope back
    // from the authentication.
    if (!scope.isNull()) {
        if (m_shouldFetchGoogleUserEmail && !scope.contains(googleUserInfoEmailScope()))
            scope = GTMOAuth2Authentication::scopeWithStrings({scope, googleUserInfoEmailScope()});
        if (m_shouldFetchGoogleUserProfile && !scope.contains(googleUserInfoProfileScope()))
            scope = GTMOAuth2Authentication::scopeWithStrings({scope, googleUserInfoProfileScope()});
        m_authentication->setScope(scope);
    }
    const URLRequest request = authorizationRequest();
    if (m_webRequest)
        m_webRequest(*this, request);
    startReachabilityCheck();
    return true;
}

// The authorization URL with the sign-in's parameters, a fresh "state" and
// a PKCE challenge whose verifier goes with the code exchange.
URLRequest GTMOAuth2SignIn::authorizationRequest()
{
    const QString clientID = m_authentication->clientID();
    const QString redirectURI = m_authentication->redirectURI();
    // This only warns; the request is still built with the empty value.
    if (clientID.isEmpty() || redirectURI.isEmpty())
        qCWarning(lcGData, "GTMOAuth2SignIn: a sign-in needs a client id and a redirect URI");
    // Every call replaces both the state and the verifier, so answers to an earlier page are
    // refused from here on.
    m_state = randomURLSafeText(16);
    const QString verifier = randomURLSafeText(32);
    m_authentication->setCodeVerifier(verifier);

    QVariantMap params{{QStringLiteral("response_type"), QStringLiteral("code")},
                       {QStringLiteral("client_id"), clientID},
                       {QStringLiteral("redirect_uri"), redirectURI},
                       {QStringLiteral("state"), m_state},
                       {QStringLiteral("code_challenge"), codeChallengeForVerifier(verifier)},
                       {QStringLiteral("code_challenge_method"), QStringLiteral("S256")}};
    const QString scope = m_authentication->scope();
    if (!scope.isEmpty())
        params.insert(QStringLiteral("scope"), scope);
    // These come last and insert replaces an equal key, so an additional parameter overrides a
    // standard one. An entry named "state" would make the provider echo a value that acceptsAnswer
    // refuses.
    for (auto it = m_additionalAuthorizationParameters.begin(); it != m_additionalAuthorizationParameters.end(); ++it)
        params.insert(it.key(), it.value());
    const QString paramText = GTMOAuth2Authentication::encodedQueryParametersForDictionary(params);

    // A query already on the authorization URL stays in front: "hl=en" becomes "hl=en&client_id="
    // and so on.
    const QString ownQuery = m_authorizationURL.query(QUrl::FullyEncoded);
    const QString query = ownQuery.isEmpty() ? paramText : ownQuery + u'&' + paramText;
    const QString port = m_authorizationURL.port() >= 0 ? QStringLiteral(":%1").arg(m_authorizationURL.port()) : QString();
    URLRequest request;
    // All values go into one arg call, which replaces the markers in a single pass. In chained
    // calls an escape such as %20 inside the query could be taken for a marker.
    request.url =
        QUrl(QStringLiteral("%1://%2%3%4%5%6")
                 .arg(m_authorizationURL.scheme(), m_authorizationURL.host(QUrl::FullyEncoded), port,
                      m_authorizationURL.path(QUrl::FullyEncoded), query.isEmpty() ? QString() : QStringLiteral("?"), query),
             QUrl::StrictMode);
    return request;
}

void GTMOAuth2SignIn::cancelSigningIn()
{
    // Keeps the object alive to the end of the method, since the window callback may release the
    // last outside reference.
    auto self = shared_from_this();
    // Moved out first, so the member is already empty if stopping the fetch leads back into this
    // object.
    if (const auto fetcher = std::move(m_pendingFetcher))
        fetcher->stopFetching();
    m_authentication->stopAuthorization();
    // Closing needs m_webRequest, so the callbacks are dropped only afterwards. m_finished is
    // cleared here without being called.
    closeTheWindow();
    m_webRequest = nullptr;
    m_finished = nullptr;
}

// ---- answers from the screen

bool GTMOAuth2SignIn::acceptsAnswer(const QVariantMap &answer) const
{
    // An empty m_state means no authorization request has been made. Without this test, an answer
    // lacking a state could match it.
    if (!m_state.isEmpty() && stringValue(answer.value(QStringLiteral("state"))) == m_state)
        return true;
    qCWarning(lcGData, "GTMOAuth2SignIn: an answer with a foreign state was refused");
    return false;
}

bool GTMOAuth2SignIn::titleChanged(const QString &title, const QUrl &pageURL)
{
    // The answer is the text after the last blank: "Success state=x&code=y" yields
    // "state=x&code=y".
    const qsizetype blank = title.lastIndexOf(u' ');
    if (blank < 0)
        return false;
    auto answer = GTMOAuth2Authentication::dictionaryWithResponseString(title.mid(blank + 1));
    // Ordinary titles carry neither a code nor an error. They leave here, ahead of the origin and
    // state checks, and so log no warning.
    if (!answer ||
        (stringValue(answer->value(QStringLiteral("code"))).isEmpty() &&
         stringValue(answer->value(QStringLiteral("error"))).isEmpty()))
        return false;
    // Only the provider's own page may answer: a page elsewhere could carry
    // a code of the attacker's account.
    if (!sameOrigin(pageURL, m_authorizationURL)) {
        qCWarning(lcGData, "GTMOAuth2SignIn: an answer from a page off the accounts host was refused");
        return false;
    }
    if (!acceptsAnswer(*answer))
        return false;
    // A title may be reported more than once. A repeated answer is still acknowledged with true,
    // but it is merged and exchanged only the first time.
    if (!m_hasHandledCallback) {
        // The state has served its purpose in the comparison and must not end up among the
        // authentication's parameters.
        answer->remove(QStringLiteral("state"));
        m_authentication->setKeysForResponseDictionary(*answer);
        handleCallbackReached();
    }
    return true;
}

bool GTMOAuth2SignIn::requestRedirectedToRequest(const URLRequest &redirectedRequest)
{
    const QString redirectURI = m_authentication->redirectURI();
    // The out-of-band URI names no page that could be reached; its answer arrives through
    // titleChanged instead.
    if (redirectURI.isEmpty() || redirectURI == nativeClientRedirectURI())
        return false;
    const QUrl redirect(redirectURI);
    const QUrl &url = redirectedRequest.url;
    // Comparing host and path lets the URI match although the provider appended its answer as a
    // query. The whole-text comparison covers a redirect URI that has no host or no path.
    const bool matches =
        (!url.host().isEmpty() && !url.path().isEmpty() && url.host() == redirect.host() && url.path() == redirect.path()) ||
        url.toString() == redirectURI;
    if (!matches)
        return false;
    auto answer = GTMOAuth2Authentication::dictionaryWithResponseString(url.query(QUrl::FullyEncoded));
    if (answer && acceptsAnswer(*answer) && !m_hasHandledCallback) {
        answer->remove(QStringLiteral("state"));
        m_authentication->setKeysForResponseDictionary(*answer);
        handleCallbackReached();
    }
    // True means only that the redirect URI was reached; it is also returned when the answer was
    // refused or had been handled before.
    return true;
}

bool GTMOAuth2SignIn::loadFailedWithError(const Error &error)
{
    const QUrl failingURL = error.userInfo.value(QStringLiteral("NSErrorFailingURLKey")).toUrl();
    // Only a failure of the authorization page itself ends the sign-in; a resource with another
    // origin or path does not. The query is left out of the comparison because
    // authorizationRequest adds parameters to it.
    if (!sameOrigin(failingURL, m_authorizationURL) || failingURL.path() != m_authorizationURL.path())
        return false;
    auto self = shared_from_this();
    // Must come before the final callback, which drops m_webRequest and with it the means of
    // closing the window.
    closeTheWindow();
    invokeFinalCallbackWithError(error);
    return true;
}

void GTMOAuth2SignIn::windowWasClosed()
{
    auto self = shared_from_this();
    // The window is already gone, so only the check is stopped and no closing is requested. If the
    // end was reported earlier, the call below finds no callback and does nothing.
    stopReachabilityCheck();
    invokeFinalCallbackWithError(oauthError(GTMOAuth2Errors::kWindowClosed, QStringLiteral("The sign-in window was closed")));
}

// ---- after the answer

void GTMOAuth2SignIn::handleCallbackReached()
{
    auto self = shared_from_this();
    // Set before the window closes, so that an answer arriving during the closing is not handled a
    // second time.
    m_hasHandledCallback = true;
    closeTheWindow();
    std::optional<Error> error;
    if (!m_authentication->code().isEmpty()) {
        // A fetch that cannot start answers at once; its error ends the
        // sign-in after the signed-in notification, as a later one would.
        auto beginning = std::make_shared<bool>(true);
        // Both values are shared with the callback, which may run long after this method has
        // returned and its locals are gone.
        auto startError = std::make_shared<std::optional<Error>>();
        std::weak_ptr<GTMOAuth2SignIn> weak = weak_from_this();
        m_pendingFetcher = m_authentication->beginTokenFetchWithDelegate(
            [weak, beginning, startError](GTMOAuth2Authentication &, const std::shared_ptr<GTMHTTPFetcher> &,
                                          const std::optional<Error> &fetchError) {
                // True only while beginTokenFetchWithDelegate is still on the stack. An error
                // reported then is recorded for the code below; a later call goes on to
                // tokenFetchFinished.
                if (*beginning) {
                    *startError = fetchError;
                    return;
                }
                if (const auto signIn = weak.lock())
                    signIn->tokenFetchFinished(fetchError);
            });
        *beginning = false;
        error = *startError;
        // The tokens have not been obtained through this exchange yet; observers learn only that a
        // code was accepted.
        NotificationCenter::defaultCenter().post(QString::fromLatin1(kGTMOAuth2UserSignedIn), this);
    } else {
        QVariantMap userInfo;
        // The provider's own text, for instance "access_denied", travels in userInfo, while the
        // error code stays -1001.
        const QString errorText = m_authentication->errorString();
        if (!errorText.isEmpty())
            userInfo.insert(QStringLiteral("error"), errorText);
        error =
            oauthError(GTMOAuth2Errors::kTokenUnavailable, QStringLiteral("The provider gave no authorization code"), userInfo);
    }
    if (error)
        invokeFinalCallbackWithError(error);
}

void GTMOAuth2SignIn::closeTheWindow()
{
    stopReachabilityCheck();
    // An empty request is the signal for the screen to take the page down.
    if (m_webRequest)
        m_webRequest(*this, std::nullopt);
}

void GTMOAuth2SignIn::tokenFetchFinished(const std::optional<Error> &error)
{
    auto self = shared_from_this();
    m_pendingFetcher.reset();
    const bool wantsUserInfo = m_shouldFetchGoogleUserEmail || m_shouldFetchGoogleUserProfile;
    // The user-information endpoint is Google's, so another provider ends here even when the
    // e-mail or profile is wanted. A failed exchange ends here too.
    if (!error && wantsUserInfo && m_authentication->serviceProvider() == QLatin1String("Google"))
        fetchGoogleUserInfo();
    else
        invokeFinalCallbackWithError(error);
}

void GTMOAuth2SignIn::fetchGoogleUserInfo()
{
    URLRequest request;
    request.url = googleUserInfoURL();
    request.setValue(GTMOAuth2Authentication::userAgent().toUtf8(), "User-Agent");
    request.setValue("no-cache", "Cache-Control");
    // This form signs at once without a refresh, relying on the access token from the exchange
    // that has just ended. It comes before the fetcher is made, which is given the request with
    // its header.
    m_authentication->authorizeRequest(request);
    const auto service = m_authentication->fetcherService();
    const auto fetcher = service ? service->fetcherWithRequest(request) : GTMHTTPFetcher::fetcherWithRequest(request);
    fetcher->setRetryEnabled(true);
    fetcher->setMaxRetryInterval(15.0);
    fetcher->setComment(QStringLiteral("user info"));
    // Stored before the notification and the start, so that cancelSigningIn can stop the fetch
    // from then on and the stop notification can name the same fetcher.
    m_pendingFetcher = fetcher;
    NotificationCenter::defaultCenter().post(
        QString::fromLatin1(GTMOAuth2Authentication::kGTMOAuth2FetchStarted), m_authentication.get(), {},
        {{QString::fromLatin1(GTMOAuth2Authentication::kGTMOAuth2FetcherKey), QVariant::fromValue(fetcher)},
         {QString::fromLatin1(GTMOAuth2Authentication::kGTMOAuth2FetchTypeKey),
          QString::fromLatin1(GTMOAuth2Authentication::kGTMOAuth2FetchTypeUserInfo)}});
    // The sign-in owns the fetcher, so a strong pointer in the fetcher's callback would tie the
    // two into a cycle.
    std::weak_ptr<GTMOAuth2SignIn> weak = weak_from_this();
    fetcher->beginFetchWithCompletionHandler([weak](const QByteArray &data, const std::optional<Error> &error) {
        if (const auto self = weak.lock())
            self->userInfoFetchFinished(data, error);
    });
}

void GTMOAuth2SignIn::userInfoFetchFinished(const QByteArray &data, const std::optional<Error> &error)
{
    auto self = shared_from_this();
    NotificationCenter::defaultCenter().post(
        QString::fromLatin1(GTMOAuth2Authentication::kGTMOAuth2FetchStopped), m_authentication.get(), {},
        {{QString::fromLatin1(GTMOAuth2Authentication::kGTMOAuth2FetcherKey), QVariant::fromValue(m_pendingFetcher)}});
    // Released only after the notification above, which carries the fetcher.
    m_pendingFetcher.reset();
    if (!error) {
        // A reply that is not a JSON dictionary leaves the profile and e-mail as they were and
        // does not count as an error.
        if (const auto profile = GTMOAuth2Authentication::dictionaryWithJSONData(data)) {
            m_userProfile = *profile;
            m_authentication->setUserEmail(stringValue(profile->value(QStringLiteral("email"))));
            m_authentication->setUserEmailIsVerified(
                boolValue(profile->value(QStringLiteral("verified_email"))) ? QStringLiteral("1") : QStringLiteral("0"));
        }
    }
    // A failed fetch becomes the error of the whole sign-in, although the authentication keeps the
    // tokens from the exchange.
    invokeFinalCallbackWithError(error);
}

// The end is reported once: the callbacks are dropped before the call.
void GTMOAuth2SignIn::invokeFinalCallbackWithError(const std::optional<Error> &error)
{
    auto self = shared_from_this();
    FinishedCallback finished = std::move(m_finished);
    // Moving from a std::function leaves it in an unspecified state, so it is emptied explicitly.
    // A call back into this object from finished then has nothing left to report.
    m_finished = nullptr;
    m_webRequest = nullptr;
    if (finished)
        finished(*this, m_authentication, error);
}

// ---- reachability while the page is up

void GTMOAuth2SignIn::startReachabilityCheck()
{
    // An interval of zero or less turns the check off, and a running watch is not doubled.
    if (m_networkLossTimeoutInterval <= 0 || m_reachability)
        return;
    m_reachability = NetworkReachability::create(m_authorizationURL.host());
    if (!m_reachability)
        return;
    std::weak_ptr<GTMOAuth2SignIn> weak = weak_from_this();
    // A watch that cannot start is dropped and the sign-in continues without it; a later
    // startSigningIn may try again.
    if (!m_reachability->start([weak](bool reachable) {
            if (const auto self = weak.lock())
                self->reachabilityChanged(reachable);
        }))
        m_reachability.reset();
}

void GTMOAuth2SignIn::stopReachabilityCheck()
{
    // Several paths lead here, the destructor among them, so the timer and the watch may each be
    // absent.
    if (m_networkLossTimer) {
        m_networkLossTimer->invalidate();
        m_networkLossTimer.reset();
    }
    if (m_reachability) {
        m_reachability->stop();
        m_reachability.reset();
    }
}

void GTMOAuth2SignIn::reachabilityChanged(bool reachable)
{
    // A loss is announced only if it lasts the whole interval. With 30 seconds, a network back
    // after 10 posts nothing; one back after 40 posts the loss at 30 and the return at 40.
    if (reachable) {
        if (m_networkLossTimer) {
            m_networkLossTimer->invalidate();
            m_networkLossTimer.reset();
        }
        if (m_hasNotifiedNetworkLoss) {
            m_hasNotifiedNetworkLoss = false;
            NotificationCenter::defaultCenter().post(QString::fromLatin1(kGTMOAuthNetworkFound), this);
        }
        return;
    }
    // Repeated reports of the same loss neither restart the wait nor announce it twice.
    if (m_networkLossTimer || m_hasNotifiedNetworkLoss)
        return;
    std::weak_ptr<GTMOAuth2SignIn> weak = weak_from_this();
    m_networkLossTimer = Timer::scheduledTimerWithTimeInterval(m_networkLossTimeoutInterval, false, [weak](Timer &) {
        if (const auto self = weak.lock())
            self->networkLossTimerFired();
    });
}

void GTMOAuth2SignIn::networkLossTimerFired()
{
    // The timer fires once and is spent; a leftover pointer would make reachabilityChanged ignore
    // the next loss.
    m_networkLossTimer.reset();
    if (m_hasNotifiedNetworkLoss)
        return;
    m_hasNotifiedNetworkLoss = true;
    // This does not end the sign-in: the page stays up, and kGTMOAuthNetworkFound follows if the
    // network returns while the watch runs.
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kGTMOAuthNetworkLost), this);
}

} // namespace tw
