// The ESC/P reader on hand-built streams: 24-dot strips with their feeds and
// positions, colour planes, white pages, and the rejection of what it does
// not understand.
#include "escp/EscpDecoder.h"

#include "common/TestStreams.h"

#include <gtest/gtest.h>

using namespace tw::decoders;
using namespace tw::decoders::test;

namespace {

QByteArray word(int v) { return bytes({v & 0xff, v >> 8}); }
QByteArray strip(int x60, int colour, const QByteArray &columns)
{
    return esc("$") + word(x60) + esc("r") + bytes({colour}) + esc("*") + bytes({39}) + word(int(columns.size() / 3)) + columns;
}

EscpJob decodeOk(const QByteArray &stream)
{
    QString error;
    std::optional<EscpJob> job = decodeEscp(stream, &error);
    EXPECT_TRUE(job.has_value()) << error.toStdString();
    return job.value_or(EscpJob{});
}

} // namespace

TEST(EscpDecoder, RebuildsStripsBelowTheFeeds)
{
    // Feed 7/180 inch, then a black strip of two columns at 10/60 inch: the
    // first column has rows 0, 8 and 23, the second row 15; then a feed of
    // 24 and a yellow strip of one full column.
    const QByteArray first = bytes({0x80, 0x80, 0x01, 0x00, 0x01, 0x00});
    const QByteArray stream = esc("@") + esc("J") + bytes({7}) + strip(10, 0, first) + esc("J") + bytes({24}) +
        strip(10, 4, bytes({0xff, 0xff, 0xff})) + esc("J") + bytes({24}) + "\x0c" + esc("@");
    const EscpJob job = decodeOk(stream);
    EXPECT_EQ(job.resets, 2);
    ASSERT_EQ(job.pages.size(), 1u);
    const EscpPage &page = job.pages[0];
    EXPECT_EQ(page.feeds, (std::vector<int>{7, 24, 24}));
    ASSERT_EQ(page.strips.size(), 2u);
    EXPECT_EQ(page.strips[0].x, 30);
    EXPECT_EQ(page.strips[0].y, 7);
    EXPECT_EQ(page.strips[1].y, 31);
    EXPECT_EQ(page.strips[1].ink, Yellow);
    EXPECT_EQ(page.used, (std::array<bool, inkCount>{true, false, false, true}));
    const DecodedRaster &black = page.planes[Black];
    EXPECT_EQ(black.resolution, 180);
    for (int row = 0; row < 24; ++row) {
        EXPECT_EQ(black.at(30, 7 + row), row == 0 || row == 8 || row == 23 ? 0 : 255) << row;
        EXPECT_EQ(black.at(31, 7 + row), row == 15 ? 0 : 255) << row;
    }
    EXPECT_DOUBLE_EQ(page.planes[Yellow].coverage(30, 31, 1, 24), 1.0);
    EXPECT_DOUBLE_EQ(page.planes[Yellow].coverage(30, 30, 1, 1), 0.0);
}

TEST(EscpDecoder, InksPositionsAndWhitePages)
{
    // Each ink on its own plane; an image moves the position to its right;
    // a reset returns to black; a page without strips is white.
    const QByteArray stream = esc("@") + strip(0, 2, bytes({0x80, 0, 0})) + strip(1, 1, bytes({0x80, 0, 0})) + esc("*") +
        bytes({39, 1, 0, 0x80, 0, 0}) + esc("@") + esc("*") + bytes({39, 1, 0, 0x40, 0, 0}) + "\x0c" + "\x0c";
    const EscpJob job = decodeOk(stream);
    ASSERT_EQ(job.pages.size(), 2u);
    const EscpPage &page = job.pages[0];
    EXPECT_EQ(page.planes[Cyan].at(0, 0), 0);
    EXPECT_EQ(page.planes[Magenta].at(3, 0), 0);
    EXPECT_EQ(page.planes[Magenta].at(4, 0), 0);
    EXPECT_EQ(page.planes[Black].at(0, 1), 0);
    EXPECT_EQ(page.planes[Black].at(0, 0), 255);
    EXPECT_TRUE(job.pages[1].strips.empty());
    EXPECT_EQ(job.pages[1].used, (std::array<bool, inkCount>{}));
    EXPECT_EQ(job.pages[1].number, 2);
}

TEST(EscpDecoder, RejectsWhatItDoesNotUnderstand)
{
    const QByteArray h = esc("@");
    expectRejected(
        decodeEscp,
        {
            {h + esc("K") + bytes({1, 0, 0}), QStringLiteral("offset 2: ESCK: escape sequence not understood")},
            {h + esc("*") + bytes({33, 1, 0, 0, 0, 0}),
             QStringLiteral("offset 2: ESC*!\\x01\\x00: bit-image density 33 not understood")},
            {h + esc("r") + bytes({3}), QStringLiteral("offset 2: ESCr\\x03: ink 3 not understood")},
            {h + esc("*") + bytes({39, 2, 0, 0, 0, 0}),
             QStringLiteral("offset 2: ESC*'\\x02\\x00\\x00\\x00\\x00: truncated: 6 more bytes needed")},
            {h + esc("*") + bytes({39, 1, 0, 0x80, 0, 0}), QStringLiteral("the stream ends with a page that got dots but no FF")},
            {h + esc("J"), QStringLiteral("offset 2: ESCJ: truncated: 1 more bytes needed")},
            {h + esc("$") + bytes({1}), QStringLiteral("truncated: 2 more bytes needed")},
            {h + (esc("J") + bytes({255})).repeated(4000), QStringLiteral("vertical position beyond 1000000 dots")},
            {h + "\n", QStringLiteral("offset 2: \\x0a: byte 0x0a")},
            {h + "x", QStringLiteral("offset 2: x: byte 0x78")},
        });
}
