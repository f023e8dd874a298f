#pragma once
// The screen on which the user signs in to the document service: the
// provider's authorization page in a web view, driven by a GTMOAuth2SignIn,
// with back and forward buttons on the right of the navigation bar and
// Cancel on the left. When the sign-in ends the tokens go to the keychain
// item (GTMOAuth2Keychain) and the end is reported once.
//
// Each screen has a web profile of its own, off the record: nothing the
// provider's page stores outlives the screen, and its cookies are deleted
// when the screen goes. Certificates are verified as everywhere.
//
// Cancel forgets the delegate (it is not called), then dismisses the modal
// presentation; a completion handler still hears of the closed window
// (-1000). Main thread only; nothing here blocks on the network.
#include "gdata/GTMOAuth2Authentication.h"
#include "gdata/GTMOAuth2SignIn.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

#include <QDateTime>
#include <QPointer>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

namespace tw {

class Button;
class GTMOAuth2ViewControllerTouch;

// The one who presented the screen: told once when the sign-in ends
// (viewController:finishedWithAuth:error:), never after Cancel.
class GTMOAuth2ViewControllerTouchDelegate {
public:
    virtual ~GTMOAuth2ViewControllerTouchDelegate() = default;
    virtual void viewController(GTMOAuth2ViewControllerTouch *controller, const std::shared_ptr<GTMOAuth2Authentication> &auth,
                                const std::optional<Error> &error) = 0;
};

class GTMOAuth2ViewControllerTouch : public ViewController, private WebViewDelegate {
    Q_OBJECT
public:
    using CompletionHandler =
        std::function<void(GTMOAuth2ViewControllerTouch *controller, const std::shared_ptr<GTMOAuth2Authentication> &auth,
                           const std::optional<Error> &error)>;
    // "Now" for the clock check; the wall clock unless a test sets another.
    using DateSource = std::function<QDateTime()>;

    static const char *kGTMOAuth2WebViewStartedLoading;
    static const char *kGTMOAuth2WebViewStoppedLoading;
    static const char *kGTMOAuth2WebViewKey;
    static const char *kGTMOAuth2WebViewStopKindKey;
    static const char *kGTMOAuth2WebViewFinished; // "finished"
    static const char *kGTMOAuth2WebViewFailed; // "failed"
    static const char *kGTMOAuth2WebViewCancelled; // "cancelled"
    // The account of every keychain item of this screen.
    static const char *kGTMOAuth2AccountName; // "OAuth"

    // A sign-in with the provider's standard authentication and
    // authorization URL. The delegate is kept until the end or Cancel.
    GTMOAuth2ViewControllerTouch(const QString &scope, const QString &clientID, const QString &clientSecret,
                                 const QString &keychainItemName, std::shared_ptr<GTMOAuth2ViewControllerTouchDelegate> delegate);
    GTMOAuth2ViewControllerTouch(const QString &scope, const QString &clientID, const QString &clientSecret,
                                 const QString &keychainItemName, CompletionHandler handler);
    GTMOAuth2ViewControllerTouch(std::shared_ptr<GTMOAuth2Authentication> auth, const QUrl &authorizationURL,
                                 const QString &keychainItemName, std::shared_ptr<GTMOAuth2ViewControllerTouchDelegate> delegate);
    GTMOAuth2ViewControllerTouch(std::shared_ptr<GTMOAuth2Authentication> auth, const QUrl &authorizationURL,
                                 const QString &keychainItemName, CompletionHandler handler);
    ~GTMOAuth2ViewControllerTouch() override;

    // Starts the sign-in, once; call after presenting the screen.
    void loadBegin();
    // Ends without telling anyone; later navigations are not examined.
    void cancelSigningIn();

    // The keychain item of a sign-in: GTMOAuth2Keychain's functions, named
    // here too for the callers of the sign-in screen.
    static std::shared_ptr<GTMOAuth2Authentication> authForGoogleFromKeychainForName(const QString &name, const QString &clientID,
                                                                                     const QString &clientSecret);
    static bool authorizeFromKeychainForName(const QString &name, const std::shared_ptr<GTMOAuth2Authentication> &auth);
    static bool removeAuthFromKeychainForName(const QString &name);
    static bool saveParamsToKeychainForName(const QString &name, const std::shared_ptr<GTMOAuth2Authentication> &auth);
    static void revokeTokenForGoogleAuthentication(const std::shared_ptr<GTMOAuth2Authentication> &auth);

    std::shared_ptr<GTMOAuth2Authentication> authentication() const { return m_signIn->authentication(); }
    const std::shared_ptr<GTMOAuth2SignIn> &signIn() const { return m_signIn; }
    const QString &keychainItemName() const { return m_keychainItemName; }
    void setKeychainItemName(const QString &name) { m_keychainItemName = name; }
    bool shouldUseKeychain() const { return !m_keychainItemName.isEmpty(); }
    const QString &initialHTMLString() const { return m_initialHTMLString; }
    void setInitialHTMLString(const QString &html) { m_initialHTMLString = html; }
    const QUrl &browserCookiesURL() const { return m_browserCookiesURL; }
    void setBrowserCookiesURL(const QUrl &url) { m_browserCookiesURL = url; }
    double networkLossTimeoutInterval() const { return m_signIn->networkLossTimeoutInterval(); }
    void setNetworkLossTimeoutInterval(double seconds) { m_signIn->setNetworkLossTimeoutInterval(seconds); }
    void setDateSource(DateSource source) { m_dateSource = std::move(source); }
    QVariant userData;
    QVariant propertyForKey(const QString &key) const { return m_properties.value(key); }
    void setProperty(const QString &key, const QVariant &value);

    // The screen's parts (from its layout).
    WebView *webView() const { return m_webView; }
    Button *backButton() const { return m_backButton; }
    Button *forwardButton() const { return m_forwardButton; }
    View *navButtonsView() const { return m_navButtonsView; }
    BarButtonItemPtr rightBarButtonItem() const { return m_rightBarButtonItem; }

    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void setUp(std::shared_ptr<GTMOAuth2Authentication> auth, const QUrl &authorizationURL, const QString &keychainItemName);
    void pushCancelButton();
    void popView();
    void displayRequest(const std::optional<URLRequest> &request);
    void signInFinished(const std::shared_ptr<GTMOAuth2Authentication> &auth, const std::optional<Error> &error);
    void notifyWebViewStartedLoading();
    void notifyWebViewStoppedLoading(const char *kind);
    void updateUI();
    void titleMayHaveChanged();
    void handleLoadFailure(const Error &error);
    // Runs fn after ms on the GUI thread's clock, unless the screen is gone.
    void later(qint64 ms, std::function<void()> fn);

    // WebViewDelegate
    bool shouldStartLoadWithRequest(WebView *, const QUrl &url, UIWebViewNavigationType) override;
    void webViewDidStartLoad(WebView *) override;
    void webViewDidFinishLoad(WebView *) override;
    void didFailLoadWithError(WebView *, const WebError &error) override;

    Button *m_backButton = nullptr;
    Button *m_forwardButton = nullptr;
    View *m_navButtonsView = nullptr;
    BarButtonItemPtr m_rightBarButtonItem;
    QPointer<WebView> m_webView; // the window may take the view away before this screen goes
    std::shared_ptr<GTMOAuth2SignIn> m_signIn;
    std::optional<URLRequest> m_request;
    std::shared_ptr<GTMOAuth2ViewControllerTouchDelegate> m_delegate;
    CompletionHandler m_completionBlock;
    QString m_keychainItemName;
    QString m_initialHTMLString;
    QUrl m_browserCookiesURL;
    QVariantMap m_properties;
    DateSource m_dateSource;
    QString m_lastTitle;
    QUrl m_lastTitleURL;
    bool m_isInsideShouldAutorotateToInterfaceOrientation = false;
    bool m_isViewShown = false;
    bool m_didViewAppear = false;
    bool m_hasNotifiedWebViewStartedLoading = false;
    bool m_hasCalledFinished = false;
    bool m_hasDoneFinalRedirect = false;
    bool m_didDismissSelf = false;
};

} // namespace tw
