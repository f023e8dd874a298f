#include "render/WebCapture.h"

#include "platform/core/Device.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/core/WebEngineSwitches.h"
#include "platform/core/WebLoadFailure.h"
#include "render/WebLayout.h"
#include "stores/WebFileManager.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QPointer>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <climits>
#include <cmath>

namespace tw {

namespace {

// A frame that has not come yet is looked for again this often, besides
// whenever the view renders.
const int kRecheckMs = 100;

// The most page images a capture takes. Each screenful asks the engine to
// lay out, paint and hand over a frame of a page that may be millions of
// pixels high; a page longer than this is refused once it is measured,
// before the first page image, rather than ground through for minutes.
const size_t kMaxPageImages = 500;

// The CSS pixels a character of the smallest text the engine draws takes
// (about 3 by 7): a screenful shows at most its area over this many
// characters. A page with more text than the most page images can show is
// refused before the capture sizes the view, which has the engine lay the
// whole page out anew: for a page of tens of megabytes that alone takes
// gigabytes and ends the engine's page process.
const double kLeastPixelsACharacter = 21;

// A wait as a person reads it: whole seconds, at least one.
qint64 seconds(qint64 ms) { return std::max<qint64>(1, (ms + 500) / 1000); }

QColor markerColor(int step) { return QColor(16 + 32 * (step % 8), 16 + 32 * ((step / 8) % 8), 200); }

bool showsMarker(const QImage &frame, int step)
{
    if (frame.isNull())
        return false;
    const QColor want = markerColor(step);
    const QRgb got = frame.pixel(frame.width() - 1, 0);
    return std::abs(qRed(got) - want.red()) <= 10 && std::abs(qGreen(got) - want.green()) <= 10 &&
        std::abs(qBlue(got) - want.blue()) <= 10;
}

// Marks the frame with the step's colour (a marker `marker` CSS pixels
// wide) and scrolls; answers the content's height and width, and whether it
// shows nothing: a body without text or background, and without an element
// but a plain text's pre (what an empty document, HTML or text, is given)
// and the marker.
QString stepScript(int step, double top, int marker)
{
    const QColor c = markerColor(step);
    return QStringLiteral(
               "(function () {"
               " var m = document.getElementById('tidewren-capture-marker');"
               " if (!m) {"
               "  m = document.createElement('div'); m.id = 'tidewren-capture-marker';"
               "  m.style.cssText = 'position:fixed;top:0;right:0;height:1px;margin:0;padding:0;border:0;"
               "z-index:2147483647;pointer-events:none';"
               "  (document.body || document.documentElement).appendChild(m);"
               "  var s = document.createElement('style'); s.id = 'tidewren-capture-style';"
               "  s.textContent = '::-webkit-scrollbar { display: none !important; }';"
               "  (document.head || document.documentElement).appendChild(s);"
               " }"
               " m.style.width = '%5px'; m.style.height = '%5px';"
               " m.style.background = 'rgb(%1,%2,%3)';"
               " window.scrollTo({top: %4, left: 0, behavior: 'instant'});"
               " var e = document.documentElement, b = document.body;"
               " var bare = function (x) { var st = getComputedStyle(x);"
               "  return st.backgroundImage === 'none' && st.backgroundColor === 'rgba(0, 0, 0, 0)'; };"
               " var nothing = !!b && !(e.innerText || '').trim() && bare(e) && bare(b) &&"
               "  !b.querySelector(':not(pre):not(#tidewren-capture-marker)');"
               " return [Math.max(e.scrollHeight, b ? b.scrollHeight : 0), Math.max(e.scrollWidth, b ? b.scrollWidth : 0),"
               "  nothing];"
               "})()")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(top, 0, 'f', 3)
        .arg(marker);
}

// Counts the characters of the page's text, scripts and style sheets left
// out, until there are more than `most`; reads the document only, so that
// nothing is laid out.
QString textLengthScript(qint64 most)
{
    return QStringLiteral("(function (most) {"
                          " var n = 0, w = document.createTreeWalker(document.body || document.documentElement,"
                          "  NodeFilter.SHOW_TEXT);"
                          " while (n <= most && w.nextNode()) {"
                          "  var p = w.currentNode.parentNode.nodeName;"
                          "  if (p !== 'SCRIPT' && p !== 'STYLE' && p !== 'NOSCRIPT') n += w.currentNode.length;"
                          " }"
                          " return n;"
                          "})(%1)")
        .arg(most);
}

// How the web engine's process that showed the page ended, as the end of a sentence.
QString rendererEnd(QWebEnginePage::RenderProcessTerminationStatus status, int exitCode)
{
    switch (status) {
    case QWebEnginePage::NormalTerminationStatus:
        return QStringLiteral("ended");
    case QWebEnginePage::AbnormalTerminationStatus:
        return QStringLiteral("ended with exit code %1").arg(exitCode);
    case QWebEnginePage::CrashedTerminationStatus:
        return QStringLiteral("crashed (exit code %1)").arg(exitCode);
    case QWebEnginePage::KilledTerminationStatus:
        break;
    }
    return QStringLiteral("was killed");
}

const char *const kCleanUpScript = "(function () { ['tidewren-capture-marker', 'tidewren-capture-style'].forEach(function (id) {"
                                   " var e = document.getElementById(id); if (e) e.remove(); });"
                                   " window.scrollTo({top: 0, left: 0, behavior: 'instant'}); })()";

class WebCaptureJob : public QObject {
public:
    WebCaptureJob(QWebEngineView *view, const WebCaptureSettings &settings, std::function<void(const WebCaptureResult &)> done)
        : QObject(view), m_view(view), m_settings(settings), m_done(std::move(done))
    {
        m_limit.setSingleShot(true);
        m_recheck.setInterval(kRecheckMs);
        connect(&m_recheck, &QTimer::timeout, this, [this] { checkFrame(); });
    }

    void start()
    {
        QWebEnginePage *page = m_view->page();
        m_address = m_settings.load.isValid() ? m_settings.load.toString() : page->url().toString();
        // Nothing comes of a page whose process has ended: no load's end, no script's answer, no frame.
        connect(page, &QWebEnginePage::renderProcessTerminated, this,
                [this](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
                    fail(engineEnded(rendererEnd(status, exitCode)));
                });
        m_started = !m_settings.load.isValid();
        // A page once shown whose process has ended answers nothing either.
        if (!m_settings.load.isValid() && !page->url().isEmpty() && page->renderProcessPid() == 0) {
            failSoon(engineEnded(QStringLiteral("has ended")));
            return;
        }
        // The engine's page about a failed load is no page of the address.
        if (const QString failure = pageLoadFailure(page); !m_settings.load.isValid() && !failure.isEmpty()) {
            failSoon(localizedString(QStringLiteral("WebLoad_NotShown")).arg(m_address, failure));
            return;
        }
        if (!m_settings.load.isValid() && !page->isLoading()) {
            beginCapture();
            return;
        }
        m_loadConnection = connect(page, &QWebEnginePage::loadingChanged, this,
                                   [this](const QWebEngineLoadingInfo &info) { loadingChanged(info); });
        connect(&m_limit, &QTimer::timeout, this, [this] {
            disconnect(m_loadConnection);
            m_view->stop();
            fail(QStringLiteral("%1 did not finish loading in %2 s")
                     .arg(thePage())
                     .arg(seconds(m_settings.spentMs + m_waited.elapsed())));
        });
        m_waited.start();
        m_limit.start(std::max(1, m_settings.loadLimitMs - m_settings.spentMs));
        if (m_settings.load.isValid())
            m_view->load(m_settings.load);
    }

private:
    // The page as the messages name it, first in their sentence: by its
    // address, or as a view with none.
    QString thePage() const
    {
        return m_address.isEmpty() ? QStringLiteral("The page without an address") : QStringLiteral("The page ") + m_address;
    }

    QString engineEnded(const QString &how) const
    {
        return QStringLiteral("%1 could not be printed: the web engine's process that showed it %2.").arg(thePage(), how);
    }

    void loadingChanged(const QWebEngineLoadingInfo &info)
    {
        // A load stopped before this capture's own began may still report its
        // end; a redirect ends under another address.
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
            m_started = true;
            return;
        }
        if (!m_started)
            return;
        disconnect(m_loadConnection);
        m_limit.stop();
        // A page of the view's own that a person stopped shows what it had: that is captured.
        const bool stopped = !m_settings.load.isValid() && info.status() == QWebEngineLoadingInfo::LoadStoppedStatus;
        if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus || stopped) {
            beginCapture();
        } else if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
            fail(QStringLiteral("%1 answered HTTP %2").arg(thePage()).arg(info.errorCode()));
        } else {
            fail(QStringLiteral("%1 could not be loaded: %2")
                     .arg(thePage(), webLoadFailureWords(info.errorCode(), info.url(), info.errorString())));
        }
    }

    void beginCapture()
    {
        const QSize viewport = m_settings.viewport.isEmpty() ? m_view->size() : m_settings.viewport;
        const float z = m_settings.zoom;
        m_width = int(std::lround(z * float(viewport.width())));
        m_screen = int(std::lround(z * float(viewport.height())));
        if (m_width <= 0 || m_screen <= 0) {
            fail(QStringLiteral("The web view has no size."));
            return;
        }
        disconnect(&m_limit, nullptr, this, nullptr);
        connect(&m_limit, &QTimer::timeout, this,
                [this] { fail(QStringLiteral("%1 did not paint in %2 s").arg(thePage()).arg(seconds(m_waited.elapsed()))); });
        m_waited.start();
        m_limit.start(m_settings.loadLimitMs);
        const qint64 most = qint64(double(kMaxPageImages) * viewport.width() * viewport.height() / kLeastPixelsACharacter);
        const QPointer<WebCaptureJob> self = this;
        m_view->page()->runJavaScript(textLengthScript(most), QWebEngineScript::ApplicationWorld,
                                      [self, most](const QVariant &length) {
                                          if (self)
                                              self->textCounted(length.toLongLong(), most);
                                      });
    }

    void textCounted(qint64 length, qint64 most)
    {
        if (m_finished)
            return;
        if (length > most) {
            fail(QStringLiteral("%1 is too long to print: its text runs past %2 million characters, more than the %3 "
                                "screens that are printed at most can show.")
                     .arg(thePage())
                     .arg(double(most) / 1e6, 0, 'f', 1)
                     .arg(kMaxPageImages));
            return;
        }
        const float z = m_settings.zoom;
        m_savedSize = m_view->size();
        m_savedZoom = m_view->zoomFactor();
        m_changed = true;
        show(webFit(z, CGSizeMake(float(m_width), float(m_screen)), 0));
        if (auto *quick = qobject_cast<QQuickWidget *>(m_view->focusProxy())) {
            connect(
                quick->quickWindow(), &QQuickWindow::afterRendering, this,
                [this] {
                    if (!m_grabbing)
                        QMetaObject::invokeMethod(
                            this, [this] { checkFrame(); }, Qt::QueuedConnection);
                },
                Qt::DirectConnection);
        }
        // The first frames only make sure the size and zoom are on screen
        // before the page's height and width are read.
        runStep(0);
    }

    // Zooms and sizes the view for the fit, with one more column outside the
    // captured width, at least a device pixel, for the frame code.
    void show(const WebFit &fit)
    {
        m_fit = fit;
        m_marker = int(std::ceil(1 / fit.engineZoom));
        m_view->setZoomFactor(fit.engineZoom);
        m_view->resize(int(fit.view.width) + int(std::ceil(float(m_marker) * fit.engineZoom)), int(fit.view.height));
    }

    // Marks the next frame with a code of its own and scrolls to the page
    // image's offset (in page-image pixels).
    // The step's wait, for its script and its frame, is timed from here.
    void runStep(int offset)
    {
        ++m_code;
        m_waiting = false;
        m_waited.start();
        m_limit.start(m_settings.loadLimitMs);
        const QPointer<WebCaptureJob> self = this;
        m_view->page()->runJavaScript(stepScript(m_code, double(offset) / m_fit.imageZoom, m_marker),
                                      QWebEngineScript::ApplicationWorld, [self](const QVariant &size) {
                                          if (self)
                                              self->scriptRan(size.toList());
                                      });
    }

    void scriptRan(const QVariantList &size)
    {
        m_contentHeight = size.value(0).toDouble();
        m_contentWidth = size.value(1).toDouble();
        m_showsNothing = size.value(2).toBool();
        m_waiting = true;
        m_recheck.start();
        checkFrame();
    }

    void checkFrame()
    {
        if (!m_waiting)
            return;
        m_grabbing = true;
        const QImage frame = m_view->grab().toImage();
        m_grabbing = false;
        if (!showsMarker(frame, m_code))
            return;
        m_waiting = false;
        m_recheck.stop();
        m_limit.stop();
        if (m_page < 0) {
            measured();
            return;
        }
        if (!savePage(frame))
            return;
        if (size_t(++m_page) < m_plan.offsets.size()) {
            runStep(m_plan.offsets[size_t(m_page)]);
            return;
        }
        WebCaptureResult result;
        result.showsNothing = m_showsNothing;
        result.pages = int(m_plan.offsets.size());
        result.heightRest = float(m_plan.rest);
        finish(result);
    }

    // A page wider than the view is scaled to fit its width (a page that
    // lays itself out anew for the wider view gets a second fit), then the
    // screenfuls are planned. A page as wide as the view, the frame code's
    // column included, fits as it is.
    void measured()
    {
        const CGSize image = CGSizeMake(float(m_width), float(m_screen));
        const bool overflows = m_contentWidth > double(m_view->width()) / m_fit.engineZoom + 0.5;
        const WebFit fit = webFit(m_settings.zoom, image, float(m_contentWidth));
        if (overflows && m_fits < 2 && fit.imageZoom < m_fit.imageZoom) {
            ++m_fits;
            show(fit);
            runStep(0);
            return;
        }
        m_plan = webScreenfuls(int(std::min(m_contentHeight * m_fit.imageZoom, double(INT_MAX))), m_screen);
        if (m_plan.offsets.size() > kMaxPageImages) {
            fail(QStringLiteral("%1 is too long to print: it is %2 screens long, and at most %3 are printed.")
                     .arg(thePage())
                     .arg(m_plan.offsets.size())
                     .arg(kMaxPageImages));
            return;
        }
        m_page = 0;
        runStep(m_plan.offsets.front());
    }

    bool savePage(const QImage &frame)
    {
        const qreal ratio = frame.devicePixelRatio();
        QImage page = frame.copy(0, 0, int(m_fit.view.width * ratio), int(m_fit.view.height * ratio));
        if (m_fit.view.width != float(m_width)) // a view larger than the screen, scaled down
            page = page.scaled(int(m_width * ratio), int(m_screen * ratio), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!page.save(&buffer, "PNG") || WebFileManager::appendWebFiles(png, QStringLiteral("png")) == 0) {
            fail(QStringLiteral("%1 could not be stored as page images.").arg(thePage()));
            return false;
        }
        return true;
    }

    void fail(const QString &error)
    {
        WebFileManager::deleteWebFiles();
        WebCaptureResult result;
        result.error = error;
        finish(result);
    }

    // Fails once start() has returned, so that the caller's done callback never runs inside its own call.
    void failSoon(const QString &error)
    {
        QMetaObject::invokeMethod(
            this, [this, error] { fail(error); }, Qt::QueuedConnection);
    }

    void finish(const WebCaptureResult &result)
    {
        if (m_finished)
            return;
        m_finished = true;
        m_waiting = false;
        m_recheck.stop();
        m_limit.stop();
        disconnect(m_loadConnection);
        if (m_changed) {
            m_view->page()->runJavaScript(QString::fromLatin1(kCleanUpScript), QWebEngineScript::ApplicationWorld);
            m_view->setZoomFactor(m_savedZoom);
            m_view->resize(m_savedSize);
        }
        const auto done = std::move(m_done);
        deleteLater();
        if (done)
            done(result);
    }

    QWebEngineView *m_view;
    WebCaptureSettings m_settings;
    std::function<void(const WebCaptureResult &)> m_done;
    QString m_address;
    QTimer m_limit, m_recheck;
    QElapsedTimer m_waited; // since the wait under way began
    QMetaObject::Connection m_loadConnection;
    bool m_started = false, m_finished = false, m_changed = false, m_waiting = false, m_grabbing = false;
    QSize m_savedSize;
    qreal m_savedZoom = 1;
    int m_width = 0, m_screen = 0; // of a page image
    int m_code = 0; // of the frame waited for
    int m_page = -1; // the page image waited for; -1 while measuring
    int m_fits = 0;
    int m_marker = 1; // the frame code's width in CSS pixels
    WebFit m_fit;
    double m_contentHeight = 0, m_contentWidth = 0;
    bool m_showsNothing = false;
    WebScreenfuls m_plan;
};

} // namespace

void captureWebView(QWebEngineView *view, const WebCaptureSettings &settings, std::function<void(const WebCaptureResult &)> done)
{
    (new WebCaptureJob(view, settings, std::move(done)))->start();
}

void prepareWebContent(DrawContents &renderer, QObject *context, QWebEngineView *view, const QUrl &load, QSize viewport,
                       std::function<void(const QString &error, unsigned pages)> done)
{
    QElapsedTimer clock;
    clock.start();
    renderer.setWebShowsNothing(false);
    const QPointer<QObject> guard(context);
    renderer.fetchDocumentData(
        context,
        [&renderer, guard, view = QPointer<QWebEngineView>(view), load, viewport, clock,
         done = std::move(done)](std::optional<unsigned> pages) {
            if (pages) {
                done(*pages                              ? QString()
                         : renderer.webError().isEmpty() ? QStringLiteral("%1 has no pages").arg(renderer.url())
                                                         : renderer.webError(),
                     *pages);
                return;
            }
            if (!view) {
                done(localizedString(QStringLiteral("WebLoad_NoWebView")).arg(renderer.url(), webEngineRefusal()).trimmed(), 0);
                return;
            }
            WebCaptureSettings settings;
            settings.zoom = webCaptureZoom(renderer.webHighResolution(), Device::isPad());
            settings.viewport = viewport;
            settings.load = load;
            // What the download took comes off the load limit.
            settings.loadLimitMs = renderer.webLoadLimit();
            settings.spentMs = int(std::min<qint64>(clock.elapsed(), settings.loadLimitMs));
            captureWebView(view, settings, [&renderer, guard, done](const WebCaptureResult &result) {
                if (!guard)
                    return;
                if (!result.error.isEmpty()) {
                    done(result.error, 0);
                    return;
                }
                // A mail's body that shows nothing still prints under its header.
                if (result.showsNothing && !renderer.header()) {
                    WebFileManager::deleteWebFiles();
                    renderer.setWebShowsNothing(true);
                    done(localizedString(QStringLiteral("WebLoad_Empty")).arg(renderer.url()), 0);
                    return;
                }
                renderer.webViewDidFinishLoad();
                renderer.setWebHeightRest(result.heightRest);
                done(QString(), renderer.readWebData());
            });
        });
}

} // namespace tw
