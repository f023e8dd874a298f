// The colour engine of the host-based page printers against reference
// arithmetic written here, and the generated colour-matching table read
// through its layout.
#include "engine/encoders/escpages/ColorEngine.h"
#include "engine/encoders/escpages/PrinterEscpageS.h"
#include "engine/encoders/escpages/DtmcTable.h"
#include "engine/encoders/escpages/ToneCurves.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace tw::escpages;

namespace {

struct Grid {
    int n;
    const uint8_t *block;
    int at(int c, int r, int g, int b) const
    {
        return block[kGridHeadBytes + size_t(c) * size_t(n * n * n) + size_t((r * n + g) * n + b)];
    }
};

// The settings the encoder gives a colour job.
DcmInfo colourInfo() { return tw::PrinterEscpageS::dcmSettings(true, 0); }

// Double-precision tetrahedral interpolation of one colorant: the cell's
// corners weighted by the sorted fractions.
double tetrahedral(const ColorControl &control, int c, int r, int g, int b)
{
    const int step = control.gridSize() == 17 ? 16 : 32;
    const int i[3] = {r / step, g / step, b / step};
    const double f[3] = {double(r % step) / step, double(g % step) / step, double(b % step) / step};
    int order[3] = {0, 1, 2};
    std::stable_sort(order, order + 3, [&](int a, int z) { return f[a] > f[z]; });
    int corner[3] = {i[0], i[1], i[2]};
    const auto value = [&] { return double(uint8_t(control.gridPoint(corner[0], corner[1], corner[2]) >> (8 * c))); };
    double v = value();
    double previous = v;
    for (int k = 0; k < 3; ++k) {
        ++corner[order[k]];
        const double next = value();
        v += f[order[k]] * (next - previous);
        previous = next;
    }
    return v;
}

TEST(EscpagesTable, GeneratedTableReadsThroughTheLayout)
{
    const DtmcTable table(generatedDtmcTable());
    ASSERT_TRUE(table.valid());
    EXPECT_EQ(table.version(), 1u);
    EXPECT_EQ(table.media(), 4);
    EXPECT_EQ(table.halftones(), 8);
    EXPECT_EQ(table.intents(), 6);
    for (int m = 0; m < 4; ++m) {
        for (int h = 0; h < 8; ++h) {
            ASSERT_NE(table.toneSet(m, h), nullptr);
            for (int i = 0; i < 6; ++i) {
                const uint8_t *block = table.gridBlock(m, i, h);
                ASSERT_NE(block, nullptr);
                EXPECT_EQ(block[0], 17);
            }
        }
    }
    EXPECT_EQ(table.gridBlock(4, 0, 0), nullptr);
    EXPECT_EQ(table.gridBlock(0, 6, 0), nullptr);
    EXPECT_EQ(table.toneSet(0, 8), nullptr);
}

TEST(EscpagesTable, GridsAreMonotoneGreyBalancedAndWhiteGivesNoInk)
{
    const DtmcTable table(generatedDtmcTable());
    for (int i = 0; i < table.intents(); ++i) {
        SCOPED_TRACE(i);
        const Grid grid{17, table.gridBlock(0, i, 0)};
        for (int r = 0; r < 17; ++r) {
            for (int g = 0; g < 17; ++g) {
                for (int b = 0; b < 17; ++b) {
                    for (int c = 0; c < 4; ++c) {
                        // More light in any channel never gives more of any ink.
                        const int v = grid.at(c, r, g, b);
                        ASSERT_LE(grid.at(c, std::min(r + 1, 16), g, b), v);
                        ASSERT_LE(grid.at(c, r, std::min(g + 1, 16), b), v);
                        ASSERT_LE(grid.at(c, r, g, std::min(b + 1, 16)), v);
                    }
                }
            }
            // Greys take equal C, M and Y; black grows towards the dark end.
            EXPECT_EQ(grid.at(0, r, r, r), grid.at(1, r, r, r));
            EXPECT_EQ(grid.at(1, r, r, r), grid.at(2, r, r, r));
        }
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(grid.at(c, 16, 16, 16), 0) << c;
        EXPECT_EQ(grid.at(3, 0, 0, 0), 255);
        EXPECT_EQ(grid.at(3, 12, 12, 12), 0);
    }
    for (int h = 0; h < table.halftones(); ++h) {
        const uint8_t *tones = table.toneSet(0, h);
        for (int c = 0; c < 4; ++c) {
            const uint8_t *curve = tones + 256 * c;
            EXPECT_EQ(curve[0], 0);
            EXPECT_EQ(curve[255], 255);
            EXPECT_TRUE(std::is_sorted(curve, curve + 256));
        }
    }
}

TEST(EscpagesTable, GeneratorWritesTheSameBytesEveryTime)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString generator = tw::test::sourceDir() + "/src/engine/encoders/escpages/gen_dtmc.py";
    const QString built = tw::test::buildDir() + "/src/engine/escpages/DtmcGenerated.cpp";
    QByteArray first;
    for (int run = 0; run < 2; ++run) {
        const QString out = dir.filePath(QString("run%1.cpp").arg(run));
        ASSERT_EQ(QProcess::execute("python3", {generator, out}), 0);
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        if (run == 0)
            first = bytes;
        else
            EXPECT_EQ(bytes, first);
    }
    QFile compiled(built);
    ASSERT_TRUE(compiled.open(QIODevice::ReadOnly)) << built.toStdString();
    EXPECT_EQ(compiled.readAll(), first);
}

TEST(EscpagesTable, OffsetsOutsideTheTableAreRefused)
{
    const auto original = generatedDtmcTable();
    std::vector<uint8_t> bytes(original.begin(), original.end());
    const auto put32 = [&](size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k)
            bytes[at + size_t(k)] = uint8_t(v >> (8 * k));
    };
    {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 900); // offset tables cut short
        EXPECT_FALSE(DtmcTable(cut).valid());
    }
    std::vector<uint8_t> badIndex = bytes;
    std::swap(bytes, badIndex);
    put32(16, uint32_t(bytes.size()) - 8); // index record past the end
    EXPECT_FALSE(DtmcTable(bytes).valid());
    std::swap(bytes, badIndex);
    put32(64, uint32_t(bytes.size()) - 100); // the first grid block runs past the end
    const DtmcTable table(bytes);
    ASSERT_TRUE(table.valid());
    EXPECT_EQ(table.gridBlock(0, 0, 0), nullptr);
    EXPECT_NE(table.gridBlock(0, 0, 1), nullptr);
    bytes[0] = 'X';
    EXPECT_FALSE(DtmcTable(bytes).valid());
}

// The generated table with its photographic grid block (the image object's)
// made a 9-point grid of pseudo-random values: no formula to lean on, every
// tetrahedron's corners apart.
std::vector<uint8_t> nineGridTable()
{
    const auto generated = generatedDtmcTable();
    std::vector<uint8_t> bytes(generated.begin(), generated.end());
    const DtmcTable table(bytes);
    const size_t at = size_t(table.gridBlock(0, 0, 4) - bytes.data());
    std::fill(bytes.begin() + long(at), bytes.begin() + long(at + kGridBlockBytes), 0);
    bytes[at] = 9;
    std::mt19937 random(9);
    for (size_t k = 0; k < 4 * 9 * 9 * 9; ++k)
        bytes[at + kGridHeadBytes + k] = uint8_t(random());
    return bytes;
}

TEST(EscpagesColor, GridPointsAreExactAndInterpolationWithinOneOfDouble)
{
    const std::vector<uint8_t> nine = nineGridTable();
    for (const auto &[n, bytes] : {std::pair{17, generatedDtmcTable()}, std::pair{9, std::span<const uint8_t>(nine)}}) {
        SCOPED_TRACE(testing::Message() << n << " points");
        DcmInfo info = colourInfo();
        ASSERT_EQ(dcmOpen(info, bytes), 0);
        const ColorControl &image = *info.pImageControl;
        ASSERT_EQ(image.gridSize(), n);
        const int step = 256 / (n - 1);
        for (int r = 0; r < n - 1; ++r) {
            for (int g = 0; g < n - 1; ++g) {
                for (int b = 0; b < n - 1; ++b)
                    ASSERT_EQ(image.interpolate(step * r, step * g, step * b), image.gridPoint(r, g, b));
            }
        }
        std::mt19937 random(7);
        for (int k = 0; k < 20000; ++k) {
            const int r = int(random() % 256), g = int(random() % 256), b = k % 7 ? int(random() % 256) : r;
            const uint32_t got = image.interpolate(r, g, b);
            for (int c = 0; c < 4; ++c)
                ASSERT_NEAR(double(uint8_t(got >> (8 * c))), tetrahedral(image, c, r, g, b), 1.0)
                    << r << "," << g << "," << b << " colorant " << c;
        }
        dcmClose(info);
        EXPECT_EQ(info.pImageControl, nullptr);
    }
}

// A band of runs and repeated rows, with white and black pixels among them;
// some rows of pairs of equal pixels, as smoothing leaves them.
std::vector<uint8_t> randomBand(int width, int rows, std::mt19937 &random)
{
    std::vector<uint8_t> band(4 * size_t(width) * size_t(rows));
    for (int y = 0; y < rows; ++y) {
        uint8_t *row = band.data() + 4 * size_t(y) * size_t(width);
        if (y && random() % 3 == 0) {
            std::copy(row - 4 * width, row, row);
            row[4 * (random() % width) + 2] ^= 0x40;
            continue;
        }
        const bool pairs = random() % 3 == 0;
        for (int x = 0; x < width;) {
            const int run = pairs ? 2 : 1 + int(random() % 6);
            const int kind = int(random() % 8);
            const uint8_t r = kind == 0 ? 255 : kind == 1 ? 0 : uint8_t(random());
            const uint8_t g = kind == 0 ? 255 : kind == 1 ? 0 : uint8_t(random());
            const uint8_t b = kind == 0 ? 255 : kind == 1 ? 0 : uint8_t(random());
            for (int k = 0; k < run && x < width; ++k, ++x) {
                uint8_t *p = row + 4 * x;
                p[0] = 1;
                p[1] = r;
                p[2] = g;
                p[3] = b;
            }
        }
    }
    return band;
}

// Each pixel's result, however the band's pixels are taken (reused from the
// pixel before or the row above, looked up eight or sixteen at a time), is
// its own lookup: with channel curves on, with the encoder's settings, and
// with output curves that are not the identity; on bands whose rows do and
// do not fill whole groups of eight.
TEST(EscpagesColor, ReuseOfRunsAndOfTheRowAboveEqualsLookingUpEveryPixel)
{
    DcmInfo curved = colourInfo();
    curved.Image.iBrightness = 10;
    curved.Image.iSaturation = -20;
    DcmInfo toned = colourInfo();
    toned.Image.iHalftoneType = 2; // a halftone whose tone set bends the output
    const std::vector<uint8_t> nine = nineGridTable();
    std::mt19937 random(11);
    const int rows = 64;
    for (int round = 0; round < 30; ++round) {
        DcmInfo info = round % 3 == 0 ? curved : round % 3 == 1 ? colourInfo() : toned;
        const int width = round % 4 < 2 ? 96 : 93;
        ASSERT_EQ(dcmOpen(info, round % 2 ? std::span<const uint8_t>(nine) : generatedDtmcTable()), 0);
        if (round % 3 == 2) {
            ASSERT_FALSE(info.pImageControl->plainOutput());
        }
        const std::vector<uint8_t> band = randomBand(width, rows, random);
        std::vector<uint8_t> planes(5 * size_t(width) * rows, 0xEE);
        uint8_t *const p[5] = {planes.data(), planes.data() + width * rows, planes.data() + 2 * width * rows,
                               planes.data() + 3 * width * rows, planes.data() + 4 * width * rows};
        int results[4];
        dcmConvertBand(width, rows, info, band.data(), p, results);
        for (int i = 0; i < width * rows; ++i) {
            const uint8_t *px = band.data() + 4 * i;
            const bool white = px[1] == 255 && px[2] == 255 && px[3] == 255;
            const uint32_t expected = white ? 0 : info.pImageControl->convert(px[1], px[2], px[3]);
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(p[c][i], uint8_t(expected >> (8 * c))) << "pixel " << i << " plane " << c;
            ASSERT_EQ(p[4][i], 0xEE) << "the fifth plane is the encoder's";
        }
    }
}

TEST(EscpagesColor, WhitePlanesAreReportedEmpty)
{
    DcmInfo info = colourInfo();
    ASSERT_EQ(dcmOpen(info, generatedDtmcTable()), 0);
    const int width = 8, rows = 2;
    std::vector<uint8_t> band(4 * width * rows, 255);
    std::vector<uint8_t> planes(5 * width * rows);
    uint8_t *const p[5] = {&planes[0], &planes[16], &planes[32], &planes[48], &planes[64]};
    int results[4] = {7, 7, 7, 7};
    dcmConvertBand(width, rows, info, band.data(), p, results);
    EXPECT_EQ(std::vector<int>(results, results + 4), (std::vector<int>{-1, -1, -1, -1}));

    // Cyan: C, and a trace of M and Y (255 lies between the grid's last two
    // points), but no black; in reverse order with plane type 1.
    band[4 * 5 + 1] = 0;
    dcmConvertBand(width, rows, info, band.data(), p, results);
    EXPECT_EQ(std::vector<int>(results, results + 4), (std::vector<int>{0, 0, 0, -1}));
    info.wPlaneType = 1;
    dcmConvertBand(width, rows, info, band.data(), p, results);
    EXPECT_EQ(std::vector<int>(results, results + 4), (std::vector<int>{-1, 0, 0, 0}));
}

TEST(EscpagesColor, MonochromeCopiesTheBandAndSuppliesTheToneTable)
{
    DcmInfo info = tw::PrinterEscpageS::dcmSettings(false, 0);
    ASSERT_EQ(dcmOpen(info, generatedDtmcTable()), 0);
    EXPECT_EQ(info.pImageControl, nullptr);
    ASSERT_NE(info.pMonoControl, nullptr);
    uint8_t tone[256];
    ASSERT_EQ(dcmToneTable(info.pMonoControl, tone), 0);
    EXPECT_EQ(tone[0], 0);
    EXPECT_EQ(tone[255], 255);
    EXPECT_TRUE(std::is_sorted(tone, tone + 256));
    EXPECT_EQ(dcmToneTable(nullptr, tone), kStatusOutOfRange);

    // A width of 12 copies rows of 16 bytes.
    std::vector<uint8_t> band(2 * 16);
    for (size_t i = 0; i < band.size(); ++i)
        band[i] = uint8_t(i * 7);
    std::vector<uint8_t> buffer(band.size(), 0);
    uint8_t *const p[5] = {nullptr, nullptr, nullptr, buffer.data(), nullptr};
    int results[4];
    dcmConvertBand(12, 2, info, band.data(), p, results);
    EXPECT_EQ(buffer, band);
}

TEST(EscpagesColor, EmptyTableOpensAsVersionZeroOnTheGeneratedGrids)
{
    DcmInfo info = colourInfo();
    ASSERT_EQ(dcmOpen(info, {}), 0);
    EXPECT_EQ(info.dwCMTDVer, 0u);
    ASSERT_NE(info.pImageControl, nullptr);
    EXPECT_EQ(info.pImageControl->convert(0, 0, 0) >> 24, 255u); // full black

    const std::vector<uint8_t> junk(1000, 0x41);
    DcmInfo bad = colourInfo();
    EXPECT_EQ(dcmOpen(bad, junk), kStatusBadTable);
    EXPECT_EQ(bad.pMonoControl, nullptr);
}

TEST(EscpagesColor, SettersOutOfRangeAnswerThreeAndKeepTheValue)
{
    const DtmcTable table(generatedDtmcTable());
    ColorControl c(table);
    struct Case {
        const char *name;
        int (ColorControl::*set)(int);
        int low, high;
    };
    const Case cases[] = {
        {"brightness", &ColorControl::setBrightness, -50, 50},
        {"contrast", &ColorControl::setContrast, -50, 50},
        {"saturation", &ColorControl::setSaturation, -50, 50},
        {"red", &ColorControl::setRedStrength, -50, 50},
        {"green", &ColorControl::setGreenStrength, -50, 50},
        {"blue", &ColorControl::setBlueStrength, -50, 50},
        {"gamma", &ColorControl::setGamma, 1, 900},
        {"output rate", &ColorControl::setOutputRate, 80, 120},
        {"halftone", &ColorControl::setHalftoneIndex, 0, 7},
        {"media", &ColorControl::setMediaIndex, 0, 3},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ((c.*k.set)(k.low), 0);
        EXPECT_EQ((c.*k.set)(k.high), 0);
        EXPECT_EQ((c.*k.set)(k.low - 1), kStatusOutOfRange);
        EXPECT_EQ((c.*k.set)(k.high + 1), kStatusOutOfRange);
    }
    for (int v : {0, 5, 129, 133, 255})
        EXPECT_EQ(c.setIntentIndex(v), 0) << v;
    for (int v : {-1, 6, 128 + 6, 200, 256})
        EXPECT_EQ(c.setIntentIndex(v), kStatusOutOfRange) << v;

    // Each adjustment sets its bit of the mask, and zero clears it; gamma
    // 180 is the one that leaves bit 6 clear.
    ColorControl m(table);
    EXPECT_EQ(m.adjustmentMask(), 0);
    m.setSaturation(5);
    m.setGamma(150);
    EXPECT_EQ(m.adjustmentMask(), (1 << 2) | (1 << 6));
    m.setSaturation(99); // refused: the bit stays
    EXPECT_EQ(m.adjustmentMask(), (1 << 2) | (1 << 6));
    m.setSaturation(0);
    m.setGamma(180);
    EXPECT_EQ(m.adjustmentMask(), 0);
}

TEST(EscpagesColor, ToneCurvesByTable)
{
    struct Case {
        int a, amount, expected;
    };
    // Brightness: the straight part a d / 1000 below e, the cubic above it,
    // and for negative values the cubic in floating point below e.
    for (const Case &k :
         {Case{10, 50, 20}, Case{63, 50, 128}, Case{200, 50, 252}, Case{128, 25, 170}, Case{10, -50, 0}, Case{100, -50, 18},
          Case{191, -50, 127}, Case{230, -50, 205}, Case{128, -20, 96}, Case{0, 50, 0}, Case{255, -50, 255}, Case{77, 0, 77}})
        EXPECT_EQ(brightness(k.a, k.amount), k.expected) << k.a << " " << k.amount;
    // Contrast: the cubic below lo, the line through 128, the cubic above hi;
    // negative contrast keeps the line k (a - 128) / 1000 + 128 between its edges.
    for (const Case &k :
         {Case{50, 50, 9}, Case{95, 50, 62}, Case{128, 50, 128}, Case{150, 50, 172}, Case{200, 50, 243}, Case{30, 25, 5},
          Case{128, -50, 128}, Case{100, -50, 114}, Case{64, -50, 96}, Case{192, -50, 160}, Case{0, -50, 0}, Case{255, 50, 255}})
        EXPECT_EQ(contrast(k.a, k.amount), k.expected) << k.a << " " << k.amount;
    // Negative contrast stays monotone through its joins.
    for (int c : {-50, -30, -5}) {
        int previous = 0;
        for (int a = 0; a < 256; ++a) {
            ASSERT_GE(contrast(a, c), previous) << a << " " << c;
            previous = contrast(a, c);
        }
    }
    const Curve identity = gammaCurve(180);
    for (int a = 0; a < 256; ++a)
        ASSERT_EQ(identity[size_t(a)], a);
    EXPECT_GT(gammaCurve(250)[128], 128);
    EXPECT_LT(gammaCurve(150)[128], 128);

    // Saturation: m + (v - m) d / 1000 around the smallest value, clamped.
    struct Sat {
        uint8_t r, g, b;
        int s;
        uint8_t er, eg, eb;
    };
    for (const Sat &k :
         {Sat{100, 150, 200, 50, 100, 175, 250}, Sat{100, 150, 200, -50, 100, 125, 150}, Sat{10, 250, 20, 50, 10, 255, 25},
          Sat{90, 90, 90, 50, 90, 90, 90}, Sat{100, 150, 200, 0, 100, 150, 200}}) {
        uint8_t r = k.r, g = k.g, b = k.b;
        saturate(r, g, b, k.s);
        EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{k.er, k.eg, k.eb}));
    }
}

TEST(EscpagesColor, SmoothingFlattensQuietBlocksOnly)
{
    struct Case {
        const char *name;
        uint8_t others[3][3]; // R, G, B of the top-right, bottom-left and bottom-right pixels
        bool flattened;
    };
    // The top-left pixel is (100, 100, 100); 64 luminance steps are 64 x 65,536.
    const Case cases[] = {
        {"equal neighbours", {{100, 100, 100}, {100, 100, 100}, {100, 100, 100}}, true},
        {"within 64 of it", {{164, 100, 100}, {100, 100, 100}, {100, 101, 100}}, true},
        {"64 grey levels lighter", {{164, 164, 164}, {100, 100, 100}, {100, 100, 100}}, true},
        {"65 grey levels lighter", {{165, 165, 165}, {100, 100, 100}, {100, 100, 100}}, false},
        {"two neighbours apart", {{140, 140, 140}, {60, 60, 60}, {100, 100, 100}}, false},
        {"white beside it", {{255, 255, 255}, {100, 100, 100}, {100, 100, 100}}, false},
    };
    // Blocks are smoothed eight or four pixels at a time where the machine
    // allows, the rest one block at a time: each case alone, and in every
    // block of bands three and five blocks wide.
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        for (const int blocks : {1, 3, 5}) {
            const int width = 2 * blocks;
            std::vector<uint8_t> band(size_t(4 * 2 * width));
            for (int block = 0; block < blocks; ++block) {
                uint8_t *top = band.data() + 8 * block, *bottom = top + 4 * width;
                uint8_t *const pixels[4] = {top, top + 4, bottom, bottom + 4};
                const uint8_t first[3] = {100, 100, 100};
                for (int i = 0; i < 4; ++i) {
                    pixels[i][0] = 9;
                    std::copy(i ? k.others[i - 1] : first, (i ? k.others[i - 1] : first) + 3, pixels[i] + 1);
                }
            }
            const std::vector<uint8_t> before = band;
            dcmSmoothBand(width, 2, band.data(), kSmoothThreshold);
            for (int block = 0; block < blocks; ++block) {
                const size_t at[3] = {size_t(8 * block + 4), size_t(4 * width + 8 * block), size_t(4 * width + 8 * block + 4)};
                for (int i = 0; i < 3; ++i) {
                    const uint8_t *expected = before.data() + (k.flattened ? size_t(8 * block) : at[i]);
                    EXPECT_TRUE(std::equal(expected, expected + 4, band.data() + at[i])) << blocks << " " << block << " " << i;
                }
            }
        }
    }
    // Odd edges: the last column and row of an odd band are left alone.
    std::vector<uint8_t> odd(3 * 3 * 4, 100);
    odd[4 * 2 + 1] = 101;
    odd[4 * 8 + 1] = 101;
    std::vector<uint8_t> copy = odd;
    dcmSmoothBand(3, 3, odd.data(), kSmoothThreshold);
    EXPECT_EQ(odd, copy);
}

// The planes of photo-like bands, smoothed and converted, are pinned: a
// faster engine must give the same bytes. Slow colour gradients with grain
// (most 2 x 2 blocks flatten), hard edges and white and black patches, for
// the encoder's settings and for adjusted ones; bands of an odd width too.
TEST(EscpagesColor, PhotoBandsSmoothAndConvertToTheSamePlanes)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    uint32_t seed = 5;
    const auto grain = [&] {
        seed = seed * 1664525u + 1013904223u;
        return int(seed >> 28) - 8;
    };
    for (bool adjusted : {false, true}) {
        DcmInfo info = colourInfo();
        if (adjusted) {
            info.Image.iContrast = 20;
            info.Image.iSaturation = 15;
            info.wGamma = 220;
        }
        ASSERT_EQ(dcmOpen(info, generatedDtmcTable()), 0);
        for (const int width : {600, 331}) {
            const int rows = 64;
            std::vector<uint8_t> band(4 * size_t(width) * rows);
            for (int y = 0; y < rows; ++y) {
                for (int x = 0; x < width; ++x) {
                    uint8_t *p = band.data() + 4 * (size_t(y) * size_t(width) + size_t(x));
                    const int g = grain();
                    int r = 128 + int(100 * std::sin(0.01 * x + 0.02 * y)) + g;
                    int gr = 128 + int(90 * std::cos(0.015 * y - 0.01 * x)) + g;
                    int b = 120 + int(80 * std::sin(0.0003 * x * y + 1)) + g;
                    if (x > width - 60)
                        r = gr = b = (y / 8) % 2 ? 255 : 0;
                    else if (x > 200 && x < 260)
                        b = 30;
                    p[0] = 0;
                    p[1] = uint8_t(std::clamp(r, 0, 255));
                    p[2] = uint8_t(std::clamp(gr, 0, 255));
                    p[3] = uint8_t(std::clamp(b, 0, 255));
                }
            }
            dcmSmoothBand(width, rows, band.data(), kSmoothThreshold);
            const size_t planeBytes = size_t(width) * rows;
            std::vector<uint8_t> planes(5 * planeBytes, 0);
            uint8_t *const out[5] = {planes.data(), planes.data() + planeBytes, planes.data() + 2 * planeBytes,
                                     planes.data() + 3 * planeBytes, planes.data() + 4 * planeBytes};
            int results[4];
            dcmConvertBand(width, rows, info, band.data(), out, results);
            hash.addData(QByteArrayView(reinterpret_cast<const char *>(band.data()), qsizetype(band.size())));
            hash.addData(QByteArrayView(reinterpret_cast<const char *>(planes.data()), qsizetype(planes.size())));
        }
        dcmClose(info);
    }
    EXPECT_EQ(hash.result().toHex().toStdString(), "5b5f7529508ee982ad4aa063c464a7ee25184426eeacd01878c358208a0ef03d");
}

} // namespace
