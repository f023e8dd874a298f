#include "platform/ui/WebView.h"

#include "platform/net/CertificateChain.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/core/WebLoadFailure.h"
#include "platform/net/URLConnection.h"

#include "platform/ui/Label.h"

#include <QApplication>
#include <QWindow>
#include <QAuthenticator>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPointer>
#include <QWebEngineCertificateError>
#include <QWebEngineCookieStore>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <utility>

namespace tw {

bool isSoftwareRenderer(const QByteArray &renderer)
{
    const QByteArray name = renderer.toLower();
    for (const char *software : {"llvmpipe", "softpipe", "swrast", "software rasterizer"}) {
        if (name.contains(software))
            return true;
    }
    return false;
}

namespace {

// Whether this display draws OpenGL in hardware: a context made current on
// an offscreen surface names a renderer that is not a software rasteriser.
bool hasHardwareOpenGL()
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return false;
    QOpenGLContext context;
    if (!context.create())
        return false;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return false;
    const auto *renderer = reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER));
    const bool hardware = renderer && !isSoftwareRenderer(QByteArray(renderer));
    context.doneCurrent();
    return hardware;
}

} // namespace

bool chooseWebRendering(bool forceSoftware)
{
    if (!forceSoftware && hasHardwareOpenGL())
        return false;
    qputenv("QT_QUICK_BACKEND", "software");
    // Once the flags variable is set the engine reads no switches from the
    // arguments: those go into it too.
    QStringList switches = webEngineSwitches(QProcessEnvironment::systemEnvironment(), QCoreApplication::arguments());
    if (!switches.contains(QStringLiteral("--disable-gpu")))
        switches << QStringLiteral("--disable-gpu");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", switches.join(QLatin1Char(' ')).toLocal8Bit());
    return true;
}

namespace {

// What our scripts say on the console, in a world of their own that the
// page's scripts cannot reach, once the page's document is parsed whole or
// has painted its first text or picture (a document that never ends is
// shown long before it is parsed).
const QString kDocumentArrived = QStringLiteral("tidewren: the document has arrived");

QWebEngineScript pageScript(QWebEngineScript::InjectionPoint point, const QString &source)
{
    QWebEngineScript script;
    script.setInjectionPoint(point);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(source);
    return script;
}

} // namespace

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
        case NavigationTypeLinkClicked:
            kind = UIWebViewNavigationType::LinkClicked;
            break;
        case NavigationTypeFormSubmitted:
            kind = UIWebViewNavigationType::FormSubmitted;
            break;
        case NavigationTypeBackForward:
            kind = UIWebViewNavigationType::BackForward;
            break;
        case NavigationTypeReload:
            kind = UIWebViewNavigationType::Reload;
            break;
        default:
            break;
        }
        return m_owner->navigationRequested(url, kind, isMainFrame);
    }
    // Page scripts' console lines are the page's business, not ours; ours
    // says the document has arrived.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message, int, const QString &) override
    {
        if (message == kDocumentArrived)
            m_owner->documentArrived();
    }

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
    if (answer.type() == QWebEngineCertificateError::CertificateAuthorityInvalid && answer.isOverridable() &&
        verifyCertificateChain(answer.certificateChain(), URLConnection::trustedCertificates(), answer.url().host())) {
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

namespace {

// The web engine starts with the first web view of a run and holds the
// screen meanwhile, for seconds on a slow machine: a note over the window
// on show says it is coming, painted before the engine starts, gone after.
std::unique_ptr<Label> noteEngineStarting()
{
    static bool started = false;
    if (std::exchange(started, true))
        return nullptr;
    QWidget *window = QApplication::activeWindow();
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!window && top->isVisible() && !top->testAttribute(Qt::WA_DontShowOnScreen))
            window = top;
    }
    if (!window)
        return nullptr;
    const float width = std::min(320.0f, float(window->width()));
    auto note =
        std::make_unique<Label>(CGRectMake((float(window->width()) - width) / 2, float(window->height()) / 2 - 30, width, 60));
    note->setParent(window);
    note->setBackgroundColor(QColor(0, 0, 0, 200));
    note->setTextColor(Qt::white);
    note->setTextAlignment(UITextAlignment::Center);
    note->setNumberOfLines(2);
    note->setText(localizedString(QStringLiteral("WebEngine_Starting")));
    note->show();
    note->raise();
    note->repaint();
    return note;
}

} // namespace

WebView::WebView(CGRect frame, Profile profile) : View(frame)
{
    setBackgroundColor(Qt::white);
    if (const QString refusal = webEngineRefusal(); !refusal.isEmpty()) {
        showRefusal(refusal);
        return;
    }
    const std::unique_ptr<Label> starting = noteEngineStarting();
    m_profile = profile == Profile::OffTheRecord ? new QWebEngineProfile : nullptr;
    m_view = new QWebEngineView(this);
    auto *page = new WebViewPage(this, m_profile);
    m_page = page;
    m_view->setPage(page);
    connectEngineHooks();
    QWebEngineSettings *settings = page->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, true);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, true);
    // Not from the engine's own page about a failed load.
    const QString say = QStringLiteral("if (location.protocol != 'chrome-error:') console.info('%1')").arg(kDocumentArrived);
    page->scripts().insert(pageScript(QWebEngineScript::DocumentReady, say));
    page->scripts().insert(
        pageScript(QWebEngineScript::DocumentCreation,
                   QStringLiteral("new PerformanceObserver(function (list, observer) {"
                                  " if (list.getEntriesByName('first-contentful-paint').length) { observer.disconnect(); %1 }"
                                  "}).observe({type: 'paint', buffered: true})")
                       .arg(say)));
    QObject::connect(page, &QWebEnginePage::loadingChanged, this,
                     [this](const QWebEngineLoadingInfo &info) { loadingChanged(info); });
    m_view->setGeometry(rect());
}

void WebView::showRefusal(const QString &refusal)
{
    m_refusal = new Label(CGRectInset(bounds(), 20, 20));
    m_refusal->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_refusal->setNumberOfLines(0);
    m_refusal->setTextAlignment(UITextAlignment::Center);
    m_refusal->setText(refusal);
    addSubview(m_refusal);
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
                             *authenticator = QAuthenticator(); // the engine's way to cancel
                         }
                     });
    // No second window is made: the request is dropped once this returns,
    // and its page opens here from the event loop when a person's click or
    // key asked for it; a page's script opens nothing by itself.
    QObject::connect(m_page, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest &request) {
        if (!request.isUserInitiated())
            return;
        QMetaObject::invokeMethod(
            this, [this, url = request.requestedUrl()] { openRequestedWindow(url); }, Qt::QueuedConnection);
    });
}

void WebView::openRequestedWindow(const QUrl &url)
{
    if (m_delegate && !m_delegate->shouldStartLoadInFrame(this, url, UIWebViewNavigationType::LinkClicked, true))
        return;
    m_allowedWindow = url;
    loadRequest(url);
}

void WebView::presentAlpha(float alpha)
{
    const bool shown = alpha >= kLeastTouchableAlpha;
    if (m_view && !m_offScreen)
        m_view->setVisible(shown);
    View::presentAlpha(shown ? 1 : 0);
}

void WebView::keepPaintingOffScreen()
{
    if (m_offScreen || !m_view)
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
    m_view->setVisible(presentationAlpha() >= kLeastTouchableAlpha);
    delete m_offScreen;
    m_offScreen = nullptr;
}

void WebView::loadRequest(const QUrl &url)
{
    navigate([this, url] { m_view->load(url); });
}

void WebView::loadHTMLString(const QString &html, const QUrl &baseURL)
{
    navigate([this, html, baseURL] { m_view->setHtml(html, baseURL); });
}

// The engine takes a load begun while another runs for part of that one: it
// tells the running load's end and never the new load's own start or end.
// So the running load is stopped first, its end told, and the new one begins
// after it.
void WebView::navigate(std::function<void()> begin)
{
    if (!m_view)
        return;
    m_afterLoad = std::move(begin);
    if (m_page->isLoading())
        m_view->stop();
    if (!m_page->isLoading())
        beginWaitingLoad();
}

void WebView::beginWaitingLoad()
{
    if (const std::function<void()> begin = std::exchange(m_afterLoad, nullptr))
        begin();
}

void WebView::stopLoading()
{
    m_afterLoad = nullptr;
    if (m_view)
        m_view->stop();
}

void WebView::reload()
{
    navigate([this] { m_view->reload(); });
}

void WebView::goBack()
{
    navigate([this] { m_view->back(); });
}

void WebView::goForward()
{
    navigate([this] { m_view->forward(); });
}

bool WebView::canGoBack() const { return m_view && m_view->history()->canGoBack(); }
bool WebView::canGoForward() const { return m_view && m_view->history()->canGoForward(); }
QUrl WebView::url() const { return m_view ? m_view->url() : QUrl(); }
QString WebView::title() const { return m_view ? m_view->title() : QString(); }

void WebView::setScalesPageToFit(bool scales)
{
    m_scalesPageToFit = scales;
    if (!m_view)
        return;
    if (!scales)
        m_view->setZoomFactor(1);
    else
        fitPage();
}

void WebView::setJavaScriptEnabled(bool enabled)
{
    if (m_page)
        m_page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, enabled);
}

void WebView::setLocalContentCanAccessFileUrls(bool allowed)
{
    if (m_page)
        m_page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, allowed);
}

void WebView::setLocalContentCanAccessRemoteUrls(bool allowed)
{
    if (m_page)
        m_page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, allowed);
}

void WebView::evaluateJavaScript(const QString &script, std::function<void(const QString &)> result)
{
    if (!m_page)
        return;
    m_page->runJavaScript(script, [result = std::move(result)](const QVariant &value) {
        if (result)
            result(value.toString());
    });
}

void WebView::setRequestFilter(std::function<bool(const QUrl &)> filter)
{
    delete m_filter;
    m_filter = filter ? new RequestFilter(std::move(filter), this) : nullptr;
    if (m_page)
        m_page->setUrlRequestInterceptor(m_filter);
}

void WebView::deleteAllCookies()
{
    if (m_page)
        m_page->profile()->cookieStore()->deleteAllCookies();
}

bool WebView::navigationRequested(const QUrl &url, UIWebViewNavigationType type, bool mainFrame)
{
    if (mainFrame && !m_allowedWindow.isEmpty()) {
        const bool asked = url == m_allowedWindow;
        m_allowedWindow.clear();
        if (asked)
            return true;
    }
    const bool allowed = !m_delegate || m_delegate->shouldStartLoadInFrame(this, url, type, mainFrame);
    if (!allowed && mainFrame)
        m_refused = url;
    return allowed;
}

void WebView::documentArrived()
{
    if (m_loading && m_delegate)
        m_delegate->webViewDocumentDidArrive(this);
}

void WebView::loadingChanged(const QWebEngineLoadingInfo &info)
{
    tellLoad(info);
    if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus && !m_page->isLoading())
        beginWaitingLoad();
}

void WebView::tellLoad(const QWebEngineLoadingInfo &info)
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
        setPageLoadFailure(m_page, {});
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
    if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus &&
        info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
        if (m_delegate)
            m_delegate->webViewDidFinishLoad(this);
        return;
    }
    WebError error;
    const bool stopped = info.status() == QWebEngineLoadingInfo::LoadStoppedStatus;
    error.engineCode = stopped ? -3 : info.errorCode();
    error.code = webErrorCodeForEngineError(error.engineCode);
    error.description = webLoadFailureWords(error.engineCode, info.url(), info.errorString());
    if (error.code == WebError::ServerCertificateUntrusted && !m_certificateProblem.isEmpty())
        error.description = m_certificateProblem;
    m_certificateProblem.clear();
    error.url = info.url();
    // A stopped page shows what had come of it; a failed one, the engine's
    // page about the failure, which is no page of the address.
    if (!stopped)
        setPageLoadFailure(m_page, error.description);
    if (m_delegate)
        m_delegate->didFailLoadWithError(this, error);
}

void WebView::fitPage()
{
    if (!m_scalesPageToFit || !m_page)
        return;
    const QPointer<WebView> self = this;
    m_page->runJavaScript(QStringLiteral("document.documentElement.scrollWidth"), [self](const QVariant &value) {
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
    if (m_view)
        m_view->setGeometry(rect());
}

} // namespace tw
