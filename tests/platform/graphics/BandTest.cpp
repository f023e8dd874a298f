// A page drawn band by band, as the printer encoders draw it, must give the
// same pixels as the page drawn whole; and a page written to PDF and read
// back must look like the page drawn into a bitmap.
#include "GraphicsFixtures.h"

#include "platform/graphics/CGContext.h"
#include "platform/graphics/StringDrawing.h"
#include "platform/graphics/UIImage.h"
#include "platform/pdf/PDFDocument.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace tw;

namespace {

const int kWidth = 300, kHeight = 421, kBand = 64; // 421 rows: the last band is short
const CGRect kTextRect = CGRectMake(20, 20, 260, 110); // y down from the top

const QString kText = QStringLiteral("Every page is drawn band by band on the print thread, so the geometry must be exact. "
                                     "A wrapped paragraph crosses several band seams here.");

struct PageInputs {
    const PDFDocument *pdf = nullptr;
    UIImage photos[4];
    bool antialias = true;
};

void drawTestPage(CGContext &ctx, const PageInputs &in, float width, float height)
{
    ctx.setShouldAntialias(in.antialias);
    ctx.setFillColor(1, 1, 1, 1);
    ctx.fillRect(CGRectMake(0, 0, width, height));
    ctx.setFillColor(0.9f, 0.2f, 0.1f, 1);
    ctx.fillRect(CGRectMake(10.5f, 20.25f, 100.3f, 50.7f));
    ctx.setFillColor(0.1f, 0.5f, 0.9f, 0.5f);
    ctx.fillRect(CGRectMake(60, 40, 120, 200));
    ctx.setStrokeColor(0, 1);
    ctx.setLineWidth(2.5f);
    ctx.strokeRect(CGRectMake(5, 5, width - 10, height - 10));
    ctx.setLineDash(0, {6, 4});
    ctx.beginPath();
    ctx.moveTo(20, 300);
    ctx.lineTo(280, 120);
    ctx.lineTo(200, 400);
    ctx.closePath();
    ctx.setFillColor(0.2f, 0.8f, 0.3f, 0.3f);
    ctx.drawPath(CGPathDrawingMode::FillStroke);
    ctx.setLineDash(0, {});
    // Photographs with each orientation, scaled.
    for (int i = 0; i < 4; ++i) {
        const CGSize s = in.photos[i].size();
        const float scale = 64.0f / std::max(s.width, s.height);
        in.photos[i].drawInRect(ctx, CGRectMake(12 + i * 70.5f, 150.3f, s.width * scale, s.height * scale));
    }
    // A PDF page, small and upright, and turned a quarter.
    if (in.pdf) {
        ctx.saveGState();
        ctx.translateCTM(180.3f, 230.7f);
        ctx.scaleCTM(0.5f, 0.5f);
        in.pdf->drawPage(ctx, 1);
        ctx.restoreGState();
        ctx.saveGState();
        ctx.translateCTM(20, 140);
        ctx.rotateCTM(float(-M_PI / 2));
        ctx.scaleCTM(0.3f, 0.3f);
        in.pdf->drawPage(ctx, 1);
        ctx.restoreGState();
    }
    // Wrapped text, drawn after a flip to y-down.
    ctx.saveGState();
    ctx.translateCTM(0, height);
    ctx.scaleCTM(1, -1);
    ctx.setFillColor(0, 0, 0.3f, 1);
    drawInRect(ctx, kText, kTextRect, UIFont::systemFontOfSize(13), UILineBreakMode::WordWrap, UITextAlignment::Center);
    ctx.restoreGState();
}

std::vector<uint8_t> drawWhole(PixelFormat f, const PageInputs &in)
{
    const int bpr = kWidth * bytesPerPixel(f);
    std::vector<uint8_t> page(size_t(bpr) * kHeight, 255);
    auto ctx = CGContext::createBitmap(page.data(), kWidth, kHeight, bpr, f);
    drawTestPage(*ctx, in, kWidth, kHeight);
    return page;
}

// The band contract: bands from the top, each context moved so that page
// rows H - B(k+1) to H - Bk fill it; the rows below the page stay white.
std::vector<uint8_t> drawBands(PixelFormat f, const PageInputs &in)
{
    const int bpr = kWidth * bytesPerPixel(f);
    std::vector<uint8_t> page(size_t(bpr) * kHeight, 0);
    std::vector<uint8_t> band(size_t(bpr) * kBand);
    for (int k = 0; k * kBand < kHeight; ++k) {
        std::fill(band.begin(), band.end(), 255);
        auto ctx = CGContext::createBitmap(band.data(), kWidth, kBand, bpr, f);
        ctx->translateCTM(0, -float(kHeight - kBand * (k + 1)));
        ctx->saveGState();
        drawTestPage(*ctx, in, kWidth, kHeight);
        ctx->restoreGState();
        const int rows = std::min(kBand, kHeight - k * kBand);
        std::copy_n(band.begin(), size_t(bpr) * rows, page.begin() + ptrdiff_t(bpr) * k * kBand);
        for (size_t i = size_t(bpr) * rows; i < band.size(); ++i)
            EXPECT_EQ(band[i], 255) << "below the page, band " << k;
    }
    return page;
}

class BandTest : public ::testing::TestWithParam<std::tuple<PixelFormat, bool>> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("page.pdf"));
        ASSERT_TRUE(test::writeSamplePdf(path));
        pdf = PDFDocument::open(path);
        ASSERT_NE(pdf, nullptr);
        in.pdf = pdf.get();
        for (int i = 0; i < 4; ++i)
            in.photos[i] = UIImage(test::samplePhoto(), UIImageOrientation(i));
        in.antialias = std::get<1>(GetParam());
    }
    QTemporaryDir dir;
    std::unique_ptr<PDFDocument> pdf;
    PageInputs in;
};

} // namespace

TEST_P(BandTest, BandsMatchTheWholePage)
{
    const PixelFormat f = std::get<0>(GetParam());
    const std::vector<uint8_t> whole = drawWhole(f, in);
    const std::vector<uint8_t> bands = drawBands(f, in);
    const PixelAccess a(whole.data(), kWidth, kHeight, kWidth * bytesPerPixel(f), f);
    const PixelAccess b(bands.data(), kWidth, kHeight, kWidth * bytesPerPixel(f), f);
    // Glyph edges that cross a seam may differ by a few levels. Anti-aliased
    // edges of turned pictures may differ by one level where the rounding of
    // the band's transform differs from the page's; aliased drawing is exact.
    const int edgeTolerance = in.antialias ? 1 : 0;
    const CGRect text =
        CGRectMake(kTextRect.origin.x - 2, kTextRect.origin.y - 2, kTextRect.size.width + 4, kTextRect.size.height + 4);
    int differing = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const int d = std::max({std::abs(a.red(x, y) - b.red(x, y)), std::abs(a.green(x, y) - b.green(x, y)),
                                    std::abs(a.blue(x, y) - b.blue(x, y))});
            const bool inText = CGRectContainsPoint(text, CGPointMake(float(x), float(y)));
            if (d > (inText ? 3 : edgeTolerance) && ++differing <= 10)
                ADD_FAILURE() << "pixel " << x << "," << y << " differs by " << d;
        }
    EXPECT_EQ(differing, 0);
    // The page is not blank: the drawing really reached every band.
    for (int k = 0; k * kBand < kHeight; ++k)
        EXPECT_FALSE(a.isRowWhite(k * kBand + 8)) << k;
}

// The print thread draws with the same layer as the main thread.
TEST_P(BandTest, DrawsTheSameOffTheMainThread)
{
    const PixelFormat f = std::get<0>(GetParam());
    const std::vector<uint8_t> here = drawWhole(f, in);
    std::vector<uint8_t> there;
    std::thread worker([&] {
        // The worker reads its own copy of the document, as a job does.
        auto doc = PDFDocument::open(dir.filePath(QStringLiteral("page.pdf")));
        PageInputs mine = in;
        mine.pdf = doc.get();
        there = drawWhole(f, mine);
    });
    worker.join();
    EXPECT_TRUE(here == there);
}

INSTANTIATE_TEST_SUITE_P(Formats, BandTest,
                         ::testing::Combine(::testing::Values(PixelFormat::Gray8, PixelFormat::RGB32), ::testing::Bool()),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param) == PixelFormat::Gray8 ? "Grey" : "RGB") +
                                 (std::get<1>(info.param) ? "Antialiased" : "Aliased");
                         });

TEST(PDFBackEnd, PageReadBackMatchesTheBitmap)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = dir.filePath(QStringLiteral("source.pdf"));
    ASSERT_TRUE(test::writeSamplePdf(source));
    auto sourceDoc = PDFDocument::open(source);
    ASSERT_NE(sourceDoc, nullptr);
    PageInputs in;
    in.pdf = sourceDoc.get();
    for (int i = 0; i < 4; ++i)
        in.photos[i] = UIImage(test::samplePhoto(), UIImageOrientation(i));

    // The page in points, written as PDF, then read back at 144 dots an inch.
    const QString out = dir.filePath(QStringLiteral("out.pdf"));
    {
        auto pdf = CGContext::createPDF(out, CGRectMake(0, 0, kWidth, kHeight));
        ASSERT_NE(pdf, nullptr);
        pdf->beginPage();
        drawTestPage(*pdf, in, kWidth, kHeight);
        pdf->endPage();
        pdf->close();
    }
    ASSERT_TRUE(test::qpdf({QStringLiteral("--check"), out}));
    auto doc = PDFDocument::open(out);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->numberOfPages(), 1);
    EXPECT_EQ(doc->cropBox(1), CGRectMake(0, 0, kWidth, kHeight));
    const QImage read = doc->renderPage(1, 144).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(read.size(), QSize(2 * kWidth, 2 * kHeight));

    // The same page drawn into a bitmap at twice the size.
    std::vector<uint8_t> px(size_t(8) * kWidth * 2 * kHeight);
    auto bmp = CGContext::createBitmap(px.data(), 2 * kWidth, 2 * kHeight, 8 * kWidth, PixelFormat::RGB32);
    bmp->scaleCTM(2, 2);
    drawTestPage(*bmp, in, kWidth, kHeight);
    const PixelAccess p = bmp->pixels();

    int far = 0;
    long total = 0;
    const auto diff = [&](int x, int y, int bx, int by) {
        const QRgb c = read.pixel(x, y);
        return std::max(
            {std::abs(qRed(c) - p.red(bx, by)), std::abs(qGreen(c) - p.green(bx, by)), std::abs(qBlue(c) - p.blue(bx, by))});
    };
    for (int y = 0; y < read.height(); ++y)
        for (int x = 0; x < read.width(); ++x) {
            const int d = diff(x, y, x, y);
            total += d;
            if (d <= 48)
                continue;
            // The two rasterisers may place an edge a pixel apart.
            bool nearby = false;
            for (int dy = -1; dy <= 1 && !nearby; ++dy)
                for (int dx = -1; dx <= 1 && !nearby; ++dx) {
                    const int bx = x + dx, by = y + dy;
                    nearby = bx >= 0 && by >= 0 && bx < read.width() && by < read.height() && diff(x, y, bx, by) <= 48;
                }
            far += !nearby;
        }
    const double pixels = double(read.width()) * read.height();
    EXPECT_LT(far / pixels, 0.002) << far << " pixels far apart";
    EXPECT_LT(total / pixels, 3.0);
    // Solid areas agree closely: the red block and the white margin.
    const QRgb red = read.pixel(40, 2 * kHeight - 80);
    EXPECT_NEAR(qRed(red), p.red(40, 2 * kHeight - 80), 3);
    EXPECT_NEAR(qGreen(red), p.green(40, 2 * kHeight - 80), 3);
    EXPECT_EQ(read.pixel(4, 4), qRgb(255, 255, 255));
}
