// Pages drawn by a test page source go through each PCL and LIPS encoder to
// a capture transport; the independent decoders turn the stream back into a
// raster that must match the page.
#include "engine/encoders/pcl/PclRaster.h"
#include "engine/encoders/lips/PrinterLips.h"
#include "engine/encoders/pcl/PrinterPCL.h"
#include "engine/encoders/pcl/PrinterPCLGray.h"
#include "engine/transport/Sender.h"
#include "engine/job/oKarun.h"
#include "platform/core/NotificationCenter.h"
#include "EngineTestSupport.h"
#include "lips/LipsDecoder.h"
#include "pcl/PclDecoder.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <vector>

using namespace tw;
using namespace tw::decoders;
using tw::test::firstDifference;

namespace {

using test::CaptureSender;

// A page of W x H pixels: white, colour patches, a gradient, thin lines, a
// photo (image rectangle 0) and a line of text.
void paintPage(CGContext &c, int w, int h, bool withText = true)
{
    // Pages are compared byte for byte, and an encoder calls the drawing again for each band.
    // Smoothed edges could differ between a band and the whole page, so shapes are drawn with hard
    // edges.
    c.setShouldAntialias(false);
    c.setFillColor(1, 1, 1, 1);
    c.fillRect(CGRectMake(0, 0, w, h));
    // Drawing coordinates start at the bottom, so the patches cover page rows 10 to 39. They stand
    // 23 apart and end at x 140; on a narrower page the last ones are cut off.
    for (int i = 0; i < 6; ++i) {
        c.setFillColor(i & 1 ? 0.9f : 0.1f, i & 2 ? 0.7f : 0.2f, i & 4 ? 0.4f : 0.95f, 1);
        c.fillRect(CGRectMake(5 + 23 * i, h - 40, 20, 30));
    }
    // At height 300 the strips cover y 20 to 170, page rows 130 to 279, and cross the band edge at
    // row 256. At height 150 they cover rows 55 to 129 and cross the 64-row edges at 64 and 128.
    for (int x = 0; x < w; x += 3) { // horizontal gradient band crossing band edges
        c.setFillColor(float(x) / w, 0.5f, 1 - float(x) / w, 1);
        c.fillRect(CGRectMake(x, 20, 3, h / 2));
    }
    c.setFillColor(0, 0, 0, 1);
    c.fillRect(CGRectMake(2, 0, 1, h)); // one-pixel vertical line
    c.fillRect(CGRectMake(0, h / 3, w, 1)); // one-pixel horizontal line
    QImage photo(40, 30, QImage::Format_RGB32);
    // The largest values are 39 * 6 = 234 and 29 * 8 = 232, so no channel wraps.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            photo.setPixel(x, y, qRgb(x * 6, y * 8, 255 - x * 3));
    // Has to stay the same rectangle as m_rects[0] in TestPage, or the sepia test would tone
    // something other than the photo.
    c.drawImage(CGRectMake(w - 50, 10, 40, 30), photo);
    if (withText) {
        c.setFillColor(0.2f, 0, 0.5f, 1);
        // The save and restore keep the transform and the font set here from reaching anything
        // drawn later on the same painter.
        c.painter().save();
        c.applyTransform();
        c.painter().setFont(QFont(QStringLiteral("DejaVu Sans"), 14));
        c.painter().drawText(QPointF(30, 60), QStringLiteral("Tidewren 0123"));
        c.painter().restore();
    }
}

// A page source that counts how often an encoder asks for the drawing, and can also draw itself in
// one go to give the expected raster. Both ways go through paintPage with the same size, so a
// difference between them comes from the encoder or the decoder.
class TestPage : public oKarunDraw {
public:
    TestPage(CGRect content, bool withText = true) : m_withText(withText)
    {
        setContentRect(content);
        // The size is cut to whole pixels, the same number of rows and columns the tests expect
        // back.
        m_w = int(std::floor(content.size.width));
        m_h = int(std::floor(content.size.height));
        m_rects[0] = CGRectMake(m_w - 50, 10, 40, 30);
    }
    // Hands out a pointer to a member, so the page has to outlive any job that uses it. Off means
    // both a null pointer and a count of zero.
    void showImageRect(bool on)
    {
        setDrawImageRectArray(on ? m_rects : nullptr);
        setDrawImageCount(on ? 1 : 0);
    }
    // The callback holds this, so the page must stay alive and in place while a job runs. Each
    // call adds to draws, which gives the number of bands an encoder asked for.
    DrawCallback callback()
    {
        return [this](CGContext &c) {
            ++draws;
            paintPage(c, m_w, m_h, m_withText);
        };
    }
    // The whole page drawn at once.
    std::unique_ptr<CGContext> render(PixelFormat format, std::vector<uint8_t> &buffer)
    {
        buffer.assign(size_t(m_w) * size_t(m_h) * size_t(bytesPerPixel(format)), 0);
        auto c = CGContext::createBitmap(buffer.data(), m_w, m_h, m_w * bytesPerPixel(format), format);
        paintPage(*c, m_w, m_h, m_withText);
        return c;
    }
    int draws = 0;

private:
    bool m_withText;
    int m_w = 0, m_h = 0;
    CGRect m_rects[1];
};

// A page that paints itself white.
struct WhitePage : oKarunDraw {
    WhitePage(int w, int h)
    {
        setContentRect(CGRectMake(0, 0, w, h));
        // Width and height are captured by value, so a copy of paint doesn't depend on the page
        // object.
        paint = [w, h](CGContext &c) {
            c.setFillColor(1, 1);
            c.fillRect(CGRectMake(0, 0, w, h));
        };
    }
    DrawCallback paint;
};

struct Job {
    QByteArray bytes;
    int result = 0;
};

// Prints one page at 300 dpi through the given encoder into memory. The configure step comes after
// the resolution and before the job begins, so it can override the resolution and its settings are
// in place for the header. The sender is declared first and therefore outlives the encoder that
// points to it.
template <class Encoder> Job runJob(TestPage &page, const std::function<void(Printer &)> &configure = {})
{
    CaptureSender sender;
    Encoder encoder(&sender);
    encoder.setResolution(300);
    if (configure)
        configure(encoder);
    Job job;
    job.result = test::printOnePage(encoder, &page, page.callback());
    job.bytes = sender.data;
    return job;
}

// The page's RGB bytes, sepia applied inside the image rectangles when asked.
std::vector<uint8_t> expectedRgb(TestPage &page, bool sepia)
{
    std::vector<uint8_t> buffer;
    auto c = page.render(PixelFormat::RGB32, buffer);
    const PixelAccess px = c->pixels();
    std::vector<uint8_t> out;
    for (int y = 0; y < px.height(); ++y)
        for (int x = 0; x < px.width(); ++x) {
            uint8_t rgb[3] = {px.red(x, y), px.green(x, y), px.blue(x, y)};
            if (sepia &&
                Printer::isContainsPointInRects(CGPointMake(x, y), page.drawImageRectArray(), page.drawImageCount(),
                                                page.contentRect()))
                sepiaTone(rgb[0], rgb[1], rgb[2], rgb);
            // Rows follow each other without padding, in the layout that crop is compared with.
            out.insert(out.end(), rgb, rgb + 3);
        }
    return out;
}

std::vector<uint8_t> expectedGrey(TestPage &page)
{
    std::vector<uint8_t> buffer;
    // The returned context is dropped at once; the pixels remain because they are in the caller's
    // buffer. One byte per pixel and no padding put pixel (x, y) at y * width + x.
    page.render(PixelFormat::Gray8, buffer);
    return buffer;
}

} // namespace

// Checks the pixels and also how the page was cut up: how often it was drawn, and what the last
// raster block declares against what it sends.
TEST(PclRoundTrip, ColourPagesComeBackExactly)
{
    struct Case {
        int width, height;
        unsigned mode; // 1: bands of 64 rows
        float x, y; // content origin
    };
    const Case cases[] = {
        {203, 300, 0, 0, 0}, // 128 + 128 + 44 rows
        {160, 256, 0, 12, 30}, // whole bands, then a pass of none
        {97, 150, 1, 5.7f, 3.2f}, // 64-row bands, fractional origin
    };
    for (const Case &c : cases) {
        TestPage page(CGRectMake(c.x, c.y, c.width, c.height));
        const Job job = runJob<PrinterPCL>(page, [&](Printer &p) {
            p.setColor(true);
            p.setMode(c.mode);
        });
        ASSERT_EQ(job.result, 0);
        QString error;
        auto pages = decodePcl(job.bytes, &error);
        ASSERT_TRUE(pages) << error.toStdString();
        ASSERT_EQ(pages->size(), 1u);
        const PclPage &decoded = pages->front();
        EXPECT_EQ(decoded.channels, 3);
        // The fractional origin is cut, not rounded: 5.7 and 3.2 place the page at 5 and 3.
        const std::vector<uint8_t> got = decoded.crop(int(c.x), int(c.y), c.width, c.height);
        EXPECT_EQ(firstDifference(got, expectedRgb(page, false)), -1) << c.width << "x" << c.height;
        // Nothing outside the page.
        EXPECT_EQ(decoded.at(int(c.x) + c.width, int(c.y) + 5, 0), 255);
        EXPECT_EQ(decoded.at(int(c.x) + 5, int(c.y) + c.height, 0), 255);
        const int band = c.mode == 1 ? 64 : 128;
        // One pass more than there are full bands: 300 / 128 + 1 = 3 and 150 / 64 + 1 = 3. At
        // height 256 the third pass has no rows but is still drawn.
        EXPECT_EQ(page.draws, c.height / band + 1);
        // The last block declares the page rows left and still sends a whole band.
        const PclRasterBlock &last = decoded.blocks.back();
        // Height 300 leaves 44 rows. Height 256 leaves none, and then the last block is the second
        // full band with 128, since the empty pass sends no block.
        const int lastRows = c.height % band ? c.height % band : band;
        EXPECT_EQ(last.declaredHeight, lastRows);
        EXPECT_EQ(last.rowsSent, band);
        EXPECT_EQ(last.declaredWidth, c.width);
        // Bit 3 stands for compression method 3, delta row, so at least one row of the block was
        // sent coded against the one before it.
        EXPECT_TRUE(last.methods & (1u << 3));
    }
}

TEST(PclRoundTrip, SepiaOnlyInsideTheImageRectangles)
{
    // The image rectangle, y 10 to 40 on a page 140 high, covers page rows 100 to 129. It crosses
    // the band edge at 128, so the toning has to carry on in the second band.
    TestPage page(CGRectMake(0, 0, 120, 140));
    page.showImageRect(true);
    const Job job = runJob<PrinterPCL>(page, [](Printer &p) {
        p.setColor(true);
        p.setEfect(1);
    });
    ASSERT_EQ(job.result, 0);
    QString error;
    auto pages = decodePcl(job.bytes, &error);
    ASSERT_TRUE(pages) << error.toStdString();
    EXPECT_EQ(firstDifference(pages->front().crop(0, 0, 120, 140), expectedRgb(page, true)), -1);
}

TEST(PclRoundTrip, GreyHalftoneFollowsThePageWithoutSeams)
{
    // Width 203 and height 300: neither a multiple of 8, 12 or the band.
    TestPage page(CGRectMake(10, 20, 203, 300));
    const Job job = runJob<PrinterPCLGray>(page);
    ASSERT_EQ(job.result, 0);
    // The grey encoder leaves the colour command out of its header.
    EXPECT_FALSE(job.bytes.contains("\x1b&b"));
    QString error;
    auto pages = decodePcl(job.bytes, &error);
    ASSERT_TRUE(pages) << error.toStdString();
    const PclPage &decoded = pages->front();
    EXPECT_EQ(decoded.channels, 1);
    const std::vector<uint8_t> grey = expectedGrey(page);
    int wrong = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 208; ++x) {
            // The matrix is counted from the corner of the content, not from the raster origin at
            // (10, 20), and runs on through the band edges without a restart. Columns 203 to 207
            // are padding and must be white; testing x first also keeps the lookup from running
            // into the next row.
            const bool black = x < 203 && pcl::threshold(y, x) <= pcl::halftoneLevel(grey[size_t(y * 203 + x)]);
            if ((decoded.at(10 + x, 20 + y) == 0) != black)
                ++wrong;
        }
    EXPECT_EQ(wrong, 0);
    for (const PclRasterBlock &b : decoded.blocks)
        EXPECT_EQ(b.declaredWidth, 208); // 8 M pixels: 17 cells, 26 bytes
    // 300 rows less two bands of 128 leave 44.
    EXPECT_EQ(decoded.blocks.back().declaredHeight, 44);
    EXPECT_EQ(decoded.blocks.back().rowsSent, 128);
}

TEST(PclRoundTrip, GreyCellsCoverTheirMeanDarkness)
{
    // Cells of one grey each, 12-pixel aligned, 0 to 255 across the page and
    // through a band edge.
    const int w = 12 * 16, h = 12 * 16;
    struct Cells : oKarunDraw {
    } page;
    page.setContentRect(CGRectMake(0, 0, w, h));
    auto grey = [](int cx, int cy) { return float((cx + 16 * cy) % 256) / 255.0f; };
    DrawCallback draw = [&](CGContext &c) {
        c.setShouldAntialias(false);
        for (int cy = 0; cy < 16; ++cy)
            for (int cx = 0; cx < 16; ++cx) {
                c.setFillColor(grey(cx, cy), 1);
                // Turns the count around so that cell row 0 is the top one, which is how the
                // decoded rows are counted below.
                c.fillRect(CGRectMake(12 * cx, h - 12 * (cy + 1), 12, 12));
            }
    };
    CaptureSender sender;
    PrinterPCLGray encoder(&sender);
    encoder.setResolution(300);
    // Begin job, image, end page, end job is the order a one-page job needs. The calls are spelled
    // out here because the drawing is a local lambda and not the callback of a TestPage.
    ASSERT_EQ(encoder.printerBeginJob(), 0);
    ASSERT_EQ(encoder.printerSendImage(&page, draw), 0);
    ASSERT_EQ(encoder.printerEndPage(), 0);
    ASSERT_EQ(encoder.printerEndJob(), 0);
    QString error;
    auto pages = decodePcl(sender.data, &error);
    ASSERT_TRUE(pages) << error.toStdString();
    // Draws the page again into a grey bitmap to read the greys as they are really stored, since a
    // fraction such as 35 / 255 passes through float rounding on its way to a byte.
    std::vector<uint8_t> whole(size_t(w) * h);
    auto context = CGContext::createBitmap(whole.data(), w, h, w, PixelFormat::Gray8);
    draw(*context);
    for (int cy = 0; cy < 16; ++cy)
        for (int cx = 0; cx < 16; ++cx) {
            int dots = 0;
            for (int y = 0; y < 12; ++y)
                for (int x = 0; x < 12; ++x)
                    dots += pages->front().at(12 * cx + x, 12 * cy + y) == 0;
            // A cell has one grey, so its top left pixel is enough: cell 3 in row 2 is read at 24
            // * 192 + 36 = 4644.
            const int level = pcl::halftoneLevel(whole[size_t(12 * cy * w + 12 * cx)]);
            EXPECT_LE(std::abs(dots - level), 1) << "cell " << cx << "," << cy << " dots " << dots << " level " << level
                                                 << " grey " << int(whole[size_t(12 * cy * w + 12 * cx)]);
        }
}

// No job is begun here, so no header precedes the page, and the form feed of the page end is all
// that may be sent. Progress must still reach 1.0 although every band was skipped.
TEST(PclRoundTrip, WhitePageSendsNothingBetweenPageStartAndEnd)
{
    WhitePage page(100, 300);
    const DrawCallback white = page.paint;
    for (bool grey : {false, true}) {
        CaptureSender sender;
        std::unique_ptr<PrinterPCL> encoder =
            grey ? std::make_unique<PrinterPCLGray>(&sender) : std::make_unique<PrinterPCL>(&sender);
        encoder->setColor(!grey);
        ASSERT_EQ(encoder->printerSendImage(&page, white), 0);
        ASSERT_EQ(encoder->printerEndPage(), 0);
        EXPECT_EQ(sender.data, QByteArray("\f"));
        EXPECT_EQ(encoder->progress(), 1.0f);
    }
}

TEST(PclRoundTrip, OutsideRendererJobsSitSixtyDotsUpAndLeftButNeverPastTheOrigin)
{
    struct Case {
        float x, y;
        int wantX, wantY;
    };
    const Case cases[] = {{100, 80, 40, 20}, {0, 0, 0, 0}, {70, 30, 10, 0}};
    for (const Case &c : cases) {
        TestPage page(CGRectMake(c.x, c.y, 90, 200), false);
        const Job job = runJob<PrinterPCL>(page, [](Printer &p) {
            p.setColor(true);
            p.setTidewrenMode(0);
        });
        ASSERT_EQ(job.result, 0);
        EXPECT_TRUE(job.bytes.contains(pcl::cursorPosition(c.wantX, c.wantY)));
        // The position is held at 0 for the page as a whole and the band offset is added
        // afterwards. For the origin (70, 30) the second band stands at row 128; holding each band
        // at 0 separately would give 30 + 128 - 60 = 98 and overlap the first.
        EXPECT_TRUE(job.bytes.contains(pcl::cursorPosition(c.wantX, c.wantY + 128)));
        // A minus sign would make the printer move relative to the cursor.
        EXPECT_FALSE(job.bytes.contains("\x1b*p-"));
        QString error;
        auto pages = decodePcl(job.bytes, &error);
        ASSERT_TRUE(pages) << error.toStdString();
        EXPECT_EQ(firstDifference(pages->front().crop(c.wantX, c.wantY, 90, 200), expectedRgb(page, false)), -1);
    }
}

TEST(LipsRoundTrip, GreyAndColourPagesComeBackExactly)
{
    struct Case {
        bool colour;
        int width, height;
        unsigned mode;
    };
    const Case cases[] = {
        {false, 203, 300, 0},
        {true, 203, 300, 0},
        {false, 150, 256, 0},
        {true, 97, 150, 1},
    };
    for (const Case &c : cases) {
        TestPage page(CGRectMake(0, 0, c.width, c.height));
        auto configure = [&](Printer &p) {
            p.setColor(c.colour);
            p.setMode(c.mode);
        };
        // Grey and colour are separate encoder classes here, so the class has to be chosen along
        // with the colour setting.
        const Job job = c.colour ? runJob<PrinterLipsColor>(page, configure) : runJob<PrinterLips>(page, configure);
        ASSERT_EQ(job.result, 0);
        QString error;
        auto pages = decodeLips(job.bytes, &error);
        ASSERT_TRUE(pages) << error.toStdString();
        ASSERT_EQ(pages->size(), 1u);
        const LipsPage &decoded = pages->front();
        EXPECT_EQ(decoded.channels, c.colour ? 3 : 1);
        EXPECT_EQ(decoded.settings.colourMode, c.colour ? 1 : 0);
        // The decoder places the first band 60 rows above its own origin, so the page is read from
        // row -60.
        const std::vector<uint8_t> got = decoded.crop(0, -60, c.width, c.height);
        const std::vector<uint8_t> want = c.colour ? expectedRgb(page, false) : expectedGrey(page);
        EXPECT_EQ(firstDifference(got, want), -1) << c.colour << " " << c.width << "x" << c.height;
        const int band = c.mode == 1 ? 64 : 128;
        // Unlike a PCL block, the last image carries just the rows that are left: 44 of 300 at 128
        // per band. At height 256 nothing is left over, and the last image is a full band.
        const int lastRows = c.height % band;
        if (lastRows)
            EXPECT_EQ(decoded.images.back().rows, lastRows);
        else
            EXPECT_EQ(decoded.images.back().rows, band);
        // Every band, the pass of none included, is followed by a full move.
        const QByteArray move = "\x1b[" + QByteArray::number(band) + "e";
        // Heights 300 and 256 both give three moves of 128, and height 150 gives three of 64.
        EXPECT_EQ(job.bytes.count(move), c.height / band + 1);
    }
}

TEST(LipsRoundTrip, SepiaBandSentEvenWhenWhite)
{
    WhitePage page(64, 300);
    const CGRect rect = CGRectMake(10, 250, 20, 20); // in band 0 (page rows 30..49)
    // Points at a local variable, which has to last until the page has been sent.
    page.setDrawImageRectArray(&rect);
    page.setDrawImageCount(1);
    const DrawCallback white = page.paint;
    CaptureSender sender;
    PrinterLipsColor encoder(&sender);
    encoder.setResolution(300);
    encoder.setEfect(1);
    ASSERT_EQ(encoder.printerBeginJob(), 0);
    ASSERT_EQ(encoder.printerSendImage(&page, white), 0);
    ASSERT_EQ(encoder.printerEndPage(), 0);
    ASSERT_EQ(encoder.printerEndJob(), 0);
    QString error;
    auto pages = decodeLips(sender.data, &error);
    ASSERT_TRUE(pages) << error.toStdString();
    // The page has three passes, but only band 0 has toned pixels; the white ones after it send no
    // image.
    ASSERT_EQ(pages->front().images.size(), 1u);
    uint8_t toned[3];
    sepiaTone(255, 255, 255, toned);
    // Column 10 is the first inside the rectangle and column 9 the last outside it, so this pins
    // the left edge on the rectangle's top row.
    EXPECT_EQ(pages->front().at(10, 30 - 60, 0), toned[0]);
    EXPECT_EQ(pages->front().at(9, 30 - 60, 0), 255);
}

TEST(LipsRoundTrip, WhitePageSendsOnlyPositioningMovesAndPageEnd)
{
    WhitePage page(100, 300);
    const DrawCallback white = page.paint;
    CaptureSender sender;
    PrinterLips encoder(&sender);
    encoder.setResolution(300);
    ASSERT_EQ(encoder.printerSendImage(&page, white), 0);
    ASSERT_EQ(encoder.printerEndPage(), 0);
    // Without a begun job there is no header. The three moves belong to the three passes of a page
    // 300 high, 128 + 128 + 44, and each is a whole band even though the last has only 44 rows.
    EXPECT_EQ(sender.data, QByteArray("\x1b[1;1f\x1b[60k\x1b[128e\x1b[128e\x1b[128e\f"));
}

TEST(RasterEncoders, ShortWritesCancelAndProgress)
{
    using Make = std::function<std::unique_ptr<Printer>(Sender *)>;
    // All four encoders are handled as a plain Printer, so the rules below hold for each of them
    // alike.
    const Make makers[] = {
        [](Sender *s) { return std::make_unique<PrinterPCL>(s); },
        [](Sender *s) { return std::make_unique<PrinterPCLGray>(s); },
        [](Sender *s) { return std::make_unique<PrinterLips>(s); },
        [](Sender *s) { return std::make_unique<PrinterLipsColor>(s); },
    };
    for (const Make &make : makers) {
        TestPage page(CGRectMake(0, 0, 80, 300), false);
        // A transport that takes part of the bytes: -3 from the header, the
        // page and the trailer, and nothing more is sent after it.
        for (long limit : {5L, 300L}) {
            CaptureSender sender;
            sender.limit = limit;
            auto encoder = make(&sender);
            encoder->setResolution(300);
            const int begin = encoder->printerBeginJob();
            const int image = encoder->printerSendImage(&page, page.callback());
            EXPECT_EQ(begin == -3 || image == -3, true) << limit;
            // The end of the job still tries its trailer once: exactly one more call to the
            // transport, which fails with -3 again.
            const int callsAfter = sender.calls;
            EXPECT_EQ(encoder->printerEndJob(), -3);
            EXPECT_EQ(sender.calls, callsAfter + 1);
        }
        // A cancel request before the page: -1 before any band is drawn.
        CaptureSender sender;
        auto encoder = make(&sender);
        encoder->setResolution(300);
        encoder->setPrintCancel(true);
        // The page is shared with the runs above, so its count is not zero here and only the
        // difference matters.
        const int draws = page.draws;
        EXPECT_EQ(encoder->printerSendImage(&page, page.callback()), -1);
        EXPECT_EQ(page.draws, draws);
        EXPECT_TRUE(sender.data.isEmpty());
        // Progress ends at 1.0.
        encoder->setPrintCancel(false);
        EXPECT_EQ(encoder->printerSendImage(&page, page.callback()), 0);
        EXPECT_EQ(encoder->progress(), 1.0f);
    }
}

TEST(RasterEncoders, WholeJobsOfKinds8And7ThroughTheEngineToARawPort)
{
    struct Case {
        int kind;
        bool color;
    };
    for (const Case c : {Case{8, true}, Case{8, false}, Case{7, true}, Case{7, false}}) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << (c.color ? " colour" : " grey"));
        test::LoopbackPrinter printer;
        oKarun engine;
        // A promise can be set only once, so this relies on a single completion notice per job.
        std::promise<int> result;
        auto token = NotificationCenter::defaultCenter().addObserver(
            oKarunCompleteNotification, [&](const Notification &n) { result.set_value(n.object.toInt()); }, &engine);
        test::BlockPageSource source(400, 300, 2, c.color);
        ASSERT_TRUE(engine.doPrint({{oKarunKey::PrinterAddress, QStringLiteral("127.0.0.1")},
                                    {oKarunKey::PrinterPort, 1},
                                    {oKarunKey::Port9100Number, printer.port()},
                                    {oKarunKey::PrinterKind, c.kind},
                                    {oKarunKey::Color, c.color},
                                    {oKarunKey::PaperCode, 1},
                                    {oKarunKey::InformationCopies, 2}},
                                   &source, source.callback()));
        auto future = result.get_future();
        // Waits with a limit before get, so a job that never reports fails the test instead of
        // hanging it.
        ASSERT_EQ(future.wait_for(std::chrono::milliseconds(test::workWaitMs())), std::future_status::ready);
        ASSERT_EQ(future.get(), 0);
        const QByteArray stream = printer.waitForData();

        // Two copies of two pages; each page matches its drawing.
        QString error;
        // Only the raster part of each decoded page is kept, so both formats share the comparison
        // below. The paper settings are lost by that and are checked before the page is added.
        std::vector<DecodedRaster> pages;
        if (c.kind == 8) {
            auto job = decodePclJob(stream, &error);
            ASSERT_TRUE(job) << error.toStdString();
            for (const PclPage &p : job->pages) {
                EXPECT_EQ(p.settings.pageSize, 2); // Letter
                pages.push_back(p);
            }
        } else {
            auto job = decodeLipsJob(stream, &error);
            ASSERT_TRUE(job) << error.toStdString();
            // Each LIPS copy is a job of its own, so two copies end two jobs.
            EXPECT_EQ(job->jobsEnded, 2);
            for (const LipsPage &p : job->pages) {
                EXPECT_EQ(p.settings.paperSize, 30); // Letter
                pages.push_back(p);
            }
        }
        ASSERT_EQ(pages.size(), 4u);
        for (size_t i = 0; i < pages.size(); ++i) {
            // The copies come one after the other, pages 0, 1, 0, 1, so the remainder gives the
            // drawing that belongs to each decoded page.
            const QImage want = source.reference(int(i % 2));
            const int top = c.kind == 8 ? 0 : -60;
            int wrong = 0;
            for (int y = 0; y < 300; ++y)
                for (int x = 0; x < 400; ++x) {
                    if (c.color) {
                        const QRgb rgb = want.pixel(x, y);
                        // The three comparisons are joined before they are added, so a pixel
                        // counts once however many of its channels differ.
                        wrong += pages[i].at(x, top + y, 0) != qRed(rgb) || pages[i].at(x, top + y, 1) != qGreen(rgb) ||
                            pages[i].at(x, top + y, 2) != qBlue(rgb);
                    } else if (c.kind == 8) {
                        // The grey page comes back as black and white dots and can't be compared
                        // directly. Each pixel is put through the same threshold test, with the
                        // matrix counted from the page's corner.
                        const bool black = pcl::threshold(y, x) <= pcl::halftoneLevel(want.constScanLine(y)[x]);
                        wrong += (pages[i].at(x, y) == 0) != black;
                    } else {
                        wrong += pages[i].at(x, top + y) != want.constScanLine(y)[x];
                    }
                }
            EXPECT_EQ(wrong, 0) << "page " << i;
        }
    }
}
