#pragma once
// One OAuth 2 sign-in of an installed application, without a screen: builds
// the authorization request the sign-in screen shows, recognises the answer
// (in the page title or in a redirect), exchanges the code for tokens,
// fetches the user's e-mail address and reports the end exactly once.
//
// The authorization request carries a random "state" and a PKCE S256
// challenge; an answer whose state differs is refused, and a title answer is
// taken only from a page on the authorization URL's host. Runs on the GUI
// thread: the screen's calls, the fetches, the reachability watch and the
// 30 s network-loss timer (on Clock::current()) all arrive there.
#include "gdata/GTMOAuth2Authentication.h"
#include "platform/net/NetworkReachability.h"
#include "platform/core/Timer.h"

#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

namespace tw {

class GTMOAuth2SignIn : public std::enable_shared_from_this<GTMOAuth2SignIn> {
public:
    // A request: show this page; none: close the page.
    using WebRequestCallback = std::function<void(GTMOAuth2SignIn &signIn, const std::optional<URLRequest> &request)>;
    using FinishedCallback = std::function<void(GTMOAuth2SignIn &signIn, const std::shared_ptr<GTMOAuth2Authentication> &auth,
                                                const std::optional<Error> &error)>;

    static const char *kGTMOAuth2UserSignedIn;
    static const char *kGTMOAuthNetworkLost;
    static const char *kGTMOAuthNetworkFound;
    static constexpr double kDefaultNetworkLossTimeoutInterval = 30.0;

    static std::shared_ptr<GTMOAuth2SignIn> create(std::shared_ptr<GTMOAuth2Authentication> authentication,
                                                   const QUrl &authorizationURL, WebRequestCallback webRequest,
                                                   FinishedCallback finished);
    ~GTMOAuth2SignIn();
    GTMOAuth2SignIn(const GTMOAuth2SignIn &) = delete;
    GTMOAuth2SignIn &operator=(const GTMOAuth2SignIn &) = delete;

    // The provider's endpoints (the hosts are settings).
    static QUrl googleAuthorizationURL();
    static QUrl googleTokenURL();
    static QUrl googleRevocationURL();
    static QUrl googleUserInfoURL();
    static QString nativeClientRedirectURI(); // "urn:ietf:wg:oauth:2.0:oob"
    static QString googleUserInfoEmailScope();
    static QString googleUserInfoProfileScope();
    static std::shared_ptr<GTMOAuth2Authentication>
    standardGoogleAuthenticationForScope(const QString &scope, const QString &clientID, const QString &clientSecret);
    // Revokes the token at the provider (reply ignored), then resets auth.
    static void revokeTokenForGoogleAuthentication(const std::shared_ptr<GTMOAuth2Authentication> &auth);

    // Shows the authorization page; YES.
    bool startSigningIn();
    // Stops everything and closes the page; no final callback.
    void cancelSigningIn();

    // Answers from the screen. YES from titleChanged/requestRedirectedToRequest:
    // the answer was recognised (for a redirect the screen refuses the navigation).
    bool titleChanged(const QString &title, const QUrl &pageURL);
    bool requestRedirectedToRequest(const URLRequest &redirectedRequest);
    bool cookiesChanged() { return false; }
    // YES when the authorization page itself failed (the sign-in then ends).
    bool loadFailedWithError(const Error &error);
    void windowWasClosed();

    std::shared_ptr<GTMOAuth2Authentication> authentication() const { return m_authentication; }
    const QUrl &authorizationURL() const { return m_authorizationURL; }
    const QVariantMap &additionalAuthorizationParameters() const { return m_additionalAuthorizationParameters; }
    void setAdditionalAuthorizationParameters(const QVariantMap &p) { m_additionalAuthorizationParameters = p; }
    bool hasHandledCallback() const { return m_hasHandledCallback; }
    std::shared_ptr<GTMHTTPFetcher> pendingFetcher() const { return m_pendingFetcher; }
    bool shouldFetchGoogleUserEmail() const { return m_shouldFetchGoogleUserEmail; }
    void setShouldFetchGoogleUserEmail(bool fetch) { m_shouldFetchGoogleUserEmail = fetch; }
    bool shouldFetchGoogleUserProfile() const { return m_shouldFetchGoogleUserProfile; }
    void setShouldFetchGoogleUserProfile(bool fetch) { m_shouldFetchGoogleUserProfile = fetch; }
    const QVariantMap &userProfile() const { return m_userProfile; }
    double networkLossTimeoutInterval() const { return m_networkLossTimeoutInterval; }
    void setNetworkLossTimeoutInterval(double seconds) { m_networkLossTimeoutInterval = seconds; }
    // The "state" sent with the authorization request (empty before start).
    const QString &state() const { return m_state; }
    QVariant userData;

private:
    GTMOAuth2SignIn(std::shared_ptr<GTMOAuth2Authentication> authentication, const QUrl &authorizationURL,
                    WebRequestCallback webRequest, FinishedCallback finished);
    URLRequest authorizationRequest();
    bool acceptsAnswer(const QVariantMap &answer) const;
    void handleCallbackReached();
    void closeTheWindow();
    void tokenFetchFinished(const std::optional<Error> &error);
    void fetchGoogleUserInfo();
    void userInfoFetchFinished(const QByteArray &data, const std::optional<Error> &error);
    void invokeFinalCallbackWithError(const std::optional<Error> &error);
    void startReachabilityCheck();
    void stopReachabilityCheck();
    void reachabilityChanged(bool reachable);
    void networkLossTimerFired();

    std::shared_ptr<GTMOAuth2Authentication> m_authentication;
    QUrl m_authorizationURL;
    QVariantMap m_additionalAuthorizationParameters;
    WebRequestCallback m_webRequest;
    FinishedCallback m_finished;
    bool m_hasHandledCallback = false;
    std::shared_ptr<GTMHTTPFetcher> m_pendingFetcher;
    bool m_shouldFetchGoogleUserEmail = false;
    bool m_shouldFetchGoogleUserProfile = false;
    QVariantMap m_userProfile;
    QString m_state;
    std::unique_ptr<NetworkReachability> m_reachability;
    std::shared_ptr<Timer> m_networkLossTimer;
    double m_networkLossTimeoutInterval = kDefaultNetworkLossTimeoutInterval;
    bool m_hasNotifiedNetworkLoss = false;
};

} // namespace tw
