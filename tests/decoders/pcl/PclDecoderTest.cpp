// The PCL reader on hand-built streams: the job header and trailer our
// encoders write, delta-row and uncompressed rows, cursor positioning, the
// last band that declares fewer rows than it sends, white pages, and the
// rejection of what it does not understand.
#include "pcl/PclDecoder.h"

#include "common/TestStreams.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tw::decoders;
using namespace tw::decoders::test;

namespace {

// Job header as the colour encoder writes it: 300 dpi, A4 portrait, simplex.
QByteArray header(int resolution = 300, const char *page = "26a0o0S", bool colour = true)
{
    // The number helper's text goes into both the raster resolution and the unit of measure, so
    // one cursor unit is one canvas dot and the tests can use the same numbers for ESC * p and for
    // page.at.
    const QByteArray r = number(resolution);
    // The page argument continues the sequence begun by "&l1x", so it must start with a parameter
    // and end in an upper-case letter, which closes the sequence: "26a0o0S" gives ESC
    // "&l1x26a0o0S".
    QByteArray out = universalExit() + "@PJL ENTER LANGUAGE=PCL\r\n" + esc("E") + esc("*t") + r + "R" + esc("&u") + r + "D" +
        esc("*r0F") + esc("&l1x") + page;
    // Without this command monochromeMode keeps its unset value of -1, which the test of other
    // papers checks.
    if (colour)
        out += esc("&b0M");
    // The line spacing and top margin must come after the page size and orientation, because those
    // reset both. Ten lines of 1/48 inch make a margin of 10/48 inch.
    return out + esc("&l1c10E") + esc("&a10L");
}

// ESC E ejects a page that still carries marks. After a form feed nothing is marked, so it adds no
// page. The closing universal exit leaves the stream in job control, hence endsInJobControl.
QByteArray trailer() { return esc("E") + universalExit() + "@PJL EOJ\n" + universalExit(); }

// The first two data bytes are the colour space (2) and the pixel encoding (3); the rejection test
// changes each of them in turn.
const QByteArray colourSetup = bytes({0x1b, '*', 'v', '6', 'W', 2, 3, 0, 8, 8, 8});

// One raster row command: method, then the bytes.
struct Row {
    // The number sent with ESC * b # M; these tests use 0, 2 and 3 here.
    int method;
    // The row as already encoded for that method, not its pixels. Its size becomes the W count, so
    // an empty array sends "0W".
    QByteArray data;
};

// A colour raster block at the cursor: width w pixels, declared height n.
QByteArray colourBlockHere(int w, int n, const std::vector<Row> &rows)
{
    // Width, height and colour set-up have to precede ESC * r 1 A, since only row commands and the
    // end are accepted once raster graphics have started.
    QByteArray out = esc("*r") + number(w) + "s" + number(n) + "T" + colourSetup + esc("*r1A");
    // The method is restated for every row, so one block can mix methods; {3, two bytes} is sent
    // as ESC "*b3m2W" and the data.
    for (const Row &row : rows)
        out += esc("*b") + number(row.method) + "m" + number(row.data.size()) + "W" + row.data;
    return out + esc("*rC");
}

// The same at the absolute position (x, y), x and y not negative.
QByteArray colourBlock(int x, int y, int w, int n, const std::vector<Row> &rows)
{
    // A negative coordinate would be written with a minus sign and so be read as a relative move,
    // not as a position left of or above the origin.
    return esc("*p") + number(x) + "x" + number(y) + "Y" + colourBlockHere(w, n, rows);
}

QByteArray filled(int size, char value) { return QByteArray(size, value); }

PclJob decodeOk(const QByteArray &stream)
{
    // A failed decode is reported here but does not stop the calling test: EXPECT is used because
    // ASSERT cannot appear in a function that returns a value. The caller then gets an empty job,
    // so it must assert the page count before it indexes pages.
    QString error;
    std::optional<PclJob> job = decodePclJob(stream, &error);
    EXPECT_TRUE(job.has_value()) << error.toStdString();
    return job.value_or(PclJob{});
}

// The bytes of row `row` of a colour block placed at (0, 0), w pixels wide.
QByteArray rowBytes(const PclPage &page, int row, int w)
{
    // On a colour page the crop holds three bytes a pixel, so w = 2 gives six bytes. QByteArray
    // copies them, so the result outlives the local vector.
    const std::vector<uint8_t> pixels = page.crop(0, row, w, 1);
    return QByteArray(reinterpret_cast<const char *>(pixels.data()), qsizetype(pixels.size()));
}

} // namespace

TEST(PclDecoder, ReadsTheJobHeaderTrailerAndAColourBand)
{
    // Four RGB pixels, the last one white.
    const QByteArray row0 = bytes({10, 20, 30, 40, 50, 60, 70, 80, 90, 255, 255, 255});
    // The delta command byte 0x20 is 001 00000 in binary: the top three bits hold the run length
    // less one (2 bytes), the low five the offset (0). Bytes 0 and 1 become 1 and 2, and the other
    // ten come from row 0.
    const QByteArray page = colourBlock(100, 200, 4, 2, {{0, row0}, {3, bytes({0x20, 1, 2})}});
    const PclJob job = decodeOk(header() + page + "\x0c" + trailer());

    ASSERT_EQ(job.pages.size(), 1u);
    // The lines are kept without the "@PJL " prefix and without their line ends, whether CR LF or
    // LF alone.
    EXPECT_EQ(job.pjl, (QByteArrayList{"ENTER LANGUAGE=PCL", "EOJ"}));
    EXPECT_TRUE(job.endsInJobControl);
    const PclPage &p = job.pages[0];
    EXPECT_EQ(p.number, 1);
    EXPECT_EQ(p.channels, 3);
    EXPECT_EQ(p.resolution, 300);
    EXPECT_EQ(p.settings.rasterResolution, 300);
    EXPECT_EQ(p.settings.unitsPerInch, 300);
    EXPECT_EQ(p.settings.copies, 1);
    EXPECT_EQ(p.settings.pageSize, 26);
    EXPECT_EQ(p.settings.orientation, 0);
    EXPECT_EQ(p.settings.duplex, 0);
    EXPECT_EQ(p.settings.monochromeMode, 0);
    EXPECT_EQ(p.settings.lineSpacing48, 1);
    EXPECT_EQ(p.settings.topMarginLines, 10);
    // The exact value is 62.5 dots, so this also pins the rounding down.
    EXPECT_EQ(p.settings.topMarginDots, 62); // 10/48 inch at 300 dpi
    EXPECT_EQ(p.settings.leftMargin, 10);
    EXPECT_TRUE(p.settings.colour);

    ASSERT_EQ(p.blocks.size(), 1u);
    const PclRasterBlock &b = p.blocks[0];
    EXPECT_EQ(b.x, 100);
    EXPECT_EQ(b.y, 200);
    EXPECT_EQ(b.declaredWidth, 4);
    EXPECT_EQ(b.declaredHeight, 2);
    EXPECT_EQ(b.rowsSent, 2);
    // Methods 0 and 3 were used, so bits 0 and 3 are set.
    EXPECT_EQ(b.methods, (1u << 0) | (1u << 3));

    EXPECT_EQ(p.at(100, 200, 0), 10);
    // Pixel 2 of row 0 is bytes 6 to 8 (70, 80, 90), and channel 2 is the last of them.
    EXPECT_EQ(p.at(102, 200, 2), 90);
    EXPECT_EQ(p.at(99, 200, 0), 255); // left of the block: paper
    EXPECT_EQ(p.at(100, 201, 0), 1); // row 1 = row 0 with bytes 0, 1 replaced
    EXPECT_EQ(p.at(100, 201, 1), 2);
    EXPECT_EQ(p.at(100, 201, 2), 30);
    EXPECT_EQ(p.at(101, 201, 0), 40);
    EXPECT_EQ(p.at(100, 202, 0), 255); // below the block
}

TEST(PclDecoder, HeaderValuesOfOtherPapersOrientationsAndDuplex)
{
    // The fields follow the order of the letters in the string: "2a1o1S" is size 2, orientation 1,
    // duplex 1.
    struct Case {
        const char *page;
        int size, orientation, duplex;
    } cases[] = {{"2a1o1S", 2, 1, 1}, {"101a0o2S", 101, 0, 2}, {"46a1o0S", 46, 1, 0}};
    for (const Case &c : cases) {
        // No raster is sent: a form feed ejects an empty page too, and that page still carries the
        // settings.
        const PclJob job = decodeOk(header(600, c.page, false) + "\x0c" + trailer());
        ASSERT_EQ(job.pages.size(), 1u) << c.page;
        const PclSettings &s = job.pages[0].settings;
        EXPECT_EQ(s.pageSize, c.size) << c.page;
        EXPECT_EQ(s.orientation, c.orientation) << c.page;
        EXPECT_EQ(s.duplex, c.duplex) << c.page;
        EXPECT_EQ(s.monochromeMode, -1) << c.page;
        EXPECT_EQ(s.topMarginDots, 125) << c.page; // 10/48 inch at 600 dpi
    }
}

// Each case: the seed row (sent uncompressed), the method-3 rows after it,
// and the last row expected. Rows are 150 RGB pixels (450 bytes).
TEST(PclDecoder, DeltaRowCases)
{
    const int w = 150, length = 3 * w;
    const QByteArray seed = filled(length, 0x10);
    // Builds an expected row from a copy of the seed with the listed (byte index, value) pairs
    // replaced.
    auto with = [&](std::initializer_list<std::pair<int, int>> changes) {
        QByteArray row = seed;
        for (auto [index, value] : changes)
            row[index] = char(value);
        return row;
    };
    // A command byte holds the run length less one in its top three bits and the offset in its low
    // five. An offset of 31 is extended by the next byte, and each 255 by one more: 0x1f 0xff 0xa3
    // is 31 + 255 + 163 = 449, the last of 450 bytes. 0xe0 is the longest run, 8 bytes, so nine
    // changes need a second command with offset 0. 0x42 writes bytes 2 to 4; the following 0x01
    // skips byte 5 and writes byte 6.
    struct Case {
        const char *name;
        std::vector<QByteArray> deltas;
        QByteArray expected;
    } cases[] = {
        {"byte 0 changed", {bytes({0x00, 0xaa})}, with({{0, 0xaa}})},
        {"one byte after 31 unchanged", {bytes({0x1f, 0x00, 0xaa})}, with({{31, 0xaa}})},
        {"one byte after 286 unchanged", {bytes({0x1f, 0xff, 0x00, 0xaa})}, with({{286, 0xaa}})},
        {"offset 31 + 255 + 10", {bytes({0x1f, 0xff, 0x0a, 0xaa})}, with({{296, 0xaa}})},
        {"nine changed bytes as two runs",
         {bytes({0xe0, 1, 2, 3, 4, 5, 6, 7, 8, 0x00, 9})},
         with({{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 9}})},
        {"offsets count from the end of the previous run",
         {bytes({0x42, 1, 2, 3, 0x01, 9})},
         with({{2, 1}, {3, 2}, {4, 3}, {6, 9}})},
        {"offset 31 + 255 + 128", {bytes({0x1f, 0xff, 0x80, 0xaa})}, with({{414, 0xaa}})},
        {"last byte of the row", {bytes({0x1f, 0xff, 0xa3, 0x77})}, with({{449, 0x77}})},
        {"empty row repeats the seed", {QByteArray()}, seed},
        {"each row applies to the one before", {bytes({0x00, 0xaa}), bytes({0x01, 0xbb})}, with({{0, 0xaa}, {1, 0xbb}})},
    };
    for (const Case &c : cases) {
        // The seed goes first by method 0, so the deltas start from a known row and not from
        // zeros.
        std::vector<Row> rows{{0, seed}};
        for (const QByteArray &delta : c.deltas)
            rows.push_back({3, delta});
        // The declared height has to count the seed row as well, or the last delta row would be
        // clipped and read back as white.
        const int n = int(rows.size());
        const PclJob job = decodeOk(header() + colourBlock(0, 0, w, n, rows) + "\x0c" + trailer());
        ASSERT_EQ(job.pages.size(), 1u) << c.name;
        // Only the last row is compared, as the result of all the deltas in turn; hex keeps a
        // failure message readable.
        EXPECT_EQ(rowBytes(job.pages[0], n - 1, w).toHex(), c.expected.toHex()) << c.name;
    }
}

TEST(PclDecoder, UncompressedRowAfterDeltaRowsBecomesTheSeed)
{
    const int w = 2;
    const QByteArray a = bytes({1, 2, 3, 4, 5, 6}), b = bytes({9, 9, 9, 9, 9, 9});
    // The last delta, 0x05 then 1, has offset 5 and one byte, so it changes only the final byte of
    // its seed.
    const PclJob job = decodeOk(
        header() + colourBlock(0, 0, w, 4, {{0, a}, {3, bytes({0x00, 7})}, {0, b}, {3, bytes({0x05, 1})}}) + "\x0c" + trailer());
    ASSERT_EQ(job.pages.size(), 1u);
    EXPECT_EQ(rowBytes(job.pages[0], 1, w), bytes({7, 2, 3, 4, 5, 6}));
    EXPECT_EQ(rowBytes(job.pages[0], 2, w), b);
    // Had the uncompressed row not replaced the seed, this row would be 7, 2, 3, 4, 5, 1.
    EXPECT_EQ(rowBytes(job.pages[0], 3, w), bytes({9, 9, 9, 9, 9, 1}));
}

TEST(PclDecoder, PackBitsRows)
{
    // Literal run of 3, then 0x20 repeated 3 times: two pixels.
    const PclJob job =
        decodeOk(header() + colourBlock(0, 0, 2, 1, {{2, bytes({0x02, 1, 2, 3, 0xfe, 0x20})}}) + "\x0c" + trailer());
    ASSERT_EQ(job.pages.size(), 1u);
    // In PackBits a control byte n up to 127 announces n + 1 literal bytes, so 0x02 gives 3. Above
    // 128 it repeats the next byte 257 - n times, so 0xfe (254) gives 3.
    EXPECT_EQ(rowBytes(job.pages[0], 0, 2), bytes({1, 2, 3, 0x20, 0x20, 0x20}));
}

TEST(PclDecoder, LastBandDeclaresFewerRowsThanItSends)
{
    // Three page rows declared, five rows sent: the two below the page are
    // white in our encoder, and clipped in any case.
    const QByteArray black = filled(6, 0);
    // Each empty delta row repeats the black row, so all five rows sent are black, and an
    // unclipped fourth or fifth row would show up as 0.
    const PclJob job =
        decodeOk(header() + colourBlock(10, 20, 2, 3, {{0, black}, {3, {}}, {3, {}}, {3, {}}, {3, {}}}) + "\x0c" + trailer());
    ASSERT_EQ(job.pages.size(), 1u);
    const PclPage &p = job.pages[0];
    ASSERT_EQ(p.blocks.size(), 1u);
    EXPECT_EQ(p.blocks[0].declaredHeight, 3);
    EXPECT_EQ(p.blocks[0].rowsSent, 5);
    EXPECT_EQ(p.blocks[0].rowsPrinted, 3);
    // The third row, 20 + 2, is the last one printed.
    EXPECT_EQ(p.at(10, 22, 0), 0);
    EXPECT_EQ(p.at(10, 23, 0), 255);
    // 20 + 3: clipped rows do not make the canvas taller either.
    EXPECT_EQ(p.height, 23);
}

TEST(PclDecoder, GreyBandsOfOneBitRows)
{
    // Width 12 declared on 2-byte rows: the bits past column 12 are clipped.
    const QByteArray stream = header(300, "26a0o0S", false) + esc("*p0x0Y") + esc("*r12s2T") + esc("*b0M") + esc("*r1U") +
        esc("*r1A") + esc("*b2W") + bytes({0xf0, 0x0f}) + esc("*b2W") + bytes({0x81, 0xff}) + esc("*rC") + "\x0c" + trailer();
    const PclJob job = decodeOk(stream);
    ASSERT_EQ(job.pages.size(), 1u);
    const PclPage &p = job.pages[0];
    EXPECT_EQ(p.channels, 1);
    // The canvas takes the declared 12 pixels, not the 16 that two bytes hold.
    EXPECT_EQ(p.width, 12);
    // 0xf0 gives four black and four white pixels, and the upper half of 0x0f four more white
    // ones. In the second row 0x81 is black only at its ends, and the first four bits of 0xff are
    // black.
    const std::vector<uint8_t> expected{0, 0,   0,   0,   255, 255, 255, 255, 255, 255, 255, 255,
                                        0, 255, 255, 255, 255, 255, 255, 0,   0,   0,   0,   0};
    EXPECT_EQ(p.crop(0, 0, 12, 2), expected);
    // Column 12 is the first 1 bit in the lower half of 0x0f; it would be black if the row were
    // not clipped.
    EXPECT_EQ(p.at(12, 0), 255);
}

TEST(PclDecoder, CursorPositioning)
{
    const QByteArray dot = bytes({0, 0, 0});
    // Above and left of the origin (a signed value is a relative move), then
    // relative moves and decipoints (720 = one inch = 300 dots).
    const QByteArray stream = header() + esc("*p10x10Y") + esc("*p-70x-70Y") + colourBlockHere(1, 1, {{0, dot}}) +
        esc("*p+10x+5Y") + colourSetup + esc("*r1s1T") + esc("*r1A") + esc("*b3W") + dot + esc("*rC") + esc("&a720h1440V") +
        esc("*r1A") + esc("*b3W") + dot + esc("*rC") + esc("*p7Y") + esc("*r0A") + esc("*b3W") + dot + esc("*rC") + "\x0c" +
        trailer();
    const PclJob job = decodeOk(stream);
    ASSERT_EQ(job.pages.size(), 1u);
    const PclPage &p = job.pages[0];
    // The canvas grows left and up to hold position -60, and the origin records where stream
    // position 0 then lies. The at() calls below still take stream positions, negative ones
    // included.
    EXPECT_EQ(p.originX, 60);
    EXPECT_EQ(p.originY, 60);
    ASSERT_EQ(p.blocks.size(), 4u);
    // After a block of one declared row the cursor stands on the next row.
    const std::pair<int, int> places[] = {{-60, -60}, {-50, -54}, {300, 600}, {0, 7}};
    // In the second place y is -60 + 1 for the printed row + 5 = -54. In the fourth, ESC * r 0 A
    // starts at x = 0 although the cursor's x was last set to 300.
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(p.blocks[i].x, places[i].first) << i;
        EXPECT_EQ(p.blocks[i].y, places[i].second) << i;
        EXPECT_EQ(p.at(places[i].first, places[i].second), 0) << i;
    }
}

TEST(PclDecoder, YOffsetLeavesRowsBlankAndZeroesTheSeed)
{
    // The declared height of 4 covers one row, two skipped rows and the delta row, so the last is
    // not clipped.
    const QByteArray stream = header() + esc("*p0x0Y") + esc("*r1s4T") + colourSetup + esc("*r1A") + esc("*b0m3W") +
        bytes({5, 6, 7}) + esc("*b2Y") + esc("*b3m2W") + bytes({0x01, 9}) + esc("*rC") + "\x0c" + trailer();
    const PclJob job = decodeOk(stream);
    ASSERT_EQ(job.pages.size(), 1u);
    const PclPage &p = job.pages[0];
    // With the old seed 5, 6, 7 still in place, the pixel in row 3 would be 5, 9, 7 and not white.
    EXPECT_EQ(p.at(0, 0, 0), 5);
    EXPECT_EQ(p.at(0, 1, 0), 255); // skipped rows are not printed
    EXPECT_EQ(p.at(0, 2, 0), 255);
    // Applied to a zero seed: byte 1 given, byte 0 zero, byte 2 never given.
    EXPECT_EQ(p.at(0, 3, 0), 255);
    // 1 + 2 + 1: the skipped rows count as sent.
    EXPECT_EQ(p.blocks[0].rowsSent, 4);
}

TEST(PclDecoder, WhitePagesAndSeveralPages)
{
    const QByteArray dot = bytes({1, 2, 3});
    // Four form feeds make four pages: blank, marked, blank, and one blank page in a second job.
    // The resets in the trailers find no marked page and add none.
    const QByteArray stream =
        header() + "\x0c" + colourBlock(5, 5, 1, 1, {{0, dot}}) + "\x0c" + "\x0c" + trailer() + header() + "\x0c" + trailer();
    const PclJob job = decodeOk(stream);
    ASSERT_EQ(job.pages.size(), 4u);
    EXPECT_TRUE(job.pages[0].isBlank());
    EXPECT_TRUE(job.pages[0].blocks.empty());
    // A page without raster has no canvas, yet it still reports the resolution that was set.
    EXPECT_EQ(job.pages[0].width, 0);
    EXPECT_EQ(job.pages[0].resolution, 300);
    // Blank pages are numbered too, so the marked page is number 2.
    EXPECT_EQ(job.pages[1].number, 2);
    EXPECT_EQ(job.pages[1].at(5, 5, 2), 3);
    EXPECT_TRUE(job.pages[2].isBlank());
    EXPECT_TRUE(job.pages[3].isBlank());
}

TEST(PclDecoder, ResetEjectsAMarkedPage)
{
    // There is no form feed here; the ESC E that opens the trailer ejects the page.
    const QByteArray stream = header() + colourBlock(0, 0, 1, 1, {{0, bytes({0, 0, 0})}}) + trailer();
    const PclJob job = decodeOk(stream);
    ASSERT_EQ(job.pages.size(), 1u);
    EXPECT_EQ(job.pages[0].at(0, 0), 0);
}

TEST(PclDecoder, DecodePclGivesThePages)
{
    QString error;
    // Each form feed ejects a page of its own, even with nothing between them.
    const auto pages = decodePcl(header() + "\x0c" + "\x0c" + trailer(), &error);
    ASSERT_TRUE(pages.has_value()) << error.toStdString();
    EXPECT_EQ(pages->size(), 2u);
}

// Each stream is rejected with an error naming the offset and the command.
TEST(PclDecoder, RejectsWhatItDoesNotUnderstand)
{
    const QByteArray h = header();
    // Where the command under test begins; taken from the header's size so that the expected
    // offsets follow any change to the header.
    const qsizetype at = h.size();
    // Opens a block 2 pixels wide, so a row has 6 bytes: the delta 0x06 skips all six and its
    // one-byte run reaches byte 7.
    const QByteArray inRaster = esc("*p0x0Y") + esc("*r2s1T") + colourSetup + esc("*r1A");
    // Faults found while unpacking a row are reported at its first data byte, hence + 7 for the
    // seven bytes of ESC "*b3m3W"; a bad count or truncated data is reported at the start of the
    // command. The end-of-stream case adds six data bytes and gives + 13.
    const qsizetype rasterAt = at + inRaster.size();
    // In a combined sequence the error names only the failing part, with the prefix restored:
    // "*p0x1.5Y" is reported as ESC*p1.5Y. The oversized page sends no colour set-up or width, so
    // its 65535-byte row is 524280 one-bit pixels wide before 65000 rows are skipped. Offset 9 in
    // the job-control cases is the length of the universal exit before them.
    expectRejected(
        decodePclJob,
        {
            {h + esc("&k2G"), QStringLiteral("offset %1: ESC&k2G: command not understood").arg(at)},
            {h + esc("9"), QStringLiteral("offset %1: ESC9: escape sequence not understood").arg(at)},
            {h + "A", QStringLiteral("offset %1: A: byte 0x41").arg(at)},
            {h + "\r\n", QStringLiteral("offset %1: \\x0d: byte 0x0d").arg(at)},
            {h + esc("*b5M"), QStringLiteral("offset %1: ESC*b5M: compression method 5").arg(at)},
            {h + esc("*b1M"), QStringLiteral("offset %1: ESC*b1M: compression method 1").arg(at)},
            {h + bytes({0x1b, '*', 'v', '6', 'W', 2, 1, 8, 8, 8, 8}),
             QStringLiteral("offset %1: ESC*v6W: pixel encoding 1").arg(at)},
            {h + bytes({0x1b, '*', 'v', '6', 'W', 3, 3, 0, 8, 8, 8}),
             QStringLiteral("offset %1: ESC*v6W: colour space 3").arg(at)},
            {h + esc("*v18W") + filled(18, 0), QStringLiteral("offset %1: ESC*v18W: only the 6-byte").arg(at)},
            {h + esc("*r3U"), QStringLiteral("offset %1: ESC*r3U: only the single-plane").arg(at)},
            {h + esc("*b3W") + "abc", QStringLiteral("offset %1: ESC*b3W: raster data outside raster graphics").arg(at)},
            {h + esc("*p0x0Y") + esc("*r3A"), QStringLiteral("offset %1: ESC*r3A: raster start mode 3").arg(at + 7)},
            {h + esc("*r1A"), QStringLiteral("offset %1: ESC*r1A: raster graphics start before the cursor").arg(at)},
            {h + esc("*p+5X"), QStringLiteral("offset %1: ESC*p+5X: relative move before any absolute").arg(at)},
            {h + esc("*t720R"), QStringLiteral("offset %1: ESC*t720R: raster resolution 720").arg(at)},
            {h + esc("&l99A"), QStringLiteral("offset %1: ESC&l99A: page size 99").arg(at)},
            {h + esc("&u7D"), QStringLiteral("offset %1: ESC&u7D: unit of measure").arg(at)},
            {h + esc("*p0x1.5Y"), QStringLiteral("offset %1: ESC*p1.5Y: the value must be a whole number").arg(at)},
            {h + esc("*p12345678901X"), QStringLiteral("offset %1: ESC*p1234567890: number longer than 10 digits").arg(at)},
            {h + inRaster + esc("*b99999999W"),
             QStringLiteral("offset %1: ESC*b99999999W: row byte count out of range").arg(rasterAt)},
            {h + inRaster + esc("*b6W") + "ab",
             QStringLiteral("offset %1: ESC*b6W: truncated: 6 data bytes announced, 2 left").arg(rasterAt)},
            {h + inRaster + esc("*b3m3W") + bytes({0xe0, 1, 2}),
             QStringLiteral("offset %1: ESC*b3W: delta-row run of 8 bytes, the row has 2 left").arg(rasterAt + 7)},
            {h + inRaster + esc("*b3m2W") + bytes({0x1f, 0xff}),
             QStringLiteral("offset %1: ESC*b2W: delta-row offset bytes end").arg(rasterAt + 7)},
            {h + inRaster + esc("*b3m3W") + bytes({0x06, 1, 2}),
             QStringLiteral("offset %1: ESC*b3W: delta-row run reaches byte 7, past the row width of 6").arg(rasterAt + 7)},
            {h + inRaster + esc("*b2m2W") + bytes({0x03, 1}),
             QStringLiteral("offset %1: ESC*b2W: PackBits literal run of 4 bytes").arg(rasterAt + 7)},
            {h + inRaster + esc("*p0X"), QStringLiteral("offset %1: ESC*p0X: command inside raster graphics").arg(rasterAt)},
            {h + inRaster + "\x0c", QStringLiteral("offset %1: \\x0c: form feed inside raster graphics").arg(rasterAt)},
            {h + inRaster + esc("*b0m6W") + filled(6, 0),
             QStringLiteral("offset %1: end of stream: the stream ends inside raster graphics").arg(rasterAt + 13)},
            {h + inRaster + esc("*rC"), QStringLiteral("the stream ends with a marked page that was never ejected")},
            {h + esc("*p0x0Y") + esc("*r1A") + esc("*b65535W") + filled(65535, 1) + esc("*b65000Y"),
             QStringLiteral("ESC*b65000Y: the page's raster exceeds")},
            {h + esc("*p10"), QStringLiteral("offset %1: ESC*p10: truncated escape sequence").arg(at)},
            {h + "\x1b", QStringLiteral("offset %1: ESC: truncated escape sequence").arg(at)},
            {universalExit() + "@PJL INFO STATUS\n",
             QStringLiteral("offset 9: @PJL INFO STATUS: job-control command INFO is not understood")},
            {universalExit() + "@PJL ENTER LANGUAGE=PCLXL\r\n",
             QStringLiteral("offset 9: @PJL ENTER LANGUAGE=PCLXL: this decoder reads PCL, not PCLXL")},
            {universalExit() + "@PJL ENTER LANGUAGE=PCL",
             QStringLiteral("offset 9: @PJL ENTER LANGUAGE=PCL: job-control line without LF")},
            {universalExit() + esc("E"), QStringLiteral("offset 9: ESC: expected a job-control line")},
            {esc("%-1X"), QStringLiteral("offset 0: ESC%: escape sequence not understood")},
        });
}
