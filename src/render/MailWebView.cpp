/*
 * Shows a mail's content in a web view with a profile of its own, kept in memory. The constructor
 * installs the request filter, the settings and the page before anything is loaded; load then
 * hands over the bytes and reports the outcome through a callback. Two checks work side by side:
 * the filter decides which resources may be fetched, the page which addresses may be navigated to.
 */
#include "render/MailWebView.h"

#include "platform/core/UserDefaults.h"

#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

namespace tw {

namespace {

// QUrl keeps schemes in lower case, so exact comparison is enough.
bool isInline(const QUrl &url)
{
    const QString scheme = url.scheme();
    return scheme == QLatin1StringView("data") || scheme == QLatin1StringView("about") || scheme == QLatin1StringView("blob");
}

// Lets the content's own data through, and remote addresses only when allowed.
class MailRequestFilter : public QWebEngineUrlRequestInterceptor {
public:
    MailRequestFilter(bool allowRemote, QObject *parent) : QWebEngineUrlRequestInterceptor(parent), m_remote(allowRemote) {}
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        const QUrl url = info.requestUrl();
        const bool remote = url.scheme() == QLatin1StringView("http") || url.scheme() == QLatin1StringView("https");
        // Schemes that are neither inline nor http(s), such as file, are blocked whatever the
        // remote setting says.
        info.block(!(isInline(url) || (m_remote && remote)));
    }

private:
    bool m_remote;
};

// The page never leaves the content it was given: no link, refresh or form goes anywhere.
class MailPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        // Inline addresses must pass because setContent itself loads the bytes as a data address.
        // Subframes are refused even then.
        return isMainFrame && isInline(url);
    }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int, const QString &) override {}
};

} // namespace

bool MailWebView::remoteContentAllowed() { return UserDefaults::standard().boolForKey(QStringLiteral("Mail Remote Content")); }

MailWebView::MailWebView(bool allowRemote) : m_profile(std::make_unique<QWebEngineProfile>())
{
    // The profile is the filter's parent and deletes it.
    m_profile->setUrlRequestInterceptor(new MailRequestFilter(allowRemote, m_profile.get()));
    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    m_view = std::make_unique<QWebEngineView>();
    // The page belongs to the view but uses the profile, so the profile has to outlive it.
    auto *page = new MailPage(m_profile.get(), m_view.get());
    QWebEngineSettings *s = page->settings();
    s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    s->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    m_view->setPage(page);
}

// Deletes the view, and the page with it, while the profile still exists.
MailWebView::~MailWebView() { m_view.reset(); }

void MailWebView::load(const QByteArray &data, const QString &mimeType, std::function<void(const QString &)> done)
{
    if (data.size() > kMaxContentBytes) {
        // Reports from the event loop, so `done` does not run inside load. With the view as
        // context, the call is dropped if the view goes first.
        QTimer::singleShot(0, m_view.get(), [done] {
            done(QStringLiteral("the content is larger than %1 bytes and cannot be shown").arg(kMaxContentBytes));
        });
        return;
    }
    // Shared so that the handler can disconnect itself. It does so before calling `done`, which
    // may therefore start another load without this handler answering it.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(m_view->page(), &QWebEnginePage::loadingChanged, m_view.get(),
                                   [connection, done](const QWebEngineLoadingInfo &info) {
                                       if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
                                           return;
                                       QObject::disconnect(*connection);
                                       // An empty string means success.
                                       done(info.status() == QWebEngineLoadingInfo::LoadSucceededStatus
                                                ? QString()
                                                : QStringLiteral("the mail content could not be shown"));
                                   });
    // An opaque base: relative addresses in the content resolve to nothing.
    m_view->setContent(data, mimeType, QUrl(QStringLiteral("about:blank")));
}

} // namespace tw
