// Web and document sheets drawn into bitmaps: the title and address lines
// per variant, the body of a PDF and of page images, a page turned by its
// rotation, two a sheet, the last screenful's new part, encrypted documents,
// the local-file rule and the 200-dpi drawing for PDF-over-IPP printers.
#include "platform/pdf/PDFDocument.h"
#include "render/DrawContents.h"
#include "render/WebLayout.h"
#include "stores/WebFileManager.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace tw;

namespace {

const int kR = 150; // sheets are drawn at 150 dpi: A4 is 1180 x 1694 pixels

// A sheet drawn whole into an RGB bitmap; pixels read with y counted up.
struct Sheet {
    QImage image;
    QColor at(float x, float yUp) const { return image.pixelColor(int(x), image.height() - 1 - int(yUp)); }
    // Whether any pixel of the rows [top, bottom) (y down) is darker than light grey.
    bool inkInRows(int top, int bottom) const
    {
        for (int y = std::max(0, top); y < std::min(bottom, image.height()); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 160)
                    return true;
        return false;
    }
};

// The bitmap holds `under` before the sheet is drawn.
Sheet draw(DrawContents &dc, unsigned counter = 0, QColor under = Qt::black)
{
    dc.setPage(counter);
    dc.beginJob();
    dc.beginPage();
    const CGRect content = dc.contentRect();
    Sheet sheet{QImage(int(content.size.width), int(content.size.height), QImage::Format_RGB32)};
    sheet.image.fill(under);
    auto ctx = CGContext::createBitmap(sheet.image.bits(), sheet.image.width(), sheet.image.height(),
                                       int(sheet.image.bytesPerLine()), PixelFormat::RGB32);
    dc.callback()(*ctx);
    dc.endPage();
    return sheet;
}

bool near(QColor a, QColor b, int tolerance = 24)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
        std::abs(a.blue() - b.blue()) <= tolerance;
}

QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Page images in the capture store, one solid colour each (or the caller's pictures).
void storePages(const std::vector<QImage> &pages)
{
    WebFileManager::deleteWebFiles();
    for (const QImage &page : pages)
        ASSERT_GT(WebFileManager::appendWebFiles(png(page), "png"), 0);
}

QImage solid(QColor c, QSize size = {300, 400})
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// A PDF of one page per colour list, each page of the size in points with
// its colours side by side in vertical bands.
void writePdf(const QString &path, const std::vector<std::vector<QColor>> &pages, CGSize points)
{
    auto pdf = CGContext::createPDF(path, CGRectMake(0, 0, points.width, points.height));
    ASSERT_TRUE(pdf);
    for (const auto &bands : pages) {
        pdf->beginPage();
        const float w = points.width / float(bands.size());
        for (size_t i = 0; i < bands.size(); ++i) {
            pdf->setFillColor(bands[i]);
            pdf->fillRect(CGRectMake(w * float(i), 0, w, points.height));
        }
        pdf->endPage();
    }
    pdf->close();
}

struct WebPages : testing::Test {
    WebPages()
    {
        WebFileManager::deleteWebFiles();
        dc.setPaperCode(0);
        dc.setResolution(kR);
        dc.setPrinterKind(4);
        dc.setColor(true);
        dc.setIsPreview(false);
    }
    QTemporaryDir dir;
    DrawContents dc;
};

const QColor kRed(220, 20, 20), kGreen(20, 160, 40), kBlue(30, 40, 210);

} // namespace

TEST(WebLayout, WideContentIsFittedToTheScreenWidth)
{
    struct Case {
        float zoom, imageWidth, imageHeight, contentWidth;
        float engineZoom, imageZoom, viewWidth, viewHeight;
    };
    const Case cases[] = {
        {1, 768, 1024, 700, 1, 1, 768, 1024}, // narrower: as it is
        {1, 768, 1024, 768, 1, 1, 768, 1024},
        {1, 768, 1024, 3000, 0.256f, 0.256f, 768, 1024}, // the engine's zoom fits it
        {1.5f, 1152, 1536, 3000, 0.384f, 0.384f, 1152, 1536},
        {1, 400, 300, 3000, 0.25f, 400 / 3000.0f, 750, 563}, // below the least zoom: a larger view
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.zoom << " " << c.imageWidth << " " << c.contentWidth);
        const WebFit fit = webFit(c.zoom, CGSizeMake(c.imageWidth, c.imageHeight), c.contentWidth);
        EXPECT_NEAR(fit.engineZoom, c.engineZoom, 1e-4);
        EXPECT_NEAR(fit.imageZoom, c.imageZoom, 1e-4);
        EXPECT_EQ(fit.view.width, c.viewWidth);
        EXPECT_EQ(fit.view.height, c.viewHeight);
    }
    // A page too wide for any view: the view stays within its pixels, the
    // page is shown as far as that allows.
    const WebFit huge = webFit(1, CGSizeMake(768, 1024), 100000);
    EXPECT_EQ(huge.engineZoom, kWebMinZoom);
    EXPECT_LE(huge.view.width * huge.view.height, kWebMaxViewPixels * 1.001f);
    EXPECT_GT(huge.imageZoom, 768 / 100000.0f);
    EXPECT_NEAR(huge.imageZoom / huge.engineZoom, 768 / huge.view.width, 1e-3);
}

TEST_F(WebPages, TitleAndAddressLinesPerVariant)
{
    dc.setUrl("http://example.test/a/page.html");
    dc.setTitleString("Tidewren page title");
    const float R = kR;
    for (unsigned format : {600u, 601u, 602u, 603u, 604u, 607u}) {
        for (unsigned orientation : {0u, 1u}) {
            SCOPED_TRACE(testing::Message() << "format " << format << " orientation " << orientation);
            dc.setFormat(format);
            dc.setOrientation(orientation);
            const Sheet s = draw(dc); // an empty store: only the lines carry ink
            const CGRect content = dc.contentRect();
            const unsigned variant = (format - 600) % 4;
            const CGRect title = webTitleBox(content, R), address = webAddressBox(content, R, orientation);
            const int titleBottom = int(title.origin.y + UIFont::boldSystemFontOfSize(webTitleFontSize(R)).lineHeight()) + 2;
            const int addressBottom = int(address.origin.y + UIFont::systemFontOfSize(webAddressFontSize(R)).lineHeight()) + 2;
            EXPECT_EQ(s.inkInRows(int(title.origin.y), titleBottom), webHasTitle(variant));
            EXPECT_EQ(s.inkInRows(int(address.origin.y), addressBottom), webHasAddress(variant));
            // Nothing anywhere else, and nothing left of a third of an inch.
            EXPECT_FALSE(s.inkInRows(0, int(title.origin.y)));
            EXPECT_FALSE(s.inkInRows(titleBottom, int(address.origin.y)));
            EXPECT_FALSE(s.inkInRows(addressBottom, s.image.height()));
            EXPECT_FALSE(Sheet{s.image.copy(0, 0, int(R / 3) - 1, s.image.height())}.inkInRows(0, s.image.height()));
        }
    }
}

TEST_F(WebPages, LastVariantFillsThePageWithAPdfButKeepsMarginsForPageImages)
{
    dc.setFormat(603);
    dc.setup();
    const CGSize content = dc.contentRect().size;
    const CGSize points{content.width * 72 / kR, content.height * 72 / kR};
    const QString pdf = dir.filePath("red.pdf");
    writePdf(pdf, {{kRed}}, points);
    dc.setTmpFileMode(true);
    dc.setUrl(pdf);
    ASSERT_EQ(dc.readWebData(), 1u);
    Sheet s = draw(dc);
    EXPECT_TRUE(near(s.at(3, 3), kRed));
    EXPECT_TRUE(near(s.at(content.width - 4, content.height - 4), kRed));

    // The same red as a captured page keeps a third of an inch all round.
    dc.setTmpFileMode(false);
    dc.setUrl("http://example.test/page.html");
    storePages({solid(kRed, QSize(int(content.width), int(content.height)))});
    s = draw(dc);
    EXPECT_TRUE(near(s.at(kR / 3.0f - 3, content.height / 2), Qt::white));
    EXPECT_TRUE(near(s.at(kR / 3.0f + 3, content.height / 2), kRed));
}

TEST_F(WebPages, RotatedPdfPageIsTurnedAndFitted)
{
    // 200 x 100 points, red on the left and blue on the right, shown turned
    // a quarter clockwise: red above blue, twice as high as wide.
    const QString plain = dir.filePath("plain.pdf"), turned = dir.filePath("turned.pdf");
    writePdf(plain, {{kRed, kBlue}}, {200, 100});
    QByteArray out;
    ASSERT_EQ(test::run("qpdf", {"--rotate=+90:1", plain, turned}, &out), 0) << out.toStdString();
    dc.setFormat(600);
    dc.setTmpFileMode(true);
    dc.setUrl(turned);
    ASSERT_EQ(dc.readWebData(), 1u);
    const Sheet s = draw(dc);
    const CGRect body = webBodyRect(dc.contentRect(), kR, false);
    const CGRect page = webFitRect({100, 200}, body);
    ASSERT_FLOAT_EQ(page.size.height, body.size.height); // fitted by its height
    const float x = CGRectGetMidX(page);
    EXPECT_TRUE(near(s.at(x, page.origin.y + page.size.height * 0.75f), kRed));
    EXPECT_TRUE(near(s.at(x, page.origin.y + page.size.height * 0.25f), kBlue));
    EXPECT_TRUE(near(s.at(page.origin.x - 3, CGRectGetMidY(page)), Qt::white));
    EXPECT_TRUE(near(s.at(CGRectGetMaxX(page) + 3, CGRectGetMidY(page)), Qt::white));
}

TEST_F(WebPages, TwoUpWithFivePagesLeavesTheSecondHalfOfTheThirdSheetWhite)
{
    const QColor colors[] = {kRed, kGreen, kBlue, Qt::yellow, Qt::magenta};
    std::vector<QImage> pages;
    for (const QColor &c : colors)
        pages.push_back(solid(c));
    storePages(pages);
    dc.setUrl("http://example.test/page.html");
    dc.setFormat(604);
    EXPECT_EQ(dc.pageNumberTotal(), 3u);
    for (unsigned orientation : {0u, 1u}) {
        SCOPED_TRACE(orientation);
        dc.setOrientation(orientation);
        const Sheet s = draw(dc, 2);
        const auto [first, second] = webHalves(dc.contentRect(), kR, false, orientation);
        EXPECT_TRUE(near(s.at(CGRectGetMidX(first), CGRectGetMidY(first)), Qt::magenta));
        EXPECT_TRUE(near(s.at(CGRectGetMidX(second), CGRectGetMidY(second)), Qt::white));
        // Sheet 2 carries pages 3 and 4.
        const Sheet two = draw(dc, 1);
        EXPECT_TRUE(near(two.at(CGRectGetMidX(first), CGRectGetMidY(first)), kBlue));
        EXPECT_TRUE(near(two.at(CGRectGetMidX(second), CGRectGetMidY(second)), Qt::yellow));
    }
}

// A sheet that shows none of the source's pages (beyond what was captured,
// or nothing captured at all) says it drew nothing, whatever title and
// address lines it carries; a sheet with one page of the source, even the
// first half of a two-up sheet only, drew something.
TEST_F(WebPages, ASheetShowingNoPageOfTheSourceDrewNothing)
{
    const QString pdf = dir.filePath("two.pdf");
    writePdf(pdf, {{kRed}, {kGreen}}, {200, 300});
    const QString picture = dir.filePath("picture.png");
    ASSERT_TRUE(solid(kBlue).save(picture));
    struct Case {
        const char *what;
        unsigned format;
        QString document; // a local file; none: three captured page images
        bool captured;
        unsigned sheet;
        bool nothing;
    };
    const Case cases[] = {
        {"captured page", 600, {}, true, 2, false},
        {"beyond the capture", 600, {}, true, 3, true},
        {"nothing captured", 600, {}, false, 0, true},
        {"two a sheet, first half", 604, {}, true, 1, false},
        {"two a sheet, beyond", 604, {}, true, 2, true},
        {"document page", 601, pdf, false, 1, false},
        {"beyond the document", 601, pdf, false, 2, true},
        {"picture format", 608, pdf, false, 1, false},
        {"picture format, beyond", 608, pdf, false, 2, true},
        {"borderless picture", 610, picture, false, 0, false},
        {"borderless, no picture", 610, dir.filePath("missing.png"), false, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        storePages(c.captured ? std::vector<QImage>{solid(kRed), solid(kGreen), solid(kBlue)} : std::vector<QImage>{});
        dc.setTmpFileMode(!c.document.isEmpty());
        dc.setUrl(c.document.isEmpty() ? QStringLiteral("http://example.test/page.html") : c.document);
        dc.setTitleString("A page");
        dc.setFormat(c.format);
        dc.setPage(c.sheet);
        dc.beginJob();
        dc.beginPage();
        const CGRect content = dc.contentRect();
        QImage image(int(content.size.width), int(content.size.height), QImage::Format_RGB32);
        auto ctx =
            CGContext::createBitmap(image.bits(), image.width(), image.height(), int(image.bytesPerLine()), PixelFormat::RGB32);
        dc.callback()(*ctx);
        EXPECT_EQ(dc.pageDrewNothing(), c.nothing);
        dc.endPage();
    }
}

TEST_F(WebPages, LastScreenfulShowsOnlyItsNewPart)
{
    // The last page image repeats three quarters of the one before (green);
    // its new quarter (red) is at its bottom.
    QImage last = solid(kGreen);
    for (int y = 300; y < 400; ++y)
        for (int x = 0; x < 300; ++x)
            last.setPixelColor(x, y, kRed);
    storePages({solid(kBlue), solid(kBlue), last});
    dc.setWebHeightRest(100);
    dc.setUrl("http://example.test/page.html");
    dc.setFormat(602);
    const Sheet s = draw(dc, 2);
    const CGRect drawn = webFitRect({300, 400}, webBodyRect(dc.contentRect(), kR, false));
    const float x = CGRectGetMidX(drawn), quarter = drawn.size.height / 4;
    EXPECT_TRUE(near(s.at(x, CGRectGetMaxY(drawn) - quarter / 2), kRed));
    EXPECT_TRUE(near(s.at(x, CGRectGetMaxY(drawn) - quarter * 1.5f), Qt::white));
    EXPECT_TRUE(near(s.at(x, drawn.origin.y + quarter / 2), Qt::white));
    // Earlier page images are drawn whole.
    const Sheet first = draw(dc, 0);
    EXPECT_TRUE(near(first.at(x, drawn.origin.y + quarter / 2), kBlue));
}

TEST_F(WebPages, EncryptedDocumentsOpenWithTheirPasswordOnly)
{
    const QString plain = dir.filePath("plain.pdf");
    writePdf(plain, {{kRed}, {kGreen}}, {300, 400});
    for (const char *bits : {"128", "256"}) {
        SCOPED_TRACE(bits);
        const QString locked = dir.filePath(QStringLiteral("aes%1.pdf").arg(bits));
        QByteArray out;
        QStringList args{"--encrypt", "user-secret", "owner-secret", bits};
        if (QByteArray(bits) == "128")
            args << "--use-aes=y"; // 256 bits is always AES
        ASSERT_EQ(test::run("qpdf", args + QStringList{"--", plain, locked}, &out), 0) << out.toStdString();
        dc.setFormat(600);
        dc.setTmpFileMode(true);
        dc.setUrl(locked);
        for (const char *wrong : {"", "guess"}) {
            dc.setPassword(wrong);
            EXPECT_EQ(dc.readWebData(), 0u);
            EXPECT_EQ(dc.webError(), "locked document");
        }
        dc.setPassword("user-secret");
        EXPECT_EQ(dc.readWebData(), 2u);
        EXPECT_TRUE(dc.webError().isEmpty());
        const Sheet s = draw(dc, 1);
        const CGRect body = webBodyRect(dc.contentRect(), kR, false);
        EXPECT_TRUE(near(s.at(CGRectGetMidX(body), CGRectGetMidY(body)), kGreen));
        // New content drops the password.
        dc.setUrl(plain);
        EXPECT_TRUE(dc.password().isEmpty());
    }
}

TEST_F(WebPages, ADocumentIsReadOnceForItsCountsAndItsJobUntilItsFileChanges)
{
    // The pages are counted, counted again and drawn from one reading of
    // the file; a file written anew is read again, for the count and the
    // drawing alike.
    const QString pdf = dir.filePath("doc.pdf");
    writePdf(pdf, {{kRed}, {kGreen}}, {300, 400});
    dc.setFormat(600);
    dc.setTmpFileMode(true);
    dc.setUrl(pdf);
    const int before = PDFDocument::fileReadCount();
    ASSERT_EQ(dc.readWebData(), 2u);
    EXPECT_EQ(dc.pageNumberTotal(), 2u);
    const Sheet first = draw(dc, 0), second = draw(dc, 1);
    const CGRect body = webBodyRect(dc.contentRect(), kR, false);
    EXPECT_TRUE(near(first.at(CGRectGetMidX(body), CGRectGetMidY(body)), kRed));
    EXPECT_TRUE(near(second.at(CGRectGetMidX(body), CGRectGetMidY(body)), kGreen));
    EXPECT_EQ(PDFDocument::fileReadCount() - before, 1);

    QFile::remove(pdf);
    writePdf(pdf, {{kBlue}, {kBlue}, {kBlue}}, {300, 400});
    EXPECT_EQ(dc.readWebData(), 3u);
    EXPECT_TRUE(near(draw(dc, 2).at(CGRectGetMidX(body), CGRectGetMidY(body)), kBlue));
    EXPECT_EQ(PDFDocument::fileReadCount() - before, 2);
}

TEST_F(WebPages, OnlyTheFileSchemeTakesTheLocalRoad)
{
    // A saved PDF that an address merely mentioning "file://" must not reach.
    writePdf(WebFileManager::saveDir() + "/00000000.pdf", {{kRed}, {kRed}, {kRed}}, {100, 100});
    QTemporaryDir site;
    QFile page(site.filePath("page.html"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><body>a page</body></html>");
    page.close();
    test::Peer server("http-files.sh", {site.path()});
    ASSERT_TRUE(server.started()) << server.error().toStdString();

    dc.setFormat(600);
    dc.setUrl(QStringLiteral("http://127.0.0.1:%1/page.html?u=file:///x/00000000.pdf").arg(server.lines().value(0)));
    EXPECT_EQ(dc.readDocumentData(), std::nullopt); // not read yet: counting never downloads
    QFile log(server.lines().value(1));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().isEmpty());
    QObject context;
    std::optional<std::optional<unsigned>> fetched;
    dc.fetchDocumentData(&context, [&](std::optional<unsigned> pages) { fetched = pages; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return fetched.has_value(); }, tw::test::workWaitMs()));
    EXPECT_EQ(*fetched, std::nullopt); // a web page, to be captured
    EXPECT_TRUE(log.readAll().startsWith("GET /page.html"));

    dc.setUrl("file:///somewhere/00000000.pdf");
    EXPECT_EQ(dc.readDocumentData(), 3u); // the saved file of that name
    // A name that is not the store's own form is not looked for there.
    dc.setUrl("file:///nowhere/notes.pdf");
    EXPECT_EQ(dc.readDocumentData(), 0u);
    EXPECT_FALSE(dc.webError().isEmpty());
}

TEST_F(WebPages, PdfToPdfOverIppIsDrawnAt200DpiWithoutChangingTheResolution)
{
    const QString pdf = dir.filePath("red.pdf");
    writePdf(pdf, {{kRed}}, {595, 842});
    dc.setPrinterKind(100);
    dc.setResolution(72);
    dc.setFormat(600);
    dc.setTmpFileMode(true);
    dc.setUrl(pdf);
    ASSERT_EQ(dc.readWebData(), 1u);
    for (int copy = 0; copy < 2; ++copy) {
        SCOPED_TRACE(copy);
        dc.beginJob();
        const CGRect job = dc.contentRect();
        EXPECT_EQ(dc.resolution(), 72);
        EXPECT_EQ(job, CGRectMake(0, 0, std::floor(2360 * 72 / 300.0f), std::floor(3388 * 72 / 300.0f)));
        // The encoder draws the page at 200 dpi into a content rectangle scaled to it.
        const CGRect scaled = CGRectMake(0, 0, std::floor(job.size.width * 200 / 72), std::floor(job.size.height * 200 / 72));
        dc.setContentRect(scaled);
        dc.beginPage();
        QImage image(int(scaled.size.width), int(scaled.size.height), QImage::Format_RGB32);
        auto ctx =
            CGContext::createBitmap(image.bits(), image.width(), image.height(), int(image.bytesPerLine()), PixelFormat::RGB32);
        dc.callback()(*ctx);
        dc.setContentRect(job);
        dc.endPage();
        // A third of an inch at 200 dpi is 67 pixels.
        EXPECT_TRUE(near(image.pixelColor(60, image.height() / 2), Qt::white));
        EXPECT_TRUE(near(image.pixelColor(72, image.height() / 2), kRed));
    }
}

namespace {

// The sheet drawn as a raster encoder asks for it: bands of `rows` rows from
// the top, each its own bitmap over the sheet's rows (holding `under`
// before), the page's y up.
QImage drawInBands(DrawContents &dc, int rows, QColor under = Qt::black)
{
    const CGRect content = dc.contentRect();
    const int w = int(content.size.width), h = int(content.size.height);
    QImage sheet(w, h, QImage::Format_RGB32);
    sheet.fill(under);
    for (int top = 0; top < h; top += rows) {
        const int n = std::min(rows, h - top);
        auto ctx = CGContext::createBitmap(sheet.scanLine(top), w, n, int(sheet.bytesPerLine()), PixelFormat::RGB32);
        ctx->translateCTM(0, float(n + top - h));
        dc.callback()(*ctx);
    }
    return sheet;
}

} // namespace

// Every band of a sheet is cut from one rendering of each of its document
// pages, and the bands make up the same pixels as the sheet drawn whole.
TEST_F(WebPages, PdfPagesAreRenderedOnceForAllTheirBands)
{
    const QString plain = dir.filePath("plain.pdf"), turned = dir.filePath("turned.pdf");
    writePdf(plain, {{kRed, kGreen}, {kGreen, kBlue, kRed}, {kBlue, kRed}}, {300, 420});
    QByteArray out;
    ASSERT_EQ(test::run("qpdf", {"--rotate=+90:2", plain, turned}, &out), 0) << out.toStdString();
    dc.setResolution(300);
    dc.setTmpFileMode(true);
    dc.setUrl(turned);
    ASSERT_EQ(dc.readWebData(), 3u);
    const struct {
        unsigned format;
        std::vector<int> pagesOnSheet;
    } cases[] = {{603, {1, 1, 1}}, {607, {2, 1}}, {608, {1, 1, 1}}};
    for (const auto &c : cases) {
        dc.setFormat(c.format);
        for (size_t sheet = 0; sheet < c.pagesOnSheet.size(); ++sheet) {
            SCOPED_TRACE(testing::Message() << "format " << c.format << " sheet " << sheet);
            int renders = PDFDocument::renderCount();
            const QImage whole = draw(dc, unsigned(sheet)).image;
            EXPECT_EQ(PDFDocument::renderCount() - renders, c.pagesOnSheet[sheet]);

            dc.setPage(unsigned(sheet));
            dc.beginJob();
            dc.beginPage();
            renders = PDFDocument::renderCount();
            const QImage bands = drawInBands(dc, 64);
            EXPECT_EQ(PDFDocument::renderCount() - renders, c.pagesOnSheet[sheet]);
            dc.endPage();
            EXPECT_EQ(bands, whole);
        }
    }
}

// A page drawn straight into the bitmap is not painted white under it
// first: the sheet's white leaves out the pixels the page writes. Whatever
// the bitmap held, every pixel of the sheet is drawn over, whole or in
// bands, one page a sheet or two, upright or turned.
TEST_F(WebPages, ASheetLeavesNothingOfWhatItsBitmapHeld)
{
    const QString plain = dir.filePath("plain.pdf"), turned = dir.filePath("turned.pdf");
    writePdf(plain, {{kRed, kGreen}, {kGreen, kBlue, kRed}, {kBlue, kRed}}, {300, 420});
    QByteArray out;
    ASSERT_EQ(test::run("qpdf", {"--rotate=+90:2", plain, turned}, &out), 0) << out.toStdString();
    const QColor held(0x5A, 0xA5, 0x3C);
    dc.setTmpFileMode(true);
    for (const QString &file : {plain, turned}) {
        dc.setUrl(file);
        ASSERT_EQ(dc.readWebData(), 3u);
        for (unsigned format : {600u, 603u, 605u, 607u}) {
            dc.setFormat(format);
            SCOPED_TRACE(testing::Message() << QFileInfo(file).fileName().toStdString() << ", format " << format);
            EXPECT_EQ(draw(dc, 0, held).image, draw(dc, 0).image);
            dc.setPage(0);
            dc.beginJob();
            dc.beginPage();
            const QImage overHeld = drawInBands(dc, 64, held), overBlack = drawInBands(dc, 64);
            dc.endPage();
            EXPECT_EQ(overHeld, overBlack);
        }
    }
}

namespace {

// A PDF written object by object: pages of the given boxes, turn and
// content, with Helvetica as /F1 and a 64 x 48 RGB picture as /Im1.
struct HandPage {
    QString mediaBox, cropBox; // "x1 y1 x2 y2"; no crop box when empty
    int rotate = 0;
    QByteArray content;
};

QByteArray handWrittenPdf(const std::vector<HandPage> &pages)
{
    QByteArray picture;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            for (const int v : {x * 4, y * 5, 255 - x * 2})
                picture += char(v);
    std::vector<QByteArray> objects; // object n + 1 at index n
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    QByteArray kids;
    for (size_t i = 0; i < pages.size(); ++i)
        kids += QByteArray::number(5 + 2 * int(i)) + " 0 R ";
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(int(pages.size())) + " >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    objects.push_back("<< /Type /XObject /Subtype /Image /Width 64 /Height 48 /ColorSpace /DeviceRGB "
                      "/BitsPerComponent 8 /Length " +
                      QByteArray::number(picture.size()) + " >>\nstream\n" + picture + "\nendstream");
    for (size_t i = 0; i < pages.size(); ++i) {
        const HandPage &p = pages[i];
        QByteArray page = "<< /Type /Page /Parent 2 0 R /MediaBox [" + p.mediaBox.toLatin1() + "]";
        if (!p.cropBox.isEmpty())
            page += " /CropBox [" + p.cropBox.toLatin1() + "]";
        page += " /Rotate " + QByteArray::number(p.rotate) +
            " /Resources << /Font << /F1 3 0 R >> "
            "/XObject << /Im1 4 0 R >> >> /Contents " +
            QByteArray::number(6 + 2 * int(i)) + " 0 R >>";
        objects.push_back(page);
        objects.push_back("<< /Length " + QByteArray::number(p.content.size()) + " >>\nstream\n" + p.content + "\nendstream");
    }
    QByteArray pdf = "%PDF-1.4\n";
    std::vector<qsizetype> offsets;
    for (size_t n = 0; n < objects.size(); ++n) {
        offsets.push_back(pdf.size());
        pdf += QByteArray::number(int(n) + 1) + " 0 obj\n" + objects[n] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(int(objects.size()) + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype o : offsets)
        pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(int(objects.size()) + 1) + " /Root 1 0 R >>\nstartxref\n" +
        QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// Text, a filled box, the picture and a stroked line, placed from (x, y).
QByteArray markedContent(int x, int y)
{
    return QStringLiteral("q 0.8 0.1 0.1 rg %1 %2 90 50 re f Q\n"
                          "BT /F1 16 Tf 0 0 0 rg %1 %3 Td (Drawn in bands: same page) Tj ET\n"
                          "q 120 0 0 90 %4 %5 cm /Im1 Do Q\n"
                          "q 0 0.3 0.8 RG 3 w %1 %6 m %4 %7 l S Q\n")
        .arg(x)
        .arg(y)
        .arg(y + 80)
        .arg(x + 100)
        .arg(y + 130)
        .arg(y + 250)
        .arg(y + 330)
        .toLatin1();
}

// The largest difference of one colour component between the two images'
// averages over any block of `side` pixels, and the mean difference of all
// components of all pixels.
std::pair<int, double> blockDifference(const QImage &a, const QImage &b, int side)
{
    int worst = 0;
    double sum = 0;
    for (int by = 0; by + side <= a.height(); by += side)
        for (int bx = 0; bx + side <= a.width(); bx += side) {
            int d[3] = {0, 0, 0};
            for (int y = by; y < by + side; ++y)
                for (int x = bx; x < bx + side; ++x) {
                    const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                    const int dr = qRed(p) - qRed(q), dg = qGreen(p) - qGreen(q), db = qBlue(p) - qBlue(q);
                    d[0] += dr;
                    d[1] += dg;
                    d[2] += db;
                    sum += std::abs(dr) + std::abs(dg) + std::abs(db);
                }
            for (const int c : d)
                worst = std::max(worst, std::abs(c) / (side * side));
        }
    return {worst, sum / (3.0 * a.width() * a.height())};
}

} // namespace

// A PDF page printed band by band looks as Poppler's own rendering of it
// (pdftoppm without anti-aliasing, as print pages were drawn before): for a
// page whose crop box lies inside its media box, the same turned by its
// /Rotate, and a page whose media box does not start at the origin, every
// 16 x 16 block of the drawn page is within 40 levels of the reference's on
// average (glyph and picture edges may land a pixel or two apart) and the
// page within 3 levels; the same page a few points off its place is far
// from it.
TEST_F(WebPages, PdfPagesPrintedInBandsLookAsPopplersOwnRendering)
{
    const QString path = dir.filePath("marked.pdf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(handWrittenPdf({{"0 0 400 600", "40 60 360 540", 0, markedContent(70, 100)},
                               {"0 0 400 600", "40 60 360 540", 90, markedContent(70, 100)},
                               {"-50 30 350 630", "", 270, markedContent(20, 140)}}));
    file.close();
    dc.setResolution(300);
    dc.setTmpFileMode(true);
    dc.setUrl(path);
    dc.setFormat(603);
    ASSERT_EQ(dc.readWebData(), 3u);
    dc.setup();
    const CGRect content = dc.contentRect();
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(page);
        dc.setPage(unsigned(page));
        dc.beginJob();
        dc.beginPage();
        const QImage sheet = drawInBands(dc, 64);
        dc.endPage();
        // The page as shown (its crop box turned), fitted and centred as 603 does.
        QByteArray out;
        QTemporaryDir refs;
        const QSizeF shown = page == 1 ? QSizeF(480, 320) : page == 0 ? QSizeF(320, 480) : QSizeF(600, 400);
        const double scale = std::min(content.size.width / shown.width(), content.size.height / shown.height());
        ASSERT_EQ(test::run("pdftoppm",
                            {"-cropbox", "-r", QString::number(72 * scale, 'f', 6), "-aa", "no", "-aaVector", "no", "-f",
                             QString::number(page + 1), "-l", QString::number(page + 1), "-png", "-singlefile", path,
                             refs.filePath("ref")},
                            &out),
                  0)
            << out.toStdString();
        const QImage ref = QImage(refs.filePath("ref.png")).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(ref.isNull());
        const QPoint at(int(std::lround((content.size.width - shown.width() * scale) / 2)),
                        int(std::lround((content.size.height - shown.height() * scale) / 2)));
        const QRect drawn = QRect(at, ref.size()).intersected(sheet.rect());
        const QImage ours = sheet.copy(drawn);
        const QImage theirs = ref.copy(QRect(QPoint(0, 0), drawn.size()));
        const auto [worst, mean] = blockDifference(ours, theirs, 16);
        EXPECT_LE(worst, 40);
        EXPECT_LE(mean, 3.0);
        // Off by 6 points (25 pixels) to the right: far from the reference.
        const QImage moved = sheet.copy(drawn.translated(-25, 0));
        EXPECT_GT(blockDifference(moved, theirs, 16).first, 40);
    }
}
