// Pages printed through the ESC/P2 and ESC/P encoders come back through the
// independent decoders: each plane's dot coverage per cell follows the
// page's converted ink, bands leave no seam, black-only jobs use only the
// black plane, and printjob's jobs of kinds 5 and 6 to a loopback raw port
// decode with their colours where they were drawn.
#include "engine/encoders/escp/PrinterEscp.h"
#include "engine/encoders/escp2/PrinterEscp2.h"
#include "engine/raster/InkRaster.h"
#include "EngineTestSupport.h"
#include "escp/EscpDecoder.h"
#include "escp2/Escp2Decoder.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QImage>

#include <array>
#include <cmath>
#include <vector>

using namespace tw;
using namespace tw::decoders;
using test::CaptureSender;

namespace {

// The decoders' plane of each of our planes (yellow, cyan, magenta, black).
constexpr Ink kInkOf[InkRaster::PlaneCount] = {Yellow, Cyan, Magenta, Black};

// The ink values (yellow, cyan, magenta, black) a pixel converts to.
std::array<int, 4> inkOf(QRgb rgb, bool colour, bool sepia)
{
    const InkTables &t = InkTables::shared();
    int r = t.tone[size_t(qRed(rgb))], g = t.tone[size_t(qGreen(rgb))], b = t.tone[size_t(qBlue(rgb))];
    const int i = 30 * r + 59 * g + 11 * b;
    if (!colour)
        return {0, 0, 0, 255 - i / 100};
    if (sepia) {
        r = i * 240 / 25500;
        g = i * 200 / 25500;
        b = i * 145 / 25500;
    }
    if (r + g + b == 0)
        return {0, 0, 0, 255};
    const int k = t.black[size_t(255 - std::max({r, g, b}))];
    return {(255 - b - k) * 255 / (255 - k), (255 - r - k) * 255 / (255 - k), (255 - g - k) * 255 / (255 - k), k};
}

// A page of cells (each `cell` pixels square, one colour: patches and a grey
// ramp), a photo of flat patches in the image rectangle, and one-pixel lines.
class CellPage : public oKarunDraw {
public:
    CellPage(int width, int height, int cell) : m_w(width), m_h(height), m_cell(cell)
    {
        setContentRect(CGRectMake(0, 0, width, height));
        m_rect = CGRectMake(2 * cell, 2 * cell, 4 * cell, 3 * cell); // y up
        m_photo = QImage(4 * cell, 3 * cell, QImage::Format_RGB32);
        for (int y = 0; y < m_photo.height(); ++y)
            for (int x = 0; x < m_photo.width(); ++x)
                m_photo.setPixel(x, y, qRgb(60 * (x / cell), 200 - 50 * (y / cell), 90 + 40 * (x / cell)));
        setDrawImageRectArray(&m_rect);
        setDrawImageCount(1);
    }
    DrawCallback callback()
    {
        return [this](CGContext &c) { paint(c); };
    }
    // The page drawn whole, row 0 the top.
    QImage whole()
    {
        QImage image(m_w, m_h, QImage::Format_RGB32);
        auto c = CGContext::createBitmap(image.bits(), m_w, m_h, int(image.bytesPerLine()), PixelFormat::RGB32);
        paint(*c);
        return image;
    }
    CGRect rect() const { return m_rect; }

private:
    void paint(CGContext &c)
    {
        c.setShouldAntialias(false);
        const int columns = (m_w + m_cell - 1) / m_cell, rows = (m_h + m_cell - 1) / m_cell;
        for (int cy = 0; cy < rows; ++cy)
            for (int cx = 0; cx < columns; ++cx) {
                const int n = cx + columns * cy;
                if (cy % 2)
                    c.setFillColor(float(n % 11) / 10, 1); // grey ramp
                else
                    c.setFillColor(float(n % 3) / 2, float(n % 5) / 4, float(n % 7) / 6, 1);
                c.fillRect(CGRectMake(cx * m_cell, m_h - (cy + 1) * m_cell, m_cell, m_cell));
            }
        c.drawImage(m_rect, m_photo);
        c.setFillColor(0, 0, 0, 1);
        c.fillRect(CGRectMake(m_cell / 2, 0, 1, m_h)); // vertical line
        c.fillRect(CGRectMake(0, m_h - 5 * m_cell / 2, m_w, 1)); // horizontal line
    }

    int m_w, m_h, m_cell;
    CGRect m_rect;
    QImage m_photo;
};

struct Case {
    int width, height;
    unsigned mode;
    bool colour, sepia;
};

// Per cell of `cell` x `cell` pixels (dot x dot cells on the printer), each
// plane's coverage against the cell's mean converted ink. Answers the worst
// difference and counts cells beyond the tolerance.
struct CoverageCheck {
    double worst = 0, sum = 0;
    int cells = 0, beyond = 0;
};

CoverageCheck compareCells(CellPage &page, const InkPlanes &planes, const Case &c, int cell, int scale, int dotX, int dotY,
                           int fullRows, double tolerance)
{
    const QImage whole = page.whole();
    const CGRect rect = page.rect();
    CoverageCheck check;
    for (int cy = 0; (cy + 1) * cell <= fullRows; ++cy)
        for (int cx = 0; (cx + 1) * cell <= c.width; ++cx) {
            std::array<double, 4> want{};
            for (int y = cy * cell; y < (cy + 1) * cell; ++y)
                for (int x = cx * cell; x < (cx + 1) * cell; ++x) {
                    const bool sepia =
                        c.sepia && Printer::isContainsPointInRects(CGPointMake(x, y), &rect, 1, page.contentRect());
                    const auto ink = inkOf(whole.pixel(x, y), c.colour, sepia);
                    for (int p = 0; p < 4; ++p)
                        want[size_t(p)] += ink[size_t(p)] / 255.0 / (cell * cell);
                }
            for (int p = c.colour ? 0 : 3; p < 4; ++p) {
                const DecodedRaster &plane = planes.planes[size_t(kInkOf[p])];
                const double got = plane.coverage(dotX + cx * cell * scale, dotY + cy * cell * scale, cell * scale, cell * scale);
                const double diff = std::abs(got - want[size_t(p)]);
                check.worst = std::max(check.worst, diff);
                check.sum += diff;
                ++check.cells;
                check.beyond += diff > tolerance;
            }
        }
    return check;
}

template <class Encoder> QByteArray printPage(CellPage &page, const Case &c)
{
    CaptureSender sender;
    Encoder encoder(&sender);
    encoder.setColor(c.colour);
    encoder.setEfect(c.sepia ? 1 : 0);
    encoder.setMode(c.mode);
    EXPECT_EQ(test::printOnePage(encoder, &page, page.callback()), 0);
    return sender.data;
}

void expectOnlyPlanes(const InkPlanes &planes, bool colour)
{
    for (int p = 0; p < 4; ++p)
        EXPECT_EQ(planes.used[size_t(kInkOf[p])], colour || p == InkRaster::Black) << inkName(kInkOf[p]);
}

// Cells beyond this distance from their converted ink (coverage 0 to 1); the
// mean over all cells must stay far closer.
constexpr double kCellTolerance = 0.12;
constexpr double kMeanTolerance = 0.02;

} // namespace

TEST(Escp2RoundTrip, PlanesCoverTheirInkInEverySixteenDotCell)
{
    const Case cases[] = {
        {96, 200, 0, true, true}, // bands of 128 and 72 rows
        {88, 150, 1, true, false}, // 64, 64, 22
        {96, 131, 0, false, false}, // 128 and 3: the last 6 dot rows are not sent
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " colour " << c.colour);
        CellPage page(c.width, c.height, 8);
        QString error;
        const auto job = decodeEscp2(printPage<PrinterEscp2>(page, c), &error);
        ASSERT_TRUE(job) << error.toStdString();
        ASSERT_EQ(job->pages.size(), 1u);
        const Escp2Page &decoded = job->pages.front();
        EXPECT_EQ(decoded.resolution, 720);
        expectOnlyPlanes(decoded, c.colour);
        const int band = c.mode == 1 ? 64 : 128;
        const int last = c.height % band;
        const int sentRows = c.height - last + (2 * last / 8) * 8 / 2; // floor(2h/8) lines a pass
        const CoverageCheck check = compareCells(page, decoded, c, 8, 2, 30, 0, sentRows, kCellTolerance);
        EXPECT_EQ(check.beyond, 0) << "worst " << check.worst;
        EXPECT_LT(check.sum / check.cells, kMeanTolerance);
        // Nothing below the rows sent.
        EXPECT_EQ(decoded.planes[Black].coverage(0, 2 * sentRows, 2000, 200), 0.0);
    }
}

TEST(EscpRoundTrip, PlanesCoverTheirInkInEveryTwelveDotCell)
{
    const Case cases[] = {
        {96, 250, 0, true, true}, // bands of 192 and 58 rows
        {84, 100, 1, true, false}, // bands of 48, 48 and 4
        {96, 200, 1, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " colour " << c.colour);
        CellPage page(c.width, c.height, 12);
        QString error;
        const auto job = decodeEscp(printPage<PrinterEscp>(page, c), &error);
        ASSERT_TRUE(job) << error.toStdString();
        ASSERT_EQ(job->pages.size(), 1u);
        const EscpPage &decoded = job->pages.front();
        expectOnlyPlanes(decoded, c.colour);
        const CoverageCheck check = compareCells(page, decoded, c, 12, 1, 30, 29, c.height, kCellTolerance);
        EXPECT_EQ(check.beyond, 0) << "worst " << check.worst;
        EXPECT_LT(check.sum / check.cells, kMeanTolerance);
        EXPECT_EQ(decoded.planes[Black].coverage(0, 29 + c.height, 300, 300), 0.0);
    }
}

namespace {

// printjob's test pattern, 300-dpi units scaled to the kind's resolution.
std::optional<InkPlanes> printTestPattern(int kind, bool colour)
{
    test::LoopbackPrinter printer;
    QStringList args = {"--address", "127.0.0.1",           "--port",        QString::number(printer.port()),
                        "--kind",    QString::number(kind), "--test-pattern"};
    if (colour)
        args << "--color";
    QByteArray output;
    EXPECT_EQ(test::run(tw::test::builtProgram(PRINTJOB_BINARY), args, &output), 0) << output.toStdString();
    const QByteArray stream = printer.waitForData();
    QString error;
    if (kind == 5) {
        auto job = decodeEscp2(stream, &error);
        EXPECT_TRUE(job) << error.toStdString();
        if (!job || job->pages.size() != 1)
            return std::nullopt;
        return InkPlanes(job->pages.front());
    }
    auto job = decodeEscp(stream, &error);
    EXPECT_TRUE(job) << error.toStdString();
    if (!job || job->pages.size() != 1)
        return std::nullopt;
    return InkPlanes(job->pages.front());
}

} // namespace

TEST(PrintjobEscp, TestPatternOfKinds5And6)
{
    struct Kind {
        int kind;
        double dotsPerUnit; // printer dots a 300-dpi unit
        int x, y; // dots of the content's top left
    };
    for (const Kind k : {Kind{5, 2.4, 30, 0}, Kind{6, 0.6, 30, 29}})
        for (bool colour : {true, false}) {
            SCOPED_TRACE(testing::Message() << "kind " << k.kind << " colour " << colour);
            const auto planes = printTestPattern(k.kind, colour);
            ASSERT_TRUE(planes);
            expectOnlyPlanes(*planes, colour);
            // The middle of a 300-dpi square of 80 units around (x, y).
            auto cover = [&](int plane, int x, int y) {
                const int side = int(80 * k.dotsPerUnit);
                return planes->planes[size_t(plane)].coverage(k.x + int((x - 40) * k.dotsPerUnit),
                                                              k.y + int((y - 40) * k.dotsPerUnit), side, side);
            };
            // The black step, and white above the pattern.
            EXPECT_GT(cover(Black, 200, 200), 0.99);
            EXPECT_EQ(cover(Black, 200, 45), 0.0);
            if (colour) {
                // Red: magenta and yellow; cyan: cyan alone.
                EXPECT_GT(cover(Magenta, 200, 500), 0.99);
                EXPECT_GT(cover(Yellow, 200, 500), 0.99);
                EXPECT_EQ(cover(Cyan, 200, 500), 0.0);
                EXPECT_GT(cover(Cyan, 800, 500), 0.99);
                EXPECT_EQ(cover(Black, 800, 500), 0.0);
            } else {
                // A grey step of 3/6 in between.
                const double half = cover(Black, 800, 200);
                EXPECT_GT(half, 0.2);
                EXPECT_LT(half, 0.8);
            }
        }
}
