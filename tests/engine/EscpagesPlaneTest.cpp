// The plane coder of the host-based page printers read back by the
// independent band decoder (6-bit state-4 literal prefix), its row table and
// padding, its refusals, and the packed fallback.
#include "engine/encoders/escpages/PlaneCoder.h"

#include "escpage/PredictiveBandDecoder.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace tw::escpages;
using namespace tw::decoders;

namespace {

// The four fills drive the coder differently: noise that grows when coded, one constant value, a
// smooth wave with slight noise, and zeros with scattered patches of 200.
enum class Fill { Random, Flat, Photo, Sparse };

// The generator is passed by reference, so successive planes continue one sequence instead of
// repeating the same noise. Flat and Sparse draw nothing from it.
std::vector<uint8_t> plane(Fill fill, int width, int rows, QRandomGenerator &random)
{
    std::vector<uint8_t> p(size_t(width) * size_t(rows));
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x) {
            int v = 0;
            switch (fill) {
            case Fill::Random:
                v = int(random.bounded(256));
                break;
            case Fill::Flat:
                v = 77;
                break;
            case Fill::Photo:
                // The wave runs from 28 to 228 and the noise adds -4 to 4, so values stay within
                // 24 to 232 and the clamp below does not flatten them.
                v = int(128 + 100 * std::sin(0.05 * x + 0.03 * y)) + int(random.bounded(9)) - 4;
                break;
            case Fill::Sparse:
                // Patches are 5 columns by 3 rows and move 5 columns left with each step of 3
                // rows: row 0 has 200 at columns 0 to 4 and 35 to 39, row 3 at columns 30 to 34.
                v = (x / 5 + y / 3) % 7 == 0 ? 200 : 0;
                break;
            }
            p[size_t(y) * size_t(width) + size_t(x)] = uint8_t(std::clamp(v, 0, 255));
        }
    return p;
}

// An entry is two bytes, high byte first, and holds the length before padding. Row 3 sits at bytes
// 6 and 7; 0x01 0x04 there means 260 bytes.
int rowLength(const std::vector<uint8_t> &table, int row) { return table[size_t(2 * row)] << 8 | table[size_t(2 * row + 1)]; }

// The coded rows without their padding, checked to be zeros, read back.
std::vector<uint8_t> decodePlane(const std::vector<uint8_t> &coded, long size, const std::vector<uint8_t> &table, int width,
                                 int rows)
{
    // The decoder takes one continuous block, so the rows are joined here without the padding that
    // separates them in the coder's output.
    QByteArray block;
    long at = 0;
    for (int r = 0; r < rows; ++r) {
        const int length = rowLength(table, r);
        // Rounds up to a multiple of 8: lengths 1 and 8 both take 8 bytes, 9 takes 16.
        const long padded = (length + 7) / 8 * 8;
        // EXPECT is used because ASSERT needs a function returning void, so a bad length is
        // reported but does not stop the loop.
        EXPECT_LE(at + padded, size);
        for (long k = at + length; k < at + padded; ++k)
            EXPECT_EQ(coded[size_t(k)], 0) << "padding of row " << r;
        block.append(reinterpret_cast<const char *>(coded.data() + at), length);
        at += padded;
    }
    // A table that disagrees with the returned size shows up here even if the samples happen to
    // decode.
    EXPECT_EQ(at, size) << "rows padded to 8 bytes fill the output";
    std::vector<uint8_t> samples;
    const QString error = decodePredictiveBand(reinterpret_cast<const uint8_t *>(block.constData()), block.size(),
                                               {width, rows, 1, kPlaneLiteralPrefixBits}, &samples);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    return samples;
}

// The plane read bottom-up and right to left.
std::vector<uint8_t> turned(std::vector<uint8_t> p)
{
    // Reversing the whole row-major buffer turns both axes at once: two rows {a, b} and {c, d}
    // become {d, c} and {b, a}.
    std::reverse(p.begin(), p.end());
    return p;
}

TEST(EscpagesPlane, CodedPlanesReadBackInBothOrders)
{
    // The fixed seed gives the same noise on each run, so a failing combination can be repeated.
    QRandomGenerator random(5);
    for (Fill fill : {Fill::Random, Fill::Flat, Fill::Photo, Fill::Sparse}) {
        // These widths are all even, since the coder refuses odd ones, as RefusalsAndGivingUp
        // checks.
        for (int width : {2, 8, 64, 318, 2480}) {
            for (int rows : {1, 7, 64}) {
                SCOPED_TRACE(testing::Message() << "fill " << int(fill) << " width " << width << " rows " << rows);
                const std::vector<uint8_t> source = plane(fill, width, rows, random);
                // Noise codes past the plane's own size: room for the worst case
                // and the coder's margin, so that the round trip is seen.
                const size_t capacity = size_t(rows) * ((2 * size_t(width) + 2 + 7) / 8 * 8) + (14 * size_t(width) + 14) / 8;
                for (bool reversed : {false, true}) {
                    // The 0xAA filling makes untouched bytes visible: padding has to be written as
                    // zeros, and table entries past the last row have to keep it. The table has
                    // two bytes for each of up to 64 rows. For width 64 and 64 rows the capacity
                    // is 64 x 136 + 113 = 8,817 bytes.
                    std::vector<uint8_t> coded(capacity, 0xAA), table(128, 0xAA);
                    const long n = reversed
                        ? compressPlaneReversed(source.data(), width, rows, coded.data(), capacity, table.data(), table.size(), 8,
                                                1000)
                        : compressPlane(source.data(), width, rows, coded.data(), capacity, table.data(), table.size(), 8, 1000);
                    // Stops before decodePlane, which walks the output by n and the table and has
                    // nothing to read after a refusal.
                    ASSERT_GT(n, 0);
                    EXPECT_EQ(n % 8, 0);
                    const std::vector<uint8_t> decoded = decodePlane(coded, n, table, width, rows);
                    EXPECT_TRUE(decoded == (reversed ? turned(source) : source)) << "reversed " << reversed;
                    // One row leaves bytes 2 to 127 to check; 64 rows use the whole table and
                    // leave none.
                    for (size_t k = size_t(2 * rows); k < table.size(); ++k)
                        ASSERT_EQ(table[k], 0xAA) << "table entries past the last row are left alone";
                }
            }
        }
    }
}

TEST(EscpagesPlane, AFlatRowCodesAsOneRunPaddedToEightBytes)
{
    const std::vector<uint8_t> zero(64 * 16, 0);
    std::vector<uint8_t> coded(zero.size()), table(128);
    const long n = compressPlane(zero.data(), 16, 64, coded.data(), coded.size(), table.data(), 128, 8, 125);
    // Each row codes to one or two bytes and is padded to 8, so 64 rows take 512 of the 1,024
    // bytes available.
    ASSERT_EQ(n, 64 * 8);
    for (int r = 0; r < 64; ++r)
        EXPECT_EQ(rowLength(table, r), r == 0 ? 2 : 1) << r; // a cache run of 0 (C starts at 0), then runs from above
}

TEST(EscpagesPlane, RefusalsAndGivingUp)
{
    const int width = 64, rows = 64;
    std::vector<uint8_t> src(size_t(width) * rows, 9), dest(size_t(width) * rows), table(128);
    // The captures are by reference, so the later call with noise reads the new content of src.
    const auto code = [&](int w, size_t capacity, size_t tableSize, int bits, int limit) {
        return compressPlane(src.data(), w, rows, dest.data(), capacity, table.data(), tableSize, bits, limit);
    };
    // 64 x 64 = 4,096 bytes, the smallest capacity accepted for this plane.
    const size_t full = dest.size();
    EXPECT_EQ(code(63, full, 128, 8, 1000), kPlaneRefused) << "odd width";
    EXPECT_EQ(code(width, full - 1, 128, 8, 1000), kPlaneRefused) << "capacity below width x rows";
    EXPECT_EQ(code(width, full, 128, 0, 1000), kPlaneRefused) << "bits 0";
    EXPECT_EQ(code(width, full, 128, 9, 1000), kPlaneRefused) << "bits 9";
    EXPECT_EQ(code(width, full, 128, 8, 1001), kPlaneRefused) << "limit 1,001";
    // 126 bytes hold 63 two-byte entries, one short.
    EXPECT_EQ(code(width, full, 126, 8, 1000), kPlaneRefused) << "a table too small for 64 rows";
    EXPECT_GT(code(width, full, 128, 1, 1000), 0) << "bits 1 and limit 1,000 are accepted";

    // Noise outgrows the plane: the coder gives up rather than pass the
    // capacity less (14 width + 14) / 8.
    QRandomGenerator random(3);
    src = plane(Fill::Random, width, rows, random);
    // The arguments are valid, so this is a different result from a refusal: the margin is (14 x
    // 64 + 14) / 8 = 113 bytes, which leaves 3,983 of the 4,096 for coded data.
    EXPECT_EQ(code(width, full, 128, 8, 1000), kPlaneGaveUp);
}

TEST(EscpagesPlane, PackedPlanesTakeBitZeroOfEveryByte)
{
    // 24 columns pack into 3 bytes, and each row is then padded to 8, so three rows fill exactly
    // 24 bytes.
    const int width = 24, rows = 3;
    std::vector<uint8_t> src(size_t(width) * rows, 0);
    src[0] = 1; // row 0, column 0
    // The value 3 has bit 0 set and counts as ink. Column 9 is the second pixel of byte 1, and the
    // leftmost pixel is the highest bit, hence 0x40.
    src[9] = 3; // row 0, column 9
    src[width + 23] = 255; // row 1, column 23
    src[2 * width + 4] = 2; // bit 0 clear: nothing
    std::vector<uint8_t> dest(rows * 8, 0xAA), table(128, 0xAA);
    ASSERT_EQ(packPlane(src.data(), width, rows, dest.data(), dest.size(), table.data(), 128), rows * 8);
    EXPECT_EQ((std::vector<uint8_t>(dest.begin(), dest.begin() + 8)), (std::vector<uint8_t>{0x80, 0x40, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ((std::vector<uint8_t>(dest.begin() + 8, dest.begin() + 16)), (std::vector<uint8_t>{0, 0, 0x01, 0, 0, 0, 0, 0}));
    EXPECT_EQ((std::vector<uint8_t>(dest.begin() + 16, dest.end())), std::vector<uint8_t>(8, 0));
    for (int r = 0; r < rows; ++r)
        EXPECT_EQ(rowLength(table, r), 3);

    // Reversed: the bottom row first, each read right to left.
    ASSERT_EQ(packPlaneReversed(src.data(), width, rows, dest.data(), dest.size(), table.data(), 128), rows * 8);
    // Source row 2 comes first and is empty. In row 1 column 23 becomes column 0, giving 0x80. In
    // row 0 column 9 becomes 14, bit 0x02 of byte 1, and column 0 becomes 23, bit 0x01 of byte 2.
    EXPECT_EQ((std::vector<uint8_t>(dest.begin(), dest.begin() + 3)), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ((std::vector<uint8_t>(dest.begin() + 8, dest.begin() + 11)), (std::vector<uint8_t>{0x80, 0, 0}));
    EXPECT_EQ((std::vector<uint8_t>(dest.begin() + 16, dest.begin() + 19)), (std::vector<uint8_t>{0, 0x02, 0x01}));

    EXPECT_EQ(packPlane(src.data(), 20, rows, dest.data(), dest.size(), table.data(), 128), -1) << "width not a multiple of 8";
    // One byte less than the 24 needed is refused, although the missing byte would only be
    // padding.
    EXPECT_EQ(packPlane(src.data(), width, rows, dest.data(), dest.size() - 1, table.data(), 128), -1) << "capacity";
}

} // namespace
