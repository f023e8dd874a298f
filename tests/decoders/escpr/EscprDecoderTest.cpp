// Streams built by hand from the ESC/P-R byte layout, read back by the decoder.
#include "decoders/escpr/EscprDecoder.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tw::decoders;

namespace {

// Builds the bytes from a list of integers rather than a string literal, so zero bytes can stand
// anywhere. Each value is narrowed to one char: 0xce and -50 give the same byte.
QByteArray raw(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out += char(v);
    return out;
}
// High byte first. The shift binds tighter than the mask, so 2976 (0x0ba0) gives 0b a0, and a
// negative value is cut to its low 16 bits in two's complement.
QByteArray be16(int v) { return raw({v >> 8 & 0xff, v & 0xff}); }
// Joins two big-endian halves. The 64-bit parameter lets an unsigned 32-bit link identifier pass
// without turning negative; bits above 32 are dropped.
QByteArray be32(qint64 v) { return be16(int(v >> 16 & 0xffff)) + be16(int(v & 0xffff)); }
// Low byte first, the opposite of be32. Only the payload length of an ESC/P-R command uses it;
// numbers inside the payload go through be16 and be32.
QByteArray le32(qint64 v) { return raw({int(v & 0xff), int(v >> 8 & 0xff), int(v >> 16 & 0xff), int(v >> 24 & 0xff)}); }

// ESC, letter, little-endian 4-byte length of the payload, name, payload.
QByteArray command(char letter, const char *name, const QByteArray &payload)
{
    // The length counts the payload alone, not the four-letter name after it. A raw row of one RGB
    // pixel has 7 bytes of fields and 3 of data, so it announces 10.
    return QByteArray("\x1b") + letter + le32(payload.size()) + name + payload;
}

// The explicit size 5 keeps the three leading zero bytes, at which a plain literal would end. With
// the two text lines of 12 and 10 bytes this makes 27.
const QByteArray kPacketModeExit = QByteArray("\x00\x00\x00\x1b\x01", 5) + "@EJL 1284.4\n@EJL     \n";
const QByteArray kReset("\x1b@");
// The little-endian count 8 covers the zero byte after it and the seven letters of the name. The
// two ESC/P-R entries below count the same way: 6 for "ESCPR" and 7 for "ESCPRJ".
const QByteArray kEnterRemote = QByteArray("\x1b(R\x08\x00\x00", 6) + "REMOTE1";
const QByteArray kExitRemote("\x1b\x00\x00\x00", 4);
const QByteArray kJobStart = QByteArray("JS\x04\x00\x00\x00\x00\x00", 8);
// The length 0x0e is 14: six zero bytes written here plus the eight letters of "ESCPRLib". A
// different name needs a different length.
const QByteArray kJobName = QByteArray("JH\x0e\x00\x00\x00\x00\x00\x00\x00", 10) + "ESCPRLib";
const QByteArray kHd = QByteArray("HD\x03\x00\x00\x03\x04", 7);
const QByteArray kEnterEscpr = QByteArray("\x1b(R\x06\x00\x00", 6) + "ESCPR";
const QByteArray kEnterEscprJpeg = QByteArray("\x1b(R\x07\x00\x00", 6) + "ESCPRJ";
const QByteArray kStartPage = QByteArray("\x1bp\x00\x00\x00\x00", 6) + "sttp";
QByteArray endPage(int flag) { return QByteArray("\x1bp\x01\x00\x00\x00", 6) + "endp" + char(flag); }
// Adds up to 34 bytes: 10 for "endj", 2 for the reset, 13 for entering remote mode, 5 for "JE" and
// 4 for the exit. A rejection case cuts it after byte 25, exactly between remote-mode entry and
// "JE", so the order and sizes matter there.
const QByteArray kTrailer = QByteArray("\x1bj\x00\x00\x00\x00", 6) + "endj" + "\x1b@" + QByteArray("\x1b(R\x08\x00\x00", 6) +
    "REMOTE1" + QByteArray("JE\x01\x00\x00", 5) + QByteArray("\x1b\x00\x00\x00", 4);

// 2026-12-12 18:11:46
const QByteArray kTime = QByteArray("TI\x08\x00\x00", 5) + raw({0x07, 0xea, 12, 12, 18, 11, 46});

// Seven single-byte settings, of which the second (quality, 1) and the last (plane) are the ones
// that can be non-zero, then the palette size in bytes, not entries: three colours announce 9.
// Without a palette the payload is 9 bytes.
QByteArray setq(int plane = 0, const QByteArray &palette = {})
{
    return command('q', "setq", raw({0, 1, 0, 0, 0, 0, plane}) + be16(palette.size()) + palette);
}

// The paper stays at 2976 x 4209 whatever printable area is asked for, so tests can use rasters of
// a few pixels. Offsets are masked to 16 bits: -42 is sent as 0xffd6.
QByteArray setj(int width, int height, int top = 42, int left = 42)
{
    return command('j', "setj",
                   be32(2976) + be32(4209) + be16(top & 0xffff) + be16(left & 0xffff) + be32(width) + be32(height) + raw({0, 0}));
}

// The parts stand in the order the decoder is expected to meet them. Rejection cases add up the
// size of this header to find the offset an error must name, so they follow any change made here.
QByteArray remoteHeader(const QByteArray &extra = {})
{
    return kPacketModeExit + kReset + kEnterRemote + kTime + kJobStart + kJobName + kHd + extra + kExitRemote;
}

// Header of a small RGB job whose printable area is width x height pixels.
QByteArray header(int width = 6, int height = 4) { return remoteHeader() + kEnterEscpr + setq() + setj(width, height); }

// The data length is sent twice: inside the payload as two big-endian bytes, and within the
// command length, which is 7 larger. Cases where the two disagree have to call command directly.
QByteArray row(int x, int y, int compression, const QByteArray &data)
{
    return command('d', "dsnd", be16(x) + be16(y) + char(compression) + be16(data.size()) + data);
}

const QByteArray kRed = raw({255, 0, 0});
const QByteArray kGreen = raw({0, 255, 0});
const QByteArray kBlue = raw({0, 0, 255});
const QByteArray kWhite = raw({255, 255, 255});

// Turns three bytes into the type that EscprPage::pixel returns. The casts are needed because char
// may be signed, in which case 255 would be held as -1. The argument must hold at least three
// bytes.
std::array<std::uint8_t, 3> rgb(const QByteArray &pixel)
{
    return {std::uint8_t(pixel[0]), std::uint8_t(pixel[1]), std::uint8_t(pixel[2])};
}

// A failed decode is recorded with its message, and an empty job comes back so the caller can go
// on. That job has no pages, so a test must assert the page count before it indexes pages.
EscprJob decodeOk(const QByteArray &stream)
{
    QString error;
    auto job = decodeEscpr(stream, &error);
    EXPECT_TRUE(job) << error.toStdString();
    return job ? *job : EscprJob{};
}

// Returns the message for the caller to examine. If the stream decodes after all, the failure is
// recorded here and the caller still receives whatever the string holds.
QString decodeError(const QByteArray &stream)
{
    QString error;
    EXPECT_FALSE(decodeEscpr(stream, &error));
    return error;
}

} // namespace

// Spells out "setq" and "setj" in full instead of using the helpers, so for these two commands the
// decoder is checked against bytes that do not depend on be16, be32 or command. The job has no
// pages, which is valid.
TEST(EscprDecoder, ReadsTheJobHeaderAndTheThirtyFourByteTrailer)
{
    // An A4 job with standard borders, written out byte by byte.
    const QByteArray setqBytes =
        QByteArray("\x1bq\x09\x00\x00\x00", 6) + "setq" + QByteArray("\x00\x01\x00\x00\x00\x00\x00\x00\x00", 9);
    // The length 0x16 is 22: two 4-byte paper sizes, two 2-byte offsets, two 4-byte printable
    // sizes and two single bytes. The printable size is the paper less 42 on both sides: 2976 - 84
    // = 2892 (0x0b4c) and 4209 - 84 = 4125 (0x101d).
    const QByteArray setjBytes = QByteArray("\x1bj\x16\x00\x00\x00", 6) + "setj" +
        QByteArray("\x00\x00\x0b\xa0\x00\x00\x10\x71\x00\x2a\x00\x2a\x00\x00\x0b\x4c\x00\x00\x10\x1d\x00\x00", 22);
    // These sizes catch a literal cut short at a zero byte before its effect shows up as a
    // puzzling decode error.
    ASSERT_EQ(kPacketModeExit.size(), 27);
    ASSERT_EQ(kTrailer.size(), 34);
    const QByteArray stream = remoteHeader() + kEnterEscpr + setqBytes + setjBytes + kTrailer;

    const EscprJob job = decodeOk(stream);
    EXPECT_TRUE(job.packetModeExit);
    // Must be an ASSERT, since the lines after it dereference the optional, which is undefined
    // when it is empty.
    ASSERT_TRUE(job.time);
    EXPECT_EQ(job.time->year, 2026);
    EXPECT_EQ(job.time->month, 12);
    EXPECT_EQ(job.time->day, 12);
    EXPECT_EQ(job.time->hour, 18);
    EXPECT_EQ(job.time->minute, 11);
    EXPECT_EQ(job.time->second, 46);
    EXPECT_EQ(job.hdValue, 4);
    EXPECT_FALSE(job.paperSource);
    EXPECT_FALSE(job.jpegMode);
    EXPECT_EQ(job.mediaType, 0);
    EXPECT_EQ(job.quality, 1);
    EXPECT_EQ(job.colourPlane, 0);
    EXPECT_EQ(job.paperWidth, 2976);
    EXPECT_EQ(job.paperHeight, 4209);
    EXPECT_EQ(job.topOffset, 42);
    EXPECT_EQ(job.leftOffset, 42);
    EXPECT_EQ(job.printableWidth, 2892);
    EXPECT_EQ(job.printableHeight, 4125);
    EXPECT_TRUE(job.pages.empty());
    EXPECT_EQ(job.offset, 0);
    // The length takes in the packet-mode exit and the trailer, so for a single job it equals the
    // whole stream.
    EXPECT_EQ(job.length, stream.size());
}

TEST(EscprDecoder, ReadsOptionalHeaderPartsAndSignedOffsets)
{
    // No packet-mode exit, no time, a paper source, borderless offsets, and
    // the settings of "setq" as signed bytes.
    const QByteArray pp = QByteArray("PP\x03\x00\x00\x02\x01", 7);
    // The payload is a zero byte, then 2 and 1; paperSource keeps only the last two.
    const QByteArray stream = kReset + kEnterRemote + kJobStart + kJobName + kHd + pp + kExitRemote + kEnterEscpr +
        command('q', "setq", raw({12, 2, 1, 0xce, 50, 0xff, 0, 0, 0})) + setj(3048, 4321, -42, -36) + kTrailer;
    const EscprJob job = decodeOk(stream);
    EXPECT_FALSE(job.packetModeExit);
    EXPECT_FALSE(job.time);
    ASSERT_TRUE(job.paperSource);
    EXPECT_EQ((*job.paperSource)[0], 2);
    EXPECT_EQ((*job.paperSource)[1], 1);
    EXPECT_EQ(job.mediaType, 12);
    EXPECT_EQ(job.quality, 2);
    EXPECT_EQ(job.colourMode, 1);
    // 0xce is 206 unsigned and 206 - 256 = -50 signed. Likewise 0xff gives the saturation of -1,
    // while 50 is the same either way.
    EXPECT_EQ(job.brightness, -50);
    EXPECT_EQ(job.contrast, 50);
    EXPECT_EQ(job.saturation, -1);
    EXPECT_EQ(job.topOffset, -42);
    EXPECT_EQ(job.leftOffset, -36);
    // The printable area may be larger than the paper: 3048 is 2976 plus 36 on both sides. The
    // decoder must not clamp it to the paper size.
    EXPECT_EQ(job.printableWidth, 3048);
    EXPECT_EQ(job.printableHeight, 4321);
}

// A negative count n repeats the next pixel 1 - n times, so -3 gives four. A count n of zero or
// more is followed by n + 1 literal pixels, so 0 gives one. Three groups of 4 bytes make the 12
// bytes checked as dataLength, for a row of 6 pixels.
TEST(EscprDecoder, RunLengthRowOfFourEqualAndTwoDifferentPixels)
{
    // -3, pixel, 0, pixel, 0, pixel.
    const QByteArray data = char(-3) + kRed + char(0) + kGreen + char(0) + kBlue;
    const EscprJob job = decodeOk(header(6, 1) + kStartPage + row(0, 0, 1, data) + endPage(0) + kTrailer);
    ASSERT_EQ(job.pages.size(), 1u);
    const EscprPage &page = job.pages[0];
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(page.pixel(x, 0), rgb(kRed)) << x;
    EXPECT_EQ(page.pixel(4, 0), rgb(kGreen));
    EXPECT_EQ(page.pixel(5, 0), rgb(kBlue));
    ASSERT_EQ(page.rows.size(), 1u);
    EXPECT_EQ(page.rows[0].pixels, 6);
    EXPECT_EQ(page.rows[0].compression, 1);
    EXPECT_EQ(page.rows[0].dataLength, 12);
    // The offset points at the ESC of the row command, so it equals the number of bytes sent
    // before it.
    EXPECT_EQ(page.rows[0].offset, header(6, 1).size() + kStartPage.size());
}

TEST(EscprDecoder, RunLengthGroupsAtTheirLimitsAndRawRows)
{
    // A run of 129 (count -128), a literal of 128 (count 127) and a raw row.
    QByteArray literal;
    // Even indices are blue and odd ones green, so the first and last of the 128 pixels differ and
    // a literal shifted by one pixel is noticed at either end.
    for (int i = 0; i < 128; ++i)
        literal += (i % 2 ? kGreen : kBlue);
    const QByteArray coded = char(-128) + kRed + char(127) + literal;
    const QByteArray plain = kBlue + kWhite + kGreen;
    const EscprJob job =
        decodeOk(header(300, 3) + kStartPage + row(0, 0, 1, coded) + row(10, 2, 0, plain) + endPage(0) + kTrailer);
    ASSERT_EQ(job.pages.size(), 1u);
    const EscprPage &page = job.pages[0];
    EXPECT_EQ(page.pixel(0, 0), rgb(kRed));
    EXPECT_EQ(page.pixel(128, 0), rgb(kRed));
    // The run fills pixels 0 to 128 and the literal 129 to 256. Pixel 129 is literal index 0,
    // blue, and pixel 256 is index 127, green. Pixel 257 was never sent and stays white.
    EXPECT_EQ(page.pixel(129, 0), rgb(kBlue));
    EXPECT_EQ(page.pixel(256, 0), rgb(kGreen));
    EXPECT_EQ(page.pixel(257, 0), rgb(kWhite));
    EXPECT_EQ(page.rows[0].pixels, 257);
    EXPECT_EQ(page.pixel(9, 2), rgb(kWhite));
    EXPECT_EQ(page.pixel(10, 2), rgb(kBlue));
    EXPECT_EQ(page.pixel(12, 2), rgb(kGreen));
    EXPECT_EQ(page.pixel(13, 2), rgb(kWhite));
    EXPECT_EQ(page.rows[1].pixels, 3);
    EXPECT_EQ(page.rows[1].compression, 0);
    // The rows sent are 0 and 2. Rows may skip lines as long as they go downwards, and a skipped
    // line keeps its white fill.
    for (int x = 0; x < 300; ++x)
        EXPECT_EQ(page.pixel(x, 1), rgb(kWhite)) << "row 1 got no data";
}

TEST(EscprDecoder, PagesOpenAndCloseWithTheNextPageFlag)
{
    // The printable size comes once, in "setj", and holds for both pages. The second page gets no
    // rows but still has a full white raster.
    const QByteArray stream = header(4, 3) + kStartPage + row(1, 1, 0, kRed) + endPage(1) + kStartPage + endPage(0) + kTrailer;
    const EscprJob job = decodeOk(stream);
    ASSERT_EQ(job.pages.size(), 2u);
    EXPECT_TRUE(job.pages[0].nextPageFollows);
    EXPECT_FALSE(job.pages[1].nextPageFollows);
    EXPECT_EQ(job.pages[0].width, 4);
    EXPECT_EQ(job.pages[0].height, 3);
    EXPECT_EQ(job.pages[0].rgb.size(), 4u * 3u * 3u);
    EXPECT_EQ(job.pages[0].pixel(1, 1), rgb(kRed));
    EXPECT_FALSE(job.pages[0].isWhite());
    EXPECT_TRUE(job.pages[1].isWhite());
    EXPECT_TRUE(job.pages[1].rows.empty());
}

// Run-length counts are in pixels, and here a pixel is one byte. 0xfe is -2, so index 1 appears
// three times; the count 1 then announces two literals, indices 2 and 0. That fills the five
// pixels with red, red, red, blue, white.
TEST(EscprDecoder, PalettePlaneLooksUpEachIndex)
{
    const QByteArray palette = kWhite + kRed + kBlue;
    const QByteArray stream = remoteHeader() + kEnterEscpr + setq(1, palette) + setj(5, 1) + kStartPage +
        row(0, 0, 1, raw({0xfe, 1, 1, 2, 0})) + endPage(0) + kTrailer;
    const EscprJob job = decodeOk(stream);
    EXPECT_EQ(job.colourPlane, 1);
    EXPECT_EQ(job.palette, palette);
    ASSERT_EQ(job.pages.size(), 1u);
    const EscprPage &page = job.pages[0];
    EXPECT_EQ(page.pixel(2, 0), rgb(kRed));
    EXPECT_EQ(page.pixel(3, 0), rgb(kBlue));
    EXPECT_EQ(page.pixel(4, 0), rgb(kWhite));

    // Three palette entries make 0 to 2 the valid indices, so 3 is the first one outside.
    const QByteArray outside = remoteHeader() + kEnterEscpr + setq(1, palette) + setj(5, 1) + kStartPage +
        row(0, 0, 0, raw({3})) + endPage(0) + kTrailer;
    EXPECT_TRUE(decodeError(outside).contains("palette index 3"));
}

TEST(EscprDecoder, JpegPagesAsJobsOfTheirOwn)
{
    // Each page a job: header, page start, JPEG blocks, page end 0, trailer.
    const QByteArray seta = command('a', "seta", raw({0, 1, 0, 0}));
    const QByteArray sets = command('j', "sets", raw({0, 1, 0, 0, 0}));
    const QByteArray jpegHeader = remoteHeader() + kEnterEscprJpeg + setq(2) + seta + sets;
    // Since JPEG blocks are kept as bytes, the content need not be a real image. It only has to
    // come back unchanged.
    const QByteArray block = "\xff\xd8 jpeg bytes \xff\xd9";
    const QByteArray job = jpegHeader + kStartPage + command('d', "jsnd", be16(block.size()) + block) + endPage(0) + kTrailer;

    QString error;
    const auto jobs = decodeEscprJobs(job + job, &error);
    ASSERT_TRUE(jobs) << error.toStdString();
    ASSERT_EQ(jobs->size(), 2u);
    // Offsets count from the start of the whole stream, not of the job, so the second job begins
    // where the first one's trailer ends.
    EXPECT_EQ((*jobs)[1].offset, job.size());
    for (const EscprJob &j : *jobs) {
        EXPECT_TRUE(j.jpegMode);
        ASSERT_TRUE(j.jpeg);
        EXPECT_EQ(j.jpeg->photoCorrection, 1);
        EXPECT_EQ(j.jpeg->layout, 1);
        ASSERT_EQ(j.pages.size(), 1u);
        ASSERT_EQ(j.pages[0].jpegBlocks.size(), 1u);
        EXPECT_EQ(j.pages[0].jpegBlocks[0], block);
        EXPECT_TRUE(j.pages[0].rgb.empty());
    }
    // The same bytes are an error for the single-job function, which names the start of the second
    // job as the place where it stopped.
    EXPECT_FALSE(decodeEscpr(job + job, &error));
    EXPECT_EQ(error, QStringLiteral("offset %1: stream: 2 jobs where one was expected").arg(job.size()));
}

TEST(EscprDecoder, RejectsEveryTruncation)
{
    const QByteArray stream =
        header(6, 2) + kStartPage + row(0, 0, 1, char(-5) + kRed) + row(0, 1, 0, kBlue) + endPage(0) + kTrailer;
    // The complete stream has to decode first; otherwise the failures in the loop could come from
    // the stream itself and not from the cut.
    ASSERT_TRUE(decodeOk(stream).pages.size() == 1);
    // Runs from the empty stream to the one lacking just its last byte. A cut between two commands
    // must fail as well, because the job is not finished until its trailer is complete.
    for (qsizetype n = 0; n < stream.size(); ++n) {
        QString error;
        EXPECT_FALSE(decodeEscpr(stream.left(n), &error)) << n;
        EXPECT_TRUE(error.startsWith("offset ")) << n << ": " << error.toStdString();
    }
}

// Each case: a stream, the offset and command the error must name, and a
// word of its message.
struct Rejection {
    const char *name;
    QByteArray stream;
    // Where the error must point: normally the first byte of the offending command, even if the
    // fault lies deep in its payload. For something absent it is the place where the absence
    // becomes certain, such as the exit of a remote block or the end of the stream.
    qsizetype offset;
    QString command;
    QString message;
};

TEST(EscprDecoder, RejectsWhatItDoesNotUnderstand)
{
    const QByteArray h = header(6, 2);
    // Ends with a page open, while h stops just before it. Which of the two a case builds on
    // decides whether rows and page ends are allowed at that point.
    const QByteArray hp = h + kStartPage;
    const qsizetype afterPage = hp.size();
    const QByteArray remoteStart = kPacketModeExit + kReset + kEnterRemote;
    // Three pixels placed at x 4 would cover 4, 5 and 6, one past the last column of a page 6
    // pixels wide.
    const QByteArray pixel3 = kRed + kRed + kRed;
    // Each stream should contain one fault, since decoding stops at the first. The limits are
    // passed by the smallest step: count -6 makes 7 pixels on a 6-pixel page, and y 2 is the first
    // row below a height of 2. In the case of the row length beyond its command, the outer length
    // is correct and only the inner one claims 6 bytes where 3 follow.
    const std::vector<Rejection> cases = {
        {"empty stream", QByteArray(), 0, "stream", "empty"},
        {"unknown ESC/P-R command", hp + command('x', "abcd", "12") + endPage(0) + kTrailer, afterPage, "ESC x \"abcd\"",
         "unknown command"},
        {"known letter, unknown name", hp + command('d', "dsnx", {}) + endPage(0) + kTrailer, afterPage, "ESC d \"dsnx\"",
         "unknown command"},
        {"unknown remote command", remoteStart + kJobStart + QByteArray("ZZ\x01\x00\x00", 5) + kExitRemote,
         remoteStart.size() + kJobStart.size(), "remote \"ZZ\"", "unknown remote-mode command"},
        {"job end inside the header", remoteStart + QByteArray("JE\x01\x00\x00", 5) + kExitRemote, remoteStart.size(),
         "remote \"JE\"", "job end inside the job header"},
        {"header without job start", remoteStart + kJobName + kExitRemote, remoteStart.size() + kJobName.size(), "remote mode",
         "without \"JS\""},
        {"unknown mode", remoteHeader() + QByteArray("\x1b(R\x06\x00\x00", 6) + "ESCPX", remoteHeader().size(), "ESC (R",
         "unexpected mode"},
        {"row beyond the page height", hp + row(0, 2, 0, kRed) + endPage(0) + kTrailer, afterPage, "ESC d \"dsnd\"",
         "beyond the page height"},
        {"raw row past the page width", hp + row(4, 0, 0, pixel3) + endPage(0) + kTrailer, afterPage, "ESC d \"dsnd\"",
         "past the page width"},
        {"run past the page width", hp + row(0, 0, 1, char(-6) + kRed) + endPage(0) + kTrailer, afterPage, "ESC d \"dsnd\"",
         "past the page width"},
        {"literal group overrunning its row", hp + row(0, 0, 1, char(2) + kRed + kRed) + endPage(0) + kTrailer, afterPage,
         "ESC d \"dsnd\"", "truncated"},
        {"raw row of partial pixels", hp + row(0, 0, 0, kRed + "\x01") + endPage(0) + kTrailer, afterPage, "ESC d \"dsnd\"",
         "not whole pixels"},
        {"unknown compression", hp + row(0, 0, 2, kRed) + endPage(0) + kTrailer, afterPage, "ESC d \"dsnd\"",
         "unknown compression 2"},
        {"empty row", hp + row(0, 0, 0, {}) + endPage(0) + kTrailer, afterPage, "ESC d \"dsnd\"", "empty row"},
        {"rows out of order", hp + row(0, 1, 0, kRed) + row(0, 0, 0, kRed) + endPage(0) + kTrailer,
         afterPage + row(0, 1, 0, kRed).size(), "ESC d \"dsnd\"", "does not follow"},
        {"row length beyond its command",
         hp + command('d', "dsnd", be16(0) + be16(0) + char(0) + be16(6) + kRed) + endPage(0) + kTrailer, afterPage,
         "ESC d \"dsnd\"", "truncated"},
        {"command longer than its fields",
         hp + command('d', "dsnd", be16(0) + be16(0) + char(0) + be16(3) + kRed + "x") + endPage(0) + kTrailer, afterPage,
         "ESC d \"dsnd\"", "1 unexpected bytes"},
        {"row outside a page", h + row(0, 0, 0, kRed) + kTrailer, h.size(), "ESC d \"dsnd\"", "no page is open"},
        {"page end without a page", h + endPage(0) + kTrailer, h.size(), "ESC p \"endp\"", "no page is open"},
        {"page start inside a page", hp + kStartPage + endPage(0) + kTrailer, afterPage, "ESC p \"sttp\"", "already open"},
        {"bad next-page flag", hp + endPage(2) + kTrailer, afterPage, "ESC p \"endp\"", "next-page flag 2"},
        {"job end with a page open", hp + kTrailer, afterPage, "ESC j \"endj\"", "still open"},
        {"page before the job settings", remoteHeader() + kEnterEscpr + setq() + kStartPage,
         remoteHeader().size() + kEnterEscpr.size() + setq().size(), "ESC p \"sttp\"", "incomplete"},
        {"page larger than the limit", remoteHeader() + kEnterEscpr + setq() + setj(20000, 10),
         remoteHeader().size() + kEnterEscpr.size() + setq().size(), "ESC j \"setj\"", "printable area"},
        {"second setj", h + setj(6, 2), h.size(), "ESC j \"setj\"", "after they were set"},
        {"plane that does not match the mode", remoteHeader() + kEnterEscpr + setq(2), remoteHeader().size() + kEnterEscpr.size(),
         "ESC q \"setq\"", "does not match"},
        {"stream ends before the trailer", hp + endPage(0), hp.size() + endPage(0).size(), "ESC/P-R mode",
         "before the job trailer"},
        {"a byte that is no command", hp + "A", afterPage, "ESC/P-R mode", "expected ESC, found 0x41"},
        {"reset before the job end", hp + kReset, afterPage, "ESC/P-R mode", "unexpected ESC 0x40"},
        {"trailer missing its job end", h + kTrailer.left(25) + kExitRemote, h.size() + 25, "remote mode", "without \"JE\""},
        {"bytes after the trailer", h + kTrailer + "\x1bX", h.size() + kTrailer.size(), "ESC @", "expected ESC @"},
        {"bad packet-mode exit", QByteArray("\x00\x00\x00\x1b\x02", 5) + kPacketModeExit.mid(5), 0, "exit packet mode",
         "expected"},
        {"bad time", kReset + kEnterRemote + QByteArray("TI\x08\x00\x00", 5) + raw({0x07, 0xea, 13, 1, 0, 0, 0}) + kExitRemote,
         kReset.size() + kEnterRemote.size(), "remote \"TI\"", "month 13"},
    };
    for (const Rejection &c : cases) {
        const QString error = decodeError(c.stream);
        const QString prefix = QStringLiteral("offset %1: %2: ").arg(c.offset).arg(c.command);
        // The prefix is compared whole, so both offset and command must match exactly; the message
        // is only searched for a phrase, which leaves its wording free to change.
        EXPECT_TRUE(error.startsWith(prefix)) << c.name << ": " << error.toStdString();
        EXPECT_TRUE(error.contains(c.message)) << c.name << ": " << error.toStdString();
    }
}

namespace {

// The control file's size is computed, and its zero terminator is not counted in it. The default
// byte count is far larger than the data sent, and a capture like that must still be accepted.
QByteArray lprCapture(const QByteArray &data, const QByteArray &announced = "1073741824000")
{
    const QByteArray control = "Hescpr-lib\nPepson\nvdfA1escpr-lib\nUdfA1escpr-lib\nNepson.prn\n";
    // The zero byte is added through QByteArray(1, '\0') because appending the literal "\0" would
    // add nothing.
    return "\x02lp\n" + QByteArray("\x02") + QByteArray::number(control.size()) + " cfA1escpr-lib\n" + control +
        QByteArray(1, '\0') + "\x03" + announced + " dfA1escpr-lib\n" + data;
}

// The header is six big-endian 32-bit words, 24 bytes, with the type second, the serial third, the
// payload length fourth and the link identifier last. In these tests type 1 opens, 4 carries data
// and 2 closes.
QByteArray frame(int type, int serial, std::uint32_t link, const QByteArray &payload)
{
    return be32(1) + be32(type) + be32(serial) + be32(payload.size()) + be32(0) + be32(link) + payload;
}

// The payload is a copy of the header before it, hence the length 24 and a frame of 48 bytes. The
// copy includes that length and the serial, so both halves must be built from the same values.
QByteArray closingFrame(int serial, std::uint32_t link)
{
    const QByteArray head = be32(1) + be32(2) + be32(serial) + be32(24) + be32(0) + be32(link);
    return head + head;
}

} // namespace

TEST(EscprCaptures, LprReceiveJobAheadOfTheDataFile)
{
    const QByteArray stream = header(2, 1) + kStartPage + row(0, 0, 0, kRed) + endPage(0) + kTrailer;
    QString error;
    const auto capture = unwrapLprCapture(lprCapture(stream), &error);
    ASSERT_TRUE(capture) << error.toStdString();
    EXPECT_EQ(capture->queue, "lp");
    EXPECT_EQ(capture->controlFileName, "cfA1escpr-lib");
    EXPECT_EQ(capture->controlFile, "Hescpr-lib\nPepson\nvdfA1escpr-lib\nUdfA1escpr-lib\nNepson.prn\n");
    EXPECT_EQ(capture->dataFileName, "dfA1escpr-lib");
    // This count does not fit in 32 bits, so it also checks that the number is parsed as a 64-bit
    // value.
    EXPECT_EQ(capture->announcedLength, 1073741824000);
    EXPECT_EQ(capture->data, stream);
    EXPECT_EQ(decodeOk(capture->data).pages.size(), 1u);

    QByteArray noZero = lprCapture(stream);
    // "Nepson.prn\n" is 11 bytes long, so this removes the zero right after the control file and
    // leaves the byte 3 of the next command in its place.
    noZero.remove(noZero.indexOf("Nepson.prn\n") + 11, 1);
    const std::vector<std::pair<QByteArray, QString>> bad = {
        {noZero, "LPR control file: expected the zero byte"},
        {lprCapture(stream, "12x"), "LPR receive data file: bad byte count"},
        {lprCapture(stream, "3"), "data bytes where 3 were announced"},
        {QByteArray("\x02lp"), "LPR receive job: no line feed"},
        {QByteArray("\x03lp\n"), "offset 0: LPR receive job: expected byte 2"},
    };
    // Here capture is the raw input of one case and hides the unwrapped result above.
    for (const auto &[capture, message] : bad) {
        EXPECT_FALSE(unwrapLprCapture(capture, &error));
        EXPECT_TRUE(error.contains(message)) << error.toStdString();
    }
}

TEST(EscprCaptures, UsbSharingFramesAroundTheStream)
{
    QByteArray data(40000, '\0');
    // The values wrap at 256 and step by 7, so bytes lost or repeated where the frames join shift
    // the pattern and the final comparison fails.
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 7);
    // Four different bytes, so reading the identifier in the wrong byte order gives another
    // number.
    const std::uint32_t link = 0x01020304;
    // The first data frame has 32767 bytes, the largest payload accepted: a case below is refused
    // at 32768. The remaining 7233 go into the second. Serials count up by one from the opening
    // frame's 0, through to the closing frame.
    const QByteArray capture = frame(1, 0, 0, "ipp/print") + frame(4, 1, link, data.left(32767)) +
        frame(4, 2, link, data.mid(32767)) + closingFrame(3, link);
    QString error;
    const auto unwrapped = unwrapUsbSharingCapture(capture, &error);
    ASSERT_TRUE(unwrapped) << error.toStdString();
    EXPECT_EQ(unwrapped->rp, "ipp/print");
    EXPECT_EQ(unwrapped->linkId, link);
    EXPECT_EQ(unwrapped->dataFrameLengths, (std::vector<int>{32767, 7233}));
    EXPECT_EQ(unwrapped->data, data);

    const QByteArray open = frame(1, 0, 0, "rp");
    // Except where the serial is the fault, the numbering stays in step, so that each case reaches
    // the check it is meant for. The last one announces 3 payload bytes and delivers 2.
    const std::vector<std::pair<QByteArray, QString>> bad = {
        {open + frame(4, 2, link, "x") + closingFrame(3, link), "serial 2 where 1 was due"},
        {open + frame(4, 1, link, "x"), "without a closing frame"},
        {open + frame(4, 1, link, "x") + frame(4, 2, link + 1, "y") + closingFrame(3, link), "link identifier"},
        {open + frame(4, 1, link, QByteArray(32768, 'x')) + closingFrame(2, link), "payload of 32768 bytes"},
        {open + frame(3, 1, link, "x") + closingFrame(2, link), "unexpected frame type 3"},
        {frame(4, 0, 0, "rp") + closingFrame(1, link), "unexpected frame type 4"},
        {open + closingFrame(1, link) + "x", "1 unexpected bytes"},
        {open + frame(2, 1, link, QByteArray(24, '\0')), "not its own header"},
        {(open + frame(4, 1, link, "abc")).chopped(1), "truncated"},
    };
    for (const auto &[capture, message] : bad) {
        EXPECT_FALSE(unwrapUsbSharingCapture(capture, &error));
        EXPECT_TRUE(error.contains(message)) << error.toStdString();
    }
}
