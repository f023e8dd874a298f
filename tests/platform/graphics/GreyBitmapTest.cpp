// A grey bitmap drawn as RGB32 and made grey afterwards must hold the bytes
// that Qt leaves when it draws the same things into an 8-bit grey bitmap:
// the grey encoders' streams depend on it.
#include "platform/graphics/CGContext.h"
#include "platform/graphics/GreyConversion.h"
#include "platform/graphics/StringDrawing.h"
#include "platform/graphics/UIFont.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

using namespace tw;

TEST(GreyConversion, EveryColourGreysAsQtConvertsIt)
{
    // 4096 x 4096 is 2^24, one pixel for each 24-bit colour.
    constexpr int kWidth = 4096;
    QImage colours(kWidth, kWidth, QImage::Format_RGB32);
    for (int y = 0; y < kWidth; ++y) {
        auto *row = reinterpret_cast<uint32_t *>(colours.scanLine(y));
        for (int x = 0; x < kWidth; ++x)
            row[x] = 0xFF000000u | uint32_t(y * kWidth + x);
    }
    const QImage qt = colours.convertToFormat(QImage::Format_Grayscale8);
    std::vector<uint8_t> ours(kWidth);
    int wrong = 0;
    for (int y = 0; y < kWidth; ++y) {
        // Odd lengths and offsets: the blocks of the row loop and their tails.
        const int skip = y % 7;
        greyFromRgb32(colours.constScanLine(y), skip, ours.data());
        // The row is converted in two calls, the first skip pixels and then the rest, which must
        // join without a seam. Where skip is 0 the first call has no pixels to convert.
        greyFromRgb32(colours.constScanLine(y) + 4 * skip, kWidth - skip, ours.data() + skip);
        for (int x = 0; x < kWidth; ++x)
            wrong += ours[size_t(x)] != qt.constScanLine(y)[x];
    }
    // Counted instead of asserted pixel by pixel, so a failure reports one number and not up to 16
    // million messages.
    EXPECT_EQ(wrong, 0);
    // The product repeats v in all three channels: 0x80 gives 0x808080.
    for (int v = 0; v < 256; ++v)
        EXPECT_EQ(greyOfRgb(uint32_t(v) * 0x010101u), v) << "a neutral colour is its own grey";
}

TEST(GreyConversion, NeutralAndColouredPixelsMixedInOneRow)
{
    // Colour pixels among neutral ones, at every position of a block.
    std::vector<uint32_t> row(53, 0xFF808080u);
    std::vector<uint8_t> grey(row.size());
    for (size_t at = 0; at < row.size(); ++at) {
        // Clears the red pixel of the round before, so the row holds exactly one coloured pixel.
        std::fill(row.begin(), row.end(), 0xFF808080u);
        row[at] = 0xFFFF0000u;
        greyFromRgb32(reinterpret_cast<const uint8_t *>(row.data()), int(row.size()), grey.data());
        // The neighbours must keep 0x80 exactly: a coloured pixel may not disturb the neutral ones
        // converted along with it.
        for (size_t x = 0; x < row.size(); ++x)
            ASSERT_EQ(grey[x], x == at ? greyOfRgb(0xFF0000u) : 0x80) << at << " " << x;
    }
}

namespace {

// The vector loops this processor runs.
std::vector<GreyLoop> greyVectorLoopsHere()
{
    // Stays empty on a processor that runs neither loop; the tests that go through this list then
    // compare nothing and pass.
    std::vector<GreyLoop> loops;
    for (GreyLoop loop : {GreyLoop::Avx2, GreyLoop::Avx512Vbmi})
        if (greyLoopRuns(loop))
            loops.push_back(loop);
    return loops;
}

} // namespace

TEST(GreyConversion, VectorLoopsMatchThePlainOneOnEveryColour)
{
    // Every colour once, in rows of 4096 that start at every offset of the
    // vector loops' steps, as grey and as ink.
    constexpr int kWidth = 4096;
    // Takes 64 MB: 2^24 pixels of 4 bytes, in which the index of a pixel is its colour.
    std::vector<uint32_t> colours(size_t(1) << 24);
    for (size_t i = 0; i < colours.size(); ++i)
        colours[i] = 0xFF000000u | uint32_t(i);
    const auto *bytes = reinterpret_cast<const uint8_t *>(colours.data());
    std::vector<uint8_t> plain(kWidth), ours(kWidth);
    for (GreyLoop loop : greyVectorLoopsHere()) {
        int wrong = 0;
        for (int y = 0; y < kWidth; ++y) {
            // The mode changes from row to row, so one colour is checked either as grey or as ink,
            // not as both.
            const bool ink = y % 2;
            // Offsets run from 0 to 130, past a step of 128 pixels. As 131 is odd, each offset
            // meets both modes within 262 rows.
            const int skip = y % 131;
            const uint8_t *row = bytes + 4 * size_t(y) * kWidth;
            // The plain loop is split at the same place as the vector loop, so both do the same
            // two pieces of work. Together the pieces overwrite the whole output row, which is why
            // the buffers need no clearing between rows.
            greyFromRgb32(row, skip, plain.data(), ink, GreyLoop::Plain);
            greyFromRgb32(row + 4 * skip, kWidth - skip, plain.data() + skip, ink, GreyLoop::Plain);
            greyFromRgb32(row, skip, ours.data(), ink, loop);
            greyFromRgb32(row + 4 * skip, kWidth - skip, ours.data() + skip, ink, loop);
            // Compares whole rows, so wrong counts rows and not pixels.
            wrong += plain != ours;
        }
        EXPECT_EQ(wrong, 0) << "loop " << int(loop);
    }
}

TEST(GreyConversion, VectorLoopsMatchThePlainOneOnEdgePixels)
{
    // Colours at the ends of each channel and of the grey scale, the unused
    // byte set and clear, in rows whose lengths end inside, at and just past
    // the vector loops' steps (8, 32, 64, 128 pixels).
    const uint32_t edges[] = {0xFF000000u, 0xFFFFFFFFu, 0x00FFFFFFu, 0x00000000u, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu,
                              0xFFFEFFFFu, 0xFFFFFEFFu, 0xFFFFFFFEu, 0xFF000001u, 0xFF010000u, 0xFF000100u, 0x12808080u,
                              0x7FFF00FFu, 0xFF00FFFFu, 0xFFFFFF00u, 0xFF010101u, 0xFFFEFEFEu, 0x80FEFFFEu};
    constexpr int kEdges = int(sizeof edges / sizeof edges[0]);
    struct RowCase {
        const char *name;
        std::function<uint32_t(int)> pixel;
    };
    // The lambdas refer to the local edges array, so the cases can't outlive this test. In the
    // channel case x & 255 is the value and (x >> 8) % 3 picks the channel, starting with blue: x
    // = 300 gives value 44 in green, 0xFF002C00. The last case is neutral for 31 pixels and red at
    // the 32nd, so a check for neutral pixels has to look at the very end of a step.
    const RowCase cases[] = {
        {"the edge colours in turn", [&](int x) { return edges[x % kEdges]; }},
        {"each edge colour eight times, as a filled shape", [&](int x) { return edges[(x / 8) % kEdges]; }},
        {"each edge colour five times", [&](int x) { return edges[(x / 5) % kEdges]; }},
        {"each edge colour among white", [&](int x) { return x % 9 == 4 ? edges[(x / 9) % kEdges] : 0xFFFFFFFFu; }},
        {"every value of each channel", [](int x) { return 0xFF000000u | (uint32_t(x & 255) << (8 * ((x >> 8) % 3))); }},
        {"neutral, one colour last",
         [&](int x) { return x % 32 == 31 ? 0xFFFF0000u : 0xFF000000u | uint32_t(x & 255) * 0x010101u; }},
    };
    // Three channels of 256 values make 768 pixels, so the channel case runs through all of them
    // from that width on.
    const int widths[] = {0, 1, 7, 8, 9, 31, 32, 33, 63, 64, 65, 127, 128, 129, 131, 255, 256, 257, 767, 768, 773};
    for (const RowCase &c : cases) {
        for (int width : widths) {
            // Width 0 gives an empty vector, whose data() may be null; the converter has to cope
            // with it as there is nothing to read.
            std::vector<uint32_t> row(static_cast<size_t>(width));
            for (int x = 0; x < width; ++x)
                row[size_t(x)] = c.pixel(x);
            const auto *rgb = reinterpret_cast<const uint8_t *>(row.data());
            for (const bool ink : {false, true}) {
                // The 64 bytes behind the row hold a marker. They are part of the comparison
                // below, so a vector loop that stores past the end of its row shows up as a
                // difference.
                std::vector<uint8_t> plain(size_t(width) + 64, 0x5A);
                // The result tells whether the row came out white, and has to agree between the
                // loops just as the bytes do.
                const bool plainWhite = greyFromRgb32(rgb, width, plain.data(), ink, GreyLoop::Plain);
                for (GreyLoop loop : greyVectorLoopsHere()) {
                    std::vector<uint8_t> ours(size_t(width) + 64, 0x5A);
                    const bool white = greyFromRgb32(rgb, width, ours.data(), ink, loop);
                    EXPECT_EQ(ours, plain) << c.name << ", " << width << " pixels, ink " << ink << ", loop " << int(loop);
                    EXPECT_EQ(white, plainWhite) << c.name << ", " << width << " pixels, loop " << int(loop);
                }
            }
        }
    }
}

TEST(GreyConversion, InkAndWhiteRowsByBothLoops)
{
    struct RowCase {
        const char *name;
        int width;
        std::function<uint32_t(int)> pixel;
    };
    // The single odd pixels sit at chosen places: 299 is the last of its row, in the tail left
    // over by the larger steps, while 70 lies well inside. The white row with a clear unused byte
    // must still count as white, since only the three colour channels matter.
    const RowCase cases[] = {
        {"white", 300, [](int) { return 0xFFFFFFFFu; }},
        {"white, the unused byte clear", 300, [](int) { return 0x00FFFFFFu; }},
        {"empty", 0, [](int) { return 0u; }},
        {"one light grey pixel in the tail", 300, [](int x) { return x == 299 ? 0xFFFEFEFEu : 0xFFFFFFFFu; }},
        {"one light grey pixel in a step", 300, [](int x) { return x == 70 ? 0xFFFEFEFEu : 0xFFFFFFFFu; }},
        {"a colour whose grey is white", 200, [](int x) { return x == 3 ? 0xFFFFFFFEu : 0xFFFFFFFFu; }},
        {"a colour darker than white", 200, [](int x) { return x == 130 ? 0xFFFFFF00u : 0xFFFFFFFFu; }},
        {"neutral steps among colour ones", 700,
         [](int x) { return (x / 64) % 2 ? 0xFF000000u | uint32_t(x) * 0x010101u : 0xFF102030u + uint32_t(x); }},
        {"black", 129, [](int) { return 0xFF000000u; }},
    };
    for (const RowCase &c : cases) {
        std::vector<uint32_t> row(size_t(c.width));
        for (int x = 0; x < c.width; ++x)
            row[size_t(x)] = c.pixel(x);
        const auto *rgb = reinterpret_cast<const uint8_t *>(row.data());
        std::vector<uint8_t> grey(row.size()), ink(row.size()), plainInk(row.size());
        const bool white = greyFromRgb32(rgb, c.width, grey.data());
        // White is judged by the grey result, not by the colour, so a pixel just off white still
        // counts when its grey is 255. all_of is true for an empty range, so an empty row must be
        // reported as white.
        EXPECT_EQ(white, std::all_of(grey.begin(), grey.end(), [](uint8_t g) { return g == 255; })) << c.name;
        // Asking for ink inverts the bytes but not the answer: a white row is still reported as
        // white although its ink bytes are 0.
        EXPECT_EQ(greyFromRgb32(rgb, c.width, ink.data(), true), white) << c.name;
        EXPECT_EQ(greyFromRgb32(rgb, c.width, plainInk.data(), true, CoderPath::Plain), white) << c.name;
        EXPECT_EQ(ink, plainInk) << c.name;
        std::vector<uint8_t> guarded(row.size() + 64, 0x5A);
        greyFromRgb32(rgb, c.width, guarded.data());
        EXPECT_TRUE(std::all_of(guarded.begin() + c.width, guarded.end(), [](uint8_t b) { return b == 0x5A; }))
            << c.name << ": nothing written past the row";
        for (int x = 0; x < c.width; ++x) {
            ASSERT_EQ(grey[size_t(x)], greyOfRgb(row[size_t(x)])) << c.name << " at " << x;
            // Ink is the exact complement of grey: white 255 becomes 0 and 0x80 (128) becomes 127.
            ASSERT_EQ(ink[size_t(x)], 255 - grey[size_t(x)]) << c.name << " at " << x;
        }
    }
}

namespace {

constexpr int kW = 40, kH = 30;

// What one drawing leaves: on an 8-bit grey bitmap, and on a grey bitmap drawn
// as RGB32 and made grey.
struct GreyPair {
    std::vector<uint8_t> qt, ours;
};

// Runs the same drawing on two white bitmaps, one of 8-bit grey and one of RGB32 that is made grey
// at the end. The callback is called twice and must draw the same each time, so random values have
// to be picked before the call and not inside it.
GreyPair drawBoth(const std::function<void(CGContext &)> &draw)
{
    GreyPair out;
    out.qt.assign(size_t(kW * kH), 255);
    std::vector<uint8_t> rgb(size_t(4 * kW * kH), 255);
    auto grey = CGContext::createBitmap(out.qt.data(), kW, kH, kW, PixelFormat::Gray8);
    auto drawn = CGContext::createGreyBitmap(rgb.data(), kW, kH, 4 * kW);
    EXPECT_TRUE(drawn->drawsGrey());
    draw(*grey);
    draw(*drawn);
    // Both contexts point into the buffers, so they are let go before the pixels are converted and
    // the result is handed back.
    grey.reset();
    drawn.reset();
    out.ours.resize(size_t(kW * kH));
    // The rows have no padding, so the whole bitmap converts as a single row of 40 * 30 = 1200
    // pixels.
    greyFromRgb32(rgb.data(), kW * kH, out.ours.data());
    return out;
}

// One number for the whole bitmap: 0 means equal byte for byte, and a single pixel of 120 against
// 121 already makes it 1.
int largestDifference(const GreyPair &p)
{
    int most = 0;
    for (size_t i = 0; i < p.qt.size(); ++i)
        most = std::max(most, std::abs(int(p.qt[i]) - int(p.ours[i])));
    return most;
}

// The generator is passed by reference, so each picture continues the same run of numbers. The
// order in which the arguments of qRgba are evaluated is unspecified, so the same seed may give
// other pictures with another compiler.
QImage randomImage(QImage::Format format, std::mt19937 &rng)
{
    // The colour picture case draws into a rectangle of this same 13 x 9 size, so there the pixels
    // aren't scaled.
    QImage image(13, 9, format);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y,
                           format == QImage::Format_Grayscale8 ? rng() & 255
                                                               : qRgba(rng() & 255, rng() & 255, rng() & 255, rng() & 255));
    return image;
}

struct Case {
    const char *name;
    // The colour is already set for fill and stroke when this is called; it is passed on for a
    // case that needs to vary it, such as the translucent rectangle.
    std::function<void(CGContext &, const QColor &)> draw;
    int tolerance; // the largest difference allowed for a coloured (not neutral) colour
};

} // namespace

TEST(GreyBitmap, DrawsTheBytesOfAnEightBitGreyBitmap)
{
    // A fixed seed repeats the same run on each start. Pictures and colours share this generator,
    // so adding or removing a picture changes the colours tried after it.
    std::mt19937 rng(17);
    const QImage alpha = randomImage(QImage::Format_ARGB32, rng);
    const QImage greyPicture = randomImage(QImage::Format_Grayscale8, rng);
    QImage photo = randomImage(QImage::Format_RGB32, rng);
    const UIFont font = UIFont::systemFontOfSize(14);
    // Only adds the outline to the path; the cases that use it then clip to it or fill it.
    const auto ellipse = [](CGContext &c) { c.addEllipseInRect(CGRectMake(3.5f, 2.2f, 30, 21)); };
    const Case cases[] = {
        {"rectangle", [](CGContext &c, const QColor &) { c.fillRect(CGRectMake(3, 4, 20, 12)); }, 0},
        {"rectangle between pixels", [](CGContext &c, const QColor &) { c.fillRect(CGRectMake(3.3f, 4.6f, 20.2f, 10.5f)); }, 0},
        {"rectangle, no anti-aliasing",
         [](CGContext &c, const QColor &) {
             c.setShouldAntialias(false);
             c.fillRect(CGRectMake(3.3f, 4.6f, 20.2f, 10.5f));
         },
         0},
        {"rectangle, no anti-aliasing, clipped to a rectangle",
         [](CGContext &c, const QColor &) {
             c.setShouldAntialias(false);
             c.clipToRect(CGRectMake(5, 5, 10, 30));
             c.fillRect(CGRectMake(3, 4, 20, 12));
         },
         0},
        {"rectangle, no anti-aliasing, clipped to an ellipse",
         [&](CGContext &c, const QColor &) {
             c.setShouldAntialias(false);
             ellipse(c);
             c.clip();
             c.fillRect(CGRectMake(3, 4, 20, 12));
         },
         0},
        {"rectangle, no anti-aliasing, quarter-turned",
         [](CGContext &c, const QColor &) {
             c.setShouldAntialias(false);
             // The move by the width keeps the turned shape on the bitmap. A point (x, y) lands at
             // (40 - y, x), so the rectangle covers x 24..36 and y 3..23.
             c.translateCTM(kW, 0);
             c.rotateCTM(float(M_PI / 2));
             c.fillRect(CGRectMake(3, 4, 20, 12));
         },
         0},
        {"translucent rectangle",
         [](CGContext &c, const QColor &colour) {
             // Replaces the opaque fill set beforehand with the same colour at alpha 100 of 255,
             // so the result also depends on how each bitmap blends with white.
             c.setFillColor(QColor(colour.red(), colour.green(), colour.blue(), 100));
             c.fillRect(CGRectMake(3.5f, 4, 20, 12));
         },
         0},
        {"ellipse",
         [&](CGContext &c, const QColor &) {
             ellipse(c);
             c.fillPath();
         },
         0},
        {"ellipse, no anti-aliasing",
         [&](CGContext &c, const QColor &) {
             c.setShouldAntialias(false);
             ellipse(c);
             c.fillPath();
         },
         0},
        {"dashed stroke",
         [](CGContext &c, const QColor &) {
             // The dash starts half a unit into its pattern, so the first dash is 3.5 long and the
             // following ones 4, with gaps of 2. The slanted lines and the joint make the edges
             // fall between pixels.
             c.setLineWidth(1.5f);
             c.setLineDash(0.5f, {4, 2});
             c.moveTo(1, 1);
             c.lineTo(38.3f, 27.7f);
             c.lineTo(5, 25);
             c.strokePath();
         },
         0},
        {"text, no anti-aliasing",
         [&](CGContext &c, const QColor &) {
             c.setShouldAntialias(false);
             drawAtPoint(c, QStringLiteral("Ag&x"), CGPointMake(2, 5), font);
         },
         0},
        // Qt blends the edges of coloured glyphs into RGB32 with a rounding of
        // its own: a coloured text's edge may come out one level apart.
        {"text", [&](CGContext &c, const QColor &) { drawAtPoint(c, QStringLiteral("Ag&x"), CGPointMake(2, 5), font); }, 1},
        {"picture with alpha", [&](CGContext &c, const QColor &) { c.drawImage(CGRectMake(2, 3, 26, 18), alpha); }, 0},
        {"grey picture, scaled smoothly",
         [&](CGContext &c, const QColor &) { c.drawImage(CGRectMake(1.3f, 2.7f, 25.5f, 15.2f), greyPicture); }, 0},
        {"colour picture", [&](CGContext &c, const QColor &) { c.drawImage(CGRectMake(4, 5, 13, 9), photo); }, 0},
        {"colour picture, scaled smoothly",
         [&](CGContext &c, const QColor &) { c.drawImage(CGRectMake(1.3f, 2.7f, 25.5f, 15.2f), photo); }, 0},
    };
    for (const Case &c : cases) {
        for (int k = 0; k < 120; ++k) {
            // The first 16 colours are neutral, in steps of 17 from 0 to 255; the other 104 are
            // random.
            const bool neutral = k < 16;
            const QColor colour = neutral ? QColor(k * 17, k * 17, k * 17) : QColor(rng() & 255, rng() & 255, rng() & 255);
            const GreyPair p = drawBoth([&](CGContext &ctx) {
                ctx.setFillColor(colour);
                ctx.setStrokeColor(colour);
                c.draw(ctx, colour);
            });
            // Neutral colours must match exactly, even for text with its tolerance of 1. The first
            // colour to fail ends the whole test, so later cases aren't tried; the message names
            // the case and the colour.
            ASSERT_LE(largestDifference(p), neutral ? 0 : c.tolerance) << c.name << " in " << colour.name().toStdString();
        }
    }
}

TEST(GreyBitmap, SaysItDrawsGrey)
{
    // Enough for 8 x 8 pixels of 4 bytes. Each context lasts only for its own statement, so they
    // use the buffer one after the other.
    std::vector<uint8_t> bytes(64 * 4);
    EXPECT_TRUE(CGContext::createBitmap(bytes.data(), 8, 8, 8, PixelFormat::Gray8)->drawsGrey());
    EXPECT_FALSE(CGContext::createBitmap(bytes.data(), 8, 8, 32, PixelFormat::RGB32)->drawsGrey());
    // Same size and stride as the RGB32 bitmap above: what makes it count as grey is how it was
    // created, not its memory layout.
    EXPECT_TRUE(CGContext::createGreyBitmap(bytes.data(), 8, 8, 32)->drawsGrey());
    // One byte short of the 8 * 4 = 32 that a row needs.
    EXPECT_EQ(CGContext::createGreyBitmap(bytes.data(), 8, 8, 31), nullptr);
}
