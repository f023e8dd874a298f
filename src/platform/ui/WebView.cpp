#include "platform/ui/WebView.h"

#include "platform/net/CertificateChain.h"
#include "platform/net/URLConnection.h"

#include <QAuthenticator>
#include <QPointer>
#include <QWebEngineCertificateError>
#include <QWebEngineCookieStore>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

namespace tw {

int webErrorCodeForEngineError(int engineCode)
{
    // Chromium's network error numbers (net/base/net_error_list.h).
    switch (engineCode) {
    case -3: return WebError::Cancelled;                         // ABORTED
    case -6: return WebError::FileDoesNotExist;                  // FILE_NOT_FOUND
    case -7: case -118: return WebError::TimedOut;               // TIMED_OUT, CONNECTION_TIMED_OUT
    case -10: return WebError::NoPermissionsToReadFile;          // ACCESS_DENIED
    case -100: case -101: return WebError::NetworkConnectionLost;  // CONNECTION_CLOSED, _RESET
    case -102: case -104: return WebError::CannotConnectToHost;  // CONNECTION_REFUSED, _FAILED
    case -105: case -137: return WebError::CannotFindHost;       // NAME_NOT_RESOLVED, NAME_RESOLUTION_FAILED
    case -106: return WebError::NotConnectedToInternet;          // INTERNET_DISCONNECTED
    case -300: return WebError::BadURL;                          // INVALID_URL
    case -301: case -302: return WebError::UnsupportedURL;       // DISALLOWED_URL_SCHEME, UNKNOWN_URL_SCHEME
    default: break;
    }
    if (engineCode <= -200 && engineCode > -300)
        return WebError::ServerCertificateUntrusted;             // certificate errors
    return WebError::Unknown;
}

// Hands every navigation to the web view before it happens.
class WebViewPage : public QWebEnginePage {
public:
    WebViewPage(WebView *owner, QWebEngineProfile *profile)
        : QWebEnginePage(profile ? profile : QWebEngineProfile::defaultProfile(), owner), m_owner(owner)
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        UIWebViewNavigationType kind = UIWebViewNavigationType::Other;
        switch (type) {
        case NavigationTypeLinkClicked: kind = UIWebViewNavigationType::LinkClicked; break;
        case NavigationTypeFormSubmitted: kind = UIWebViewNavigationType::FormSubmitted; break;
        case NavigationTypeBackForward: kind = UIWebViewNavigationType::BackForward; break;
        case NavigationTypeReload: kind = UIWebViewNavigationType::Reload; break;
        default: break;
        }
        return m_owner->navigationRequested(url, kind, isMainFrame);
    }
    // Page scripts' console lines are the page's business, not ours.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int, const QString &) override {}

private:
    WebView *m_owner;
};

namespace {

// The engine found no trusted authority for the server's chain: accepted
// only when the chain verifies, for the page's host, against the
// authorities this process added (tests' own); anything else is refused.
// True when accepted.
bool answerCertificateError(const QWebEngineCertificateError &error)
{
    QWebEngineCertificateError answer = error;
    if (answer.type() == QWebEngineCertificateError::CertificateAuthorityInvalid && answer.isOverridable()
        && verifyCertificateChain(answer.certificateChain(), URLConnection::trustedCertificates(), answer.url().host())) {
        answer.acceptCertificate();
        return true;
    }
    answer.rejectCertificate();
    return false;
}

// Refuses the requests a page makes that the filter does not pass.
class RequestFilter : public QWebEngineUrlRequestInterceptor {
public:
    RequestFilter(std::function<bool(const QUrl &)> filter, QObject *parent)
        : QWebEngineUrlRequestInterceptor(parent), m_filter(std::move(filter))
    {
    }
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        if (!m_filter(info.requestUrl()))
            info.block(true);
    }

private:
    std::function<bool(const QUrl &)> m_filter;
};

} // namespace

WebView::WebView(CGRect frame, Profile profile)
    : View(frame),
      m_profile(profile == Profile::OffTheRecord ? new QWebEngineProfile : nullptr),
      m_view(new QWebEngineView(this))
{
    auto *page = new WebViewPage(this, m_profile);
    m_page = page;
    m_view->setPage(page);
    connectEngineHooks();
    QWebEngineSettings *settings = page->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, true);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, true);
    QObject::connect(page, &QWebEnginePage::loadingChanged, this,
                     [this](const QWebEngineLoadingInfo &info) { loadingChanged(info); });
    m_view->setGeometry(rect());
    setBackgroundColor(Qt::white);
}

WebView::~WebView()
{
    // A page goes before its profile.
    delete m_view;
    delete m_offScreen;
    delete m_page;
    delete m_profile;
}

void WebView::connectEngineHooks()
{
    QObject::connect(m_page, &QWebEnginePage::certificateError, this, [this](const QWebEngineCertificateError &error) {
        if (!answerCertificateError(error))
            m_certificateProblem = error.description();
    });
    QObject::connect(m_page, &QWebEnginePage::authenticationRequired, this,
                     [this](const QUrl &url, QAuthenticator *authenticator) {
                         WebLogin login;
                         if (m_delegate && m_delegate->answerLogin(this, {url, authenticator->realm()}, &login)) {
                             authenticator->setUser(login.user);
                             authenticator->setPassword(login.password);
                         } else {
                             *authenticator = QAuthenticator();   // the engine's way to cancel
                         }
                     });
}

void WebView::keepPaintingOffScreen()
{
    if (m_offScreen)
        return;
    m_offScreen = new QWidget;
    m_offScreen->setAttribute(Qt::WA_DontShowOnScreen);
    m_offScreen->resize(m_view->size());
    m_view->setParent(m_offScreen);
    m_view->show();
    m_offScreen->show();
}

void WebView::bringPageBack()
{
    if (!m_offScreen)
        return;
    m_view->setParent(this);
    m_view->setGeometry(rect());
    m_view->show();
    delete m_offScreen;
    m_offScreen = nullptr;
}

void WebView::loadRequest(const QUrl &url) { m_view->load(url); }

void WebView::loadHTMLString(const QString &html, const QUrl &baseURL) { m_view->setHtml(html, baseURL); }

void WebView::loadData(const QByteArray &data, const QString &mimeType, const QString &textEncodingName,
                       const QUrl &baseURL)
{
    QString type = mimeType;
    if (!textEncodingName.isEmpty())
        type += QStringLiteral(";charset=") + textEncodingName;
    m_view->setContent(data, type, baseURL);
}

void WebView::stopLoading() { m_view->stop(); }
void WebView::reload() { m_view->reload(); }
void WebView::goBack() { m_view->back(); }
void WebView::goForward() { m_view->forward(); }
bool WebView::canGoBack() const { return m_view->history()->canGoBack(); }
bool WebView::canGoForward() const { return m_view->history()->canGoForward(); }
QUrl WebView::url() const { return m_view->url(); }
QString WebView::title() const { return m_view->title(); }

void WebView::setScalesPageToFit(bool scales)
{
    m_scalesPageToFit = scales;
    if (!scales)
        m_view->setZoomFactor(1);
    else
        fitPage();
}

bool WebView::javaScriptEnabled() const
{
    return m_view->page()->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled);
}

void WebView::setJavaScriptEnabled(bool enabled)
{
    m_view->page()->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, enabled);
}

void WebView::setLocalContentCanAccessFileUrls(bool allowed)
{
    m_view->page()->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, allowed);
}

void WebView::setLocalContentCanAccessRemoteUrls(bool allowed)
{
    m_view->page()->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, allowed);
}

void WebView::evaluateJavaScript(const QString &script, std::function<void(const QString &)> result)
{
    m_view->page()->runJavaScript(script, [result = std::move(result)](const QVariant &value) {
        if (result)
            result(value.toString());
    });
}

void WebView::setRequestFilter(std::function<bool(const QUrl &)> filter)
{
    delete m_filter;
    m_filter = filter ? new RequestFilter(std::move(filter), this) : nullptr;
    m_page->setUrlRequestInterceptor(m_filter);
}

void WebView::deleteAllCookies() { m_page->profile()->cookieStore()->deleteAllCookies(); }

bool WebView::navigationRequested(const QUrl &url, UIWebViewNavigationType type, bool mainFrame)
{
    const bool allowed = !m_delegate || m_delegate->shouldStartLoadInFrame(this, url, type, mainFrame);
    if (!allowed && mainFrame)
        m_refused = url;
    return allowed;
}

void WebView::loadingChanged(const QWebEngineLoadingInfo &info)
{
    // The engine reports a refused navigation as a load started and
    // aborted; the platform reports nothing.
    if (!m_refused.isEmpty() && info.url() == m_refused) {
        if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus)
            m_refused.clear();
        return;
    }
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        m_loading = true;
        if (m_delegate)
            m_delegate->webViewDidStartLoad(this);
        return;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        m_loading = false;
        fitPage();
        if (m_delegate)
            m_delegate->webViewDidFinishLoad(this);
        return;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
    case QWebEngineLoadingInfo::LoadFailedStatus:
        break;
    }
    m_loading = false;
    // The server answered with an error page: shown, and finished.
    if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus
        && info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
        if (m_delegate)
            m_delegate->webViewDidFinishLoad(this);
        return;
    }
    WebError error;
    error.engineCode = info.status() == QWebEngineLoadingInfo::LoadStoppedStatus ? -3 : info.errorCode();
    error.code = webErrorCodeForEngineError(error.engineCode);
    error.description = info.errorString();
    if (error.code == WebError::ServerCertificateUntrusted && !m_certificateProblem.isEmpty())
        error.description = m_certificateProblem;
    m_certificateProblem.clear();
    error.url = info.url();
    if (m_delegate)
        m_delegate->didFailLoadWithError(this, error);
}

void WebView::fitPage()
{
    if (!m_scalesPageToFit)
        return;
    const QPointer<WebView> self = this;
    m_view->page()->runJavaScript(QStringLiteral("document.documentElement.scrollWidth"), [self](const QVariant &value) {
        const double contentWidth = value.toDouble();
        if (!self || contentWidth <= 0)
            return;
        const double fit = double(self->width()) / contentWidth;
        self->m_view->setZoomFactor(std::clamp(fit, 0.25, 1.0));
    });
}

void WebView::resizeEvent(QResizeEvent *event)
{
    View::resizeEvent(event);
    m_view->setGeometry(rect());
}

} // namespace tw
