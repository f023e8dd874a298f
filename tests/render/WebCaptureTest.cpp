// The web page capture against pages served on loopback: stripe pages of
// known heights photographed screenful by screenful, checked by pngcheck and
// by the stripes' rows; pages that hang or are missing end with an error and
// an empty store.
#include "platform/core/Device.h"
#include "render/DrawContents.h"
#include "render/WebCapture.h"
#include "stores/WebFileManager.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QWebEnginePage>
#include <QRegularExpression>
#include <QTest>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>

using namespace tw;

namespace {

const QSize kViewport(400, 300);
const float kZoom = 1.5f; // "Web High Resolution" 1 on a pad

// The stripe pages: a 20-pixel stripe at the top of every 100 CSS pixels.
const QColor kStripes[] = {QColor("#e01010"), QColor("#10a020"), QColor("#1030e0"),
                           QColor("#e0a000"), QColor("#a010c0"), QColor("#10b0b0")};

struct Site {
    Site() : server("http-files.sh", {test::fixture("web")}) {}
    QString address(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(server.lines().value(0), path);
    }
    int requests() const
    {
        QFile log(server.lines().value(1));
        return log.open(QIODevice::ReadOnly) ? int(log.readAll().count('\n')) : -1;
    }
    test::Peer server;
};

struct Capture {
    QString error;
    unsigned pages = 0;
};

// Captures the page at `address`, loading `load` first unless it is empty (then the page the view shows);
// `meanwhile` runs once the capture has begun.
Capture capture(DrawContents &dc, QWebEngineView &view, const QString &address, const QUrl &load,
                const std::function<void()> &meanwhile = {})
{
    Capture result;
    bool finished = false;
    dc.setUrl(address);
    prepareWebContent(dc, &view, &view, load, QSize(), [&](const QString &error, unsigned pages) {
        result = {error, pages};
        finished = true;
    });
    if (meanwhile)
        meanwhile();
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished; }, tw::test::workWaitMs()));
    return result;
}

Capture capture(DrawContents &dc, QWebEngineView &view, const QString &address)
{
    return capture(dc, view, address, QUrl(address));
}

struct CaptureFixture : testing::Test {
    CaptureFixture()
    {
        Device::setIdiom(UIUserInterfaceIdiom::Pad);
        WebFileManager::deleteWebFiles();
        view.resize(kViewport);
        view.show();
        dc.setFormat(600);
        dc.setWebHighResolution(1);
    }
    Site site;
    QWebEngineView view;
    DrawContents dc;
};

// The colour a stripe page `height` CSS pixels high shows at a CSS row.
QColor pageColorAt(double cssY, int height)
{
    const int band = int(cssY) / 100;
    return cssY < height && int(cssY) % 100 < 20 ? kStripes[band % 6] : QColor(Qt::white);
}

// Every fifth row of the image, away from stripe edges, shows what the page
// shows at the image's scroll offset (in image pixels).
void checkStripes(const QImage &image, int offset, int pageHeight)
{
    int wrong = 0, checked = 0;
    for (int y = 0; y < image.height(); y += 5) {
        const double css = (offset + y + 0.5) / kZoom;
        const double inBand = std::fmod(css, 100.0);
        if (std::abs(inBand) < 3 || std::abs(inBand - 20) < 3 || std::abs(inBand - 100) < 3)
            continue;
        const QColor want = pageColorAt(css, pageHeight);
        const QRgb got = image.pixel(image.width() / 2, y);
        ++checked;
        wrong += std::abs(qRed(got) - want.red()) > 30 || std::abs(qGreen(got) - want.green()) > 30 ||
            std::abs(qBlue(got) - want.blue()) > 30;
    }
    EXPECT_GT(checked, 10);
    EXPECT_EQ(wrong, 0) << "offset " << offset;
}

} // namespace

TEST_F(CaptureFixture, PageOfTwoAndAHalfScreensGivesThreeImagesAndHalfAScreenOfRest)
{
    ASSERT_TRUE(site.server.started()) << site.server.error().toStdString();
    const Capture c = capture(dc, view, site.address("stripes-750.html"));
    ASSERT_TRUE(c.error.isEmpty()) << c.error.toStdString();
    ASSERT_EQ(c.pages, 3u);
    EXPECT_TRUE(dc.webFinish());
    const int screen = int(kViewport.height() * kZoom);
    EXPECT_EQ(dc.webHeightRest(), screen / 2);

    QStringList files;
    for (int n = 1; n <= 3; ++n)
        files << WebFileManager::getWebFileURLString(n, "png");
    QByteArray out;
    EXPECT_EQ(test::run("pngcheck", files, &out), 0) << out.toStdString();
    // The last screenful is the page's bottom: its offset is the content less a screen.
    const int content = int(750 * kZoom), offsets[] = {0, screen, content - screen};
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        const QImage image(files[n - 1]);
        ASSERT_EQ(image.size(), kViewport * kZoom);
        checkStripes(image, offsets[n - 1], 750);
    }
    // The view is left as it was found.
    EXPECT_EQ(view.size(), kViewport);
    EXPECT_EQ(view.zoomFactor(), 1.0);

    // A second count reads the store: no request, no capture.
    const int requests = site.requests();
    EXPECT_EQ(dc.readWebData(), 3u);
    EXPECT_EQ(site.requests(), requests);
}

TEST_F(CaptureFixture, PagesOfWholeScreensAndShorterPagesLoseNothing)
{
    ASSERT_TRUE(site.server.started()) << site.server.error().toStdString();
    const int screen = int(kViewport.height() * kZoom);
    const struct {
        const char *page;
        int height;
        unsigned pages;
        int lastOffset;
    } cases[] = {{"stripes-600.html", 600, 2, screen}, {"stripes-200.html", 200, 1, 0}};
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.page);
        WebFileManager::deleteWebFiles();
        const Capture c = capture(dc, view, site.address(tc.page));
        ASSERT_TRUE(c.error.isEmpty()) << c.error.toStdString();
        ASSERT_EQ(c.pages, tc.pages);
        // A last screenful that is whole counts whole.
        EXPECT_EQ(dc.webHeightRest(), screen);
        checkStripes(QImage(WebFileManager::getWebFileURLString(int(tc.pages), "png")), tc.lastOffset, tc.height);
    }
}

TEST_F(CaptureFixture, HangingAndMissingPagesEndWithAnErrorAndAnEmptyStore)
{
    ASSERT_TRUE(site.server.started()) << site.server.error().toStdString();
    // The engine's start-up does not count against the page's limit.
    bool warm = false;
    QObject::connect(&view, &QWebEngineView::loadFinished, [&warm] { warm = true; });
    view.load(QUrl(site.address("stripes-200.html")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return warm; }, tw::test::workWaitMs()));
    const struct {
        const char *path;
        int limitMs;
        const char *says;
    } cases[] = {{"missing.html", tw::test::workWaitMs(), "answered HTTP 404"},
                 {"hang", 2000, "did not finish loading in [2-9]\\d* s"}};
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.path);
        dc.setWebLoadLimit(tc.limitMs);
        const Capture c = capture(dc, view, site.address(tc.path));
        // A sentence of its own, naming the page, and a wait no shorter than the limit.
        const QRegularExpression says(
            QStringLiteral("^The page %1 %2").arg(QRegularExpression::escape(site.address(tc.path)), tc.says));
        EXPECT_TRUE(says.match(c.error).hasMatch()) << c.error.toStdString();
        EXPECT_EQ(c.pages, 0u);
        EXPECT_EQ(WebFileManager::webFilesCount(), 0);
    }
}

// A page far longer than anyone prints (here some 670 screens) is refused
// once measured, before the engine is asked for a single page image.
TEST_F(CaptureFixture, APageTooLongToPrintIsRefusedWithItsLength)
{
    ASSERT_TRUE(site.server.started()) << site.server.error().toStdString();
    const Capture c = capture(dc, view, site.address("tall-200000.html"));
    const QRegularExpression says(
        QStringLiteral("^The page %1 is too long to print: it is (\\d+) screens long, and at most 500 are printed\\.$")
            .arg(QRegularExpression::escape(site.address("tall-200000.html"))));
    const QRegularExpressionMatch match = says.match(c.error);
    ASSERT_TRUE(match.hasMatch()) << c.error.toStdString();
    EXPECT_EQ(match.captured(1).toInt(), int(std::ceil(200000 * kZoom / (kViewport.height() * kZoom))));
    EXPECT_EQ(c.pages, 0u);
    EXPECT_EQ(WebFileManager::webFilesCount(), 0);
    // The view is left as it was found.
    EXPECT_EQ(view.size(), kViewport);
    EXPECT_EQ(view.zoomFactor(), 1.0);
}

// A page with more text than the most screens printed can show (3 million
// characters where 400 x 300 screens show at most some 5,700 each) is
// refused by its text's length, before the view is sized for the capture:
// that sizing has the engine lay the whole page out anew, which for a page
// of tens of megabytes ends its process.
TEST_F(CaptureFixture, APageWithMoreTextThanItsScreensShowIsRefusedBeforeTheViewIsSized)
{
    ASSERT_TRUE(site.server.started()) << site.server.error().toStdString();
    const QString address = site.address("text-3000000.html");
    const Capture c = capture(dc, view, address);
    EXPECT_EQ(c.error.toStdString(),
              QStringLiteral("The page %1 is too long to print: its text runs past 2.9 million "
                             "characters, more than the 500 screens that are printed at most can show.")
                  .arg(address)
                  .toStdString());
    EXPECT_EQ(c.pages, 0u);
    EXPECT_EQ(WebFileManager::webFilesCount(), 0);
    EXPECT_EQ(view.size(), kViewport);
    EXPECT_EQ(view.zoomFactor(), 1.0);
}

// The engine's process that shows the page can end under the capture (a
// page too large for its memory ends it so): the capture ends then, saying
// so, rather than waiting out its limit for a script or frame that cannot
// come; and a capture asked of a page whose process has already ended ends
// at once.
TEST_F(CaptureFixture, ThePagesEngineProcessEndingEndsTheCaptureWithTheReason)
{
    ASSERT_TRUE(site.server.started()) << site.server.error().toStdString();
    const QString address = site.address("busy-on-resize.html");
    bool loaded = false;
    QObject::connect(&view, &QWebEngineView::loadFinished, [&loaded] { loaded = true; });
    view.load(QUrl(address));
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded; }, tw::test::workWaitMs()));
    dc.setWebLoadLimit(3 * tw::test::workWaitMs());
    for (const char *ended : {"was killed", "has ended"}) {
        SCOPED_TRACE(ended);
        // The page's title tells that the capture has sized the view; its process is busy from then on.
        const auto killTheEngine = [&] {
            ASSERT_TRUE(QTest::qWaitFor([&] { return view.title() == QLatin1String("Resized"); }, tw::test::workWaitMs()));
            ASSERT_EQ(::kill(pid_t(view.page()->renderProcessPid()), SIGKILL), 0);
        };
        const bool kill = QLatin1String(ended) == QLatin1String("was killed");
        const Capture result = capture(dc, view, address, QUrl(), kill ? std::function<void()>(killTheEngine) : nullptr);
        EXPECT_EQ(result.error.toStdString(),
                  QStringLiteral("The page %1 could not be printed: the web engine's process that showed it %2.")
                      .arg(address, QLatin1String(ended))
                      .toStdString());
        EXPECT_EQ(result.pages, 0u);
        EXPECT_EQ(WebFileManager::webFilesCount(), 0);
        EXPECT_EQ(view.size(), kViewport);
    }
}
