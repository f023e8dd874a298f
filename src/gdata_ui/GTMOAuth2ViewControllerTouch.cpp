/*
 * Shows the provider's sign-in page in a web view and carries events between it and the
 * GTMOAuth2SignIn object that runs the exchange. loadBegin starts the sign-in, whose requests come
 * back through displayRequest: a request loads a page, none closes the screen. Titles, navigations
 * and load failures go the other way, until the sign-in reports its end to signInFinished, which
 * stores the result and tells the delegate or the completion block. Flags keep the end and the
 * closing from being handled twice. Several calls into the sign-in first take a strong reference,
 * because a callback may release the screen.
 */
#include "gdata_ui/GTMOAuth2ViewControllerTouch.h"

#include "gdata/GTMOAuth2Keychain.h"
#include "gdata/GTMOAuth2Settings.h"
#include "platform/core/Clock.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/LayoutCheck.h"
#include "platform/ui/NavigationController.h"

#include <QPointer>
#include <QWebEngineView>

namespace tw {

const char *GTMOAuth2ViewControllerTouch::kGTMOAuth2WebViewStartedLoading = "kGTMOAuth2WebViewStartedLoading";
const char *GTMOAuth2ViewControllerTouch::kGTMOAuth2WebViewStoppedLoading = "kGTMOAuth2WebViewStoppedLoading";
const char *GTMOAuth2ViewControllerTouch::kGTMOAuth2WebViewKey = "kGTMOAuth2WebViewKey";
const char *GTMOAuth2ViewControllerTouch::kGTMOAuth2WebViewStopKindKey = "kGTMOAuth2WebViewStopKindKey";
const char *GTMOAuth2ViewControllerTouch::kGTMOAuth2WebViewFinished = "finished";
const char *GTMOAuth2ViewControllerTouch::kGTMOAuth2WebViewFailed = "failed";
const char *GTMOAuth2ViewControllerTouch::kGTMOAuth2WebViewCancelled = "cancelled";
const char *GTMOAuth2ViewControllerTouch::kGTMOAuth2AccountName = GTMOAuth2Keychain::kAccountName;

namespace {

// Before this instant (2011-01-01 00:00:00 UTC) the device clock is wrong,
// and the provider's page would refuse the sign-in.
constexpr qint64 kEarliestPlausibleClock = 1293840000;

// The time is converted to UTC before formatting, which is what makes the literal +0000 in the
// pattern true for a local time as well.
QString clockPage(const QDateTime &now)
{
    return QStringLiteral("<html><body><div align=center><font size='7'>&#x231A; ?<br><i>System Clock Incorrect</i>"
                          "<br>%1</font></div></body></html>")
        .arg(now.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000")));
}

Error errorFromWebError(const WebError &webError)
{
    Error error;
    error.domain = QStringLiteral("NSURLErrorDomain");
    error.code = webError.code;
    error.localizedDescription = webError.description;
    error.userInfo.insert(QStringLiteral("NSErrorFailingURLKey"), webError.url);
    return error;
}

// A grant the provider no longer honours leaves nothing usable in the item:
// it goes when the authentication says a new sign-in is required. The watch
// lives in the authentication's properties, so it ends with it.
} // namespace

// The constructors differ in where the authentication comes from and in who hears the end, a
// delegate or a completion block. The work they share is in setUp.
GTMOAuth2ViewControllerTouch::GTMOAuth2ViewControllerTouch(const QString &scope, const QString &clientID,
                                                           const QString &clientSecret, const QString &keychainItemName,
                                                           std::shared_ptr<GTMOAuth2ViewControllerTouchDelegate> delegate)
    : m_delegate(std::move(delegate))
{
    setUp(GTMOAuth2SignIn::standardGoogleAuthenticationForScope(scope, clientID, clientSecret),
          GTMOAuth2SignIn::googleAuthorizationURL(), keychainItemName);
}

GTMOAuth2ViewControllerTouch::GTMOAuth2ViewControllerTouch(const QString &scope, const QString &clientID,
                                                           const QString &clientSecret, const QString &keychainItemName,
                                                           CompletionHandler handler)
    : m_completionBlock(std::move(handler))
{
    setUp(GTMOAuth2SignIn::standardGoogleAuthenticationForScope(scope, clientID, clientSecret),
          GTMOAuth2SignIn::googleAuthorizationURL(), keychainItemName);
}

GTMOAuth2ViewControllerTouch::GTMOAuth2ViewControllerTouch(std::shared_ptr<GTMOAuth2Authentication> auth,
                                                           const QUrl &authorizationURL, const QString &keychainItemName,
                                                           std::shared_ptr<GTMOAuth2ViewControllerTouchDelegate> delegate)
    : m_delegate(std::move(delegate))
{
    setUp(std::move(auth), authorizationURL, keychainItemName);
}

GTMOAuth2ViewControllerTouch::GTMOAuth2ViewControllerTouch(std::shared_ptr<GTMOAuth2Authentication> auth,
                                                           const QUrl &authorizationURL, const QString &keychainItemName,
                                                           CompletionHandler handler)
    : m_completionBlock(std::move(handler))
{
    setUp(std::move(auth), authorizationURL, keychainItemName);
}

// The web view was given a plain pointer to this screen as its delegate, so the pointer is cleared
// before the screen goes; a late page event would otherwise call into a destroyed object.
GTMOAuth2ViewControllerTouch::~GTMOAuth2ViewControllerTouch()
{
    if (m_webView)
        m_webView->setDelegate(nullptr);
}

void GTMOAuth2ViewControllerTouch::setUp(std::shared_ptr<GTMOAuth2Authentication> auth, const QUrl &authorizationURL,
                                         const QString &keychainItemName)
{
    // The sign-in is shared and may outlive the screen, for example while a fetch is pending. Its
    // callbacks therefore hold a QPointer, which turns null when the screen is destroyed, and then
    // do nothing.
    const QPointer<GTMOAuth2ViewControllerTouch> self(this);
    m_signIn = GTMOAuth2SignIn::create(
        std::move(auth), authorizationURL,
        [self](GTMOAuth2SignIn &, const std::optional<URLRequest> &request) {
            if (self)
                self->displayRequest(request);
        },
        [self](GTMOAuth2SignIn &, const std::shared_ptr<GTMOAuth2Authentication> &auth, const std::optional<Error> &error) {
            if (self)
                self->signInFinished(auth, error);
        });
    const QString host = authorizationURL.host();
    const QString domain = GTMOAuth2Settings::providerDomain();
    // An empty domain is ruled out first because every string ends with the empty string, so any
    // host would pass the test.
    if (!domain.isEmpty() && host.endsWith(domain, Qt::CaseInsensitive))
        m_browserCookiesURL = QUrl(QStringLiteral("https://%1/").arg(host));
    m_keychainItemName = keychainItemName;
}

// An invalid QVariant removes the key, so a stored property is never an invalid value.
void GTMOAuth2ViewControllerTouch::setProperty(const QString &key, const QVariant &value)
{
    if (value.isValid())
        m_properties.insert(key, value);
    else
        m_properties.remove(key);
}

// ---- the screen

void GTMOAuth2ViewControllerTouch::loadView()
{
    auto *root = new View(Device::applicationFrame());
    root->setBackgroundColor(Qt::white);
    m_webView = new WebView(root->bounds(), WebView::Profile::OffTheRecord);
    m_webView->setDelegate(this);
    root->addSubview(m_webView);
    // The answer may stand in the title, and a page can change its title after it has loaded, so
    // the signal is watched besides the end of each load. With this as context the connection ends
    // with the screen.
    QObject::connect(m_webView->engineView(), &QWebEngineView::titleChanged, this, [this] { titleMayHaveChanged(); });

    // Two buttons 30 wide with a gap of 10 fill the width of 70: the second starts at 40 and ends
    // at 70.
    m_navButtonsView = new View(CGRectMake(0, 0, 70, 30));
    m_backButton = new Button(UIButtonType::Custom, CGRectMake(0, 0, 30, 30));
    m_forwardButton = new Button(UIButtonType::Custom, CGRectMake(40, 0, 30, 30));
    m_backButton->setTitle(QStringLiteral("\u25C0"), UIControlStateNormal);
    m_forwardButton->setTitle(QStringLiteral("\u25B6"), UIControlStateNormal);
    for (Button *b : {m_backButton, m_forwardButton}) {
        b->setTitleColor(QColor(30, 50, 90), UIControlStateNormal);
        b->setTitleColor(QColor(30, 50, 90, 70), UIControlStateDisabled);
        // There is no history yet; updateUI enables the buttons as loads start and finish.
        b->setEnabled(false);
        m_navButtonsView->addSubview(b);
    }
    m_backButton->addTarget([this](Control *) { m_webView->goBack(); }, UIControlEventTouchUpInside);
    m_forwardButton->addTarget([this](Control *) { m_webView->goForward(); }, UIControlEventTouchUpInside);
    m_rightBarButtonItem = std::make_shared<BarButtonItem>(m_navButtonsView);
    // The page is the title: the bar carries only Cancel and the page buttons.
    setMeantUntitled(root);
    setView(root);
}

void GTMOAuth2ViewControllerTouch::viewDidLoad()
{
    // The web view already exists here, as loadView made it. The initial page stays until
    // displayRequest replaces it with the provider's.
    if (!m_initialHTMLString.isEmpty())
        m_webView->loadHTMLString(m_initialHTMLString);
    navigationItem().setRightBarButtonItem(m_rightBarButtonItem);
    const QPointer<GTMOAuth2ViewControllerTouch> self(this);
    navigationItem().setLeftBarButtonItem(std::make_shared<BarButtonItem>(UIBarButtonSystemItem::Cancel, [self] {
        if (self)
            self->pushCancelButton();
    }));
}

// didFailLoadWithError reads this flag to decide whether a failure is passed on at once or after a
// delay.
void GTMOAuth2ViewControllerTouch::viewDidAppear(bool) { m_didViewAppear = true; }

void GTMOAuth2ViewControllerTouch::viewWillDisappear(bool)
{
    // windowWasClosed() may lead to the final callback, whose receiver may drop the last
    // reference, while the web view is still needed below.
    const auto keep = weak_from_this().lock();
    // popView sets this flag before it pops, so a closing that the sign-in itself asked for is not
    // reported back to it as the user's.
    if (!m_didDismissSelf) {
        // The user closed the screen (Cancel) before the sign-in ended.
        notifyWebViewStoppedLoading(kGTMOAuth2WebViewCancelled);
        m_signIn->windowWasClosed();
    }
    // The provider must not keep the user signed in inside the application.
    if (m_webView)
        m_webView->deleteAllCookies();
}

bool GTMOAuth2ViewControllerTouch::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation)
{
    // The navigation controller asks its top screen, which is this one.
    if (m_isInsideShouldAutorotateToInterfaceOrientation)
        return true;
    NavigationController *nav = navigationController();
    if (!nav)
        return ViewController::shouldAutorotateToInterfaceOrientation(orientation);
    // The nested call comes back into this method and gets true there, which ends the recursion
    // and leaves the decision to the navigation controller. The flag must be cleared afterwards,
    // or later questions would all be answered with true.
    m_isInsideShouldAutorotateToInterfaceOrientation = true;
    const bool answer = nav->shouldAutorotateToInterfaceOrientation(orientation);
    m_isInsideShouldAutorotateToInterfaceOrientation = false;
    return answer;
}

// Starts the sign-in once; further calls return at the flag, which is set before the view loads so
// that a call made during loading returns too. view() forces loadView to run, since the code below
// needs the web view.
void GTMOAuth2ViewControllerTouch::loadBegin()
{
    if (m_isViewShown)
        return;
    m_isViewShown = true;
    view();
    NavigationController *nav = navigationController();
    // A translucent bar lies over the content, so the page is moved down by the bar's height and
    // shortened by as much, which keeps its lower edge in place. With bounds 460 high and a bar of
    // 40, the frame would start at 40 and be 420 high.
    if (nav && nav->navigationBar()->barStyle() == UIBarStyle::BlackTranslucent) {
        CGRect frame = view()->bounds();
        frame.origin.y += NavigationController::kBarHeight;
        frame.size.height -= NavigationController::kBarHeight;
        m_webView->setFrame(frame);
    }
    if (!m_signIn->startSigningIn())
        later(500, [this] { popView(); });
}

// Ends the sign-in without telling anyone. The finished flag and the dropped receivers come first,
// so that whatever the sign-in calls while it stops finds nobody to notify. The redirect flag then
// lets later navigations pass without being shown to the sign-in.
void GTMOAuth2ViewControllerTouch::cancelSigningIn()
{
    m_hasCalledFinished = true;
    m_delegate.reset();
    m_completionBlock = nullptr;
    m_signIn->cancelSigningIn();
    m_hasDoneFinalRedirect = true;
}

// Only the delegate is dropped here. The completion block stays, so an end that follows from
// windowWasClosed() in viewWillDisappear can still reach it. The navigation controller, when there
// is one, is what gets dismissed, and not just this screen.
void GTMOAuth2ViewControllerTouch::pushCancelButton()
{
    m_delegate.reset();
    ViewController *presented = navigationController() ? static_cast<ViewController *>(navigationController()) : this;
    presented->dismissViewControllerAnimated(true);
}

void GTMOAuth2ViewControllerTouch::popView()
{
    NavigationController *nav = navigationController();
    // Pops only while this screen is on top, so a screen pushed above it is not removed by
    // mistake. isViewLoaded() is asked before view(), which would load the view. The hidden view
    // marks a pop already made, and a second call returns here.
    if (!nav || nav->topViewController() != this || !isViewLoaded() || view()->isHidden())
        return;
    // Set before the pop, because viewWillDisappear reads it and would otherwise treat the pop as
    // a closing by the user.
    m_didDismissSelf = true;
    nav->popViewControllerAnimated(true);
    view()->setHidden(true);
}

// Called by the sign-in to show a page or, without a request, to close the screen. view() comes
// before the first use of the web view because a request may arrive before the view has loaded.
void GTMOAuth2ViewControllerTouch::displayRequest(const std::optional<URLRequest> &request)
{
    if (!request) {
        popView();
        return;
    }
    view();
    const QDateTime now = m_dateSource ? m_dateSource() : QDateTime::currentDateTimeUtc();
    // The limit itself still counts as wrong: 1293840000 gives the clock page, 1293840001 loads
    // the request. The request is not kept in the first case, and the sign-in is not told.
    if (now.toSecsSinceEpoch() <= kEarliestPlausibleClock) {
        m_webView->loadHTMLString(clockPage(now));
        return;
    }
    // Kept for the delayed load below, which reads the member when it runs, so that of two
    // requests within the 50 ms the newer one is loaded.
    m_request = request;
    if (m_initialHTMLString.isEmpty()) {
        m_webView->loadRequest(request->url);
        return;
    }
    // Lets the initial page draw before the provider's page replaces it.
    later(50, [this] {
        if (m_request)
            m_webView->loadRequest(m_request->url);
    });
}

void GTMOAuth2ViewControllerTouch::signInFinished(const std::shared_ptr<GTMOAuth2Authentication> &auth,
                                                  const std::optional<Error> &error)
{
    // True after cancelSigningIn as well, which is how a cancelled sign-in stays silent.
    if (m_hasCalledFinished)
        return;
    m_hasCalledFinished = true;
    // The delegate may drop the last reference to this screen.
    const auto keep = weak_from_this().lock();
    // Saving comes before the receivers are told, so they can already look for the stored item.
    // After an error nothing is saved, and the result of the save does not change what is
    // reported.
    if (!error && shouldUseKeychain())
        saveParamsToKeychainForName(m_keychainItemName, auth);
    // Moving the delegate into a local empties the member before the call and keeps the delegate
    // alive until the call returns.
    if (const auto delegate = std::move(m_delegate))
        delegate->viewController(this, auth, error);
    m_delegate.reset();
    if (const CompletionHandler block = std::move(m_completionBlock))
        block(this, auth, error);
    // A moved-from std::function may still hold something, so the block is cleared explicitly,
    // which also frees what it captured.
    m_completionBlock = nullptr;
}

// Runs fn on the current clock after the delay, unless the screen has been destroyed by then. The
// callers' lambdas capture a plain this and depend on that check, so they must not be scheduled
// directly.
void GTMOAuth2ViewControllerTouch::later(qint64 ms, std::function<void()> fn)
{
    const QPointer<GTMOAuth2ViewControllerTouch> self(this);
    Clock::current().schedule(ms, [self, fn = std::move(fn)] {
        if (self)
            fn();
    });
}

// ---- the web view

void GTMOAuth2ViewControllerTouch::notifyWebViewStartedLoading()
{
    // Started and stopped notifications come in pairs: start, start, finish posts one of each, and
    // a stop with no start before it posts nothing.
    if (m_hasNotifiedWebViewStartedLoading)
        return;
    m_hasNotifiedWebViewStartedLoading = true;
    NotificationCenter::defaultCenter().post(
        QString::fromLatin1(kGTMOAuth2WebViewStartedLoading), this, {},
        {{QString::fromLatin1(kGTMOAuth2WebViewKey), QVariant::fromValue(static_cast<QObject *>(m_webView))}});
}

void GTMOAuth2ViewControllerTouch::notifyWebViewStoppedLoading(const char *kind)
{
    if (!m_hasNotifiedWebViewStartedLoading)
        return;
    // Cleared before posting, so an observer that causes another stop does not get a second
    // notification.
    m_hasNotifiedWebViewStartedLoading = false;
    NotificationCenter::defaultCenter().post(
        QString::fromLatin1(kGTMOAuth2WebViewStoppedLoading), this, {},
        {{QString::fromLatin1(kGTMOAuth2WebViewKey), QVariant::fromValue(static_cast<QObject *>(m_webView))},
         {QString::fromLatin1(kGTMOAuth2WebViewStopKindKey), QString::fromLatin1(kind)}});
}

void GTMOAuth2ViewControllerTouch::updateUI()
{
    m_backButton->setEnabled(m_webView->canGoBack());
    m_forwardButton->setEnabled(m_webView->canGoForward());
}

// The page's title, with the address of the page that shows it: only the
// provider's own page may carry the answer.
void GTMOAuth2ViewControllerTouch::titleMayHaveChanged()
{
    const QString title = m_webView->title();
    const QUrl url = m_webView->url();
    // The title signal and the end of a load both lead here, so a pair already passed on is
    // skipped. The address is part of the comparison: the same title on another page goes to the
    // sign-in again, since the page decides whether the title counts.
    if (title.isEmpty() || (title == m_lastTitle && url == m_lastTitleURL))
        return;
    m_lastTitle = title;
    m_lastTitleURL = url;
    const auto keep = weak_from_this().lock();
    m_signIn->titleChanged(title, url);
}

// Offers each navigation to the sign-in. When it recognises the answer, false stops the web view
// from opening the redirect address; from then on navigations pass unexamined.
bool GTMOAuth2ViewControllerTouch::shouldStartLoadWithRequest(WebView *, const QUrl &url, UIWebViewNavigationType)
{
    if (m_hasDoneFinalRedirect)
        return true;
    URLRequest request;
    request.url = url;
    // Recognising the answer may end in callbacks that release the screen, and the flag below is
    // written after that.
    const auto keep = weak_from_this().lock();
    if (!m_signIn->requestRedirectedToRequest(request))
        return true;
    m_hasDoneFinalRedirect = true;
    return false;
}

void GTMOAuth2ViewControllerTouch::webViewDidStartLoad(WebView *)
{
    notifyWebViewStartedLoading();
    updateUI();
}

void GTMOAuth2ViewControllerTouch::webViewDidFinishLoad(WebView *)
{
    // The title may end the sign-in and release the screen, yet updateUI still uses its buttons
    // and web view afterwards.
    const auto keep = weak_from_this().lock();
    notifyWebViewStoppedLoading(kGTMOAuth2WebViewFinished);
    titleMayHaveChanged();
    m_signIn->cookiesChanged();
    updateUI();
}

void GTMOAuth2ViewControllerTouch::didFailLoadWithError(WebView *, const WebError &webError)
{
    notifyWebViewStoppedLoading(kGTMOAuth2WebViewFailed);
    const Error error = errorFromWebError(webError);
    // Before the screen has appeared, a failure waits 500 ms, since it may end the sign-in and
    // close a screen that is still on its way in. This path passes on a cancelled load too.
    if (!m_didViewAppear) {
        later(500, [this, error] { m_signIn->loadFailedWithError(error); });
        return;
    }
    // A load that was stopped, as when another replaces it, does not mean that the page failed, so
    // the sign-in goes on.
    if (webError.code == WebError::Cancelled)
        return;
    const auto keep = weak_from_this().lock();
    m_signIn->loadFailedWithError(error);
}

// ---- the keychain item

std::shared_ptr<GTMOAuth2Authentication>
GTMOAuth2ViewControllerTouch::authForGoogleFromKeychainForName(const QString &name, const QString &clientID,
                                                               const QString &clientSecret)
{
    // The keychain calls here only forward to GTMOAuth2Keychain and touch no state of a screen, so
    // changes to the stored format belong there.
    return GTMOAuth2Keychain::authForGoogleFromKeychainForName(name, clientID, clientSecret);
}

bool GTMOAuth2ViewControllerTouch::authorizeFromKeychainForName(const QString &name,
                                                                const std::shared_ptr<GTMOAuth2Authentication> &auth)
{
    return GTMOAuth2Keychain::authorizeFromKeychainForName(name, auth);
}

bool GTMOAuth2ViewControllerTouch::removeAuthFromKeychainForName(const QString &name)
{
    return GTMOAuth2Keychain::removeAuthFromKeychainForName(name);
}

// signInFinished calls this after a success and ignores the result; a caller that must know
// whether the item was stored has to check it.
bool GTMOAuth2ViewControllerTouch::saveParamsToKeychainForName(const QString &name,
                                                               const std::shared_ptr<GTMOAuth2Authentication> &auth)
{
    return GTMOAuth2Keychain::saveParamsToKeychainForName(name, auth);
}

void GTMOAuth2ViewControllerTouch::revokeTokenForGoogleAuthentication(const std::shared_ptr<GTMOAuth2Authentication> &auth)
{
    GTMOAuth2SignIn::revokeTokenForGoogleAuthentication(auth);
}

} // namespace tw
