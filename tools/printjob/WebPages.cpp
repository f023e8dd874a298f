#include "WebPages.h"

#include "engine/job/oKarunKey.h"
#include "platform/core/UserDefaults.h"
#include "platform/core/Values.h"
#include "render/WebCapture.h"
#include "render/WebFileManager.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace tw {

bool takeWebOption(const QStringList &args, qsizetype &i, WebJobOptions &options, bool &ok)
{
    const QString &a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == QLatin1StringView("--title") && hasValue) {
        options.title = args[++i];
    } else if (a == QLatin1StringView("--zoom") && hasValue) {
        bool good = false;
        options.zoom = args[++i].toInt(&good);
        ok = ok && good && options.zoom >= 0 && options.zoom <= 3;
    } else if (a == QLatin1StringView("--viewport") && hasValue) {
        static const QRegularExpression form(QStringLiteral("^([0-9]{1,5})x([0-9]{1,5})$"));
        const QRegularExpressionMatch m = form.match(args[++i]);
        options.viewport = m.hasMatch() ? QSize(m.captured(1).toInt(), m.captured(2).toInt()) : QSize();
        ok = ok && !options.viewport.isEmpty();
    } else if (a == QLatin1StringView("--load-timeout") && hasValue) {
        bool good = false;
        options.loadTimeoutS = args[++i].toInt(&good);
        ok = ok && good && options.loadTimeoutS > 0 && options.loadTimeoutS <= 3600;
    } else if (a == QLatin1StringView("--password-file") && hasValue) {
        options.passwordFile = args[++i];
    } else {
        return false;
    }
    return true;
}

WebJobPages::WebJobPages() = default;
WebJobPages::~WebJobPages() = default;

bool WebJobPages::prepare(bool document, const QString &address, const WebJobOptions &options, QTextStream &err)
{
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

void WebJobPages::configure(QVariantMap &params, unsigned format, unsigned orientation)
{
    params[oKarunKey::IsPDF] = WebFileManager::isPDF(m_renderer.url());
    configureRenderer(m_renderer, params, 6, format, orientation);
}

void configureRenderer(DrawContents &renderer, QVariantMap &params, unsigned mode, unsigned format, unsigned orientation)
{
    params[oKarunKey::Format] = format;
    params[oKarunKey::Orientation] = orientation;
    params[oKarunKey::PrintMode] = mode;
    renderer.setMode(mode);
    renderer.setFormat(format);
    renderer.setOrientation(orientation);
    renderer.setPaperCode(unsigned(intValue(params.value(oKarunKey::PaperCode))));
    renderer.setResolution(intValue(params.value(oKarunKey::Resolution)));
    renderer.setPrinterKind(intValue(params.value(oKarunKey::PrinterKind)));
    renderer.setColor(boolValue(params.value(oKarunKey::Color)));
    // The page geometry first: text pages are counted on it.
    renderer.setup();
    const unsigned sheets = renderer.pageNumberTotal();
    renderer.setPage(0);
    renderer.setStartPage(0);
    renderer.setEndPageNumber(int(sheets) - 1);
    renderer.beginJob();
}

} // namespace tw
