// The predictive band coder and the ESC/Page, ESC/Page-Color and CPDL/Page
// encoders read back by the independent decoder: coded bands come back
// sample for sample, and pages come back as they were drawn.
#include "engine/encoders/cpdl/PrinterCPDLPage.h"
#include "engine/encoders/escpage/PredictiveBandCoder.h"
#include "engine/encoders/escpage/PrinterEscpage.h"
#include "engine/encoders/escpage/PrinterEscpageColor.h"
#include "EngineTestSupport.h"
#include "escpage/EscPageDecoder.h"
#include "escpage/PredictiveBandDecoder.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <cmath>
#include <functional>
#include <memory>

using namespace tw;
using namespace tw::decoders;
using tw::test::firstDifference;

namespace {

// Band contents: noise, flat colour, a photo-like picture with grain, and
// stripes that mix runs, cached values and short literals.
enum class Fill { Random, Flat, Photo, Stripes };

// Samples lie interleaved, row by row. Random and Photo draw from the caller's generator in loop
// order, so a change to the loops changes their bands for a given seed. Flat gives 40, 110 and 180
// for components 0 to 2.
std::vector<uint8_t> band(Fill fill, int width, int rows, int components, QRandomGenerator &random)
{
    std::vector<uint8_t> samples(size_t(width) * size_t(rows) * size_t(components));
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c) {
                int v = 0;
                switch (fill) {
                case Fill::Random:
                    v = int(random.bounded(256));
                    break;
                case Fill::Flat:
                    v = 40 + 70 * c;
                    break;
                case Fill::Photo:
                    // The sine part stays within 28 to 228 and the grain adds -4 to 4, so the
                    // clamp below leaves these values as they are.
                    v = int(128 + 100 * std::sin(0.05 * x + 0.03 * y + c)) + int(random.bounded(9)) - 4;
                    break;
                case Fill::Stripes:
                    // Cells 3 columns wide and 5 rows high are white when their indices add up to
                    // a multiple of 4; the others hold 0, 90 or 180, changing every 7 columns.
                    // Component c shifts that cycle: at x 0, y 5 the components are 0, 90 and 180.
                    v = (x / 3 + y / 5) % 4 == 0 ? 255 : ((x / 7 + c) % 3) * 90;
                    break;
                }
                samples[(size_t(y) * size_t(width) + size_t(x)) * size_t(components) + size_t(c)] =
                    uint8_t(std::clamp(v, 0, 255));
            }
    return samples;
}

// Tones the pixels inside the rectangles on top of the drawn page, as the encoders are expected
// to. With count 0 the rectangle test is skipped, so rects may be null.
std::vector<uint8_t> expectedRgb(const QImage &image, const CGRect *rects, unsigned count, CGRect content)
{
    std::vector<uint8_t> out;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            uint8_t rgb[3] = {uint8_t(qRed(p)), uint8_t(qGreen(p)), uint8_t(qBlue(p))};
            if (count && Printer::isContainsPointInRects(CGPointMake(x, y), rects, count, content))
                sepiaTone(rgb[0], rgb[1], rgb[2], rgb);
            out.insert(out.end(), rgb, rgb + 3);
        }
    return out;
}

// Copies only width bytes of each line because QImage pads lines to a multiple of 4 bytes: a
// 203-pixel grey line takes 204. The image must hold one byte a pixel.
std::vector<uint8_t> expectedGrey(const QImage &image)
{
    std::vector<uint8_t> out;
    for (int y = 0; y < image.height(); ++y)
        out.insert(out.end(), image.constScanLine(y), image.constScanLine(y) + image.width());
    return out;
}

} // namespace

TEST(PredictiveBandRoundTrip, BandsComeBackWhole)
{
    // A fixed seed makes runs repeatable, but the cases share the generator: a noise or photo band
    // depends on the cases before it.
    QRandomGenerator random(135);
    for (Fill fill : {Fill::Random, Fill::Flat, Fill::Photo, Fill::Stripes})
        for (int width : {1, 2, 7, 333})
            for (int rows : {1, 2, 63, 128})
                for (int components : {3, 1}) {
                    const int prefixBits = 5;
                    SCOPED_TRACE(testing::Message()
                                 << "fill " << int(fill) << ", " << width << " x " << rows << " x " << components);
                    const std::vector<uint8_t> samples = band(fill, width, rows, components, random);
                    std::vector<uint8_t> work(2 * size_t(width) * size_t(components));
                    std::vector<uint8_t> coded(codedBandCapacity(width, rows, components));
                    // The buffer starts at its full capacity because the coded length is not known
                    // yet; the resize cuts it to the length the coder returns, so the decoder sees
                    // no bytes beyond the code.
                    coded.resize(
                        codeInterleavedBand(samples.data(), width, rows, components, prefixBits, work.data(), coded.data()));
                    EXPECT_GE(coded.size(), size_t(rows * components)); // a byte a component row at least
                    std::vector<uint8_t> decoded;
                    const QString error = decodePredictiveBand(coded.data(), qsizetype(coded.size()),
                                                               {width, rows, components, prefixBits}, &decoded);
                    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
                    EXPECT_EQ(firstDifference(decoded, samples), -1);
                    // Small bands are left out: 7 x 2 is only 14 pixels, while 1 x 128 is checked.
                    if (fill == Fill::Random && width * rows > 100) { // noise costs more than it weighs
                        EXPECT_GT(coded.size(), samples.size());
                    }
                }
}

TEST(EscpageRoundTrip, PagesComeBackAsDrawn)
{
    struct Case {
        int kind; // 1 colour, 2 grey, 12 CPDL
        bool colour;
        int width, height;
        unsigned mode; // 1: bands of 64 rows
        bool sepia;
    };
    const Case cases[] = {
        {2, false, 203, 300, 0, false}, // 128 + 128 + 44 rows
        {2, false, 97, 150, 1, false}, // 64-row bands
        {1, true, 203, 300, 0, false},   {1, true, 203, 300, 0, true},  {1, true, 97, 150, 1, false},
        {12, false, 203, 300, 0, false}, {12, true, 203, 300, 0, true}, {12, true, 97, 150, 1, false},
    };
    // Rows 210 to 259 from the top of a 300-row page, so the toned area crosses the band edge at
    // row 256.
    const CGRect photo = CGRectMake(30, 40, 60, 50); // y up from the page bottom
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << (c.colour ? " colour " : " grey ") << c.width << " x " << c.height
                                        << (c.sepia ? " sepia" : ""));
        test::BlockPageSource page(c.width, c.height, 1, c.colour);
        // The fractions tell cutting from rounding: 11.6 must put the ESC/Page bands at column 11,
        // not 12.
        page.setContentRect(CGRectMake(11.6f, 22.3f, float(c.width), float(c.height)));
        if (c.sepia) {
            page.setDrawImageRectArray(&photo);
            page.setDrawImageCount(1);
        }
        test::RecordingSender sender;
        std::unique_ptr<Printer> p;
        if (c.kind == 12)
            p = std::make_unique<PrinterCPDLPage>(&sender);
        else if (c.colour)
            p = std::make_unique<PrinterEscpageColor>(&sender);
        else
            p = std::make_unique<PrinterEscpage>(&sender);
        p->setColor(c.colour);
        p->setMode(c.mode);
        p->setEfect(c.sepia ? 1 : 0);
        ASSERT_EQ(p->printerBeginJob(), 0);
        ASSERT_EQ(p->printerBeginPage(), 0);
        ASSERT_EQ(p->printerSendImage(&page, page.callback()), 0);
        ASSERT_EQ(p->printerEndPage(), 0);
        ASSERT_EQ(p->printerEndJob(), 0);

        QString error;
        const auto job = decodeEscPage(sender.bytes(), &error);
        ASSERT_TRUE(job) << error.toStdString();
        EXPECT_EQ(job->cpdl, c.kind == 12);
        ASSERT_EQ(job->pages.size(), 1u);
        const EscPagePage &decoded = job->pages.front();
        EXPECT_EQ(decoded.channels, c.colour ? 3 : 1);
        // ESC/Page places bands at the content origin; CPDL/Page at column 0.
        const int x0 = c.kind == 12 ? 0 : 11, y0 = 22;
        // The reference is the page as drawn, without the tone; expectedRgb adds it, and only the
        // sepia cases set rectangles on the page.
        const QImage drawn = page.reference(0);
        const std::vector<uint8_t> want = c.colour
            ? expectedRgb(drawn, page.drawImageRectArray(), page.drawImageCount(), page.contentRect())
            : expectedGrey(drawn);
        EXPECT_EQ(firstDifference(decoded.crop(x0, y0, c.width, c.height), want), -1);
        // The rows of the last band below the page are white.
        const int band = c.mode == 1 ? 64 : 128;
        // Rounds the height up to whole bands: 300 rows at 128 give 384, so every seventh row from
        // 300 to 383 is checked.
        const int below = (c.height + band - 1) / band * band;
        for (int y = y0 + c.height; y < y0 + below; y += 7)
            EXPECT_EQ(decoded.at(x0 + 3, y), 255) << y;
        EXPECT_EQ(decoded.bands.back().rows, band);
        for (const EscPageBand &b : decoded.bands)
            EXPECT_GT(b.dataBytes, 1);
    }
}

TEST(EscpageRoundTrip, NoisyColourPagesComeBackWhole)
{
    const int w = 57, h = 140;
    struct NoisePage : oKarunDraw {
    } page;
    page.setContentRect(CGRectMake(0, 0, w, h));
    QImage noise(w, h, QImage::Format_RGB32);
    QRandomGenerator random(136);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            noise.setPixel(x, y, random.generate() | 0xFF000000u);
    const DrawCallback draw = [&](CGContext &c) { c.drawImage(CGRectMake(0, 0, w, h), noise); };
    test::RecordingSender sender;
    PrinterEscpageColor p(&sender);
    ASSERT_EQ(p.printerBeginJob(), 0);
    // The image follows the job's start directly, without printerBeginPage, and must still decode
    // as one page.
    ASSERT_EQ(p.printerSendImage(&page, draw), 0);
    ASSERT_EQ(p.printerEndPage(), 0);
    ASSERT_EQ(p.printerEndJob(), 0);
    QString error;
    const auto job = decodeEscPage(sender.bytes(), &error);
    ASSERT_TRUE(job) << error.toStdString();
    ASSERT_EQ(job->pages.size(), 1u);
    EXPECT_EQ(firstDifference(job->pages.front().crop(0, 0, w, h), expectedRgb(noise, nullptr, 0, {})), -1);
    // The raw first band is 3 x 57 x 128 = 21888 bytes. Its noise must code to more than that, so
    // this page covers blocks longer than their raw data.
    EXPECT_GT(job->pages.front().bands.front().dataBytes, 3 * w * 128);
}
