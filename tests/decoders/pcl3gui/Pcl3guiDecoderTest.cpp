// The PCL3GUI reader on hand-built streams: the job header, raw rows with
// their count bytes at every kind of width, coded rows, repeats and moves,
// both raster configurations and layouts, and the rejection of what it does
// not understand.
#include "pcl3gui/Pcl3guiDecoder.h"

#include "common/TestStreams.h"

#include <gtest/gtest.h>

using namespace tw::decoders;
using namespace tw::decoders::test;

namespace {

// Plain ints, so the shifts in pixel() and the index arithmetic of the tests need no casts.
struct Rgb {
    int r, g, b;
};

// 0, 8 bits of red, 8 of green, the top 7 of blue.
QByteArray pixel(Rgb p) { return bytes({p.r >> 1, (p.r & 1) << 7 | p.g >> 1, (p.g & 1) << 7 | p.b >> 1}); }

// Pixels with count bytes: after the first 8, a count per group of at most
// 255 (another follows a 255); a row under 8 pixels ends with a 0.
QByteArray rawPixels(const std::vector<Rgb> &pixels)
{
    // Builds the pixels and count bytes only; the caller puts the prefix of the wanted layout in
    // front.
    QByteArray out;
    const int w = int(pixels.size());
    for (int i = 0; i < std::min(w, 8); ++i)
        out += pixel(pixels[i]);
    // Up to eight pixels leave nothing, and the loop still runs once to write the required 0. With
    // 263 pixels, 255 are left: the first pass writes 255 and the second writes 0.
    int at = 8, left = std::max(0, w - 8);
    do {
        const int count = std::min(left, 255);
        out += char(count);
        for (int i = 0; i < count; ++i)
            out += pixel(pixels[at++]);
        left -= count;
        if (count < 255)
            break;
    } while (true);
    return out;
}

// High byte first, so 600 becomes 02 58.
QByteArray resolution(int r) { return bytes({r >> 8, r & 0xff}); }
// The numbers in "*g20W" and "*g12W" must equal the bytes that follow: a 4-byte head and 8 bytes
// for each component.
QByteArray configuration(bool twoComponents, int r = 600)
{
    if (twoComponents)
        return esc("*g20W") + bytes({6, 0x1f, 0, 2}) + resolution(r) + resolution(r) + bytes({9, 0, 1, 1}) + resolution(r) +
            resolution(r) + bytes({0x0a, 1, 0x20, 1});
    return esc("*g12W") + bytes({6, 7, 0, 1}) + resolution(r) + resolution(r) + bytes({0x0a, 1, 0x20, 1});
}

// Contains two resets, two configuration blocks and the &lH command twice with different values,
// so a test can check the order of the lists and that the last value wins. The raster
// configuration comes last, directly before the page.
QByteArray header(bool twoComponents = true)
{
    return esc("E") + universalExit() + "@PJL ENTER LANGUAGE=PCL3GUI\r\n" + esc("E") + esc("*o5W") + bytes({0x0b, 9, 0, 0, 4}) +
        esc("&l1H") + esc("&l0S") + esc("*r4800S") + esc("&l0M") + esc("*o5W") + bytes({0x0d, 3, 0, 3, 0xec}) + esc("&l0E") +
        esc("&l0L") + esc("&u600D") + esc("&l26A") + esc("*o1M") + esc("&l-2H") + esc("&l0O") + configuration(twoComponents);
}
// Leaves the second *b sequence open on purpose: rows and moves are appended as bare lower-case
// pairs until pageEnd() closes it.
QByteArray pageStart(int y = 40) { return esc("*r1A") + esc("*b") + number(y) + "Y" + esc("*b"); }
// The first "0M" ends the open *b sequence with its upper-case M. The second stands outside any
// sequence and is what the decoder stores in closingText.
QByteArray pageEnd() { return QByteArray("0M0M") + esc("*rC") + "\x0c"; }
// Adds the third reset and leaves the stream in job control after the last universal exit.
QByteArray trailer() { return esc("E") + universalExit() + "@PJL EOJ\n" + universalExit(); }
// A piece of an open *b sequence, not a complete command. Pass plane as false with the
// one-component configuration, which accepts no "0v".
QByteArray row(const QByteArray &data, bool plane = true) { return (plane ? "0v" : "") + number(data.size()) + "w" + data; }

// On failure the error text is reported and an empty job returned, so the test carries on. Callers
// therefore assert the number of pages before they index into them.
Pcl3guiJob decodeOk(const QByteArray &stream)
{
    QString error;
    std::optional<Pcl3guiJob> job = decodePcl3gui(stream, &error);
    EXPECT_TRUE(job.has_value()) << error.toStdString();
    return job.value_or(Pcl3guiJob{});
}

// The blue values 130 and 254 are even with their top bit set, so they come back as 131 and 255;
// the other channels return unchanged.
const Rgb red{255, 0, 0}, grey{128, 129, 130}, blue{0, 1, 254};

} // namespace

TEST(Pcl3guiDecoder, RawCodedRepeatedAndMovedRows)
{
    const QByteArray raw = bytes({0x1f, 0x0f}) + rawPixels({red, grey, blue});
    // The first command, 0, is sent as 0x18 in the prefix, and the later ones stand as plain zeros
    // between the pixels.
    const QByteArray coded = bytes({0x18, 0x0f}) + pixel(blue) + bytes({0}) + pixel(red) + bytes({0}) + pixel(grey);
    // Command 0x81 stands for three equal pixels, which matches the width of the rows before it.
    const QByteArray run = bytes({0x81 + 0x18, 0x0f}) + pixel(grey);
    // The rows land at 40, 41 and 42. The next would be 43, and the move of 5 takes the last one
    // to 48.
    const QByteArray stream = header() + pageStart() + row(raw) + row(coded) + "0v0w" + "5y" + row(run) + pageEnd() + trailer();
    const Pcl3guiJob job = decodeOk(stream);
    EXPECT_EQ(job.pjl, (QByteArrayList{"ENTER LANGUAGE=PCL3GUI", "EOJ"}));
    // Two resets come from the header and one from the trailer.
    EXPECT_EQ(job.resets, 3);
    EXPECT_TRUE(job.endsInJobControl);
    EXPECT_EQ(job.commands,
              (QByteArrayList{"&l1H", "&l0S", "*r4800S", "&l0M", "&l0E", "&l0L", "&u600D", "&l26A", "*o1M", "&l-2H", "&l0O"}));
    // The header sends 1 first and -2 later.
    EXPECT_EQ(job.values.value("&lH"), -2);
    EXPECT_EQ(job.values.value("&lA"), 26);
    EXPECT_EQ(job.configurations, (QByteArrayList{bytes({0x0b, 9, 0, 0, 4}), bytes({0x0d, 3, 0, 3, 0xec})}));
    EXPECT_EQ(job.components, 2);
    EXPECT_EQ(job.resolution, 600);
    EXPECT_EQ(job.rasterConfiguration.size(), 20);
    ASSERT_EQ(job.pages.size(), 1u);
    const Pcl3guiPage &page = job.pages[0];
    EXPECT_EQ(page.rowWidth, 3);
    EXPECT_FALSE(page.layoutTwo);
    EXPECT_EQ(page.moves, (std::vector<int>{40, 5}));
    EXPECT_EQ(page.closingText, "0M");
    ASSERT_EQ(page.rows.size(), 4u);
    EXPECT_EQ(page.rows[0].form, Pcl3guiRow::Raw);
    EXPECT_EQ(page.rows[1].form, Pcl3guiRow::Coded);
    EXPECT_EQ(page.rows[2].form, Pcl3guiRow::Repeat);
    EXPECT_EQ(page.rows[3].y, 48);
    // Counts the two prefix bytes, nine bytes of pixels and the final 0.
    EXPECT_EQ(page.rows[0].dataBytes, 12);
    EXPECT_EQ(page.resolution, 600);
    EXPECT_EQ(page.channels, 3);
    // Blue keeps its top 7 bits, the lowest repeating the top one.
    EXPECT_EQ(page.crop(0, 40, 3, 1), (std::vector<uint8_t>{255, 0, 0, 128, 129, 131, 0, 1, 255}));
    // Rows 41 and 42 are equal because the second is the repeat of the coded row.
    EXPECT_EQ(page.crop(0, 41, 3, 2),
              (std::vector<uint8_t>{0, 1, 255, 255, 0, 0, 128, 129, 131, 0, 1, 255, 255, 0, 0, 128, 129, 131}));
    // The move skipped rows 43 to 47, which read as white: one pixel of three channels in each of
    // five rows.
    EXPECT_EQ(page.crop(0, 43, 1, 5), std::vector<uint8_t>(15, 255));
    EXPECT_EQ(page.crop(0, 48, 3, 1), (std::vector<uint8_t>{128, 129, 131, 128, 129, 131, 128, 129, 131}));
}

TEST(Pcl3guiDecoder, CountBytesAtEveryKindOfWidth)
{
    // The widths sit around the points where the count bytes change: 8 for the first count, 263
    // for the first 255 and 518 for the second.
    for (int w : {1, 2, 7, 8, 9, 254, 255, 262, 263, 264, 270, 510, 518, 519, 600}) {
        std::vector<Rgb> pixels;
        // Blue stays even, so halving the decoded value gives i % 100 back whatever its lowest bit
        // became. Red and blue repeat at different intervals, which helps to show a shifted pixel.
        for (int i = 0; i < w; ++i)
            pixels.push_back({i & 0xff, (i >> 8) * 50, 2 * (i % 100)});
        const QByteArray data = bytes({0x1f, 0x0f}) + rawPixels(pixels);
        // Two prefix bytes, the pixels, one count for each full 255 after the first eight, and a
        // last count. At 600 pixels that makes three counts: 255, 255 and 82. Below eight the
        // division rounds to 0, which leaves the single final 0.
        EXPECT_EQ(data.size(), 2 + 3 * w + (w - 8) / 255 + 1) << w;
        const Pcl3guiJob job = decodeOk(header() + pageStart(0) + row(data) + pageEnd() + trailer());
        ASSERT_EQ(job.pages.size(), 1u) << w;
        const Pcl3guiPage &page = job.pages[0];
        ASSERT_EQ(page.rowWidth, w);
        EXPECT_EQ(page.at(w - 1, 0, 0), (w - 1) & 0xff) << w;
        EXPECT_EQ(page.at(w - 1, 0, 2) >> 1, (w - 1) % 100) << w;
    }
}

TEST(Pcl3guiDecoder, LongRunsOneComponentAndLayoutTwo)
{
    // 300 equal pixels: 87, the pixel, 255, 36. With the 12-byte
    // configuration rows come without "0v"; layout 2 rows carry 07 (raw) or
    // the bare command bytes (coded).
    const QByteArray run = bytes({0x87}) + pixel(grey) + bytes({255, 36});
    const QByteArray raw = bytes({0x07}) + rawPixels(std::vector<Rgb>(300, red));
    // The rows land at 20, 21 and 22. The closing "0w" repeats the raw red row, again without a
    // plane.
    const QByteArray stream = header(false) + pageStart(20) + row(run, false) + row(raw, false) + "0w" + pageEnd() + trailer();
    const Pcl3guiJob job = decodeOk(stream);
    EXPECT_EQ(job.components, 1);
    ASSERT_EQ(job.pages.size(), 1u);
    const Pcl3guiPage &page = job.pages[0];
    EXPECT_TRUE(page.layoutTwo);
    EXPECT_EQ(page.rowWidth, 300);
    // The last pixel of the run shows that both count bytes were added to the 9; its blue of 130
    // reads back as 131.
    EXPECT_EQ(page.at(299, 20, 2), 131);
    EXPECT_EQ(page.at(299, 22, 0), 255);
    EXPECT_EQ(page.rows[2].form, Pcl3guiRow::Repeat);
}

TEST(Pcl3guiDecoder, RejectsWhatItDoesNotUnderstand)
{
    // Ends inside an open *b sequence, so the cases below can append bare values and commands.
    const QByteArray h = header() + pageStart();
    // The offset of the first byte a case adds. An error in a row after "0v" is expected at 2
    // bytes further, where the row's value starts. When nothing is added, the error names the
    // start of the open sequence, 3 bytes back at its ESC.
    const qsizetype at = h.size();
    // The one-component variant, for which the "0v" that row() writes is itself the error.
    const QByteArray one = header(false) + pageStart();
    // A valid row of 12 bytes; the cases cut it short, leave out its plane or follow it with a row
    // that does not match.
    const QByteArray raw3 = bytes({0x1f, 0x0f}) + rawPixels({red, grey, blue});
    // Each stream is sound up to the part under test, so the expected text belongs to that part
    // and not to an earlier error.
    expectRejected(
        decodePcl3gui,
        {
            {h + "0v" + "4w" + bytes({0x42, 0x0f, 0, 0}),
             QStringLiteral("offset %1: 4wB\\x0f\\x00\\x00: row prefix 0x42 not understood").arg(at + 2)},
            {h + "5w" + raw3.left(5), QStringLiteral("row without the empty plane before it")},
            {one + row(raw3), QStringLiteral("plane data not understood")},
            {h + "0v0w", QStringLiteral("repeat of a row with no row before it on the page")},
            {h + row(bytes({0x1f, 0x0f}) + pixel(red) + pixel(red)),
             QStringLiteral("a raw row of 6 bytes is not pixels and a final count 0")},
            {h + row(bytes({0x1f, 0x0f}) + pixel(red) + bytes({1})), QStringLiteral("a raw row of 4 bytes is not pixels")},
            {h + row(bytes({0x1f, 0x0f}) + rawPixels(std::vector<Rgb>(9, red)).chopped(3)),
             QStringLiteral("count 1 at pixel 8 runs past the row's 25 bytes")},
            {h + row(bytes({0x1f, 0x0f}) + rawPixels(std::vector<Rgb>(9, red)) + "x"),
             QStringLiteral("1 bytes after the raw row's last group")},
            {h + row(bytes({0x1f, 0x0f}) + bytes({0x80, 0, 0, 0})), QStringLiteral("pixel 0 has its top bit set")},
            {h + row(bytes({0x18, 0x0f}) + pixel(red) + bytes({0x88}) + pixel(red)),
             QStringLiteral("coded row command 0x88 at pixel 1 not understood")},
            {h + row(bytes({0x18, 0x0f}) + pixel(red) + bytes({0x80, 1})),
             QStringLiteral("command 0x80 at pixel 1 runs past the row's data")},
            {h + row(bytes({0x9f, 0x0f}) + pixel(red) + bytes({255})),
             QStringLiteral("run count at pixel 0 runs past the row's data")},
            {h + row(raw3) + row(bytes({0x07}) + rawPixels({red, grey, blue})),
             QStringLiteral("a row in the other layout's prefix form")},
            {h + row(raw3) + row(bytes({0x1f, 0x0f}) + rawPixels({red})), QStringLiteral("a row of 1 pixels after rows of 3")},
            {h + "0v5w" + "abc", QStringLiteral("truncated: 5 more bytes needed, 3 left")},
            {h + "0v", QStringLiteral("truncated command")},
            {h + "0v12345678901w", QStringLiteral("value longer than 10 digits")},
            {h + "0x", QStringLiteral("command not understood")},
            {h + "0v\x01", QStringLiteral("parameter character 0x01 not understood")},
            {header() + esc("*b0v3w") + "abc", QStringLiteral("raster command outside raster graphics")},
            {header() + esc("*r1A") + esc("*r1A"), QStringLiteral("raster graphics started twice")},
            {header() + esc("*rC"), QStringLiteral("end of raster graphics that did not start")},
            {esc("E") + universalExit() + "@PJL ENTER LANGUAGE=PCL3GUI\n" + esc("*r1A") + esc("*b3w") + "abc",
             QStringLiteral("row before the raster configuration")},
            {header() + esc("*g4W") + bytes({6, 0, 0, 1}), QStringLiteral("raster configuration not understood")},
            {header() + esc("*g12W") + bytes({6, 7, 0, 1, 2, 0x58, 2, 0x57, 0x0a, 1, 0x20, 1}),
             QStringLiteral("resolution 600 x 599 not understood")},
            {header() + esc("&k2G"), QStringLiteral("command not understood")},
            {header() + esc("Y"), QStringLiteral("escape sequence not understood")},
            {header() + "0M", QStringLiteral("byte 0x30")},
            {h + "0M" + "0M" + "\x0c", QStringLiteral("end of page inside raster graphics")},
            {h + row(raw3) + "0M0M" + esc("*rC"), QStringLiteral("the stream ends with a page that was never ended")},
            {h, QStringLiteral("offset %1: ESC*b: truncated command").arg(at - 3)},
            {h + row(raw3) + "0M", QStringLiteral("the stream ends inside raster graphics")},
            {h + row(raw3) + "0M" + esc("E"), QStringLiteral("reset inside raster graphics")},
            {esc("E") + universalExit() + "@PJL ENTER LANGUAGE=PCL\r\n", QStringLiteral("this decoder reads PCL3GUI, not PCL")},
        });
}
