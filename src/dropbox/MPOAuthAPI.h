#pragma once
// The OAuth 1.0 / 1.0a exchange with a provider (request token, the user's
// authorization in the browser, access token, automatic refresh of an
// expiring access token) and signed calls with the resulting credentials.
// Provider problems arrive as notifications on the default centre; transport
// failures go to the delegate. Everything runs on the creating thread.
#include "dropbox/MPOAuth.h"
#include "platform/core/NotificationCenter.h"
#include "platform/net/URLConnection.h"

#include <QByteArray>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <memory>

namespace tw {

inline const QString kMPOAuthNotificationRequestTokenReceived = QStringLiteral("MPOAuthNotificationRequestTokenReceived");
inline const QString kMPOAuthNotificationRequestTokenRejected = QStringLiteral("MPOAuthNotificationRequestTokenRejected");
inline const QString kMPOAuthNotificationAccessTokenReceived = QStringLiteral("MPOAuthNotificationAccessTokenReceived");
inline const QString kMPOAuthNotificationAccessTokenRejected = QStringLiteral("MPOAuthNotificationAccessTokenRejected");
inline const QString kMPOAuthNotificationAccessTokenRefreshed = QStringLiteral("MPOAuthNotificationAccessTokenRefreshed");
inline const QString kMPOAuthNotificationErrorHasOccurred = QStringLiteral("MPOAuthNotificationErrorHasOccurred");
// Settings key: the access token's expiry, seconds since 2001-01-01 UTC.
inline const QString kMPOAuthTokenRefreshDateDefaultsKey = QStringLiteral("MPOAuthAutomaticTokenRefreshLastExpiryDate");

// One signed request and the reading of the provider's OAuth replies.
class MPOAuthAPIRequestLoader : public URLConnectionDelegate {
public:
    using Finished = std::function<void(MPOAuthAPIRequestLoader &)>;
    using Failed = std::function<void(MPOAuthAPIRequestLoader &, const Error &)>;

    MPOAuthAPIRequestLoader(std::shared_ptr<MPOAuthCredentialConcreteStore> credentials, MPOAuthURLRequest request);

    void setFinished(Finished f) { m_finished = std::move(f); }
    void setFailed(Failed f) { m_failed = std::move(f); }
    // Signs and starts the request; synchronously waits for the end when asked.
    void loadSynchronously(bool synchronous);

    const QByteArray &data() const { return m_data; }
    const URLResponse &response() const { return m_response; }
    QString responseString() const;
    // The OAuth parameters of a token or problem reply (empty otherwise).
    const StringPairs &oauthParameters() const { return m_oauthParameters; }
    const std::optional<Error> &error() const { return m_error; }
    const MPOAuthURLRequest &oauthRequest() const { return m_request; }
    // Reads a provider's reply text (its HTTP status beside it): a problem
    // reply posts its notifications; a token reply moves the tokens of the
    // store and posts its notification. Answers the reply's OAuth
    // parameters, empty for a reply that holds none.
    static StringPairs readOAuthReply(const QString &text, int statusCode, MPOAuthCredentialConcreteStore &store);

private:
    void didReceiveResponse(URLConnection &, const URLResponse &response) override { m_response = response; }
    void didReceiveData(URLConnection &, const QByteArray &data) override { m_data += data; }
    void didFinishLoading(URLConnection &) override;
    void didFailWithError(URLConnection &, const Error &error) override;
    void interrogateResponseForOAuthData();

    std::shared_ptr<MPOAuthCredentialConcreteStore> m_credentials;
    MPOAuthURLRequest m_request;
    std::unique_ptr<URLConnection> m_connection;
    URLResponse m_response;
    QByteArray m_data;
    StringPairs m_oauthParameters;
    std::optional<Error> m_error;
    Finished m_finished;
    Failed m_failed;
    bool m_done = false;
};

class MPOAuthAuthenticationMethodOAuthDelegate {
public:
    virtual ~MPOAuthAuthenticationMethodOAuthDelegate() = default;
    virtual QUrl callbackURLForCompletedUserAuthorization() { return {}; }
    // NO keeps the authorization page closed (the caller shows it itself).
    virtual bool automaticallyRequestAuthenticationFromURL(const QUrl &, const QUrl &) { return true; }
    virtual QString oauthVerifierForCompletedUserAuthorization() { return {}; }
    virtual void authenticationDidFailWithError(const Error &) {}
};

class MPOAuthAPI;

// The three-step exchange; the configuration gives its three URLs.
class MPOAuthAuthenticationMethodOAuth {
public:
    MPOAuthAuthenticationMethodOAuth(MPOAuthAPI *api, const QVariantMap &configuration);
    ~MPOAuthAuthenticationMethodOAuth();

    // Reads the provider configuration (a property list: domain → preferred
    // methods and their URLs) and makes the method for the authentication URL.
    static std::unique_ptr<MPOAuthAuthenticationMethodOAuth> forURL(MPOAuthAPI *api, const QUrl &authenticationURL);
    // Where the provider configuration is read ("oauthAutoConfig.plist" among the resources unless set).
    static void setConfigurationPath(const QString &path);

    void authenticate();
    void refreshAccessToken();
    void setTokenRefreshInterval(int seconds);
    bool isRefreshTimerActive() const { return m_refreshTimer.isActive(); }
    bool oauth10aModeActive() const { return m_oauth10aModeActive; }

    void setDelegate(MPOAuthAuthenticationMethodOAuthDelegate *delegate) { m_delegate = delegate; }
    QUrl requestTokenURL() const { return m_requestTokenURL; }
    QUrl authorizeTokenURL() const { return m_authorizeTokenURL; }
    QUrl accessTokenURL() const { return m_accessTokenURL; }

private:
    void requestTokenStep();
    void accessTokenStep();
    void requestTokenReceived(const QVariantMap &parameters);
    void accessTokenReceived(const QVariantMap &parameters);
    void load(const QUrl &url, const StringPairs &parameters, MPOAuthAPIRequestLoader::Finished finished = {});

    MPOAuthAPI *m_api;
    QUrl m_requestTokenURL;
    QUrl m_authorizeTokenURL;
    QUrl m_accessTokenURL;
    bool m_oauth10aModeActive = false;
    MPOAuthAuthenticationMethodOAuthDelegate *m_delegate = nullptr;
    QTimer m_refreshTimer;
    std::vector<NotificationCenter::Token> m_observers;
    std::vector<std::unique_ptr<MPOAuthAPIRequestLoader>> m_loaders;
};

class MPOAuthAPI {
public:
    enum AuthenticationState { NotAuthenticated = 0, Authenticated = 2 };
    enum SignatureScheme { PlainText = 0, HMACSHA1 = 1, RSASHA1 = 2 };

    MPOAuthAPI(const QHash<QString, QString> &credentials, const QUrl &authenticationURL, const QUrl &baseURL,
               bool autoStart = true);
    ~MPOAuthAPI();

    void authenticate(); // throws when there is no consumer key
    bool isAuthenticated() const { return m_authenticationState == Authenticated; }
    AuthenticationState authenticationState() const { return m_authenticationState; }
    void setAuthenticationState(AuthenticationState state) { m_authenticationState = state; }
    SignatureScheme signatureScheme() const { return m_signatureScheme; }
    void setSignatureScheme(SignatureScheme scheme);

    const std::shared_ptr<MPOAuthCredentialConcreteStore> &credentials() const { return m_credentials; }
    MPOAuthAuthenticationMethodOAuth *authenticationMethod() const { return m_authenticationMethod.get(); }
    QUrl baseURL() const { return m_baseURL; }
    QUrl authenticationURL() const { return m_authenticationURL; }

    // A signed request of the method (resolved against the URL) with the
    // parameters; the loader reports through its callbacks. Throws
    // "MPOAuthNilMethodRequestException" when neither a method nor a path or
    // query is given.
    MPOAuthAPIRequestLoader *performMethod(const QString &method, const QUrl &url, const StringPairs &parameters,
                                           const QString &httpMethod = QStringLiteral("GET"));
    // The same, waited for in a local event loop (never on the GUI thread); the reply's bytes.
    QByteArray dataForURL(const QUrl &url, const QString &method, const StringPairs &parameters = {});

    QString credentialNamed(const QString &name) const { return m_credentials->credentialNamed(name); }
    void setCredential(const QString &value, const QString &name) { m_credentials->setCredential(value, name); }
    void removeCredentialNamed(const QString &name) { m_credentials->removeCredentialNamed(name); }
    void discardCredentials();

private:
    std::shared_ptr<MPOAuthCredentialConcreteStore> m_credentials;
    QUrl m_baseURL;
    QUrl m_authenticationURL;
    std::unique_ptr<MPOAuthAuthenticationMethodOAuth> m_authenticationMethod;
    SignatureScheme m_signatureScheme = HMACSHA1;
    AuthenticationState m_authenticationState = NotAuthenticated;
    std::vector<std::unique_ptr<MPOAuthAPIRequestLoader>> m_activeLoaders;
};

} // namespace tw
