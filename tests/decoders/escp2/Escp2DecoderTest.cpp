// The ESC/P2 reader on hand-built streams: the job set-up, the eight
// interleaved passes of a band, colour planes, a band too short for a line,
// white pages, and the rejection of what it does not understand.
#include "escp2/Escp2Decoder.h"

#include "common/TestStreams.h"

#include <gtest/gtest.h>

using namespace tw::decoders;
using namespace tw::decoders::test;

namespace {

// Low byte first: 502 is 0x01F6 and becomes F6 01.
QByteArray word(int v) { return bytes({v & 0xff, v >> 8}); }

QByteArray packetExit() { return QByteArray("\x00\x00\x00\x1b\x01@EJL 1284.4\n@EJL     \n", 27); }

// The set-up of a 720-dpi job: units 1/720 inch, nozzles 1/90 inch apart.
QByteArray setup()
{
    // The reset must come first because it clears the settings. A0 05 is 1440 and 40 38 is 14400,
    // so a unit is 2/1440 inch, a dot 20/14400 inch, and the nozzles are 160 / 20 = 8 rows apart.
    return esc("@") + esc("(G") + bytes({1, 0, 1}) + esc("(U") + bytes({5, 0, 2, 2, 2, 0xA0, 5}) + esc("(e") +
        bytes({2, 0, 0, 0x10}) + esc("(D") + bytes({4, 0, 0x40, 0x38, 0xA0, 0x14});
}

QByteArray absolute(int y) { return esc("(V") + bytes({2, 0}) + word(y); }
QByteArray advance(int n) { return esc("(v") + bytes({2, 0}) + word(n); }
QByteArray horizontal(int x) { return esc("$") + word(x); }
// Does not compare the data with the announced size, so a test can send too little on purpose.
QByteArray transfer(int colour, int bytesPerLine, int lines, const QByteArray &data)
{
    return esc("i") + bytes({colour, 0, 2}) + word(bytesPerLine) + word(lines) + data;
}

// EXPECT is used since ASSERT needs a function returning void. On failure the caller gets an empty
// job, which is why tests assert the page count before they index a page.
Escp2Job decodeOk(const QByteArray &stream)
{
    QString error;
    std::optional<Escp2Job> job = decodeEscp2(stream, &error);
    EXPECT_TRUE(job.has_value()) << error.toStdString();
    return job.value_or(Escp2Job{});
}

} // namespace

TEST(Escp2Decoder, RebuildsAPlaneFromEightInterleavedPasses)
{
    // A band of 8 output rows, 8 dots wide (2 bytes a line), one line a
    // pass: pass p carries output row p, in which dot p is printed.
    QByteArray band = absolute(100);
    for (int p = 0; p < 8; ++p) {
        QByteArray line(2, 0);
        // For p = 5 this sets byte 1 to 0x40 >> 2 = 0x10, the value 01 at dot 5.
        line[p / 4] = char(0x40 >> (2 * (p % 4)));
        // The horizontal position is sent again for each pass because a transfer leaves it 8 dots
        // further right.
        band += horizontal(30) + transfer(0, 2, 1, line) + advance(1);
    }
    const Escp2Job job = decodeOk(packetExit() + setup() + band + "\x0c" + esc("@"));
    EXPECT_TRUE(job.packetModeExit);
    // One reset from the set-up and one after the form feed.
    EXPECT_EQ(job.resets, 2);
    ASSERT_EQ(job.pages.size(), 1u);
    const Escp2Page &page = job.pages[0];
    EXPECT_EQ(page.resolution, 720);
    EXPECT_EQ(page.used, (std::array<bool, inkCount>{true, false, false, false}));
    EXPECT_EQ(page.absolutePositions, std::vector<int>{100});
    // The move after the last pass counts too, though no transfer follows it; that is why the last
    // transfer is at 107 and not 108.
    EXPECT_EQ(page.moves, std::vector<int>(8, 1));
    ASSERT_EQ(page.transfers.size(), 8u);
    EXPECT_EQ(page.transfers[7].y, 107);
    EXPECT_EQ(page.transfers[7].x, 30);
    const DecodedRaster &black = page.planes[Black];
    // A printed dot reads 0 and an empty one 255. Only the diagonal is printed, 8 of 64 dots,
    // hence the coverage of 1/8.
    for (int row = 0; row < 8; ++row)
        for (int dot = 0; dot < 8; ++dot)
            EXPECT_EQ(black.at(30 + dot, 100 + row), dot == row ? 0 : 255) << row << ", " << dot;
    EXPECT_DOUBLE_EQ(black.coverage(30, 100, 8, 8), 1.0 / 8);
}

TEST(Escp2Decoder, PlacesLinesOneNozzleSpacingApartInEachColour)
{
    // Two lines a transfer land 8 rows apart; each colour has its plane; a
    // line moves the horizontal position past its dots.
    struct Case {
        int colour;
        int ink;
    } cases[] = {{4, Yellow}, {2, Cyan}, {1, Magenta}, {0, Black}};
    QByteArray band = absolute(0);
    for (const Case &c : cases)
        band += horizontal(4) + transfer(c.colour, 1, 2, bytes({0x55, 0x40}));
    // No position is sent first: black was the last colour, so this line starts where its transfer
    // ended, at 4 + 4 = 8, back on row 0.
    band += transfer(0, 1, 1, bytes({0x40}));
    const Escp2Job job = decodeOk(setup() + band + "\x0c" + esc("@"));
    ASSERT_EQ(job.pages.size(), 1u);
    const Escp2Page &page = job.pages[0];
    for (const Case &c : cases) {
        const DecodedRaster &plane = page.planes[c.ink];
        EXPECT_TRUE(page.used[c.ink]) << inkName(c.ink);
        EXPECT_EQ(plane.crop(4, 0, 4, 1), (std::vector<uint8_t>{0, 0, 0, 0})) << inkName(c.ink);
        EXPECT_EQ(plane.crop(4, 8, 4, 1), (std::vector<uint8_t>{0, 255, 255, 255})) << inkName(c.ink);
        // Rows 1 to 7 stay empty, which shows that the second line went to row 8 and not to row 1.
        EXPECT_DOUBLE_EQ(plane.coverage(4, 1, 4, 7), 0.0) << inkName(c.ink);
    }
    EXPECT_EQ(page.planes[Black].at(8, 0), 0);
    EXPECT_EQ(page.transfers.back().x, 8);
}

TEST(Escp2Decoder, ShortBandsWhitePagesAndWideLines)
{
    // A band of 3 rendered rows: n = 0 lines in every pass, so nothing but
    // positioning; then a white page; then a line of 502 bytes (2008 dots).
    QByteArray shortBand = absolute(0);
    // Transfers of 0 lines are still recorded, but they put nothing on the canvas.
    for (int p = 0; p < 8; ++p)
        shortBand += horizontal(30) + transfer(0, 2, 0, {}) + advance(1);
    QByteArray wide(502, 0);
    wide[0] = 0x40;
    // The two low bits of byte 500 are its fourth dot: 500 * 4 + 3 = 2003.
    wide[500] = 0x01; // dot 2003
    // The set-up is sent once for three pages, so this also checks that settings survive a form
    // feed.
    const QByteArray stream =
        setup() + shortBand + "\x0c" + "\x0c" + horizontal(0) + transfer(0, 502, 1, wide) + "\x0c" + esc("@");
    const Escp2Job job = decodeOk(stream);
    ASSERT_EQ(job.pages.size(), 3u);
    EXPECT_EQ(job.pages[0].transfers.size(), 8u);
    EXPECT_FALSE(job.pages[0].used[Black]);
    EXPECT_TRUE(job.pages[0].planes[Black].isBlank());
    EXPECT_TRUE(job.pages[1].transfers.empty());
    EXPECT_EQ(job.pages[2].number, 3);
    const DecodedRaster &black = job.pages[2].planes[Black];
    EXPECT_EQ(black.width, 2008);
    EXPECT_EQ(black.at(0, 0), 0);
    EXPECT_EQ(black.at(2003, 0), 0);
    // Of dots 2002 to 2007 only 2003 is printed.
    EXPECT_DOUBLE_EQ(black.coverage(2002, 0, 6, 1), 1.0 / 6);
}

TEST(Escp2Decoder, RecordsTheSetUp)
{
    // Ends without the closing reset of the other jobs, as that would put the settings back to
    // their defaults before they are checked.
    const Escp2Job job = decodeOk(setup() + "\x0c");
    const Escp2Settings &s = job.settings;
    EXPECT_FALSE(job.packetModeExit);
    EXPECT_TRUE(s.graphics);
    EXPECT_EQ(s.pageUnit, 2);
    EXPECT_EQ(s.verticalUnit, 2);
    EXPECT_EQ(s.horizontalUnit, 2);
    EXPECT_EQ(s.unitBase, 1440);
    EXPECT_EQ(s.dotSize, 0x10);
    EXPECT_EQ(s.rasterBase, 14400);
    EXPECT_EQ(s.nozzleSpacing, 160);
    EXPECT_EQ(s.dotWidth, 20);
}

TEST(Escp2Decoder, RejectsWhatItDoesNotUnderstand)
{
    const QByteArray h = setup();
    // Offset of the first command after the set-up, where most of the errors below must point.
    const qsizetype at = h.size();
    const QByteArray noGraphics =
        esc("@") + esc("(U") + bytes({5, 0, 2, 2, 2, 0xA0, 5}) + esc("(D") + bytes({4, 0, 0x40, 0x38, 0xA0, 0x14});
    // Units of 10/1440 inch against dots of 20/14400 inch: 10 * 14400 is not 20 * 1440, so the
    // grid test fails.
    const QByteArray coarse = esc("(U") + bytes({5, 0, 10, 10, 10, 0xA0, 5});
    // Each pair is a stream and its expected error text, often just a fragment. A truncation
    // message gives the bytes the step needs, not the shortfall: 3 of 4 data bytes still yield "4
    // more". 0x30 holds the value 3 at dot 1, and 0x02 the value 2 at dot 3. Sixteen moves of
    // 65535 make 1048560 rows, past the limit, and a spacing of 164 leaves 4 when divided by 20.
    expectRejected(
        decodeEscp2,
        {
            {h + esc("K"), QStringLiteral("offset %1: ESCK: escape sequence not understood").arg(at)},
            {h + esc("(c") + bytes({4, 0, 0, 0, 0, 0}),
             QStringLiteral("offset %1: ESC(c\\x04\\x00: escape sequence not understood").arg(at)},
            {h + esc("(G") + bytes({2, 0, 1, 1}),
             QStringLiteral("offset %1: ESC(G\\x02\\x00: takes 1 parameter bytes, not 2").arg(at)},
            {h + esc("(G") + bytes({1, 0, 0}), QStringLiteral("graphics mode 0 not understood")},
            {h + "\r", QStringLiteral("offset %1: \\x0d: byte 0x0d").arg(at)},
            {h + "A", QStringLiteral("offset %1: A: byte 0x41").arg(at)},
            {h + transfer(3, 1, 1, bytes({0})),
             QStringLiteral("offset %1: ESCi\\x03\\x00\\x02\\x01\\x00\\x01\\x00: colour 3 not understood").arg(at)},
            {h + esc("i") + bytes({0, 1, 2, 1, 0, 1, 0, 0}), QStringLiteral("compression 1 not understood")},
            {h + esc("i") + bytes({0, 0, 1, 1, 0, 1, 0, 0}), QStringLiteral("1 bits a dot not understood")},
            {h + transfer(0, 20000, 1, {}), QStringLiteral("lines of 20000 bytes exceed 16384")},
            {h + transfer(0, 2, 2, bytes({0, 0, 0})),
             QStringLiteral("offset %1: ESCi\\x00\\x00\\x02\\x02\\x00\\x02\\x00\\x00\\x00\\x00: truncated: 4 more bytes needed")
                 .arg(at)},
            {h + transfer(0, 1, 1, bytes({0x30})), QStringLiteral("line 0, dot 1: dot value 3 (only 0 and 1 are sent)")},
            {h + transfer(0, 1, 1, bytes({0x02})), QStringLiteral("dot 3: dot value 2")},
            {h + transfer(0, 1, 1, bytes({0x40})), QStringLiteral("the stream ends with a page that got dots but no FF")},
            {h + transfer(0, 1, 1, bytes({0x40})) + esc("@"), QStringLiteral("reset inside a page that got dots but no FF")},
            {noGraphics + transfer(0, 1, 1, bytes({0x40})), QStringLiteral("raster before graphics mode, units and raster base")},
            {esc("(V") + bytes({2, 0, 0, 0}),
             QStringLiteral("offset 0: ESC(V\\x02\\x00\\x00\\x00: vertical position before the units")},
            {h + coarse + absolute(0),
             QStringLiteral("units 10/1440 and 10/1440 inch and dots 20/14400 inch do not make one square grid")},
            {h + esc("(D") + bytes({4, 0, 0x40, 0x38, 0xA4, 0x14}) + horizontal(0),
             QStringLiteral("nozzle spacing 164/14400 inch is not a whole number of rows")},
            {h + advance(65535).repeated(16), QStringLiteral("vertical position beyond 1000000 rows")},
            {h + esc("(U") + bytes({5, 0, 2}), QStringLiteral("truncated: 5 more bytes needed")},
            {h + esc("$") + bytes({1}), QStringLiteral("truncated: 2 more bytes needed")},
            {h + esc(""), QStringLiteral("offset %1: ESC: truncated: 1 more bytes needed").arg(at)},
        });
}
