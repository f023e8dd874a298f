// Web pages and documents printed end to end by printjob: the stripe page
// captured from a loopback server and a PDF of colour blocks, printed as
// PostScript to a loopback raw port and rendered by Ghostscript at 300 dpi.
// Every sheet must show what the layout computes (the PDF compared with
// pdftoppm's rendering of the same page), white elsewhere; a PDF mail
// attachment likewise; the "Picture" format prints every page of a web
// page, a PDF and a picture; a page wider than the screen is fitted to its
// width; an HTML document prints as its page shows; content errors end
// printjob with 2 before any connection.
#include "render/PageLayout.h"
#include "render/WebLayout.h"
#include "support/PrintCapture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

using namespace tw;

namespace {

const int kR = 300;
const CGRect kContent = CGRectMake(0, 0, 2360, 3388); // A4, portrait
const QColor kStripes[] = {QColor("#e01010"), QColor("#10a020"), QColor("#1030e0"),
                           QColor("#e0a000"), QColor("#a010c0"), QColor("#10b0b0")};

QString printjob() { return test::builtProgram(PRINTJOB_BINARY); }

struct Job {
    int rc = -1;
    QByteArray output;
    QList<QImage> pages;
};

Job print(const QStringList &content)
{
    Job job;
    test::RawPort printer;
    EXPECT_GT(printer.port(), 0);
    job.rc = test::run(
        printjob(),
        QStringList{"--address", "127.0.0.1", "--port", QString::number(printer.port()), "--kind", "4", "--color"} + content,
        &job.output);
    if (job.rc == 0)
        job.pages = test::renderPostScript(printer.bytes());
    return job;
}

// A job to the printer, which must refuse it before connecting: its exit
// status, and what it said in out.
int refusedJob(const QTcpServer &printer, const QStringList &content, QByteArray *out)
{
    return test::run(
        printjob(),
        QStringList{"--address", "127.0.0.1", "--port", QString::number(printer.serverPort()), "--kind", "4"} + content, out);
}

// What a region of a sheet must show: the colour at a Ghostscript pixel, or
// nothing to say near an edge.
using Expect = std::function<std::optional<QColor>(QPoint)>;

// Inside each region every pixel the expectation speaks for matches (text
// bands aside); outside all regions (grown by 2 pixels) and the text bands
// the sheet is white.
void checkSheet(const QImage &page, const std::vector<std::pair<QRect, Expect>> &regions, const std::vector<QRect> &text)
{
    int wrong = 0, checked = 0, notWhite = 0;
    QImage mask(page.size(), QImage::Format_Grayscale8);
    mask.fill(0);
    auto cover = [&mask](QRect r) {
        r = r.intersected(mask.rect());
        for (int y = r.top(); y <= r.bottom(); ++y)
            std::fill_n(mask.scanLine(y) + r.left(), r.width(), 255);
    };
    for (const auto &[rect, expect] : regions) {
        for (int y = rect.top() + 2; y < rect.bottom() - 1; y += 3)
            for (int x = rect.left() + 2; x < rect.right() - 1; x += 7) {
                const std::optional<QColor> want = expect(QPoint(x, y));
                // The address line may lie over the lower page of a two-up sheet.
                if (!want || std::ranges::any_of(text, [x, y](QRect t) { return t.contains(x, y); }))
                    continue;
                ++checked;
                wrong += !test::closeTo(page.pixel(x, y), *want, 40);
            }
        cover(rect.adjusted(-2, -2, 2, 2));
    }
    for (const QRect &t : text)
        cover(t);
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            notWhite += mask.scanLine(y)[x] == 0 && !test::closeTo(page.pixel(x, y), Qt::white, 6);
    EXPECT_GT(checked, 100);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(notWhite, 0);
}

// The stripe page of `height` CSS pixels as captured through a 400 x 300
// screen at zoom 1: the page image `image` (from 0) of `images`, drawn into
// `drawn` on the sheet.
Expect stripeImage(QRect drawn, int image, int images, int height)
{
    const int screen = 300, rest = height % screen == 0 ? screen : height % screen;
    const int top = std::min(image * screen, height - screen);
    const double scale = drawn.width() / 400.0;
    const bool last = images > 1 && image == images - 1;
    return [=](QPoint p) -> std::optional<QColor> {
        double row = (p.y() - drawn.top()) / scale;
        if (last) { // only the new part, at the top of the clip
            if (row >= rest)
                return row - rest > 1 ? std::optional<QColor>(Qt::white) : std::nullopt;
            row += screen - rest;
        }
        const double css = top + row, inBand = std::fmod(css, 100.0);
        if (std::abs(inBand) < 1.5 || std::abs(inBand - 20) < 1.5 || std::abs(inBand - 100) < 1.5)
            return std::nullopt;
        return css < height && inBand < 20 ? kStripes[int(css / 100) % 6] : QColor(Qt::white);
    };
}

QRect fitted(QSize picture, CGRect area)
{
    return test::onPage(webFitRect(CGSizeMake(picture.width(), picture.height()), area), kContent.size.height);
}

// The rows of the title and address lines, as the whole width.
std::vector<QRect> textBands(unsigned variant)
{
    std::vector<QRect> bands;
    if (webHasTitle(variant)) {
        const CGRect t = webTitleBox(kContent, kR);
        bands.push_back(QRect(0, test::kPostScriptMargin + int(t.origin.y) - 4, 4000, int(kR / 6.0 * 1.4) + 8));
    }
    if (webHasAddress(variant)) {
        const CGRect a = webAddressBox(kContent, kR, 0);
        bands.push_back(QRect(0, test::kPostScriptMargin + int(a.origin.y) - 4, 4000, int(kR * 0.152778 * 1.4) + 8));
    }
    return bands;
}

// A PDF of `pages` pages, 300 x 400 points, each of four colour blocks in a
// layout that differs by page.
const QColor kBlocks[] = {QColor(220, 30, 30), QColor(30, 160, 60), QColor(40, 60, 200), QColor(240, 150, 20)};
QString blocksPdf(const QTemporaryDir &dir, int pages)
{
    const QString path = dir.filePath("blocks.pdf");
    auto pdf = CGContext::createPDF(path, CGRectMake(0, 0, 300, 400));
    for (int p = 0; p < pages; ++p) {
        pdf->beginPage();
        for (int b = 0; b < 4; ++b) {
            pdf->setFillColor(kBlocks[(b + p) % 4]);
            pdf->fillRect(CGRectMake(b % 2 ? 150 : 0, b < 2 ? 200 : 0, 150, 200));
        }
        pdf->endPage();
    }
    pdf->close();
    return path;
}

// pdftoppm's rendering of a page at the resolution that gives it the
// drawn width; the sheet must match it inside the drawn rectangle.
Expect referencePage(const QString &pdf, int page, QRect drawn)
{
    QTemporaryDir out;
    QByteArray log;
    const double dpi = drawn.width() * 72.0 / 300.0;
    EXPECT_EQ(test::run("pdftoppm",
                        {"-r", QString::number(dpi, 'f', 4), "-f", QString::number(page), "-l", QString::number(page), "-png",
                         pdf, out.filePath("ref")},
                        &log),
              0)
        << log.toStdString();
    const QStringList names = QDir(out.path()).entryList({"ref*.png"});
    const QImage ref = names.isEmpty() ? QImage() : QImage(out.filePath(names.first())).convertToFormat(QImage::Format_RGB32);
    return [ref, drawn](QPoint p) -> std::optional<QColor> {
        const QPoint at = p - drawn.topLeft();
        // Block edges may land a pixel either way.
        for (int dy : {-2, 0, 2})
            for (int dx : {-2, 0, 2})
                if (!ref.rect().contains(at + QPoint(dx, dy)) || ref.pixel(at + QPoint(dx, dy)) != ref.pixel(at))
                    return std::nullopt;
        return QColor(ref.pixel(at));
    };
}

struct WebPrint : testing::Test {
    WebPrint() : site("http-files.sh", {test::fixture("web")}) {}
    QString address(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(site.lines().value(0), path);
    }
    test::Peer site;
    QTemporaryDir dir;
};

} // namespace

TEST_F(WebPrint, StripePageOneAndTwoASheet)
{
    ASSERT_TRUE(site.started()) << site.error().toStdString();
    const QString url = address("stripes-750.html");
    const QStringList page{"--web", url, "--title", "Stripes", "--viewport", "400x300", "--zoom", "0"};

    Job one = print(page + QStringList{"--format", "600"});
    ASSERT_EQ(one.rc, 0) << one.output.toStdString();
    ASSERT_EQ(one.pages.size(), 3);
    const QRect body = fitted({400, 300}, webBodyRect(kContent, kR, false));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        checkSheet(one.pages[i], {{body, stripeImage(body, i, 3, 750)}}, textBands(0));
    }

    Job two = print(page + QStringList{"--format", "604"});
    ASSERT_EQ(two.rc, 0) << two.output.toStdString();
    ASSERT_EQ(two.pages.size(), 2);
    const auto [upper, lower] = webHalves(kContent, kR, false, 0);
    const QRect first = fitted({400, 300}, upper), second = fitted({400, 300}, lower);
    checkSheet(two.pages[0], {{first, stripeImage(first, 0, 3, 750)}, {second, stripeImage(second, 1, 3, 750)}}, textBands(0));
    checkSheet(two.pages[1], {{first, stripeImage(first, 2, 3, 750)}}, textBands(0));
}

TEST_F(WebPrint, PdfOfColourBlocksMatchesItsReferenceRendering)
{
    const QString pdf = blocksPdf(dir, 3);
    const auto [upper, lower] = webHalves(kContent, kR, true, 0);
    const struct {
        unsigned format;
        int sheets;
        std::vector<std::vector<std::pair<CGRect, int>>> placed; // per sheet: area and page
    } cases[] = {
        {600,
         3,
         {{{webBodyRect(kContent, kR, false), 1}},
          {{webBodyRect(kContent, kR, false), 2}},
          {{webBodyRect(kContent, kR, false), 3}}}},
        {603, 3, {{{kContent, 1}}, {{kContent, 2}}, {{kContent, 3}}}},
        {607, 2, {{{upper, 1}, {lower, 2}}, {{upper, 3}}}},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.format);
        const Job job = print({"--document", pdf, "--format", QString::number(tc.format)});
        ASSERT_EQ(job.rc, 0) << job.output.toStdString();
        ASSERT_EQ(job.pages.size(), tc.sheets);
        for (int s = 0; s < tc.sheets; ++s) {
            std::vector<std::pair<QRect, Expect>> regions;
            for (const auto &[area, page] : tc.placed[size_t(s)]) {
                const QRect drawn = fitted({300, 400}, area);
                regions.emplace_back(drawn, referencePage(pdf, page, drawn));
            }
            // The address line of 600 is the document's path.
            checkSheet(job.pages[s], regions, textBands(tc.format == 600 ? 0 : 3));
        }
    }
}

TEST_F(WebPrint, PdfMailAttachmentMatchesItsReferenceRendering)
{
    const QString pdf = blocksPdf(dir, 3);
    QFile blocks(pdf);
    ASSERT_TRUE(blocks.open(QIODevice::ReadOnly));
    const QString eml = dir.filePath("mail.eml");
    QFile mail(eml);
    ASSERT_TRUE(mail.open(QIODevice::WriteOnly));
    mail.write("From: ann@example.org\r\nSubject: blocks\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
               "--b\r\nContent-Type: text/plain\r\n\r\nsee the attachment\r\n--b\r\n"
               "Content-Type: application/octet-stream; name=\"../blocks.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
               blocks.readAll().toBase64(QByteArray::Base64Encoding) + "\r\n--b--\r\n");
    mail.close();
    // Inside 24 points, the lower edge 9.6 points higher (one a sheet); halves of that box without the raise (two).
    const float m = 24 * kR / 72.0f;
    CGRect one = CGRectInset(kContent, m, m);
    one.origin.y += 9.6f * kR / 72;
    one.size.height -= 9.6f * kR / 72;
    const CGRect two = CGRectInset(kContent, m, m);
    const CGRect upper = CGRectMake(two.origin.x, two.origin.y + two.size.height / 2, two.size.width, two.size.height / 2);
    const CGRect lower = CGRectMake(two.origin.x, two.origin.y, two.size.width, two.size.height / 2);
    // The attachment's name: bold 12 points at 6 points from the top.
    const std::vector<QRect> name{
        QRect(0, test::kPostScriptMargin + int(6 * kR / 72.0f) - 4, 4000, int(12 * kR / 72.0f * 1.4f) + 8)};
    const struct {
        unsigned format;
        std::vector<std::vector<std::pair<CGRect, int>>> placed; // per sheet: area and page
        bool named;
    } cases[] = {
        {705, {{{one, 1}}, {{one, 2}}, {{one, 3}}}, true},
        {706, {{{kContent, 1}}, {{kContent, 2}}, {{kContent, 3}}}, false},
        {707, {{{upper, 1}, {lower, 2}}, {{upper, 3}}}, true},
        {708,
         {{{webHalves(kContent, kR, true, 0).first, 1}, {webHalves(kContent, kR, true, 0).second, 2}},
          {{webHalves(kContent, kR, true, 0).first, 3}}},
         false},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.format);
        const Job job = print({"--mail", eml, "--attachment", "1", "--format", QString::number(tc.format)});
        ASSERT_EQ(job.rc, 0) << job.output.toStdString();
        ASSERT_EQ(size_t(job.pages.size()), tc.placed.size());
        for (size_t s = 0; s < tc.placed.size(); ++s) {
            std::vector<std::pair<QRect, Expect>> regions;
            for (const auto &[area, page] : tc.placed[s]) {
                const QRect drawn = fitted({300, 400}, area);
                regions.emplace_back(drawn, referencePage(pdf, page, drawn));
            }
            checkSheet(job.pages[int(s)], regions, tc.named ? name : std::vector<QRect>{});
            int ink = 0;
            for (int y = name[0].top(); y <= name[0].bottom() && tc.named; ++y)
                for (int x = 0; x < job.pages[int(s)].width(); ++x)
                    ink += !test::closeTo(job.pages[int(s)].pixel(x, y), Qt::white, 40);
            EXPECT_TRUE(ink > 0 || !tc.named);
        }
    }
}

// The "Picture" format prints the document's page or captured image one a
// sheet, fitted to the whole content.
TEST_F(WebPrint, PictureFormatPrintsEveryPageOfTheDocument)
{
    ASSERT_TRUE(site.started()) << site.error().toStdString();
    const QString pdf = blocksPdf(dir, 3);
    const QColor teal(20, 150, 160);
    QImage photo(400, 300, QImage::Format_RGB32);
    photo.fill(teal);
    const QString jpeg = dir.filePath("photo.jpg");
    ASSERT_TRUE(photo.save(jpeg, "JPEG", 100));

    const Job web = print({"--web", address("stripes-750.html"), "--viewport", "400x300", "--zoom", "0", "--format", "608"});
    ASSERT_EQ(web.rc, 0) << web.output.toStdString();
    ASSERT_EQ(web.pages.size(), 3);
    const QRect screen = fitted({400, 300}, kContent);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        checkSheet(web.pages[i], {{screen, stripeImage(screen, i, 3, 750)}}, {});
    }

    const Job document = print({"--document", pdf, "--format", "608"});
    ASSERT_EQ(document.rc, 0) << document.output.toStdString();
    ASSERT_EQ(document.pages.size(), 3);
    const QRect page = fitted({300, 400}, kContent);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        checkSheet(document.pages[i], {{page, referencePage(pdf, i + 1, page)}}, {});
    }

    const Job picture = print({"--document", jpeg, "--format", "608"});
    ASSERT_EQ(picture.rc, 0) << picture.output.toStdString();
    ASSERT_EQ(picture.pages.size(), 1);
    checkSheet(picture.pages[0], {{screen, [teal](QPoint) -> std::optional<QColor> { return teal; }}}, {});
}

// A page 3000 CSS pixels wide is scaled to fit the screen's width: its
// left and right blocks are both on the sheet, where the fit puts them.
// Through a 768-pixel screen the web engine's zoom fits it; through a
// 400-pixel one the zoom would go below the engine's least, and the view is
// made wider instead.
TEST_F(WebPrint, PageWiderThanTheScreenIsFittedToItsWidth)
{
    QTemporaryDir pages;
    QFile html(pages.filePath("wide.html"));
    ASSERT_TRUE(html.open(QIODevice::WriteOnly));
    html.write("<!DOCTYPE html><html><head><style>body { margin: 0 } div { position: absolute; top: 0; height: 400px; "
               "width: 300px }</style></head><body><div style=\"left: 0; background: #e01010\"></div>"
               "<div style=\"left: 2700px; background: #1030e0\"></div></body></html>");
    html.close();
    test::Peer wide("http-files.sh", {pages.path()});
    ASSERT_TRUE(wide.started()) << wide.error().toStdString();
    const QString url = QStringLiteral("http://127.0.0.1:%1/wide.html").arg(wide.lines().value(0));
    for (const QSize screen : {QSize(768, 1024), QSize(400, 300)}) {
        SCOPED_TRACE(screen.width());
        const Job job = print({"--web", url, "--viewport", QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height()),
                               "--zoom", "0", "--format", "603"});
        ASSERT_EQ(job.rc, 0) << job.output.toStdString();
        ASSERT_EQ(job.pages.size(), 1);
        const QRect drawn = fitted(screen, webBodyRect(kContent, kR, false));
        // CSS pixels a page-image pixel: the page's width over the screen's.
        const double css = 3000.0 / screen.width();
        const Expect blocks = [drawn, css, screen](QPoint p) -> std::optional<QColor> {
            const double x = (p.x() - drawn.left() + 0.5) * screen.width() / drawn.width() * css;
            const double y = (p.y() - drawn.top() + 0.5) * screen.width() / drawn.width() * css;
            for (double edge : {300.0, 2700.0})
                if (std::abs(x - edge) < 3 * css)
                    return std::nullopt;
            if (std::abs(y - 400) < 3 * css)
                return std::nullopt;
            if (y > 400 || (x > 300 && x < 2700))
                return QColor(Qt::white);
            return x < 300 ? QColor("#e01010") : QColor("#1030e0");
        };
        checkSheet(job.pages[0], {{drawn, blocks}}, {});
    }
}

// An HTML document is shown from its file and captured as its page shows.
TEST_F(WebPrint, HtmlDocumentPrintsWhatItsPageShows)
{
    const QString html = dir.filePath("blue.html");
    QFile file(html);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<html><body style='margin:0; background:#1030e0'></body></html>");
    file.close();
    const Job job = print({"--document", html, "--format", "603", "--viewport", "400x300", "--zoom", "0"});
    ASSERT_EQ(job.rc, 0) << job.output.toStdString();
    ASSERT_EQ(job.pages.size(), 1);
    const QRect body = fitted({400, 300}, webBodyRect(kContent, kR, false));
    checkSheet(job.pages[0], {{body, [](QPoint) { return std::optional<QColor>(kStripes[2]); }}}, textBands(3));
}

TEST_F(WebPrint, AsRootWithTheEnginesSandboxOnAWebJobSaysWhyBeforeAnyConnection)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the root user meets the web engine's refusal";
    ASSERT_TRUE(site.started()) << site.error().toStdString();
    QTcpServer printer;
    ASSERT_TRUE(printer.listen(QHostAddress::LocalHost));
    const QByteArray sandbox = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    QByteArray out;
    const int rc = test::run(printjob(),
                             {"--address", "127.0.0.1", "--port", QString::number(printer.serverPort()), "--kind", "4", "--web",
                              address("stripes-750.html")},
                             &out);
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", sandbox);
    EXPECT_EQ(rc, 2) << out.toStdString();
    EXPECT_TRUE(out.contains("printjob: Web pages cannot be shown: the web engine does not run as the root user"))
        << out.toStdString();
    EXPECT_FALSE(printer.hasPendingConnections());
}

TEST_F(WebPrint, ContentErrorsEndPrintjobBeforeAnyConnection)
{
    ASSERT_TRUE(site.started()) << site.error().toStdString();
    QTcpServer printer;
    ASSERT_TRUE(printer.listen(QHostAddress::LocalHost));
    const QString locked = dir.filePath("locked.pdf"), wrong = dir.filePath("wrong");
    ASSERT_EQ(test::run("qpdf", {"--encrypt", "right", "owner", "256", "--", blocksPdf(dir, 1), locked}), 0);
    QFile file(wrong);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not the password\n");
    file.close();
    // A local page that is no regular file: a FIFO (whose open waits for a
    // writer), a device that never ends, a folder.
    const QString fifo = dir.filePath("page.html");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const struct {
        QStringList content;
        const char *says;
    } cases[] = {
        {{"--web", address("hang"), "--load-timeout", "2"}, "did not finish loading in "},
        {{"--web", address("missing.html")}, "HTTP 404"},
        {{"--document", locked, "--password-file", wrong}, "locked document"},
        {{"--document", dir.filePath("none.pdf")}, "no document"},
        // A document that is there but no regular file.
        {{"--document", "/dev/zero"}, "/dev/zero is not a regular file"},
        {{"--document", dir.path()}, "is not a regular file"},
        {{"--web", QUrl::fromLocalFile(fifo).toString()}, "is not a regular file"},
        {{"--web", "file:///dev/zero"}, "is not a regular file"},
        {{"--web", QUrl::fromLocalFile(dir.path()).toString()}, "is not a regular file"},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.content.join(' ').toStdString());
        QByteArray out;
        const int rc = refusedJob(printer, tc.content, &out);
        EXPECT_EQ(rc, 2) << out.toStdString();
        EXPECT_TRUE(out.contains(tc.says)) << out.toStdString();
        EXPECT_FALSE(out.contains("not the password"));
    }
    EXPECT_FALSE(printer.hasPendingConnections());
}

// An empty document or page has nothing to print: the job ends with -7
// (exit status 249) before any connection, as a page that draws nothing,
// and says so; it never prints a blank sheet. A page with a background
// only is no empty page (HtmlDocumentPrintsWhatItsPageShows).
TEST_F(WebPrint, AnEmptyDocumentOrPageHasNothingToPrint)
{
    ASSERT_TRUE(site.started()) << site.error().toStdString();
    QTcpServer printer;
    ASSERT_TRUE(printer.listen(QHostAddress::LocalHost));
    const QString emptyText = dir.filePath("empty.txt"), emptyHtml = dir.filePath("empty.html");
    for (const QString &path : {emptyText, emptyHtml}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const struct {
        QStringList content;
        QString page; // as the words name it
    } cases[] = {
        {{"--document", emptyText}, emptyText},
        {{"--document", emptyHtml}, emptyHtml},
        {{"--web", address("empty.html")}, address("empty.html")},
        {{"--web", QUrl::fromLocalFile(emptyHtml).toString()}, QUrl::fromLocalFile(emptyHtml).toString()},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.content.join(' ').toStdString());
        QByteArray out;
        const int rc = refusedJob(printer, tc.content, &out);
        EXPECT_EQ(rc, 249) << out.toStdString();
        EXPECT_TRUE(out.contains("printjob: The page " + tc.page.toUtf8() + " is empty, so there is nothing to print."))
            << out.toStdString();
    }
    EXPECT_FALSE(printer.hasPendingConnections());
}
