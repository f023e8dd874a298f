#pragma once
// The OAuth 2 tokens of one signed-in account and the authorizer that signs
// requests with them ("Authorization: Bearer <access token>").
//
// Tokens live in one parameter map keyed by their wire names; the map, the
// expiration date, the queue of requests waiting for a refresh and the
// refresh fetcher are guarded by one mutex, and nothing is called out (no
// fetch, callback or notification) while it is held. At most one refresh
// runs per authentication: requests that arrive meanwhile wait and are
// answered in arrival order when it ends, each on the thread that asked (its
// event loop), where the request is also signed.
//
// A token is sent only over https (or any scheme with
// shouldAuthorizeAllRequests) and only to the hosts of the allow-list
// (GTMOAuth2Settings::authorizedHosts); any other request fails with -1004.
// A refresh answered "invalid_grant" means the grant was revoked: the tokens
// are cleared, kGTMOAuth2RefreshTokenChanged and kGTMOAuth2SignInRequired are
// posted, and whoever stores the persistence string (the keychain item)
// removes it on the latter.
#include "gdata/GTMHTTPFetcher.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QUrl>
#include <QVariantMap>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace tw {

class GTMHTTPFetcherService;
class GTMOAuth2Authentication;

namespace GTMOAuth2Errors {
QString domain(); // "<prefix>.GTMOAuth2"
constexpr int kWindowClosed = -1000;
constexpr int kTokenUnavailable = -1001;
constexpr int kUnauthorizableRequest = -1004;
} // namespace GTMOAuth2Errors

// One request waiting for authorization. All accessors are thread-safe.
class GTMOAuth2AuthorizationArgs {
public:
    using CompletionHandler = std::function<void(const std::optional<Error> &error)>;
    using DelegateCallback =
        std::function<void(GTMOAuth2Authentication &auth, URLRequest &request, const std::optional<Error> &error)>;

    // request is signed in place; it must outlive the args unless stopped first.
    static std::shared_ptr<GTMOAuth2AuthorizationArgs> argsWithRequest(URLRequest *request, DelegateCallback delegate,
                                                                       CompletionHandler completionHandler, QThread *thread);

    URLRequest *request() const { return m_request; }
    QThread *thread() const { return m_thread; }
    std::optional<Error> error() const;
    void setError(const std::optional<Error> &error);
    // Dropped by stopAuthorization: no signing and no callback any more.
    bool isCancelled() const { return m_cancelled; }
    void cancel() { m_cancelled = true; }

private:
    friend class GTMOAuth2Authentication;
    GTMOAuth2AuthorizationArgs() = default;

    URLRequest *m_request = nullptr;
    DelegateCallback m_delegate;
    CompletionHandler m_completionHandler;
    QThread *m_thread = nullptr;
    mutable std::mutex m_mutex;
    std::optional<Error> m_error;
    std::atomic<bool> m_cancelled{false};
};

class GTMOAuth2Authentication : public GTMFetcherAuthorizationProtocol,
                                public std::enable_shared_from_this<GTMOAuth2Authentication> {
public:
    using Args = GTMOAuth2AuthorizationArgs;
    using TokenFetchCallback = std::function<void(GTMOAuth2Authentication &auth, const std::shared_ptr<GTMHTTPFetcher> &fetcher,
                                                  const std::optional<Error> &error)>;
    // "Now" for expiry; the wall clock unless a test sets another.
    using DateSource = std::function<QDateTime()>;

    static const char *kGTMOAuth2RefreshTokenChanged;
    static const char *kGTMOAuth2FetchStarted;
    static const char *kGTMOAuth2FetchStopped;
    // The provider refused the refresh token ("invalid_grant"): sign in again.
    static const char *kGTMOAuth2SignInRequired;
    static const char *kGTMOAuth2FetcherKey; // "fetcher"
    static const char *kGTMOAuth2FetchTypeKey; // "FetchType"
    static const char *kGTMOAuth2FetchTypeToken; // "token"
    static const char *kGTMOAuth2FetchTypeRefresh; // "refresh"
    static const char *kGTMOAuth2FetchTypeUserInfo; // "userInfo"
    // Refresh when fewer seconds than this remain.
    static constexpr int kRefreshMarginSeconds = 60;

    static std::shared_ptr<GTMOAuth2Authentication> create();
    static std::shared_ptr<GTMOAuth2Authentication>
    authenticationWithServiceProvider(const QString &serviceProvider, const QUrl &tokenURL, const QString &redirectURI,
                                      const QString &clientID, const QString &clientSecret);
    ~GTMOAuth2Authentication() override;
    GTMOAuth2Authentication(const GTMOAuth2Authentication &) = delete;
    GTMOAuth2Authentication &operator=(const GTMOAuth2Authentication &) = delete;

    // Client and endpoint.
    QString clientID() const;
    void setClientID(const QString &id);
    QString clientSecret() const;
    void setClientSecret(const QString &secret);
    QString redirectURI() const;
    void setRedirectURI(const QString &uri);
    QUrl tokenURL() const;
    void setTokenURL(const QUrl &url);
    QVariantMap additionalTokenRequestParameters() const;
    void setAdditionalTokenRequestParameters(const QVariantMap &parameters);
    // The PKCE verifier sent with the next authorization-code exchange only.
    void setCodeVerifier(const QString &verifier);

    // Token values (setting a null value removes the key).
    QVariantMap parameters() const;
    QString accessToken() const;
    void setAccessToken(const QString &token);
    QString refreshToken() const;
    void setRefreshToken(const QString &token);
    QString code() const;
    void setCode(const QString &code);
    QString errorString() const;
    void setErrorString(const QString &error);
    QString tokenType() const;
    void setTokenType(const QString &type);
    QString scope() const;
    void setScope(const QString &scope);
    // Seconds; 0 when absent.
    qint64 expiresIn() const;
    // Stores the value (nothing removes it) and updates the expiration date.
    void setExpiresIn(std::optional<qint64> seconds);
    QString serviceProvider() const;
    void setServiceProvider(const QString &provider);
    QString userEmail() const override;
    void setUserEmail(const QString &email);
    QString userEmailIsVerified() const; // "1" or "0"
    void setUserEmailIsVerified(const QString &verified);
    QDateTime expirationDate() const; // invalid when unknown
    void setExpirationDate(const QDateTime &date);
    void setDateSource(DateSource source);

    // YES when the refresh token, or without one the access token, is not empty.
    bool canAuthorize() const;
    bool shouldRefreshAccessToken() const;

    // Merging replies.
    void setKeysForResponseDictionary(const QVariantMap &dict);
    void setKeysForResponseString(const QString &responseString);
    void setKeysForResponseJSONData(const QByteArray &data);
    void setKeysForPersistenceResponseString(const QString &s) { setKeysForResponseString(s); }
    // The keychain's form: refresh token (else access token), provider, e-mail, verified.
    QString persistenceResponseString() const;
    void updateExpirationDate();
    bool primeForRefresh() override;
    void reset();

    // Authorizing. The asynchronous forms call back on the calling thread's
    // event loop (which it must run); the one-argument form signs at once
    // without refreshing and answers whether it did.
    void authorizeRequest(URLRequest &request, Completion completionHandler) override;
    void authorizeRequestDelegate(URLRequest &request, Args::DelegateCallback delegate);
    bool authorizeRequest(URLRequest &request);
    void stopAuthorization() override;
    // Drops one waiting request (the fetcher that made it stopped).
    void stopAuthorizationForRequest(const URLRequest &request) override;
    bool isAuthorizingRequest(const URLRequest &request) const override;
    bool isAuthorizedRequest(const URLRequest &request) const override;
    // Whether url may carry the bearer token at all (https or all requests, allowed host).
    bool isEligibleURL(const QUrl &url) const;
    // Runs this thread's event loop until no refresh runs or the time is up;
    // YES when none runs (never on the GUI thread).
    bool waitForCompletionWithTimeout(double seconds);

    // The token request: a refresh with a refresh token, else the code
    // exchange; null (and callback never called) when there is neither, or
    // null after calling back with HTTP-status code -1 when it cannot start.
    std::shared_ptr<GTMHTTPFetcher> beginTokenFetchWithDelegate(TokenFetchCallback callback);

    std::shared_ptr<GTMHTTPFetcherService> fetcherService() const { return m_fetcherService.lock(); }
    void setFetcherService(const std::shared_ptr<GTMHTTPFetcherService> &service) { m_fetcherService = service; }
    bool shouldAuthorizeAllRequests() const { return m_shouldAuthorizeAllRequests; }
    void setShouldAuthorizeAllRequests(bool all) { m_shouldAuthorizeAllRequests = all; }
    QVariant userData;
    QVariantMap properties() const;
    void setProperty(const QString &key, const QVariant &value); // an invalid value removes
    QVariant propertyForKey(const QString &key) const;

    // "GTMOAuth2Authentication 0x…: {…}", secrets shown by their length only.
    QString description() const;

    // Class helpers.
    static QString encodedOAuthValueForString(const QString &s);
    static QString encodedQueryParametersForDictionary(const QVariantMap &dict);
    static QString unencodedOAuthParameterForString(const QString &s);
    static std::optional<QVariantMap> dictionaryWithResponseString(const QString &responseString);
    static std::optional<QVariantMap> dictionaryWithResponseData(const QByteArray &data);
    static std::optional<QVariantMap> dictionaryWithJSONData(const QByteArray &data);
    static QString scopeWithStrings(const QStringList &scopes);
    static QString userAgent();

private:
    GTMOAuth2Authentication();
    QString stringParameter(const char *key) const;
    void setStringParameter(const char *key, const QString &value);
    QDateTime now() const;
    bool shouldRefreshLocked(const QDateTime &time) const;
    void updateExpirationDateLocked(const QDateTime &time);
    void authorizeRequestArgs(const std::shared_ptr<Args> &args);
    void authorizeRequestImmediateArgs(const std::shared_ptr<Args> &args);
    void deliverOnRecordedThread(const std::shared_ptr<Args> &args);
    void finishedRefresh(quint64 generation, const std::optional<Error> &error);
    void tokenFetcherFinished(const std::shared_ptr<GTMHTTPFetcher> &fetcher, const QByteArray &data, std::optional<Error> error,
                              const TokenFetchCallback &callback, bool isRefresh);
    void clearRevokedGrant();
    void postNotification(const char *name, const QVariantMap &userInfo = {});

    mutable std::mutex m_mutex; // every field below but the atomics
    QString m_clientID;
    QString m_clientSecret;
    QString m_redirectURI;
    QString m_codeVerifier;
    QVariantMap m_parameters;
    QUrl m_tokenURL;
    QDateTime m_expirationDate;
    QVariantMap m_additionalTokenRequestParameters;
    QVariantMap m_properties;
    DateSource m_dateSource;
    std::shared_ptr<GTMHTTPFetcher> m_refreshFetcher;
    bool m_isRefreshing = false;
    quint64 m_refreshGeneration = 0; // tells a finished refresh from a stopped one
    QList<std::shared_ptr<Args>> m_authorizationQueue;
    QList<std::shared_ptr<Args>> m_delivering; // handed to their thread, not yet run
    std::weak_ptr<GTMHTTPFetcherService> m_fetcherService;
    std::atomic<bool> m_shouldAuthorizeAllRequests{false};
};

} // namespace tw
