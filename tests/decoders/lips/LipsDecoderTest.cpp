// The LIPS reader on hand-built streams: the job header and trailer of the
// monochrome and colour encoders, bands with their moves, the short last
// band, white pages, paper sizes, and the rejection of what it does not
// understand.
#include "lips/LipsDecoder.h"

#include "common/TestStreams.h"

#include <gtest/gtest.h>

using namespace tw::decoders;
using namespace tw::decoders::test;

namespace {

const QByteArray st = esc("\\");

// The paper argument goes into the command verbatim, so "80;5100;3300" yields ESC[80;5100;3300p, a
// size code with two more values. The resolution r is written twice, in the job start and in the
// ESC[?7 command, and an image at another resolution than this one is rejected.
QByteArray header(int r = 300, bool colour = false, const QByteArray &paper = "14", bool duplex = false)
{
    const QByteArray res = number(r);
    QByteArray out = universalExit() + "@PJL CJLMODE\r\n" + "@PJL ENTER LANGUAGE=LIPS\r\n" + esc("%@") + esc("P41;") + res +
        ";0J" + st + esc(colour ? "[1\"p" : "[0\"p") + esc("<") + esc("[11h") + esc("[?7;") + res + " I" + esc("[") + paper + "p";
    if (duplex)
        out += esc("[2;0#x");
    return out;
}

// Closes the job with ESC P0J ST before the universal exit, because an exit inside an open job is
// an error. The EOJ line and a second exit follow, so a stream with this trailer ends in job
// control.
QByteArray trailer() { return esc("P0J") + st + universalExit() + "@PJL EOJ\n" + universalExit(); }

// The first image after this sequence is expected at row -60, at 300 and at 600 dots an inch
// alike. The tests count rows from there: a moveDown(128) leads to row 68.
QByteArray pageStart() { return esc("[1;1f") + esc("[60k"); }
QByteArray moveDown(int rows) { return esc("[") + number(rows) + "e"; }

// An image command as the encoders write it, with its data.
QByteArray image(int w, int rows, int r, const QByteArray &data, bool colour = false)
{
    // The byte count comes from the dimensions and not from data.size(), which lets a test
    // announce more than it sends: image(4, 2, 300, "abc") announces 8 bytes and carries 3. Colour
    // takes three bytes a pixel, so 2 x 1 gives 6.
    const int count = w * rows * (colour ? 3 : 1);
    return esc("[") + number(count) + ";" + number(w) + ";" + number(r) + ";0;" + number(rows) + ";" + number(w) + ";8;" +
        (colour ? "10" : "0") + ";0;1.r" + data;
}

LipsJob decodeOk(const QByteArray &stream)
{
    QString error;
    std::optional<LipsJob> job = decodeLipsJob(stream, &error);
    EXPECT_TRUE(job.has_value()) << error.toStdString();
    // An empty job is returned after a failure, so that the caller's ASSERT on the page count can
    // end the test; dereferencing the empty optional would be undefined. The EXPECT above has
    // already recorded the decoder's message.
    return job.value_or(LipsJob{});
}

} // namespace

TEST(LipsDecoder, MonochromeJobWithBandsAndAShortLastBand)
{
    // A page of 3 x 5 pixels in bands of 2 rows: bands of 2, 2 and 1 rows,
    // each followed by a move of a full band. Bytes count ink.
    const QByteArray band0 = bytes({255, 0, 128, 0, 0, 0});
    const QByteArray band1 = bytes({0, 10, 0, 0, 0, 0});
    const QByteArray band2 = bytes({1, 2, 3});
    const QByteArray stream = header() + pageStart() + image(3, 2, 300, band0) + moveDown(2) + image(3, 2, 300, band1) +
        moveDown(2) + image(3, 1, 300, band2) + moveDown(2) + "\x0c" + trailer();
    const LipsJob job = decodeOk(stream);
    EXPECT_EQ(job.pjl, (QByteArrayList{"CJLMODE", "ENTER LANGUAGE=LIPS", "EOJ"}));
    EXPECT_EQ(job.jobsEnded, 1);
    EXPECT_TRUE(job.endsInJobControl);
    ASSERT_EQ(job.pages.size(), 1u);
    const LipsPage &p = job.pages[0];
    const LipsSettings &s = p.settings;
    EXPECT_EQ(s.jobs, 1);
    EXPECT_EQ(s.jobResolution, 300);
    EXPECT_EQ(s.colourMode, 0);
    EXPECT_EQ(s.softResets, 1);
    EXPECT_TRUE(s.positioningUnits);
    EXPECT_EQ(s.sizeUnit, 300);
    EXPECT_EQ(s.paperSize, 14);
    EXPECT_EQ(s.paperName, "A4");
    EXPECT_FALSE(s.landscape);
    EXPECT_FALSE(s.duplex);

    EXPECT_EQ(p.channels, 1);
    EXPECT_EQ(p.resolution, 300);
    ASSERT_EQ(p.images.size(), 3u);
    EXPECT_EQ(p.images[0].y, -60);
    EXPECT_EQ(p.images[2].y, -56);
    EXPECT_EQ(p.images[2].rows, 1);
    // Ink becomes grey as 255 minus the byte: 255 gives 0, 128 gives 127 and 10 gives 245. The
    // list holds the two rows of band0, the two of band1 and the single row of band2.
    const std::vector<uint8_t> expected{0, 255, 127, 255, 255, 255, 255, 245, 255, 255, 255, 255, 254, 253, 252};
    EXPECT_EQ(p.crop(0, -60, 3, 5), expected);
    // Row -60 is the raster's first row, so row 0 lies 60 rows below its top. The height is 60 and
    // not 5 because the raster reaches down to row 0, past the last band.
    EXPECT_EQ(p.originY, 60);
    EXPECT_EQ(p.height, 60);
}

TEST(LipsDecoder, ColourJobWithDuplex)
{
    // Colour samples are expected back unchanged, 10 staying 10, whereas a monochrome byte counts
    // ink and is inverted. The second pixel is therefore white.
    const QByteArray rgb = bytes({10, 20, 30, 255, 255, 255});
    const QByteArray stream = header(600, true, "30", true) + pageStart() + moveDown(128) + image(2, 1, 600, rgb, true) +
        moveDown(128) + "\x0c" + trailer();
    const LipsJob job = decodeOk(stream);
    ASSERT_EQ(job.pages.size(), 1u);
    const LipsPage &p = job.pages[0];
    EXPECT_EQ(p.settings.colourMode, 1);
    EXPECT_EQ(p.settings.paperName, "Letter");
    EXPECT_TRUE(p.settings.duplex);
    EXPECT_EQ(p.channels, 3);
    EXPECT_EQ(p.at(0, 68, 0), 10);
    EXPECT_EQ(p.at(0, 68, 2), 30);
    EXPECT_EQ(p.at(1, 68, 1), 255);
}

TEST(LipsDecoder, PaperSizesAndOrientation)
{
    // The fields a and b are the expected custom dimensions, 0 for the named sizes. In these rows
    // the odd paper codes are the landscape ones: 15 against the 14 of the first test, 81 against
    // 80.
    struct Case {
        int r;
        const char *paper;
        int number;
        const char *name;
        bool landscape;
        int a, b;
    } cases[] = {
        {600, "15", 15, "A4", true, 0, 0},
        {600, "80;5100;3300", 80, "Custom", false, 5100, 3300},
        {600, "81;5100;3300", 81, "Custom", true, 5100, 3300},
        {300, "12", 12, "A3", false, 0, 0},
        {300, "33", 33, "Legal", true, 0, 0},
    };
    for (const Case &c : cases) {
        const LipsJob job = decodeOk(header(c.r, false, c.paper) + pageStart() + "\x0c" + trailer());
        ASSERT_EQ(job.pages.size(), 1u) << c.paper;
        const LipsSettings &s = job.pages[0].settings;
        EXPECT_EQ(s.paperSize, c.number) << c.paper;
        EXPECT_EQ(s.paperName, c.name) << c.paper;
        EXPECT_EQ(s.landscape, c.landscape) << c.paper;
        EXPECT_EQ(s.customA, c.a) << c.paper;
        EXPECT_EQ(s.customB, c.b) << c.paper;
        EXPECT_EQ(s.sizeUnit, c.r) << c.paper;
    }
}

TEST(LipsDecoder, WhitePageSendsOnlyPositioningAndThePageEnd)
{
    // Three pages in two jobs: moves without an image, a single dot of full ink, and an empty page
    // after a second header. Jobs are counted on across the trailer, so the third page sees job 2.
    const QByteArray stream = header() + pageStart() + moveDown(128) + moveDown(128) + moveDown(128) + "\x0c" + pageStart() +
        image(1, 1, 300, bytes({255})) + moveDown(128) + "\x0c" + trailer() + header() + pageStart() + "\x0c" + trailer();
    const LipsJob job = decodeOk(stream);
    ASSERT_EQ(job.pages.size(), 3u);
    EXPECT_TRUE(job.pages[0].isBlank());
    EXPECT_TRUE(job.pages[0].images.empty());
    // No image supplies a resolution on this page, so the 300 has to come from the job's settings.
    EXPECT_EQ(job.pages[0].resolution, 300);
    EXPECT_EQ(job.pages[1].number, 2);
    EXPECT_EQ(job.pages[1].at(0, -60), 0);
    EXPECT_TRUE(job.pages[2].isBlank());
    EXPECT_EQ(job.pages[2].settings.jobs, 2);
    EXPECT_EQ(job.jobsEnded, 2);
}

TEST(LipsDecoder, DecodeLipsGivesThePages)
{
    QString error;
    const auto pages = decodeLips(header() + pageStart() + "\x0c" + trailer(), &error);
    ASSERT_TRUE(pages.has_value()) << error.toStdString();
    EXPECT_EQ(pages->size(), 1u);
}

// Each stream is rejected with an error naming the offset and the command.
TEST(LipsDecoder, RejectsWhatItDoesNotUnderstand)
{
    // A fragment appended to h begins at offset h.size(). That is where the error must point: at
    // the first byte of the failing command, not at the byte where reading stopped.
    const QByteArray h = header();
    const qsizetype at = h.size();
    // With the start position set, images and moves are accepted, so these streams get as far as
    // the checks on image parameters, data length and page end.
    const QByteArray onPage = h + pageStart();
    const qsizetype pageAt = onPage.size();
    // This job start lacks the ESC[?7 command, so no size unit is known when the position arrives.
    const QByteArray mono = universalExit() + "@PJL ENTER LANGUAGE=LIPS\r\n" + esc("P41;300;0J") + st;
    const qsizetype monoAt = mono.size();
    // Some rows give offset, command and reason, others only the part of the message that matters.
    // The literal with \x05 is split before its f, since the hex escape would otherwise take the f
    // as a further digit. The offset pageAt + 1 accounts for the form feed before the universal
    // exit, and offset 9 is the length of a universal exit at the start of the stream.
    expectRejected(
        decodeLipsJob,
        {
            {h + esc("[5m"), QStringLiteral("offset %1: ESC[5m: control sequence not understood").arg(at)},
            {h + esc("[?7;300 J"), QStringLiteral("offset %1: ESC[?7;300 J: control sequence not understood").arg(at)},
            {h + esc("[99p"), QStringLiteral("offset %1: ESC[99p: paper size number 99").arg(at)},
            {h + esc("[80;5100p"), QStringLiteral("offset %1: ESC[80;5100p: paper size 80 takes 3 values").arg(at)},
            {h +
                 esc("[1\x05"
                     "f"),
             QStringLiteral("offset %1: ESC[1\\x05: control sequence with final byte 0x05").arg(at)},
            {h + esc("[12:3e"), QStringLiteral("offset %1: ESC[12:3e: parameter \"12:3\" not understood").arg(at)},
            {h + esc("[1234567890e"), QStringLiteral("parameter longer than 9 digits")},
            {h + esc("c"), QStringLiteral("offset %1: ESCc: escape sequence not understood").arg(at)},
            {h + "A", QStringLiteral("offset %1: A: byte 0x41").arg(at)},
            {h + "\x9b", QStringLiteral("offset %1: \\x9b: byte 0x9b").arg(at)},
            {h + esc("[10e"), QStringLiteral("offset %1: ESC[10e: relative move before any position").arg(at)},
            {h + image(1, 1, 300, bytes({0})),
             QStringLiteral("offset %1: ESC[1;1;300;0;1;1;8;0;0;1.r: raster image before any position").arg(at)},
            {onPage + esc("[4;2;300;0;1;2;8;0;0;1.r") + "abcd",
             QStringLiteral("offset %1: ESC[4;2;300;0;1;2;8;0;0;1.r: raster image announces 4 bytes for 2 x 1 grey").arg(pageAt)},
            {onPage + esc("[2;2;300;1;1;2;8;0;0;1.r") + "ab", QStringLiteral("raster image parameters not understood")},
            {onPage + esc("[2;2;300;0;1;2;8;0;1.r") + "ab", QStringLiteral("raster image takes 10 values")},
            {onPage + image(2, 1, 300, "ab", true),
             QStringLiteral("offset %1: ESC[6;2;300;0;1;2;8;10;0;1.r: colour image in a job that did not select colour")
                 .arg(pageAt)},
            {onPage + image(2, 1, 600, "ab"), QStringLiteral("image resolution 600 differs from the size unit 300")},
            {onPage + image(4, 2, 300, "abc"),
             QStringLiteral("offset %1: ESC[8;4;300;0;2;4;8;0;0;1.r: truncated: 8 data bytes announced, 3 left").arg(pageAt)},
            {onPage + image(1, 1, 300, "a"), QStringLiteral("the stream ends with a page that was never ended")},
            {onPage + image(1, 1, 300, "a") + esc("P0J") + st, QStringLiteral("LIPS job ends with a page that was never ended")},
            {onPage + "\x0c", QStringLiteral("the stream ends inside a LIPS job (ESC P0J ST missing)")},
            {onPage + "\x0c" + universalExit(),
             QStringLiteral("offset %1: ESC%-12345X: universal exit inside an open LIPS job").arg(pageAt + 1)},
            {mono + esc("[1;1f"), QStringLiteral("offset %1: ESC[1;1f: position before the size unit").arg(monoAt)},
            {h + esc("P1J") + st, QStringLiteral("offset %1: ESCP1JESC\\: job start or end parameters not understood").arg(at)},
            {h + esc("P41;300;0J") + st, QStringLiteral("LIPS job started inside an open job")},
            {h + esc("P0Jx") + st, QStringLiteral("device control string not understood")},
            {h + esc("P0J") + QByteArray(300, 'x'), QStringLiteral("device control string longer than 256 bytes")},
            {h + esc("P0J"), QStringLiteral("device control string without ST")},
            {h + esc("[1;1"), QStringLiteral("offset %1: ESC[1;1: truncated control sequence").arg(at)},
            {universalExit() + "@PJL ENTER LANGUAGE=PCL\r\n",
             QStringLiteral("offset 9: @PJL ENTER LANGUAGE=PCL: this decoder reads LIPS, not PCL")},
            {universalExit() + "@PJL INFO ID\n", QStringLiteral("job-control command INFO is not understood")},
            {universalExit() + "x", QStringLiteral("offset 9: x: expected a job-control line")},
            {esc("[1;1f"), QStringLiteral("offset 0: ESC: expected a job-control line")},
        });
}
