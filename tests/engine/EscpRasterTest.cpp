// The ink conversion and halftoning shared by the ESC/P2 and ESC/P
// encoders, and the two encoders' streams byte by byte: job and page
// commands, positions, pass and strip layout, white bands, short writes,
// cancel and memory.
#include "engine/encoders/escp/PrinterEscp.h"
#include "engine/encoders/escp2/PrinterEscp2.h"
#include "engine/job/PrintResult.h"
#include "engine/raster/InkRaster.h"
#include "EncoderCases.h"
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

using namespace tw;
using test::CaptureSender;
using test::EncoderMaker;
using test::encoderMakers;
using test::expectNoMemoryForPage;

namespace {

using Paint = std::function<void(CGContext &, int w, int h)>;

// A page whose drawing the test gives; pages are drawn without anti-aliasing.
struct Page : oKarunDraw {
    Page(CGRect content, Paint paint) : m_paint(std::move(paint)) { setContentRect(content); }
    DrawCallback callback()
    {
        return [this](CGContext &c) {
            ++draws;
            c.setShouldAntialias(false);
            m_paint(c, int(std::floor(contentRect().size.width)), int(std::floor(contentRect().size.height)));
        };
    }
    int draws = 0;

private:
    Paint m_paint;
};

Paint flat(float grey)
{
    return [grey](CGContext &c, int w, int h) {
        c.setFillColor(grey, grey, grey, 1);
        c.fillRect(CGRectMake(0, 0, w, h));
    };
}

// White, with a black block over page rows [top, bottom) (from the top).
Paint blackRows(int top, int bottom)
{
    return [=](CGContext &c, int w, int h) {
        flat(1)(c, w, h);
        c.setFillColor(0, 0, 0, 1);
        c.fillRect(CGRectMake(0, h - bottom, w, bottom - top));
    };
}

struct Job {
    QByteArray bytes;
    int result = 0;
};

Job runJob(Printer &encoder, CaptureSender &sender, Page &page)
{
    Job job;
    job.result = test::printOnePage(encoder, &page, page.callback());
    job.bytes = sender.data;
    return job;
}

template <class Encoder> Job runJob(Page &page, const std::function<void(Printer &)> &configure = {})
{
    CaptureSender sender;
    Encoder encoder(&sender);
    if (configure)
        configure(encoder);
    return runJob(encoder, sender, page);
}

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

const QByteArray kEscp2JobStart = QByteArray("\x00\x00\x00\x1b\x01@EJL 1284.4\n@EJL     \n", 27) + "\x1b@" +
    QByteArray("\x1b(G\x01\x00\x01", 6) + QByteArray("\x1b(U\x05\x00\x02\x02\x02\xa0\x05", 10) +
    QByteArray("\x1b(e\x02\x00\x00\x10", 7) + QByteArray("\x1b(D\x04\x00\x40\x38\xa0\x14", 9);
const QByteArray kPassAdvance("\x1b(v\x02\x00\x01\x00", 7);

QByteArray escp2Position(int y2) { return QByteArray("\x1b(V\x02\x00", 5) + bytes({y2 & 0xff, y2 >> 8}); }

// The value of every dot of a band, by a plain reading of the rules: convert
// the whole band into (rows + 1) rows of values, then diffuse row by row,
// each share rounded as the layout's language rounds it.
struct ReferenceHalftone {
    InkRaster::Layout layout;
    std::vector<std::vector<int>> values[InkRaster::PlaneCount]; // [plane][row][column]
    bool white = true;

    void start()
    {
        const int scale = layout.doubled ? 2 : 1;
        for (auto &plane : values)
            plane.assign(size_t(layout.bandRows * scale + 1), std::vector<int>(size_t(layout.width * scale), 0));
    }

    // Dots [plane][row][column] of a band of `rows` rows of RGB pixels, the
    // pixels inside `spans` toned sepia.
    std::vector<std::vector<std::vector<int>>> band(const QImage &image, int rows, const ImageRectSpans *spans = nullptr)
    {
        const InkTables &t = InkTables::shared();
        const int scale = layout.doubled ? 2 : 1;
        white = true;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < layout.width; ++x) {
                const QRgb rgb = image.pixel(x, y);
                bool sepia = false;
                for (auto *s = spans ? spans->begin(y) : nullptr; s && s != spans->end(y); ++s)
                    sepia |= s->begin <= x && x < s->end;
                if (white && (rgb & 0xffffff) == 0xffffff && !sepia)
                    continue;
                white = false;
                int r = t.tone[size_t(qRed(rgb))], g = t.tone[size_t(qGreen(rgb))], b = t.tone[size_t(qBlue(rgb))];
                if (sepia && layout.colour) {
                    const int i = 30 * r + 59 * g + 11 * b;
                    r = i * 240 / 25500;
                    g = i * 200 / 25500;
                    b = i * 145 / 25500;
                }
                int ink[4];
                bool set = true;
                if (!layout.colour) {
                    ink[3] = 255 - (30 * r + 59 * g + 11 * b) / 100;
                } else if (r + g + b == 0) {
                    ink[0] = ink[1] = ink[2] = 0;
                    ink[3] = 255;
                } else {
                    const int k = t.black[size_t(255 - std::max({r, g, b}))];
                    ink[3] = k;
                    ink[1] = (255 - r - k) * 255 / (255 - k);
                    ink[2] = (255 - g - k) * 255 / (255 - k);
                    ink[0] = (255 - b - k) * 255 / (255 - k);
                    set = false;
                }
                for (int p = layout.colour ? 0 : 3; p < 4; ++p)
                    for (int s = 0; s < scale; ++s)
                        for (int d = 0; d < scale; ++d) {
                            int &v = values[p][size_t(y * scale + s)][size_t(x * scale + d)];
                            v = set ? ink[p] : v + ink[p];
                        }
            }
        const int outRows = rows * scale, n = layout.width * scale;
        std::vector<std::vector<std::vector<int>>> dots(4);
        for (int p = layout.colour ? 0 : 3; p < 4; ++p) {
            auto &v = values[p];
            for (int y = 0; y < outRows; ++y) {
                std::vector<int> row(static_cast<size_t>(n));
                const bool below = y + 1 < outRows || layout.carriesError;
                for (int x = 0; x < n; ++x) {
                    const int value = v[size_t(y)][size_t(x)];
                    row[size_t(x)] = value >= 128;
                    const int e = value - (value >= 128 ? 255 : 0);
                    // ESC/P2: trunc(k e / 16) added; ESC/P: trunc(v + k e / 16)
                    // (integer division truncates toward zero).
                    const auto share = [&](int &to, int k) {
                        to = layout.rounding == InkRaster::Rounding::EachSum ? (16 * to + k * e) / 16 : to + k * e / 16;
                    };
                    if (x + 1 < n)
                        share(v[size_t(y)][size_t(x + 1)], 5);
                    if (!below)
                        continue;
                    if (x > 0)
                        share(v[size_t(y + 1)][size_t(x - 1)], 3);
                    share(v[size_t(y + 1)][size_t(x)], 5);
                    if (x + 1 < n)
                        share(v[size_t(y + 1)][size_t(x + 1)], 3);
                }
                dots[size_t(p)].push_back(row);
            }
            const std::vector<int> carried = layout.carriesError ? v[size_t(outRows)] : std::vector<int>(size_t(n), 0);
            for (auto &row : v)
                std::fill(row.begin(), row.end(), 0);
            v[0] = carried;
        }
        return dots;
    }
};

int dotOf(const uint8_t *row, int x, int bits)
{
    const int perByte = 8 / bits;
    return (row[x / perByte] >> (8 - bits * (x % perByte + 1))) & ((1 << bits) - 1);
}

int dotOf(const InkRaster &ink, int plane, int row, int x, int bits) { return dotOf(ink.dots(plane, row), x, bits); }

// A picture with grey and colour gradients, white margins, a black bar and noise.
QImage testPicture(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    uint32_t seed = 7;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            QRgb c = qRgb(255, 255, 255);
            if (y >= 3 && x >= 2 && x < w - 2) {
                const int noise = int(seed >> 29);
                c = qRgb((x * 255 / w + noise) % 256, (y * 9) % 256, (x * y) % 256);
                if (x % 17 == 0)
                    c = qRgb(0, 0, 0);
            }
            image.setPixel(x, y, c);
        }
    return image;
}

} // namespace

TEST(InkTables, FirstTenthThatReachesTheTargetRounded)
{
    const InkTables &t = InkTables::shared();
    auto search = [](double target, double power) {
        if (target == 0)
            return 0;
        int k = 1;
        while (std::pow(k / 10.0, power) < target)
            ++k;
        return int(k / 10.0 + 0.5);
    };
    for (int v = 0; v < 256; ++v) {
        EXPECT_EQ(t.tone[size_t(v)], search(v * 15.968719422671311, 1.5)) << v;
        EXPECT_EQ(t.black[size_t(v)], search(v * std::pow(255.0, -0.8), 0.2)) << v;
        EXPECT_NEAR(t.tone[size_t(v)], 255 * std::pow(v / 255.0, 2.0 / 3), 1) << v;
    }
    EXPECT_EQ(t.tone[255], 255);
    EXPECT_EQ(t.black[255], 255);
    EXPECT_EQ(t.black[128], 8); // 255 (128/255)^5 = 8.05
}

TEST(InkRaster, HalftonesExactlyAsTheWholeBandRule)
{
    // Against the rule applied to a whole band at once: the pipelined rows,
    // the skipping of a white start, the error carried to the next band
    // (ESC/P2) or dropped (ESC/P), colour and black alone.
    struct Case {
        bool doubled, colour;
        int width, bandRows;
        std::vector<int> rows; // rows drawn of each band
    };
    const Case cases[] = {
        {true, true, 37, 8, {8, 8, 3}},
        {true, false, 37, 8, {8, 5}},
        {false, true, 29, 24, {24, 24, 7}},
        {false, false, 29, 24, {24, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "doubled " << c.doubled << " colour " << c.colour);
        InkRaster::Layout layout;
        layout.width = c.width;
        layout.bandRows = c.bandRows;
        layout.doubled = c.doubled;
        layout.bitsPerDot = c.doubled ? 2 : 1;
        layout.carriesError = c.doubled;
        layout.colour = c.colour;
        // ESC/P2 doubles and truncates each share; ESC/P truncates each sum.
        layout.rounding = c.doubled ? InkRaster::Rounding::Shares : InkRaster::Rounding::EachSum;
        InkRaster ink;
        ASSERT_TRUE(ink.setUp(layout));
        ReferenceHalftone reference{layout, {}, true};
        reference.start();
        const QImage picture = testPicture(c.width, c.bandRows * int(c.rows.size()));
        int top = 0;
        for (int rows : c.rows) {
            QImage band = picture.copy(0, top, c.width, c.bandRows);
            top += c.bandRows;
            const PixelAccess pixels(band.constBits(), band.width(), band.height(), int(band.bytesPerLine()), PixelFormat::RGB32);
            const bool white = ink.convert(pixels, false, rows, nullptr);
            const auto want = reference.band(band, rows);
            EXPECT_EQ(white, reference.white);
            const int scale = c.doubled ? 2 : 1;
            int wrong = 0;
            for (int p = ink.firstPlane(); p < InkRaster::PlaneCount; ++p)
                for (int y = 0; y < rows * scale; ++y)
                    for (int x = 0; x < c.width * scale; ++x)
                        wrong += dotOf(ink, p, y, x, layout.bitsPerDot) != want[size_t(p)][size_t(y)][size_t(x)];
            EXPECT_EQ(wrong, 0) << "band at " << top;
            // Rows below a short band are empty.
            for (int y = rows * scale; y < c.bandRows * scale; ++y)
                for (int x = 0; x < c.width * scale; ++x)
                    EXPECT_EQ(dotOf(ink, InkRaster::Black, y, x, layout.bitsPerDot), 0);
        }
    }
}

TEST(InkRaster, AnyNumberOfThreadsGivesTheRulesDots)
{
    // Random bands against the rule applied to each whole band: widths on
    // and off the steps of the threads' chunks, short bands, white tops,
    // sepia spans, the error carried over several bands, doubled or not,
    // colour and black alone, on one to five threads, eight, sixteen or
    // thirty-two values diffused at once (as many as the processor has),
    // each band waited for or all queued at once.
    std::mt19937 random(17);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    const int widths[] = {1, 3, 8, 129, 255, 256, 257, 300, 513};
#ifdef TW_UNDER_TSAN
    // Under ThreadSanitizer the rounds of the fixed widths alone: they meet
    // every thread and lane count, queued and waited for, on and off the
    // threads' chunk steps.
    const int roundCount = std::size(widths);
#else
    const int roundCount = 24;
#endif
    for (int round = 0; round < roundCount; ++round) {
        InkRaster::Layout layout;
        layout.width = round < 9 ? widths[round] : pick(1, 400);
        layout.bandRows = pick(1, 40);
        layout.doubled = round % 2 == 0;
        layout.bitsPerDot = layout.doubled ? 2 : 1;
        layout.carriesError = layout.doubled;
        layout.rounding = layout.doubled ? InkRaster::Rounding::Shares : InkRaster::Rounding::EachSum;
        layout.colour = round % 4 < 2;
        layout.sepia = layout.colour && round % 3 == 0;
        const int bands = pick(1, 4);
        std::vector<QImage> pictures;
        std::vector<int> rows;
        std::vector<ImageRectSpans> spans(static_cast<size_t>(bands));
        for (int k = 0; k < bands; ++k) {
            QImage image(layout.width, layout.bandRows, QImage::Format_RGB32);
            const int whiteRows = pick(0, 3) == 0 ? pick(0, layout.bandRows) : 0;
            const int kind = pick(0, 2);
            for (int y = 0; y < layout.bandRows; ++y)
                for (int x = 0; x < layout.width; ++x) {
                    QRgb c = qRgb(255, 255, 255);
                    if (y >= whiteRows) {
                        if (kind == 0)
                            c = qRgb(pick(0, 255), pick(0, 255), pick(0, 255));
                        else if (kind == 1)
                            c = pick(0, 9) == 0 ? qRgb(0, 0, 0) : qRgb(200, 120 + y, 40);
                        else
                            c = pick(0, 1) ? qRgb(255, 255, 255) : qRgb(pick(0, 3), pick(250, 255), 0);
                    }
                    image.setPixel(x, y, c);
                }
            pictures.push_back(image);
            rows.push_back(pick(0, 4) == 0 ? pick(0, layout.bandRows) : layout.bandRows);
            const CGRect rect = CGRectMake(float(pick(-5, layout.width)), float(pick(0, layout.bandRows)),
                                           float(pick(0, layout.width)), float(pick(0, layout.bandRows)));
            spans[size_t(k)].build(&rect, 1, CGRectMake(0, 0, float(layout.width), float(layout.bandRows)), layout.width, 0,
                                   layout.bandRows);
        }
        ReferenceHalftone reference{layout, {}, true};
        reference.start();
        std::vector<std::vector<std::vector<std::vector<int>>>> want;
        std::vector<bool> wantWhite;
        for (int k = 0; k < bands; ++k) {
            want.push_back(reference.band(pictures[size_t(k)], rows[size_t(k)], layout.sepia ? &spans[size_t(k)] : nullptr));
            wantWhite.push_back(reference.white);
        }
        const int scale = layout.doubled ? 2 : 1;
        auto wrongDots = [&](int k, const std::function<const uint8_t *(int plane, int row)> &rowOf) {
            int wrong = 0;
            for (int p = layout.colour ? 0 : int(InkRaster::Black); p < InkRaster::PlaneCount; ++p)
                for (int y = 0; y < layout.bandRows * scale; ++y)
                    for (int x = 0; x < layout.width * scale; ++x) {
                        const int dot = dotOf(rowOf(p, y), x, layout.bitsPerDot);
                        wrong += y < rows[size_t(k)] * scale ? dot != want[size_t(k)][size_t(p)][size_t(y)][size_t(x)] : dot != 0;
                    }
            return wrong;
        };
        std::vector<PixelAccess> pixels;
        for (const QImage &band : pictures)
            pixels.emplace_back(band.constBits(), band.width(), band.height(), int(band.bytesPerLine()), PixelFormat::RGB32);
        for (int run = 0; run < 30; ++run) {
            // Odd runs queue every band before waiting for the first, each
            // band's rows placed in a buffer of its own.
            const int threads = 1 + run / 6, lanes = 8 << (run % 3);
            const bool queued = run % 2 == 1;
            SCOPED_TRACE(testing::Message() << "width " << layout.width << " band rows " << layout.bandRows << " doubled "
                                            << layout.doubled << " colour " << layout.colour << " sepia " << layout.sepia
                                            << " threads " << threads << " lanes " << lanes << " queued " << queued);
            InkRaster ink(threads, lanes);
            ASSERT_TRUE(ink.setUp(layout));
            if (!queued) {
                for (int k = 0; k < bands; ++k) {
                    EXPECT_EQ(ink.convert(pixels[size_t(k)], false, rows[size_t(k)], &spans[size_t(k)]), wantWhite[size_t(k)]);
                    EXPECT_EQ(wrongDots(k, [&](int p, int y) { return ink.dots(p, y); }), 0) << "band " << k;
                }
                continue;
            }
            const int dotRows = ink.dotRowsPerBand();
            std::vector<std::vector<uint8_t>> buffers;
            std::vector<std::vector<uint8_t *>> placed;
            std::vector<int> tickets;
            for (int k = 0; k < bands; ++k) {
                buffers.emplace_back(size_t(InkRaster::PlaneCount * dotRows * ink.lineBytes()), uint8_t(0xA5));
                placed.emplace_back();
                for (int r = 0; r < InkRaster::PlaneCount * dotRows; ++r)
                    placed.back().push_back(buffers.back().data() + r * ink.lineBytes());
            }
            for (int k = 0; k < bands; ++k)
                tickets.push_back(ink.queue(pixels[size_t(k)], false, rows[size_t(k)], &spans[size_t(k)], &placed[size_t(k)]));
            for (int k = 0; k < bands; ++k) {
                EXPECT_EQ(ink.finish(tickets[size_t(k)]), wantWhite[size_t(k)]);
                EXPECT_EQ(wrongDots(k, [&](int p, int y) { return placed[size_t(k)][size_t(p * dotRows + y)]; }), 0)
                    << "band " << k;
            }
        }
    }
}

TEST(InkRaster, FlatGreysCoverTheirInk)
{
    // Black alone: a flat grey covers 255 - I of 255 dots, doubled (ESC/P2)
    // or not (ESC/P). (With ESC/P2's rounding very light greys print
    // nothing: shares of an error below 4 truncate to 0. ESC/P's truncated
    // sums lose a little more of a light grey's ink: 13.9 % of dots for 14.9.)
    const InkTables &t = InkTables::shared();
    for (bool doubled : {true, false})
        for (int grey : {0, 40, 128, 200}) {
            SCOPED_TRACE(testing::Message() << "grey " << grey << " doubled " << doubled);
            InkRaster::Layout layout;
            layout.width = 96;
            layout.bandRows = 96;
            layout.doubled = doubled;
            layout.bitsPerDot = doubled ? 2 : 1;
            layout.rounding = doubled ? InkRaster::Rounding::Shares : InkRaster::Rounding::EachSum;
            InkRaster ink;
            ASSERT_TRUE(ink.setUp(layout));
            QImage band(96, 96, QImage::Format_RGB32);
            band.fill(qRgb(grey, grey, grey));
            const PixelAccess pixels(band.constBits(), 96, 96, int(band.bytesPerLine()), PixelFormat::RGB32);
            EXPECT_FALSE(ink.convert(pixels, false, 96, nullptr));
            const int scale = doubled ? 2 : 1;
            long dots = 0;
            for (int y = 0; y < 96 * scale; ++y)
                for (int x = 0; x < 96 * scale; ++x)
                    dots += dotOf(ink, InkRaster::Black, y, x, layout.bitsPerDot);
            const double want = (255 - t.tone[size_t(grey)]) / 255.0;
            EXPECT_NEAR(double(dots) / (96.0 * 96 * scale * scale), want, doubled ? 0.01 : 0.015);
        }
}

TEST(ImageRectSpans, TurnedSpansAgreeWithTheTurnedPointTest)
{
    // A landscape page of 50 x 30: printed rows are page columns, printed
    // columns run from the page's bottom (column 0) to its top.
    const CGRect content = CGRectMake(0, 0, 50.6f, 30.4f);
    const CGRect rects[] = {CGRectMake(3, 4, 10, 7), CGRectMake(20.5f, 0.5f, 6.2f, 29), CGRectMake(-5, 25, 70, 10),
                            CGRectMake(8, 6, 4, 2)};
    ImageRectSpans spans;
    for (int first : {0, 16, 48}) {
        const int rows = std::min(16, 50 - first);
        spans.build(rects, 4, content, 30, first, rows, true);
        for (int i = 0; i < rows; ++i)
            for (int x = 0; x < 30; ++x) {
                bool inside = false;
                for (auto *s = spans.begin(i); s != spans.end(i); ++s)
                    inside = inside || (x >= s->begin && x < s->end);
                EXPECT_EQ(inside, Printer::isContainsPointInRects(CGPointMake(x, first + i), rects, 4, content, true))
                    << x << "," << first + i;
            }
    }
    // Page column 5, page row 10 from the top (y up 20): printed row 5, column 30 - 10 - 1.
    const CGRect one = CGRectMake(5, 19, 1, 1);
    EXPECT_TRUE(Printer::isContainsPointInRects(CGPointMake(19, 5), &one, 1, CGRectMake(0, 0, 50, 30), true));
    EXPECT_FALSE(Printer::isContainsPointInRects(CGPointMake(20, 5), &one, 1, CGRectMake(0, 0, 50, 30), true));
}

TEST(PrinterEscp2, WhitePageSendsOnlyTheJobAndPageCommands)
{
    Page page(CGRectMake(0, 0, 300, 400), flat(1));
    for (bool colour : {true, false}) {
        const Job job = runJob<PrinterEscp2>(page, [&](Printer &p) { p.setColor(colour); });
        ASSERT_EQ(job.result, 0);
        EXPECT_EQ(job.bytes, kEscp2JobStart + "\f" + "\x1b@");
    }
}

TEST(PrinterEscp2, BandsArePlacedAndSplitIntoEightPasses)
{
    // Black alone, 40 x 131: a whole band of 128 rows, then one of 3 rows
    // that gives n = 0 lines a pass and so only positioning.
    Page page(CGRectMake(0, 0, 40, 131), flat(0));
    const Job job = runJob<PrinterEscp2>(page);
    ASSERT_EQ(job.result, 0);
    QByteArray band0 = escp2Position(0);
    const QByteArray line(20, '\x55'); // 80 dots, all set
    for (int pass = 0; pass < 8; ++pass) {
        band0 += bytes({0x1b, '$', 30, 0, 0x1b, 'i', 0, 0, 2, 20, 0, 32, 0});
        for (int k = 0; k < 32; ++k)
            band0 += line;
        band0 += kPassAdvance;
    }
    QByteArray band1 = escp2Position(256);
    for (int pass = 0; pass < 8; ++pass)
        band1 += bytes({0x1b, '$', 30, 0}) + kPassAdvance;
    EXPECT_EQ(job.bytes, kEscp2JobStart + band0 + band1 + "\f" + "\x1b@");
}

TEST(PrinterEscp2, ColourPassesSendYellowCyanMagentaBlack)
{
    Page page(CGRectMake(0, 0, 16, 8), flat(0.5f));
    const Job job = runJob<PrinterEscp2>(page, [](Printer &p) { p.setColor(true); });
    ASSERT_EQ(job.result, 0);
    // One band of 16 dot rows: two lines a pass, four planes, 8 bytes a line.
    int at = int(kEscp2JobStart.size() + 7);
    for (int pass = 0; pass < 8; ++pass) {
        for (int colour : {4, 2, 1, 0}) {
            EXPECT_EQ(job.bytes.mid(at, 13), bytes({0x1b, '$', 30, 0, 0x1b, 'i', colour, 0, 2, 8, 0, 2, 0}));
            at += 13 + 16;
        }
        EXPECT_EQ(job.bytes.mid(at, 7), kPassAdvance);
        at += 7;
    }
    EXPECT_EQ(job.bytes.mid(at), QByteArray("\f\x1b@"));
}

TEST(PrinterEscp2, OddWidthPadsTheLineWithEmptyDots)
{
    // 1001 pixels: 2002 dots, 2008 a line, 502 bytes, the last 6 dots empty.
    Page page(CGRectMake(0, 0, 1001, 4), flat(0));
    const Job job = runJob<PrinterEscp2>(page);
    ASSERT_EQ(job.result, 0);
    const QByteArray line = QByteArray(500, '\x55') + bytes({0x50, 0x00});
    const QByteArray command = bytes({0x1b, 'i', 0, 0, 2, 502 & 0xff, 502 >> 8, 1, 0});
    EXPECT_EQ(job.bytes.count(command + line), 8);
}

TEST(PrinterEscp2, StartOfThePage)
{
    struct Case {
        int tidewrenMode;
        float x, y;
        int column, row2; // ESC "$" and ESC "(V"
    };
    const Case cases[] = {
        {1, 100.7f, 200.2f, 30, 0},
        {0, 100.7f, 200.2f, 58, 314},
        {0, 30, 20, 0, 0},
    };
    for (const Case &c : cases) {
        Page page(CGRectMake(c.x, c.y, 8, 4), flat(0));
        const Job job = runJob<PrinterEscp2>(page, [&](Printer &p) { p.setTidewrenMode(c.tidewrenMode); });
        ASSERT_EQ(job.result, 0);
        EXPECT_TRUE(job.bytes.contains(escp2Position(c.row2) + bytes({0x1b, '$', c.column & 0xff, c.column >> 8})))
            << c.tidewrenMode << " " << c.x;
    }
}

TEST(PrinterEscp, StripsAdvancesAndPlanes)
{
    // Black alone, 10 x 222: a band of 192 rows and a last band of 30, each
    // 8 strips of ESC "$", ESC "r" 0, ESC "*" 39 and the columns, then ESC "J" 24.
    Page page(CGRectMake(0, 0, 10, 222), flat(0));
    const Job job = runJob<PrinterEscp>(page);
    ASSERT_EQ(job.result, 0);
    QByteArray want = bytes({0x1b, '@', 0x1b, 'J', 29});
    auto strip = [](uint8_t top, uint8_t middle, uint8_t bottom) {
        QByteArray s = bytes({0x1b, '$', 10, 0, 0x1b, 'r', 0, 0x1b, '*', 39, 10, 0});
        for (int x = 0; x < 10; ++x)
            s += bytes({top, middle, bottom});
        return s + bytes({0x1b, 'J', 24});
    };
    for (int s = 0; s < 8; ++s)
        want += strip(0xff, 0xff, 0xff);
    want += strip(0xff, 0xff, 0xff); // rows 192..221: 24 rows, then 6
    want += strip(0xfc, 0, 0);
    for (int s = 2; s < 8; ++s)
        want += strip(0, 0, 0);
    want += bytes({0x0c, 0x1b, '@'});
    EXPECT_EQ(job.bytes, want);
}

TEST(PrinterEscp, ColourStripsAndEveryRowOfPrintModeOne)
{
    // Print mode 1: bands of 48 rows, two whole strips; a black line on every
    // page row prints: every strip's columns are full.
    Page page(CGRectMake(0, 0, 12, 96), flat(0));
    const Job job = runJob<PrinterEscp>(page, [](Printer &p) {
        p.setMode(1);
        p.setColor(true);
    });
    ASSERT_EQ(job.result, 0);
    EXPECT_EQ(job.bytes.count(bytes({0x1b, 'J', 24})), 4);
    int at = 5;
    for (int s = 0; s < 4; ++s) {
        for (int colour : {4, 2, 1, 0}) {
            EXPECT_EQ(job.bytes.mid(at, 12), bytes({0x1b, '$', 10, 0, 0x1b, 'r', colour, 0x1b, '*', 39, 12, 0}));
            const QByteArray columns = job.bytes.mid(at + 12, 36);
            EXPECT_EQ(columns, QByteArray(36, colour == 0 ? '\xff' : '\0')) << s << " " << colour;
            at += 12 + 36;
        }
        at += 3;
    }
}

TEST(PrinterEscp, PaperAdvanceBeforeTheFirstBandAndOverWhiteBands)
{
    struct Case {
        int tidewrenMode;
        float y;
        QByteArray start;
    };
    const Case cases[] = {
        {1, 50, bytes({0x1b, 'J', 29})},
        {0, 50, bytes({0x1b, 'J', 7})},
        {0, 20, bytes({0x1b, 'J', 0})},
        {0, 343, bytes({0x1b, 'J', 255, 0x1b, 'J', 45})},
    };
    for (const Case &c : cases) {
        Page page(CGRectMake(0, c.y, 10, 100), flat(1));
        const Job job = runJob<PrinterEscp>(page, [&](Printer &p) { p.setTidewrenMode(c.tidewrenMode); });
        ASSERT_EQ(job.result, 0);
        // A white page: the start, one band's advance, the page end.
        EXPECT_EQ(job.bytes, bytes({0x1b, '@'}) + c.start + bytes({0x1b, 'J', 192, 0x0c, 0x1b, '@'})) << c.y;
    }
    // Black rows 200..203 follow a white band that still moves the paper.
    Page page(CGRectMake(0, 0, 10, 400), blackRows(200, 204));
    const Job job = runJob<PrinterEscp>(page);
    ASSERT_EQ(job.result, 0);
    const QByteArray firstStrip = bytes({0x1b, '@', 0x1b, 'J', 29, 0x1b, 'J', 192, 0x1b, '$', 10, 0});
    EXPECT_TRUE(job.bytes.startsWith(firstStrip));
    EXPECT_EQ(job.bytes.mid(firstStrip.size() + 8, 3), bytes({0, 0xf0, 0})); // rows 8..11 of the strip
}

TEST(EscpEncoders, ShortWritesAndCancel)
{
    for (const EncoderMaker &make : encoderMakers<PrinterEscp2, PrinterEscp>()) {
        Page page(CGRectMake(0, 0, 60, 500), flat(0.3f));
        // A transport cut short: -3 from the header, a band or the page end,
        // and nothing sent after it in the page.
        for (long limit : {3L, 40L, 2000L}) {
            CaptureSender sender;
            sender.limit = limit;
            auto encoder = make(&sender);
            encoder->setColor(true);
            const int begin = encoder->printerBeginJob();
            const int image = begin ? begin : encoder->printerSendImage(&page, page.callback());
            EXPECT_EQ(begin ? begin : image, PrintResult::CommunicationError) << limit;
            EXPECT_EQ(sender.calls, sender.firstShortCall) << limit;
            EXPECT_EQ(encoder->printerEndPage(), PrintResult::CommunicationError);
        }
        // Cancel while the page is drawn: -1, no band after it sent.
        {
            CaptureSender sender;
            auto encoder = make(&sender);
            Page cancelling(CGRectMake(0, 0, 60, 500), [&](CGContext &c, int w, int h) {
                flat(0.3f)(c, w, h);
                encoder->setPrintCancel(true);
            });
            EXPECT_EQ(encoder->printerSendImage(&cancelling, cancelling.callback()), PrintResult::Cancelled);
            EXPECT_EQ(cancelling.draws, 1);
            EXPECT_FALSE(sender.data.contains("\x1b"
                                              "i"));
            EXPECT_FALSE(sender.data.contains("\x1b*"));
        }
        // Progress ends at 1.0.
        CaptureSender sender;
        auto encoder = make(&sender);
        EXPECT_EQ(encoder->printerSendImage(&page, page.callback()), 0);
        EXPECT_EQ(encoder->progress(), 1.0f);
    }
}

// Not run under ThreadSanitizer, whose allocator takes minutes to give up
// on the buffers of such a page.
TEST(EscpEncoders, NoMemoryForAPageIsRefusedBeforeAnythingIsSent)
{
    for (const EncoderMaker &make : encoderMakers<PrinterEscp2, PrinterEscp>()) {
        Page huge(CGRectMake(0, 0, 4e8f, 100), flat(0));
        expectNoMemoryForPage(make, huge);
    }
}

TEST(EscpEncoders, LandscapePagesPrintTurnedAQuarterTurn)
{
    // A landscape page prints as the portrait page that shows the same
    // picture turned clockwise (its left edge first, its bottom edge at the
    // left), sepia rectangle included: the two streams are the same bytes.
    const int w = 150, h = 70;
    const QImage picture = testPicture(w, h);
    const QImage turned = picture.transformed(QTransform().rotate(90));
    const CGRect rect = CGRectMake(20, 10, 40, 25); // y up
    const CGRect turnedRect = CGRectMake(rect.origin.y, w - rect.origin.x - rect.size.width, rect.size.height, rect.size.width);
    auto drawn = [](const QImage &image) {
        return [image](CGContext &c, int, int) { c.drawImage(CGRectMake(0, 0, image.width(), image.height()), image); };
    };
    for (const EncoderMaker &make : encoderMakers<PrinterEscp2, PrinterEscp>())
        for (bool colour : {true, false}) {
            QByteArray streams[2];
            for (int landscape = 0; landscape < 2; ++landscape) {
                Page page(landscape ? CGRectMake(0, 0, w, h) : CGRectMake(0, 0, h, w), drawn(landscape ? picture : turned));
                page.setDrawImageRectArray(landscape ? &rect : &turnedRect);
                page.setDrawImageCount(1);
                CaptureSender sender;
                auto encoder = make(&sender);
                encoder->setColor(colour);
                encoder->setEfect(1);
                encoder->setMode(1);
                encoder->setOrientation(unsigned(landscape));
                ASSERT_EQ(runJob(*encoder, sender, page).result, 0);
                streams[landscape] = sender.data;
            }
            EXPECT_GT(streams[0].size(), 1000);
            EXPECT_EQ(streams[0], streams[1]) << "colour " << colour;
        }
}
