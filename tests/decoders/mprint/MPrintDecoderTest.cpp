// The MPrint reader on hand-built streams: mirrored lines turned back,
// blank lines, line lengths, several pages, and the rejection of what it
// does not understand.
#include "mprint/MPrintDecoder.h"

#include "common/TestStreams.h"

#include <gtest/gtest.h>

using namespace tw::decoders;
using namespace tw::decoders::test;

namespace {

// Six bytes long, which is why a command directly after it is reported at offset 6.
const QByteArray jobStart = esc("ia") + bytes({1}) + esc("@");
QByteArray start() { return bytes({'M', 0}); }
// The length goes out as 16 bits, low byte first: 14 data bytes give 0e 00, the bytes that the
// expected error texts show after the G.
QByteArray line(const QByteArray &data) { return "G" + bytes({int(data.size() & 0xff), int(data.size() >> 8)}) + data; }

MPrintJob decodeOk(const QByteArray &stream, int width)
{
    QString error;
    std::optional<MPrintJob> job = decodeMPrint(stream, width, &error);
    EXPECT_TRUE(job.has_value()) << error.toStdString();
    return job.value_or(MPrintJob{});
}

} // namespace

TEST(MPrintDecoder, MirroredLinesComeBackUnmirrored)
{
    // Content 12 dots wide in lines of 2 bytes: two top-margin lines, sent
    // dot 0 (page column 11) and dot 11 (column 0), a blank line.
    const QByteArray stream = jobStart + start() + "ZZ" + line(bytes({0x80, 0x10})) + line(bytes({0x00, 0x00})) + "Z" + "\x0c";
    const MPrintJob job = decodeOk(stream, 12);
    EXPECT_TRUE(job.rasterMode);
    EXPECT_EQ(job.resets, 1);
    ASSERT_EQ(job.pages.size(), 1u);
    const MPrintPage &page = job.pages[0];
    EXPECT_EQ(page.lineBytes, 2);
    EXPECT_EQ(page.printedLines, 2);
    EXPECT_EQ(page.blankLines, 3);
    EXPECT_EQ(page.leadingBlankLines, 2);
    EXPECT_EQ(page.width, 12);
    EXPECT_EQ(page.height, 5);
    EXPECT_EQ(page.channels, 1);
    EXPECT_EQ(page.resolution, 0);
    // Row 2 is the first printed line, after the two "Z" lines. In its data 0x80 is dot 0, and
    // 0x10 in the second byte is dot 8 + 3 = 11.
    for (int x = 0; x < 12; ++x)
        EXPECT_EQ(page.at(x, 2), x == 0 || x == 11 ? 0 : 255) << x;
    // The first 36 pixels are rows 0 to 2 at 12 columns. The other 24 are row 3, a printed line
    // without dots, and row 4, the trailing blank line.
    EXPECT_TRUE(std::vector<uint8_t>(page.pixels.begin() + 36, page.pixels.end()) == std::vector<uint8_t>(24, 255));

    // Without a content width the dots stay as sent.
    const MPrintJob asSent = decodeOk(stream, 0);
    // Two bytes a line make 16 columns, the four padding dots included.
    EXPECT_EQ(asSent.pages[0].width, 16);
    EXPECT_EQ(asSent.pages[0].at(0, 2), 0);
    EXPECT_EQ(asSent.pages[0].at(11, 2), 0);
    EXPECT_EQ(asSent.pages[0].at(15, 2), 255);
}

TEST(MPrintDecoder, WidthOf100DotsInLinesOf14Bytes)
{
    // Dot 99 is page column 0; dots 100 to 111 must stay empty.
    QByteArray data(14, 0);
    // Byte 12 starts at dot 96 and 0x10 is its fourth bit, hence 99; mirrored, that is column 100
    // - 1 - 99 = 0.
    data[12] = 0x10; // dot 99
    // Three form feeds make three pages: one printed line, one "Z", and a page with neither "M"
    // nor lines, which is still numbered but has no rows.
    const MPrintJob job = decodeOk(jobStart + start() + line(data) + "\x0c" + start() + "Z" + "\x0c" + "\x0c", 100);
    ASSERT_EQ(job.pages.size(), 3u);
    EXPECT_EQ(job.pages[0].at(0, 0), 0);
    EXPECT_DOUBLE_EQ(job.pages[0].coverage(0, 0, 100, 1), 0.01);
    EXPECT_TRUE(job.pages[1].isBlank());
    EXPECT_EQ(job.pages[1].blankLines, 1);
    EXPECT_EQ(job.pages[2].number, 3);
    EXPECT_EQ(job.pages[2].height, 0);
}

TEST(MPrintDecoder, RejectsWhatItDoesNotUnderstand)
{
    const QByteArray h = jobStart + start();
    const qsizetype at = h.size();
    QByteArray past(14, 0);
    // Byte 13 starts at dot 104 and 0x08 is its fifth bit.
    past[13] = 0x08; // dot 108
    // The lambda fixes the content width at 100. The first two rows share a stream and look for
    // different parts of one message, the command and the reason. A line of 12 bytes has 96 dots
    // and is too narrow, while one of 15 bytes is wide enough but differs from the 14 before it.
    expectRejected(
        [](const QByteArray &s, QString *e) { return decodeMPrint(s, 100, e); },
        {
            {h + line(past), QStringLiteral("offset %1: G\\x0e\\x00\\x00").arg(at)},
            {h + line(past), QStringLiteral("dot 108 is past the content width 100")},
            {h + line(QByteArray(12, 0)), QStringLiteral("a line of 96 dots is narrower than the content (100)")},
            {h + line(QByteArray(14, 0)) + line(QByteArray(15, 0)), QStringLiteral("a line of 15 bytes after lines of 14")},
            {h + "G" + bytes({0, 0}), QStringLiteral("a line of 0 bytes (1 to 8192)")},
            {h + "G" + bytes({14, 0}) + "abc",
             QStringLiteral("offset %1: G\\x0e\\x00abc: truncated: 14 more bytes needed, 3 left").arg(at)},
            {h + "G" + bytes({14}), QStringLiteral("truncated: 2 more bytes needed, 1 left")},
            {jobStart + "Z", QStringLiteral("offset 6: Z: a line before \"M\" 00")},
            {jobStart + line(QByteArray(14, 0)), QStringLiteral("a line before \"M\" 00")},
            {h + start(), QStringLiteral("a second \"M\" on one page")},
            {h + bytes({'M', 1}), QStringLiteral("offset %1: M\\x01: compression not understood").arg(at)},
            {esc("ia") + bytes({2}), QStringLiteral("offset 0: ESCia\\x02: mode not understood")},
            {esc("ib") + bytes({1}), QStringLiteral("escape sequence not understood")},
            {h + "Q", QStringLiteral("offset %1: Q: byte 0x51").arg(at)},
            {h + "Z", QStringLiteral("the stream ends with a page that was never ended (FF missing)")},
        });
}
