#include "WebPages.h"
#include "PictureFiles.h"
#include "RendererSetup.h"

#include "engine/job/oKarunKey.h"
#include "platform/core/UserDefaults.h"
#include "render/WebCapture.h"
#include "stores/WebFileManager.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace tw {

WebJobPages::WebJobPages(const CaptureRequest &request) : m_request(request) {}
WebJobPages::~WebJobPages() = default;

bool WebJobPages::prepare(QTextStream &err)
{
    const bool document = m_request.document;
    const QString &address = m_request.address;
    const WebJobOptions &options = m_request.web;
    // New content: nothing of an earlier run may be counted.
    WebFileManager::deleteWebFiles();
    // The address first: new content drops the password.
    m_renderer.setUrl(document ? QFileInfo(address).absoluteFilePath() : address);
    if (!options.passwordFile.isNull()) {
        QFile file(options.passwordFile);
        if (!file.open(QIODevice::ReadOnly)) {
            err << "printjob: cannot read the password file " << options.passwordFile << "\n";
            return false;
        }
        m_renderer.setPassword(QString::fromUtf8(file.readLine()).remove(QRegularExpression(QStringLiteral("[\r\n]+$"))));
    }
    m_renderer.setTmpFileMode(document);
    m_renderer.setTitleString(options.title);
    m_renderer.setWebLoadLimit(options.loadTimeoutS * 1000);
    m_renderer.setWebHighResolution(options.zoom >= 0
                                        ? options.zoom
                                        : int(UserDefaults::standard().integerForKey(QStringLiteral("Web High Resolution"))));
    if (document && !QFileInfo(address).isFile()) {
        err << "printjob: no document " << address << "\n";
        return false;
    }
    if (document && WebFileManager::isImage(address) && !checkPicture(address, m_request.area, m_request.cover, err))
        return false;
    m_view = std::make_unique<QWebEngineView>();
    QWebEngineSettings *settings = m_view->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    m_view->resize(options.viewport);
    m_view->show();
    return captureContent(m_renderer, m_view.get(), document ? QUrl() : QUrl(address), options.viewport, err) > 0;
}

unsigned captureContent(DrawContents &renderer, QWebEngineView *view, const QUrl &load, QSize viewport, QTextStream &err)
{
    QString error;
    unsigned pages = 0;
    prepareWebContent(renderer, view, view, load, viewport, [&](const QString &e, unsigned n) {
        error = e;
        pages = n;
        QCoreApplication::exit(0);
    });
    QCoreApplication::exec();
    if (pages == 0)
        err << "printjob: " << (error.isEmpty() ? QStringLiteral("nothing to print") : error) << "\n";
    return pages;
}

void WebJobPages::configure(const QVariantMap &params)
{
    configureRenderer(m_renderer, params);
}

void configureRenderer(DrawContents &renderer, const QVariantMap &params)
{
    setUpRenderer(renderer, params);
    // The page geometry first: text pages are counted on it.
    renderer.setup();
    const unsigned sheets = renderer.pageNumberTotal();
    renderer.setPage(0);
    renderer.setStartPage(0);
    renderer.setEndPageNumber(int(sheets) - 1);
    renderer.beginJob();
}

} // namespace tw
