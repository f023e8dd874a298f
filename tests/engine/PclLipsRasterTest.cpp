// The page-independent pieces of the PCL and LIPS raster encoders: command
// bytes, delta-row compression, the clustered-dot halftone, the image
// rectangle spans and the row conversions.
#include "engine/raster/BandConversion.h"
#include "engine/encoders/lips/LipsRaster.h"
#include "engine/encoders/pcl/PclRaster.h"
#include "engine/encoders/pcl/PrinterPCL.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

using namespace tw;

namespace {

// Takes ints so that a braced list may hold values such as 0xE0 without a narrowing error; each is
// cut to its low eight bits.
std::vector<uint8_t> bytes(std::initializer_list<int> list)
{
    std::vector<uint8_t> v;
    for (int b : list)
        v.push_back(uint8_t(b));
    return v;
}

// Gives the coder an output buffer of exactly the row's length, the most it may write, then trims
// it to the returned count. A negative return fails the expectation and yields an empty vector, so
// it can't pass for a coded row. The seed must be at least as long as the row.
std::vector<uint8_t> compress(const std::vector<uint8_t> &row, const std::vector<uint8_t> &seed)
{
    std::vector<uint8_t> out(row.size());
    const int n = pcl::compressDeltaRow(row.data(), seed.data(), out.data(), int(row.size()));
    EXPECT_GE(n, 0);
    out.resize(size_t(std::max(n, 0)));
    return out;
}

// n bytes that end where a page no one may read begins: a read past their
// end faults.
class BytesBeforeAGuardPage {
public:
    explicit BytesBeforeAGuardPage(const std::vector<uint8_t> &bytes)
    {
        const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
        // Rounds the data up to whole pages and adds one page for the guard. With 4096-byte pages,
        // 80 bytes map 8192: the data starts at offset 4016 and its last byte is at 4095, right
        // before the guard.
        m_size = (bytes.size() + page - 1) / page * page + page;
        m_base = static_cast<uint8_t *>(mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        EXPECT_NE(m_base, MAP_FAILED);
        // The mapping starts out readable and writable throughout; only its last page is closed,
        // so the copy below can still fill the bytes before it.
        EXPECT_EQ(mprotect(m_base + m_size - page, page, PROT_NONE), 0);
        m_data = m_base + m_size - page - bytes.size();
        std::memcpy(m_data, bytes.data(), bytes.size());
    }
    // Unmaps the whole mapping, guard page included. The object owns it through a raw pointer, so
    // it has to stay where it was made: a copy would unmap the same pages again.
    ~BytesBeforeAGuardPage() { munmap(m_base, m_size); }
    const uint8_t *data() const { return m_data; }

private:
    uint8_t *m_base = nullptr;
    uint8_t *m_data = nullptr;
    std::size_t m_size = 0;
};

} // namespace

// Tail runs of one to nine changed bytes cover both sides of the eight bytes a single command can
// carry. The expected result comes from the same coder on ordinary vectors, so the test is about
// reads past the end and not about the coding itself.
TEST(DeltaRow, ARunAtTheEndOfTheRowReadsNothingPastIt)
{
    for (int length = 1; length <= 80; ++length) {
        for (int changed = 1; changed <= std::min(length, 9); ++changed) {
            const std::vector<uint8_t> seed(std::size_t(length), 7);
            std::vector<uint8_t> row = seed;
            // The seed is all 7, so 0x5A differs from it at each changed place and the run reaches
            // the very last byte of the row.
            std::fill(row.end() - changed, row.end(), 0x5A);
            const BytesBeforeAGuardPage guardedRow(row), guardedSeed(seed);
            std::vector<uint8_t> out(row.size());
            const int n = pcl::compressDeltaRow(guardedRow.data(), guardedSeed.data(), out.data(), length);
            out.resize(std::size_t(n));
            EXPECT_EQ(out, compress(row, seed)) << length << " bytes, the last " << changed << " changed";
        }
    }
}

// A command byte holds the number of replaced bytes less one in its top three bits and the offset
// in its low five. An offset of 31 means that a further byte is added, and each further byte of
// 255 calls for one more.
TEST(DeltaRow, EdgeCases)
{
    const std::vector<uint8_t> seed(400, 7);
    struct Case {
        const char *name;
        std::vector<int> changedAt; // positions set to 0x5A
        std::vector<uint8_t> expected;
    };
    // The offsets add up as 285 = 31 + 254, 286 = 31 + 255 + 0 and 399 = 31 + 255 + 113; the
    // closing 0 is needed because 255 says that more follows. Nine changed bytes need two
    // commands: 0xE0 carries eight, 0x00 the ninth. In the last case 0x22 replaces two bytes after
    // two unchanged ones, and the next offset counts from position 4, so position 10 is 6.
    const Case cases[] = {
        {"unchanged row", {}, {}},
        {"byte 0", {0}, bytes({0x00, 0x5A})},
        {"after 30 unchanged", {30}, bytes({30, 0x5A})},
        {"after 31 unchanged", {31}, bytes({31, 0, 0x5A})},
        {"after 285 unchanged", {285}, bytes({31, 254, 0x5A})},
        {"after 286 unchanged", {286}, bytes({31, 255, 0, 0x5A})},
        {"last byte", {399}, bytes({31, 255, 113, 0x5A})},
        {"nine changed", {0, 1, 2, 3, 4, 5, 6, 7, 8}, bytes({0xE0, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x00, 0x5A})},
        {"offsets from the end of the last run", {2, 3, 10}, bytes({0x22, 0x5A, 0x5A, 0x06, 0x5A})},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> row = seed;
        for (int at : c.changedAt)
            row[size_t(at)] = 0x5A;
        EXPECT_EQ(compress(row, seed), c.expected) << c.name;
    }
}

TEST(DeltaRow, FallsBackToTheRowWhenCompressionDoesNotPay)
{
    // Every other byte changed: two bytes of output per changed byte.
    std::vector<uint8_t> seed(16, 0), row(16, 0);
    // i + 1 is never zero, so each even position differs from the zero seed. Eight changes at two
    // bytes each make 16, the row length, and the coder hands back the row itself.
    for (size_t i = 0; i < row.size(); i += 2)
        row[i] = uint8_t(i + 1);
    EXPECT_EQ(compress(row, seed), row);

    // Output reaching exactly the row length is not a compression either.
    const std::vector<uint8_t> seed2(4, 0), row2 = bytes({0, 0, 0, 9}); // command + byte = 2 < 4
    EXPECT_EQ(compress(row2, seed2), bytes({3, 9}));
    // Coded, this row would be {1, 9}, as long as the row itself. Getting {0, 9} shows that the
    // plain row was chosen; a caller recognises that case by a count equal to the row length.
    const std::vector<uint8_t> seed3(2, 0), row3 = bytes({0, 9}); // 2 bytes = L
    EXPECT_EQ(compress(row3, seed3), row3);

    std::vector<uint8_t> out(4);
    // Each of the three pointers is null in turn while the other two are valid, so every one of
    // the checks has to exist for the test to pass.
    EXPECT_EQ(pcl::compressDeltaRow(nullptr, seed2.data(), out.data(), 4), -1);
    EXPECT_EQ(pcl::compressDeltaRow(row2.data(), nullptr, out.data(), 4), -1);
    EXPECT_EQ(pcl::compressDeltaRow(row2.data(), seed2.data(), nullptr, 4), -1);
}

// The colour encoder's own entry codes a row as the coder does, and refuses a
// missing buffer.
TEST(DeltaRow, TheEncodersEntryCodesAsTheCoder)
{
    // Only position 2 differs, so the result is one command, offset 2 with one byte, followed by
    // the 9.
    const std::vector<uint8_t> seed = bytes({1, 2, 3, 4, 5, 6, 7, 8}), row = bytes({1, 2, 9, 4, 5, 6, 7, 8});
    std::vector<uint8_t> out(row.size());
    const int n = PrinterPCL::compressDataUsingDeltaRow_(row.data(), seed.data(), out.data(), int(row.size()));
    ASSERT_GE(n, 0);
    out.resize(size_t(n));
    EXPECT_EQ(out, compress(row, seed));
    EXPECT_EQ(out, bytes({2, 9}));
    EXPECT_EQ(PrinterPCL::compressDataUsingDeltaRow_(row.data(), seed.data(), nullptr, int(row.size())), -1);
}

TEST(DeltaRow, RebuildsRandomRowsAsPclReadsThem)
{
    // Apply each compressed row to the seed the way a PCL reader does.
    auto apply = [](const std::vector<uint8_t> &data, std::vector<uint8_t> seed) {
        // i walks the coded data and at the row. The seed is taken by value, so the changes go
        // into a copy, and bytes that no command reaches keep the seed's value.
        size_t i = 0, at = 0;
        while (i < data.size()) {
            const int count = (data[i] >> 5) + 1;
            int offset = data[i++] & 31;
            // Only a full five-bit offset is extended. The loop runs at least once, so an offset
            // of exactly 31 takes a further byte of 0.
            if (offset == 31) {
                int more;
                do {
                    more = data[i++];
                    offset += more;
                } while (more == 255);
            }
            // The offset counts from the end of the previous run, which is why at is never reset
            // between commands.
            at += size_t(offset);
            for (int k = 0; k < count; ++k)
                seed[at++] = data[i++];
        }
        return seed;
    };
    // The fixed seed gives the same 300 rows on each run, so a trial number in a failure message
    // can be reproduced.
    QRandomGenerator random(9);
    for (int trial = 0; trial < 300; ++trial) {
        const int length = 1 + int(random.bounded(900));
        std::vector<uint8_t> seed(static_cast<size_t>(length)), row;
        for (auto &b : seed)
            b = uint8_t(random.bounded(256));
        row = seed;
        const int changes = int(random.bounded(length / 3 + 1));
        // The XOR value lies between 1 and 255, so one hit always changes its byte, while a second
        // hit on the same place may change it back. At most a third of the row is hit, which
        // leaves many rows worth compressing.
        for (int k = 0; k < changes; ++k)
            row[random.bounded(length)] ^= uint8_t(1 + random.bounded(255));
        const std::vector<uint8_t> out = compress(row, seed);
        // A plain row must not be read as commands. Length and content together identify it, since
        // a coded result is always shorter than the row, as the assertion below requires.
        if (out.size() == row.size() && out == row)
            continue; // sent uncompressed
        ASSERT_LT(out.size(), row.size());
        EXPECT_EQ(apply(out, seed), row) << "trial " << trial;
    }
}

TEST(Halftone, LevelsAndCellCoverage)
{
    // The level is the number of black dots out of the 144 in a cell, so white has none and black
    // has all. Grey 128 has a share of 127 / 255 * 144 = 71.7, which comes out as 71, cut down and
    // not rounded.
    EXPECT_EQ(pcl::halftoneLevel(255), 0);
    EXPECT_EQ(pcl::halftoneLevel(0), 144);
    EXPECT_EQ(pcl::halftoneLevel(128), 71);

    // A uniform grey covers each 12 x 12 tile with as many dots as its level,
    // within one (the matrix has 75 twice and no 76).
    const int width = 36;
    for (int g = 0; g < 256; ++g) {
        const std::vector<uint8_t> grey(width, uint8_t(g));
        int dots = 0;
        for (int row = 0; row < 12; ++row) {
            uint8_t out[5] = {};
            // Starting at page row 24, two whole cells down, the twelve rows still form one
            // complete tile. A start that is not a multiple of 12 would take its rows from two
            // tiles.
            pcl::halftoneRow(grey.data(), width, row + 24, out);
            // The leftmost pixel is the highest bit: column 0 is bit 7 of byte 0, column 9 is bit
            // 6 of byte 1. Only the first of the three tiles across is counted.
            for (int x = 0; x < 12; ++x)
                dots += (out[x / 8] >> (7 - x % 8)) & 1;
        }
        EXPECT_LE(std::abs(dots - pcl::halftoneLevel(uint8_t(g))), 1) << "grey " << g;
    }
}

TEST(Halftone, BitsFollowTheMatrixAndStopAtTheRowWidth)
{
    // Width 29: neither a multiple of 8 nor of 12.
    const int width = 29;
    std::vector<uint8_t> grey(width);
    // The last column gets 28 * 9 = 252, so the ramp doesn't wrap within a byte. Column 0 is black
    // at level 144, which is why no row of this ramp may be reported as white.
    for (int x = 0; x < width; ++x)
        grey[size_t(x)] = uint8_t(x * 9);
    // Row 130 lies in the eleventh cell down, so the matrix has to repeat for it to match.
    for (int pageRow : {0, 5, 11, 130}) {
        uint8_t out[5] = {};
        const bool white = pcl::halftoneRow(grey.data(), width, pageRow, out);
        EXPECT_FALSE(white);
        // Checks all 40 bits of the buffer although 29 columns need only four bytes: the padding
        // bits and the byte after them must stay zero. The width test in the expected value also
        // keeps the grey lookup inside the vector.
        for (int x = 0; x < 40; ++x) {
            const int bit = (out[x / 8] >> (7 - x % 8)) & 1;
            const int expected = x < width && pcl::threshold(pageRow, x) <= pcl::halftoneLevel(grey[size_t(x)]);
            EXPECT_EQ(bit, expected) << "row " << pageRow << " column " << x;
        }
    }
    const std::vector<uint8_t> white(width, 255);
    uint8_t out[4] = {};
    EXPECT_TRUE(pcl::halftoneRow(white.data(), width, 3, out));
    EXPECT_EQ(std::memcmp(out, "\0\0\0\0", 4), 0);
}

TEST(PclCommands, JobHeaderByPaperOrientationDuplexAndColour)
{
    RasterJobSettings s;
    s.color = true;
    // The escape and the E after it are separate literals because a hex escape takes in every hex
    // digit that follows, and E is one.
    EXPECT_EQ(pcl::jobHeader(s, true),
              QByteArray("\x1b%-12345X@PJL ENTER LANGUAGE=PCL\r\n\x1b"
                         "E\x1b*t300R\x1b&u300D"
                         "\x1b*r0F\x1b&l1x26a0o0S\x1b&b0M\x1b&l1c10E\x1b&a10L"));
    // With grey and duplex on, the colour command turns from 0M to 1M and the duplex field from 0S
    // to 1S. Passing false as the second argument leaves the colour command out altogether and
    // changes nothing else in these bytes.
    s = {600, 6, 1, true, false};
    EXPECT_TRUE(pcl::jobHeader(s, true).contains("\x1b*t600R\x1b&u600D\x1b*r0F\x1b&l1x101a1o1S\x1b&b1M\x1b&l1c10E"));
    EXPECT_TRUE(pcl::jobHeader(s, false).contains("\x1b&l1x101a1o1S\x1b&l1c10E\x1b&a10L"));
    // Codes 8 and 9 are past the distinct sizes and give the same number as code 0.
    const int sizes[] = {26, 2, 27, 25, 46, 45, 101, 3, 26, 26};
    for (unsigned code = 0; code < 10; ++code)
        EXPECT_EQ(pcl::pageSizeNumber(code), sizes[code]) << code;
    EXPECT_EQ(pcl::jobTrailer(),
              QByteArray("\x1b"
                         "E\x1b%-12345X@PJL EOJ\n\x1b%-12345X"));
}

// In PCL a signed coordinate is a move relative to the cursor, so a negative position would be
// read as something else than an absolute place. Each axis is held at 0 on its own: (-60, 68)
// keeps its 68.
TEST(PclCommands, CursorPositionIsNeverSigned)
{
    EXPECT_EQ(pcl::cursorPosition(12, 340), QByteArray("\x1b*p12x340Y"));
    EXPECT_EQ(pcl::cursorPosition(-60, -60), QByteArray("\x1b*p0x0Y"));
    EXPECT_EQ(pcl::cursorPosition(-60, 68), QByteArray("\x1b*p0x68Y"));
}

TEST(LipsCommands, JobHeaderPaperAndTrailer)
{
    RasterJobSettings s;
    EXPECT_EQ(lips::jobHeader(s),
              QByteArray("\x1b%-12345X@PJL CJLMODE\r\n@PJL ENTER LANGUAGE=LIPS\r\n\x1b%@"
                         "\x1bP41;300;0J\x1b\\\x1b[0\"p\x1b<\x1b[11h\x1b[?7;300 I\x1b[14p"));
    s.orientation = 1;
    s.color = true;
    s.duplex = true;
    EXPECT_TRUE(lips::jobHeader(s).endsWith("\x1b[1\"p\x1b<\x1b[11h\x1b[?7;300 I\x1b[15p\x1b[2;0#x"));
    // Paper code 6 writes two lengths after its size number, where the others above write the
    // number alone. Turning the page changes 80 to 81 but leaves the lengths in the same order.
    s = {600, 6, 0, false, false};
    EXPECT_TRUE(lips::jobHeader(s).endsWith("\x1b[?7;600 I\x1b[80;5100;3300p"));
    s.orientation = 1;
    EXPECT_TRUE(lips::jobHeader(s).endsWith("\x1b[81;5100;3300p"));
    const int sizes[] = {14, 30, 12, 16, 24, 26, 80, 32, 14};
    for (unsigned code = 0; code < 9; ++code) {
        EXPECT_EQ(lips::paperSizeNumber(code, 0), sizes[code]) << code;
        // Orientation 2 sets the low bit just as 1 does, so 14 becomes 15 and 30 becomes 31.
        EXPECT_EQ(lips::paperSizeNumber(code, 2), sizes[code] | 1) << code;
    }
    EXPECT_EQ(lips::jobTrailer(), QByteArray("\x1bP0J\x1b\\\x1b%-12345X@PJL EOJ\n\x1b%-12345X"));
    // The first number is the byte count of the image: 100 * 7 = 700 for grey and three times
    // that, 2100, for colour. The second stays the width in pixels in both cases.
    EXPECT_EQ(lips::imageCommand(100, 7, 300, false), QByteArray("\x1b[700;100;300;0;7;100;8;0;0;1.r"));
    EXPECT_EQ(lips::imageCommand(100, 7, 600, true), QByteArray("\x1b[2100;100;600;0;7;100;8;10;0;1.r"));
}

TEST(ImageRectSpans, AgreeWithThePointTestOnEveryPixel)
{
    const CGRect content = CGRectMake(0, 0, 61.5f, 90.7f); // floor(height) = 90
    const CGRect rects[] = {
        CGRectMake(3, 4, 10, 20),     CGRectMake(10.5f, 15.25f, 7.3f, 30.9f), // overlaps the first, fractional edges
        CGRectMake(40, 80, 100, 100), // past the right and top edges
        CGRectMake(-5, -5, 9, 9), // past the left and bottom edges
        CGRectMake(50, 30, 0, 10), // empty
        CGRectMake(20, 60, -6, -8), // negative size
    };
    const int width = 61;
    const float h = 90;
    // Rectangles have their origin at the bottom left while rows count from the top, so y becomes
    // 90 - y. The first rectangle, y 4 to 24, covers page rows 66 to 85.
    const CGAffineTransform flip = CGAffineTransformMake(1, 0, 0, -1, 0, h);
    // The bands start at the top, in the middle and near the end. The last one covers rows 64 to
    // 95 and so runs past the 90 rows of content, where spans and point test must still agree.
    for (int firstRow : {0, 17, 64}) {
        const int rows = 32;
        ImageRectSpans spans;
        spans.build(rects, 6, content, width, firstRow, rows);
        for (int i = 0; i < rows; ++i) {
            std::vector<int> mask(width, 0);
            for (auto s = spans.begin(i); s != spans.end(i); ++s) {
                ASSERT_LT(s->begin, s->end);
                if (s != spans.begin(i)) {
                    // Strictly greater, not equal: the spans of a row are in order, don't overlap
                    // and never touch, so rectangles that meet or overlap have to come out as one
                    // span.
                    ASSERT_GT(s->begin, (s - 1)->end);
                }
                for (int x = s->begin; x < s->end; ++x)
                    mask[size_t(x)] = 1;
            }
            for (int x = 0; x < width; ++x) {
                bool inside = false;
                for (const CGRect &r : rects)
                    inside = inside ||
                        CGRectContainsPoint(CGRectApplyAffineTransform(r, flip), CGPointMake(float(x), float(firstRow + i)));
                EXPECT_EQ(mask[size_t(x)], int(inside)) << "column " << x << " row " << firstRow + i;
            }
        }
    }
    ImageRectSpans none;
    none.build(rects, 0, content, width, 0, 4);
    EXPECT_TRUE(none.empty());
    // With no rectangles a row inside the built band can still be asked for and gives an empty
    // range, so a caller needs no separate check.
    EXPECT_EQ(none.begin(3), none.end(3));
}

TEST(ImageRectSpans, KeepEveryRectangleHoweverMany)
{
    // Forty 2x2 pictures side by side on one row: each one is toned.
    const int count = 40;
    std::vector<CGRect> rects;
    for (int k = 0; k < count; ++k)
        rects.push_back(CGRectMake(float(3 * k), 6, 2, 2));
    ImageRectSpans spans;
    spans.build(rects.data(), unsigned(count), CGRectMake(0, 0, 3 * count, 10), 3 * count, 0, 10);
    // Content height 10: page rows 2 and 3 hold the pictures.
    ASSERT_EQ(spans.end(2) - spans.begin(2), count);
    // The end is exclusive, and the free column between two pictures keeps their spans apart: the
    // last one runs from 117 to 119.
    for (int k = 0; k < count; ++k) {
        EXPECT_EQ(spans.begin(2)[k].begin, 3 * k) << k;
        EXPECT_EQ(spans.begin(2)[k].end, 3 * k + 2) << k;
    }
}

TEST(BandConversion, RgbRowsCopiedOrTonedAndWhiteDetected)
{
    // One row of four pixels: white, red, white, grey.
    std::vector<uint8_t> data(16);
    // Each word is alpha, red, green, blue from the top byte down, while the output is red, green,
    // blue, so 0xFFFF0000 becomes ff 00 00.
    const uint32_t words[] = {0xFFFFFFFF, 0xFFFF0000, 0xFFFFFFFF, 0xFF102030};
    std::memcpy(data.data(), words, sizeof words);
    const PixelAccess band(data.data(), 4, 1, 16, PixelFormat::RGB32);
    uint8_t out[12];

    EXPECT_FALSE(convertRgbRow(band, 0, out, nullptr, nullptr));
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(out), 12), QByteArray("\xff\xff\xff\xff\x00\x00\xff\xff\xff\x10\x20\x30", 12));

    // Toned: columns 1 and 2.
    const ImageRectSpans::Span span{1, 3};
    convertRgbRow(band, 0, out, &span, &span + 1);
    uint8_t red[3], white[3];
    sepiaTone(255, 0, 0, red);
    sepiaTone(255, 255, 255, white);
    // 0.299 * 255 = 76.2, times 240 / 255 is 71.8, and the cast cuts it to 71.
    EXPECT_EQ(red[0], uint8_t(float(0.299f * 255) * 240.0f / 255.0f));
    EXPECT_EQ(std::memcmp(out + 3, red, 3), 0);
    EXPECT_EQ(std::memcmp(out + 6, white, 3), 0);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[9], 0x10);

    // A white row is white, unless a pixel of it was toned.
    const std::vector<uint8_t> allWhite(16, 255);
    const PixelAccess whiteBand(allWhite.data(), 4, 1, 16, PixelFormat::RGB32);
    EXPECT_TRUE(convertRgbRow(whiteBand, 0, out, nullptr, nullptr));
    EXPECT_FALSE(convertRgbRow(whiteBand, 0, out, &span, &span + 1));
}

TEST(BandConversion, GreyRowsInvertedAsInk)
{
    const uint8_t grey[] = {255, 0, 128, 255, 1};
    const PixelAccess band(grey, 5, 1, 5, PixelFormat::Gray8);
    uint8_t out[5];
    EXPECT_FALSE(invertGreyRow(band, 0, out));
    // Ink is 255 less the grey, so 128 becomes 0x7f and 1 becomes 0xfe. The length is passed
    // because the expected bytes start with a zero, at which a plain C string would end.
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(out), 5), QByteArray("\x00\xff\x7f\x00\xfe", 5));
    const uint8_t white[] = {255, 255, 255};
    EXPECT_TRUE(invertGreyRow(PixelAccess(white, 3, 1, 3, PixelFormat::Gray8), 0, out));
}
