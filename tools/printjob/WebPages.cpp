/*
 * Loads a web page or HTML file in a web view and prepares it for printing. prepare() sets up the
 * renderer and view, then hands both to captureContent(). That blocks in an event loop until the
 * page count arrives.
 */
#include "WebPages.h"
#include "DocumentPages.h"
#include "RendererSetup.h"

#include "render/WebCapture.h"

#include <QCoreApplication>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace tw {

WebJobPages::WebJobPages(const CaptureRequest &request) : m_request(request) {}
// Defined here, where QWebEngineView is a complete type, as unique_ptr needs to delete it.
WebJobPages::~WebJobPages() = default;

bool WebJobPages::prepare(QTextStream &err)
{
    if (!setUpWebContent(m_renderer, m_request, err))
        return false;
    const WebJobOptions &options = m_request.web;
    m_view = std::make_unique<QWebEngineView>();
    QWebEngineSettings *settings = m_view->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    m_view->resize(options.viewport);
    m_view->show();
    // A document (an HTML file) is shown from its file, as the viewer shows it.
    const QUrl load = m_request.document ? QUrl::fromLocalFile(m_renderer.url()) : QUrl(m_request.address);
    return captureContent(m_renderer, m_view.get(), load, options.viewport, err) > 0;
}

unsigned captureContent(DrawContents &renderer, QWebEngineView *view, const QUrl &load, QSize viewport, QTextStream &err)
{
    QString error;
    unsigned pages = 0;
    // exit() does nothing without a running loop, so this callback must come after exec() starts.
    // The locals it captures live until exec() returns.
    prepareWebContent(renderer, view, view, load, viewport, [&](const QString &e, unsigned n) {
        error = e;
        pages = n;
        QCoreApplication::exit(0);
    });
    QCoreApplication::exec();
    // An error reported along with pages is dropped.
    if (pages == 0)
        err << "printjob: " << (error.isEmpty() ? QStringLiteral("nothing to print") : error) << "\n";
    return pages;
}

void WebJobPages::configure(const QVariantMap &params) { configureRenderer(m_renderer, params); }

} // namespace tw
