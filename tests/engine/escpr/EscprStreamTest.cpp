// The library's command stream: initialisation checks, attribute checks,
// page geometry, the bytes of the job header, pages, rows and trailer, and
// pages read back by the independent decoder.
#include "EscprTestSupport.h"

#include "decoders/escpr/EscprDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <thread>

using namespace tw;
using namespace tw::test;

namespace {

// The expected stream is spelled out by hand here, piece by piece, so the byte comparisons below
// do not lean on the library's own encoder. In the closing remote command the length 8 is low byte
// first and counts the zero after it plus the seven letters of REMOTE1. bytes() carries the zeros,
// which would end a plain string literal.
const QByteArray kJobHeaderStart =
    bytes({0, 0, 0, 0x1b, 1}) + "@EJL 1284.4\n@EJL     \n" + "\x1b@" + bytes({0x1b, '(', 'R', 8, 0, 0}) + "REMOTE1";
// The length 8 covers a zero, the year as two bytes with the high byte first (0x07ea is 2026) and
// five single bytes. The comparison holds only while the library reads this same fixed time, which
// the decoder test also checks by its year and second.
const QByteArray kTime = bytes({'T', 'I', 8, 0, 0, 0x07, 0xea, 12, 12, 18, 11, 46});
// Each block is two letters, a length with the low byte first, then that many bytes. JH has 14:
// six zeros and the eight letters of ESCPRLib. Changing the name means changing 0x0e with it.
const QByteArray kJobStartAndName =
    bytes({'J', 'S', 4, 0, 0, 0, 0, 0, 'J', 'H', 0x0e, 0, 0, 0, 0, 0, 0, 0}) + "ESCPRLib" + bytes({'H', 'D', 3, 0, 0, 3, 4});
// Page commands are ESC, a class letter, a 32-bit length with the low byte first and a four-letter
// name. The length counts only what follows the name, so it is 0 here and 1 for endp.
const QByteArray kStartPage = bytes({0x1b, 'p', 0, 0, 0, 0}) + "sttp";
// The single data byte tells whether another page follows; 0 marks the last page of a job.
QByteArray endPage(int flag) { return bytes({0x1b, 'p', 1, 0, 0, 0}) + "endp" + char(flag); }
// endj closes the job, then the printer is reset and remote mode is entered once more for JE. The
// pieces add up to 10 + 2 + 13 + 5 + 4 = 34 bytes, which the byte-exact test checks separately.
const QByteArray kTrailer = bytes({0x1b, 'j', 0, 0, 0, 0}) + "endj" + "\x1b@" + bytes({0x1b, '(', 'R', 8, 0, 0}) + "REMOTE1" +
    bytes({'J', 'E', 1, 0, 0, 0x1b, 0, 0, 0});

// setq and setj of an A4 standard-border RGB job at the given quality code.
QByteArray a4Settings(int qualityCode)
{
    // Lengths go low byte first but the geometry inside setj goes high byte first, hence le32
    // beside be32 and be16. setq counts 9 data bytes; setj counts 0x16 = 22, being 8 for the
    // paper, 4 for the offsets, 8 for the printable area and 2 zeros. The printable area is the
    // paper less 42 on both sides: 2976 - 84 = 2892 and 4209 - 84 = 4125.
    return bytes({0x1b, '(', 'R', 6, 0, 0}) + "ESCPR" + bytes({0x1b, 'q'}) + le32(9) + "setq" +
        bytes({0, qualityCode, 0, 0, 0, 0, 0, 0, 0}) + bytes({0x1b, 'j'}) + le32(0x16) + "setj" + be32(2976) + be32(4209) +
        be16(42) + be16(42) + be32(2892) + be32(4125) + bytes({0, 0});
}

// The paper source block has to sit after the job name and before the ESC 0 0 0 that ends the
// remote section. Left empty, it stands for a job whose attributes ask for no particular source.
// Quality code 1 is what the unchanged test attributes give.
QByteArray a4Header(const QByteArray &paperSource = {}, int qualityCode = 1)
{
    return kJobHeaderStart + kTime + kJobStartAndName + paperSource + bytes({0x1b, 0, 0, 0}) + a4Settings(qualityCode);
}

// The data size appears twice: in the 32-bit length together with the 7 bytes of x, y, compression
// and size, and alone in the 16-bit field before the data. Six bytes of data give a length of 13
// and a size of 6. Compression is 1 for run-length coded data and 0 for raw data.
QByteArray dsnd(int x, int y, int compression, const QByteArray &data)
{
    return bytes({0x1b, 'd'}) + le32(uint32_t(7 + data.size())) + "dsnd" + be16(uint32_t(x)) + be16(uint32_t(y)) +
        char(compression) + be16(uint32_t(data.size())) + data;
}

// One fake printer on a raw port, probed and selected.
struct RawJob : ::testing::Test {
    // Members are destroyed in reverse order, so the library goes away before the printer it is
    // connected to. Keep this declaration order.
    FakePrinter printer{FakePrinter::Mode::Raw, 9100};
    EscprLibrary library;
    // A failed ASSERT in SetUp keeps the test body from running, so the tests may take an
    // initialised library and a selected printer for granted.
    void SetUp() override
    {
        ASSERT_EQ(library.initResult(), 0);
        ASSERT_EQ(library.selectFake(printer), 0);
    }
    // Selecting the printer already uses one connection, so the first job of a test is the second.
    // Tests that run more jobs call lastCapture with a higher count.
    QByteArray capture() { return printer.lastCapture(2); }
};

} // namespace

// Takes a complete set of host operations, spoils one thing per case and expects the error code
// for exactly that thing. The order of the checks matters only where a case spoils two.
TEST(EscprInitialise, RefusesBadModesAndIncompleteTables)
{
    // Both lambdas capture nothing, so they convert to the plain function pointers that the tables
    // hold. Being static, they can also be named inside the case lambdas without a capture.
    static auto found = [](EscprPrinter) { return 0; };
    static auto failingAllocate = [](std::size_t) -> void * { return nullptr; };
    struct Case {
        const char *what;
        uint32_t mode;
        std::function<void(EscprSystemOperations &, EscprPortOperations &)> change;
        int expected;
    };
    // Mode 65 is 0x41: the LPR bit 0x40 and one direction bit, 0x01. The refused modes each break
    // one part of that: 0x01 lacks 0x40, 0x43 has 0x01 and 0x02 together, and 0x141 adds a bit
    // outside both groups.
    const Case cases[] = {
        {"without the LPR bit", 0x01, {}, EscprError::BadMode},
        {"both direction bits", 0x43, {}, EscprError::BadMode},
        {"a reserved bit", 0x41 | 0x100, {}, EscprError::BadMode},
        {"no allocate", 65, [](auto &s, auto &) { s.allocate = nullptr; }, EscprError::NoAllocate},
        {"no free", 65, [](auto &s, auto &) { s.release = nullptr; }, EscprError::NoFree},
        {"no sleep", 65, [](auto &s, auto &) { s.sleepMicroseconds = nullptr; }, EscprError::NoSleep},
        {"no callback", 65, [](auto &s, auto &) { s.printerFound = nullptr; }, EscprError::NoPrinterFound},
        {"no clock, no lock", 65,
         [](auto &s, auto &) {
             // Clearing the clock and one half of the lock pair leaves neither usable, which is
             // refused. The last case clears only lock and keeps the clock, and that is accepted.
             s.milliseconds = nullptr;
             s.unlock = nullptr;
         },
         EscprError::NoClockOrLock},
        {"allocation fails", 65, [](auto &s, auto &) { s.allocate = failingAllocate; }, EscprError::Memory},
        {"no socket", 65, [](auto &, auto &p) { p.socket = nullptr; }, EscprError::NoSocket},
        {"no close", 65, [](auto &, auto &p) { p.close = nullptr; }, EscprError::NoClose},
        {"no connect", 65, [](auto &, auto &p) { p.connect = nullptr; }, EscprError::NoConnect},
        {"no shutdown", 65, [](auto &, auto &p) { p.shutdown = nullptr; }, EscprError::NoShutdown},
        {"no write", 65, [](auto &, auto &p) { p.write = nullptr; }, EscprError::NoWrite},
        {"no sendto", 65, [](auto &, auto &p) { p.sendto = nullptr; }, EscprError::NoSendTo},
        {"no recv", 65, [](auto &, auto &p) { p.recv = nullptr; }, EscprError::NoRecv},
        {"no recvfrom", 65, [](auto &, auto &p) { p.recvfrom = nullptr; }, EscprError::NoRecvFrom},
        {"no broadcast", 65, [](auto &, auto &p) { p.enableBroadcast = nullptr; }, EscprError::NoBroadcast},
        {"clock alone is enough", 65, [](auto &s, auto &) { s.lock = nullptr; }, 0},
    };
    for (const Case &c : cases) {
        // Fresh tables for each case, so that a pointer cleared by one case cannot cause the error
        // expected of the next.
        EscprSystemOperations system = escprHostSystemOperations(+found);
        EscprPortOperations port = escprHostPortOperations();
        // The mode cases leave change empty, and calling an empty std::function throws.
        if (c.change)
            c.change(system, port);
        EXPECT_EQ(escprInitialise(c.mode, &system, &port), c.expected) << c.what;
        // Without this, the case after a successful initialisation would get AlreadyInitialised.
        // The result is not checked, since a refused initialisation may leave nothing to release.
        escprRelease();
    }
    EscprSystemOperations system = escprHostSystemOperations(+found);
    EXPECT_EQ(escprInitialise(65, nullptr, nullptr), EscprError::NoTable);
    EXPECT_EQ(escprInitialise(65, &system, nullptr), EscprError::NoTable);
}

// The library belongs to the thread that initialised it: calls from another thread are answered as
// if it had never been initialised. The cancel flag is the exception and crosses threads.
TEST(EscprInitialise, OperationsNeedAnInitialisedLibraryOnItsThread)
{
    // These two run before the library object exists, so they also require that no earlier test
    // left the library initialised.
    EXPECT_EQ(escprStartPage(), EscprError::NotInitialised);
    EXPECT_EQ(escprRelease(), EscprError::NotInitialised);
    EscprLibrary library;
    ASSERT_EQ(library.initResult(), 0);
    EscprSystemOperations system = escprHostSystemOperations(+[](EscprPrinter) { return 0; });
    EscprPortOperations port = escprHostPortOperations();
    // The refused second initialisation must not disturb the first: the next call gets past the
    // initialisation check and fails only for want of a job.
    EXPECT_EQ(escprInitialise(65, &system, &port), EscprError::AlreadyInitialised);
    EXPECT_EQ(escprStartPage(), EscprError::NoJobHeader);
    int fromOtherThread = 0;
    // Joining before the results are read makes the plain int free of a data race. The thread sets
    // the cancel flag, and the library's own thread must see it below.
    std::thread([&] {
        fromOtherThread = escprStartPage();
        escprSetCancel(true);
    }).join();
    EXPECT_EQ(fromOtherThread, EscprError::NotInitialised);
    EXPECT_TRUE(escprCancelRequested());
}

// Each case spoils otherwise valid attributes and expects the matching error. Cases that set
// several fields do so to reach a check that applies only to one plane or layout.
TEST_F(RawJob, StartJobChecksEveryAttribute)
{
    struct Case {
        const char *what;
        std::function<void(EscprJobAttributes &)> change;
        int expected;
    };
    const Case cases[] = {
        {"plane 4", [](auto &a) { a.colourPlane = 4; }, EscprError::ColourPlane},
        {"plane 3 version",
         [](auto &a) {
             a.colourPlane = 3;
             a.version = 3;
             a.commandType = 1;
         },
         EscprError::Plane3Version},
        {"plane 3 command type",
         [](auto &a) {
             a.colourPlane = 3;
             a.commandType = 4;
         },
         EscprError::CommandType},
        {"paper size 50", [](auto &a) { a.paperSize = 50; }, EscprError::PaperSize},
        {"paper size 71", [](auto &a) { a.paperSize = 71; }, EscprError::PaperSize},
        {"media type 90", [](auto &a) { a.mediaType = 90; }, EscprError::MediaType},
        {"media type 46", [](auto &a) { a.mediaType = 46; }, EscprError::MediaType},
        {"quality 3", [](auto &a) { a.printQuality = 3; }, EscprError::Quality},
        {"quality 0", [](auto &a) { a.printQuality = 0; }, EscprError::Quality},
        {"brightness 51", [](auto &a) { a.brightness = 51; }, EscprError::Brightness},
        {"contrast -51", [](auto &a) { a.contrast = -51; }, EscprError::Contrast},
        {"saturation 60", [](auto &a) { a.saturation = 60; }, EscprError::Saturation},
        {"paper source 3", [](auto &a) { a.paperSource = 3; }, EscprError::PaperSource},
        {"disc inner 17",
         [](auto &a) {
             // The disc diameters are tried with layout 4. 17 is one below the inner diameter 18
             // that the geometry test prints with, and 121 in the next case is one above the outer
             // diameter 120 accepted there.
             a.printLayout = 4;
             a.discInnerDiameter = 17;
             a.discOuterDiameter = 116;
         },
         EscprError::DiscInner},
        {"disc outer 121",
         [](auto &a) {
             a.printLayout = 4;
             a.discInnerDiameter = 18;
             a.discOuterDiameter = 121;
         },
         EscprError::DiscOuter},
        {"layout 3", [](auto &a) { a.printLayout = 3; }, EscprError::Layout},
        {"colour mode 2", [](auto &a) { a.colourMode = 2; }, EscprError::ColourMode},
        {"input resolution 1", [](auto &a) { a.inputResolution = 1; }, EscprError::InputResolution},
        {"direction 2", [](auto &a) { a.printDirection = 2; }, EscprError::PrintDirection},
        {"palette of 2 bytes",
         [](auto &a) {
             // A palette entry takes three bytes, so 2 is less than one entry and 769 is one more
             // than 256 entries, 768. No palette pointer is set in these cases either, which shows
             // that the size is checked before the pointer.
             a.colourPlane = 1;
             a.paletteSize = 2;
         },
         EscprError::PaletteSize},
        {"palette of 769 bytes",
         [](auto &a) {
             a.colourPlane = 1;
             a.paletteSize = 769;
         },
         EscprError::PaletteSize},
        {"palette missing",
         [](auto &a) {
             // Three bytes is a valid size, one entry, so the missing pointer is what remains to
             // be refused.
             a.colourPlane = 1;
             a.paletteSize = 3;
         },
         EscprError::NoPalette},
        {"top margin 41",
         [](auto &a) {
             // Layout 0 takes its margins from the attributes. 42 is accepted by the geometry
             // test, so 41 is the nearest refused value; the other margins stay at 42 so that only
             // the top one can fail.
             a.printLayout = 0;
             a.topMargin = 41;
             a.leftMargin = a.bottomMargin = a.rightMargin = 42;
         },
         EscprError::TopMargin},
        {"left margin 0",
         [](auto &a) {
             // The left margin is left as rgbAttributes set it, so this case depends on that
             // default staying below the limit.
             a.printLayout = 0;
             a.topMargin = a.bottomMargin = a.rightMargin = 42;
         },
         EscprError::LeftMargin},
        {"bottom margin 10",
         [](auto &a) {
             a.printLayout = 0;
             a.topMargin = a.leftMargin = a.rightMargin = 42;
             a.bottomMargin = 10;
         },
         EscprError::BottomMargin},
        {"right margin 0",
         [](auto &a) {
             a.printLayout = 0;
             a.topMargin = a.leftMargin = a.bottomMargin = 42;
         },
         EscprError::RightMargin},
        {"margins wider than the paper",
         [](auto &a) {
             // Each margin is acceptable alone, but together they use up the paper: 2 x 1488 =
             // 2976, the full A4 width, which leaves a printable width of 0.
             a.printLayout = 0;
             a.topMargin = a.bottomMargin = 42;
             a.leftMargin = a.rightMargin = 1488;
         },
         EscprError::PrintableWidth},
        {"margins taller than the paper",
         [](auto &a) {
             // Here the margins overlap: 2 x 2200 = 4400 is more than the paper's height of 4209.
             a.printLayout = 0;
             a.leftMargin = a.rightMargin = 42;
             a.topMargin = a.bottomMargin = 2200;
         },
         EscprError::PrintableHeight},
        {"JPEG layout 0",
         [](auto &a) {
             a.colourPlane = 2;
             a.printLayout = 0;
         },
         EscprError::Layout},
        {"JPEG colour mode 3",
         [](auto &a) {
             a.colourPlane = 2;
             a.colourMode = 3;
         },
         EscprError::ColourMode},
        {"JPEG photo correction 6",
         [](auto &a) {
             a.colourPlane = 2;
             a.photoCorrection = 6;
         },
         EscprError::PhotoCorrection},
        {"JPEG sharpness low byte 51",
         [](auto &a) {
             // Sharpness has two checks. 51 fails on its low byte; 512 is 0x200, whose low byte is
             // 0, so it passes that check and fails on the value as a whole.
             a.colourPlane = 2;
             a.sharpness = 51;
         },
         EscprError::SharpnessLow},
        {"JPEG sharpness 512",
         [](auto &a) {
             a.colourPlane = 2;
             a.sharpness = 512;
         },
         EscprError::SharpnessValue},
    };
    for (const Case &c : cases) {
        EscprJobAttributes a = rgbAttributes();
        c.change(a);
        EXPECT_EQ(escprStartJob(&a), c.expected) << c.what;
    }
    EXPECT_EQ(escprStartJob(nullptr), EscprError::NoAttributes);
    // The one connection is the one made when the printer was selected. The attributes must
    // therefore be checked before the library connects for a job.
    EXPECT_EQ(printer.connections(1).size(), 1u) << "no refused job opens a connection";
}

// The attributes are valid and the library is initialised, so only the missing selection can cause
// the refusal.
TEST(EscprStartJob, NeedsASelectedPrinter)
{
    EscprLibrary library;
    const EscprJobAttributes a = rgbAttributes();
    EXPECT_EQ(escprStartJob(&a), EscprError::NoPrinterSelected);
}

// White rows are not sent, so an all-white page leaves only the start and end of the page between
// header and trailer. That pins down the framing without any row data.
TEST_F(RawJob, JobHeaderPageAndTrailerAreByteExact)
{
    EscprJobAttributes a = rgbAttributes();
    ASSERT_EQ(printPages(a, {std::vector<uint8_t>(2892 * 3 * 4, 255)}, 2892, 4), 0);
    EXPECT_EQ(capture(), a4Header() + kStartPage + endPage(0) + kTrailer);
    // Checks the expected trailer itself, so that a slip in the hand-written constant shows up
    // apart from a fault in the stream.
    EXPECT_EQ(kTrailer.size(), 34);
}

// Source and quality change together, and each must reach its own place: the source picks the last
// two bytes of PP, the quality picks the code in setq. Source 8 with quality 2 gives PP ending in
// 2, 1 and code 1. A job without pages is header followed directly by trailer.
TEST_F(RawJob, PaperSourceAndQualityCodes)
{
    const struct {
        uint32_t source, quality;
        QByteArray pp;
        int qualityCode;
    } cases[] = {
        {1, 1, bytes({'P', 'P', 3, 0, 0, 1, 0}), 0},
        {2, 2, bytes({'P', 'P', 3, 0, 0, 1, 1}), 1},
        {4, 4, bytes({'P', 'P', 3, 0, 0, 1, 2}), 2},
        {8, 2, bytes({'P', 'P', 3, 0, 0, 2, 1}), 1},
    };
    // Starts at 1 for the selection; each job then opens a connection of its own, so the count
    // goes up before the capture is read.
    int connections = 1;
    for (const auto &c : cases) {
        EscprJobAttributes a = rgbAttributes();
        a.paperSource = c.source;
        a.printQuality = c.quality;
        ASSERT_EQ(escprStartJob(&a), 0);
        ASSERT_EQ(escprEndJob(), 0);
        ++connections;
        EXPECT_EQ(printer.lastCapture(connections), a4Header(c.pp, c.qualityCode) + kTrailer) << c.source;
    }
}

TEST_F(RawJob, RowsAreRunLengthCodedUnlessThatGrowsThem)
{
    EscprJobAttributes a = rgbAttributes();
    ASSERT_EQ(escprStartJob(&a), 0);
    ASSERT_EQ(escprStartPage(), 0);
    // Row 0: four equal pixels and two different ones; row 1 white; row 2:
    // two different pixels, which would grow when coded.
    const uint8_t band[] = {
        10,  20,  30,  10,  20,  30,  10,  20,  30,  10,  20,  30,  1,   2,   3,   4,   5,   6,
        255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
        7,   7,   7,   8,   8,   8,   255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
    };
    // Goes in as the number of rows offered and comes back as the number taken.
    uint32_t rows = 3;
    ASSERT_EQ(escprPrintBand(band, 6, &rows), 0);
    EXPECT_EQ(rows, 3u);
    ASSERT_EQ(escprEndPage(false), 0);
    ASSERT_EQ(escprEndJob(), 0);
    // A count byte of 0xfd is -3, that is 1 - 4: repeat the next pixel four times. Counts from 0
    // up announce count + 1 literal pixels. The two differing pixels come as two literals because
    // a row's last pixel is never joined to a literal before it. That makes 12 bytes in place of
    // 18.
    const QByteArray row0 = dsnd(0, 0, 1, bytes({0xfd, 10, 20, 30, 0, 1, 2, 3, 0, 4, 5, 6}));
    // A literal of two pixels and a run of four white ones make 11 bytes in place of 18, so the
    // row goes coded. Its y is 2: the unsent white row 1 still counts.
    const QByteArray row2 = dsnd(0, 2, 1, bytes({1, 7, 7, 7, 8, 8, 8, 0xfd, 255, 255, 255}));
    EXPECT_EQ(capture(), a4Header() + kStartPage + row0 + row2 + endPage(0) + kTrailer);

    ASSERT_EQ(escprStartJob(&a), 0);
    ASSERT_EQ(escprStartPage(), 0);
    // Coded, these would be two literals of one pixel, 8 bytes against 6, so the row goes raw with
    // compression 0.
    const uint8_t twoPixels[] = {1, 2, 3, 4, 5, 6};
    rows = 1;
    ASSERT_EQ(escprPrintBand(twoPixels, 2, &rows), 0);
    // The page is still open; ending the job closes it, which is why the expected bytes contain an
    // endp with flag 0.
    ASSERT_EQ(escprEndJob(), 0);
    EXPECT_EQ(printer.lastCapture(3), a4Header() + kStartPage + dsnd(0, 0, 0, bytes({1, 2, 3, 4, 5, 6})) + endPage(0) + kTrailer);
}

// A count byte can express at most 129 repeats or 128 literals, so longer stretches must be split.
// The coded length shows where the splits fell, and the decoded pixels show that nothing was lost
// at them.
TEST_F(RawJob, LongRunsAndLiteralsSplitAtTheirLimits)
{
    // 300 equal pixels then 300 pixels that all differ.
    std::vector<uint8_t> row;
    for (int i = 0; i < 300; ++i)
        row.insert(row.end(), {9, 9, 9});
    // The second byte carries what overflows the first, so pixel 256 is 0, 1, 0 and not a repeat
    // of pixel 0. The first of these pixels also differs from the 9, 9, 9 before it, so the run
    // ends exactly at 300.
    for (int i = 0; i < 300; ++i)
        row.insert(row.end(), {uint8_t(i), uint8_t(i >> 8), 0});
    EscprJobAttributes a = rgbAttributes();
    ASSERT_EQ(printPages(a, {row}, 600, 1), 0);
    QString error;
    const auto job = tw::decoders::decodeEscpr(capture(), &error);
    ASSERT_TRUE(job) << error.toStdString();
    ASSERT_EQ(job->pages.size(), 1u);
    const auto &page = job->pages[0];
    ASSERT_EQ(page.rows.size(), 1u);
    EXPECT_EQ(page.rows[0].compression, 1);
    // Runs 129 + 129 + 42 (3 groups of 4 bytes), literals 128 + 128 + 43 + 1.
    EXPECT_EQ(page.rows[0].dataLength, 3 * 4 + 4 + 300 * 3);
    for (int x = 0; x < 600; ++x) {
        const auto p = page.pixel(x, 0);
        const std::array<uint8_t, 3> expected{row[3 * x], row[3 * x + 1], row[3 * x + 2]};
        ASSERT_EQ(p, expected) << x;
    }
}

namespace {

// The row code one pixel comparison at a time, kept here as the reference.
std::vector<uint8_t> referenceRowCode(const std::vector<uint8_t> &row, int bpp)
{
    const int pixels = int(row.size()) / bpp;
    // Compares whole pixels, so neighbours that differ in one byte only are different. Callers
    // pass an i before the last pixel, which keeps the end index i * bpp + bpp inside the row.
    auto same = [&](int i, int j) {
        return std::equal(&row[size_t(i * bpp)], &row[size_t(i * bpp + bpp)], &row[size_t(j * bpp)]);
    };
    std::vector<uint8_t> out;
    int i = 0;
    while (i < pixels) {
        int count = 1;
        const bool run = i + 1 < pixels && same(i, i + 1);
        if (run) {
            count = 2;
            // Compares with the run's first pixel and stops at 129, the longest run a count byte
            // can hold: 1 - 129 is -128.
            while (i + count < pixels && count < 129 && same(i, i + count))
                ++count;
        } else {
            // Looks one pixel ahead so that a literal stops just before a run begins. The bound
            // pixels - 1 keeps that look inside the row and also leaves the last pixel out: three
            // different pixels become a literal of two and a literal of one. The library's coder
            // must split in the same way to match.
            while (i + count < pixels - 1 && count < 128 && !same(i + count, i + count + 1))
                ++count;
        }
        // The sign tells the two kinds apart: runs of 2 to 129 give -1 to -128, literals of 1 to
        // 128 give 0 to 127.
        out.push_back(uint8_t(run ? 1 - count : count - 1));
        // A run stores its pixel once, a literal stores all of its pixels.
        out.insert(out.end(), row.begin() + i * bpp, row.begin() + (i + (run ? 1 : count)) * bpp);
        i += count;
    }
    return out;
}

} // namespace

// The word-at-a-time row coder against the reference over random rows:
// runs and literal stretches of every length around their limits of 129
// and 128, pixels that differ in one byte only, rows whose code would grow.
TEST(EscprRowCode, MatchesThePixelByPixelCoder)
{
    // A fixed seed gives the same rows each time, so a row number in a failure message can be
    // reproduced.
    std::mt19937 random(41);
    const auto below = [&](int n) { return int(random() % uint32_t(n)); };
    std::vector<uint64_t> scratch;
    for (int i = 0; i < 60000; ++i) {
        const int bpp = i % 10 == 0 ? 1 : 3;
        // One row in fifty may be up to 3000 pixels long. Multiples of 50 are also multiples of
        // 10, so these long rows have one byte per pixel.
        const int pixels = 1 + below(i % 50 == 0 ? 3000 : 300);
        std::vector<uint8_t> row;
        while (int(row.size()) < pixels * bpp) {
            // In one row of three the first byte is also only 0 or 1, so separately drawn pixels
            // are often equal and runs join up by chance. In the others it spans 0 to 255 and
            // neighbours mostly differ.
            uint8_t pixel[3] = {uint8_t(below(i % 3 ? 256 : 2)), uint8_t(below(2)), uint8_t(below(2))};
            // Three draws in four give 1 to 3 equal pixels, the fourth gives 120 to 139, on either
            // side of the limits 128 and 129.
            const int repeat = below(4) ? 1 + below(3) : 120 + below(20);
            for (int r = 0; r < repeat; ++r)
                row.insert(row.end(), pixel, pixel + bpp);
        }
        // The last repeat can overshoot the row, so the excess is cut off.
        row.resize(size_t(pixels * bpp));
        const std::vector<uint8_t> expected = referenceRowCode(row, bpp);
        // In one row of four the limit is exactly the coded size or one byte less, testing both
        // sides of the edge. Otherwise it is the raw row size, the point from which coding no
        // longer pays.
        const int limit = i % 4 == 0 ? int(expected.size()) - below(2) : pixels * bpp;
        std::vector<uint8_t> out(size_t(pixels * bpp) + 256);
        const int n = escpr::runLengthCode(row.data(), pixels, bpp, out.data(), limit, scratch);
        // Code longer than the limit must be reported as -1, and what was written to the output
        // until then is not looked at.
        if (int(expected.size()) > limit) {
            ASSERT_EQ(n, -1) << "row " << i;
            continue;
        }
        // An unexpected -1 would turn into a huge size; held at 0, it shows as a mismatch with the
        // row number instead.
        out.resize(size_t(std::max(n, 0)));
        ASSERT_EQ(out, expected) << "row " << i << ", " << pixels << " pixels";
    }
}

// Starts an empty job per case and reads the geometry back from the header through the decoder, so
// no page data is needed.
TEST_F(RawJob, GeometryOfLayoutsAndPapers)
{
    struct Case {
        const char *what;
        uint32_t paper, layout, top, left, bottom, right, outer;
        int width, height, topOffset, leftOffset, printableWidth, printableHeight;
    };
    // Values are pinned, not computed, because some do not equal paper less borders: A3 gives 5953
    // - 84 = 5869, yet 5868 is expected. Borderless adds the left overhang on both sides, 2976 + 2
    // x 36 = 3048. Custom margins keep the offsets at 42 and only the right and bottom ones shrink
    // the area: 2976 - 42 - 72 = 2862. A top margin of 100 therefore changes nothing in the
    // header.
    const Case cases[] = {
        {"A4 standard", 0, 2, 0, 0, 0, 0, 0, 2976, 4209, 42, 42, 2892, 4125},
        {"A4 layout 8", 0, 8, 0, 0, 0, 0, 0, 2976, 4209, 42, 42, 2892, 4125},
        {"A4 borderless", 0, 1, 0, 0, 0, 0, 0, 2976, 4209, -42, -36, 3048, 4321},
        {"A3 borderless", 62, 1, 0, 0, 0, 0, 0, 4209, 5953, -42, -48, 4305, 6065},
        {"A3 standard", 62, 2, 0, 0, 0, 0, 0, 4209, 5953, 42, 42, 4125, 5868},
        {"100 x 148 standard", 16, 2, 0, 0, 0, 0, 0, 1417, 2098, 42, 42, 1333, 2013},
        {"size 61 standard", 61, 2, 0, 0, 0, 0, 0, 4663, 6846, 42, 42, 4578, 6761},
        {"size 68 borderless", 68, 1, 0, 0, 0, 0, 0, 6120, 7920, -42, -48, 6216, 8032},
        {"size 28 standard", 28, 2, 0, 0, 0, 0, 0, 1800, 2522, 42, 42, 1716, 2436},
        {"A4 margins 72", 0, 0, 72, 72, 72, 72, 0, 2976, 4209, 42, 42, 2862, 4095},
        {"A4 margins 42", 0, 0, 42, 42, 42, 42, 0, 2976, 4209, 42, 42, 2892, 4125},
        {"A4 top 100", 0, 0, 100, 42, 42, 42, 0, 2976, 4209, 42, 42, 2892, 4125},
        {"disc 116", 0, 4, 0, 0, 0, 0, 116, 2976, 4209, 134, 240, 1644, 1644},
        {"disc 120", 0, 4, 0, 0, 0, 0, 120, 2976, 4209, 105, 212, 1700, 1700},
    };
    int connections = 1;
    for (const Case &c : cases) {
        EscprJobAttributes a = rgbAttributes();
        a.paperSize = c.paper;
        a.printLayout = c.layout;
        a.topMargin = uint16_t(c.top);
        a.leftMargin = uint16_t(c.left);
        a.bottomMargin = uint16_t(c.bottom);
        a.rightMargin = uint16_t(c.right);
        // Set for the disc layout, where it is needed. The other cases carry it with an outer
        // diameter of 0 and must still start.
        a.discInnerDiameter = 18;
        a.discOuterDiameter = uint8_t(c.outer);
        ASSERT_EQ(escprStartJob(&a), 0) << c.what;
        ASSERT_EQ(escprEndJob(), 0);
        QString error;
        const auto job = tw::decoders::decodeEscpr(printer.lastCapture(++connections), &error);
        ASSERT_TRUE(job) << c.what << ": " << error.toStdString();
        EXPECT_EQ(job->paperWidth, c.width) << c.what;
        EXPECT_EQ(job->paperHeight, c.height) << c.what;
        EXPECT_EQ(job->topOffset, c.topOffset) << c.what;
        EXPECT_EQ(job->leftOffset, c.leftOffset) << c.what;
        EXPECT_EQ(job->printableWidth, c.printableWidth) << c.what;
        EXPECT_EQ(job->printableHeight, c.printableHeight) << c.what;
    }
}

// Sends two pages with custom margins and compares every decoded pixel with the source, including
// the white strips that the margins leave.
TEST_F(RawJob, DecoderRebuildsThePagesExactly)
{
    // Size 35 with custom margins of 72: rows placed 30 right and 30 down.
    EscprJobAttributes a = rgbAttributes();
    a.paperSize = 35;
    a.printLayout = 0;
    a.topMargin = a.leftMargin = a.bottomMargin = a.rightMargin = 72;
    // The paper less 72 on both sides: 765 - 144 = 621 and 1219 - 144 = 1075.
    const int width = 765 - 144, height = 1219 - 144;
    std::mt19937 random(7);
    std::vector<std::vector<uint8_t>> pages(2, std::vector<uint8_t>(std::size_t(width) * height * 3, 255));
    for (int y = 0; y < height; ++y) {
        if (y % 5 == 0)
            continue; // white rows
        for (int x = 0; x < width; ++x) {
            uint8_t *p = &pages[0][(std::size_t(y) * width + x) * 3];
            // Blocks of 50 x 40 pixels alternate between noise and slowly changing colour, so a
            // single row mixes literals and runs.
            const bool noise = (x / 50 + y / 40) % 3 == 0;
            p[0] = noise ? uint8_t(random()) : uint8_t(x / 7);
            p[1] = noise ? uint8_t(random()) : uint8_t(y / 9);
            p[2] = uint8_t((x * y) % 5 == 0 ? 0 : 200);
        }
    }
    // The second page has one coloured row among white ones. Since the white rows are not sent, it
    // lands in the right place only if its y is right.
    for (int i = 0; i < width; ++i)
        pages[1][(std::size_t(height / 2) * width + i) * 3] = 0;
    ASSERT_EQ(printPages(a, pages, uint32_t(width), 100), 0);
    QString error;
    const auto job = tw::decoders::decodeEscpr(capture(), &error);
    ASSERT_TRUE(job) << error.toStdString();
    ASSERT_EQ(job->pages.size(), 2u);
    EXPECT_TRUE(job->pages[0].nextPageFollows);
    EXPECT_FALSE(job->pages[1].nextPageFollows);
    ASSERT_TRUE(job->time);
    EXPECT_EQ(job->time->year, 2026);
    EXPECT_EQ(job->time->second, 46);
    for (int p = 0; p < 2; ++p) {
        const auto &page = job->pages[std::size_t(p)];
        // The header area begins at offset 42 whatever the margins, so it is larger than the
        // source: 765 - 42 - 72 = 651 and 1219 - 42 - 72 = 1105. The rows are moved by the
        // remaining 72 - 42 = 30.
        ASSERT_EQ(page.width, 651);
        ASSERT_EQ(page.height, 1105);
        for (int y = 0; y < page.height; ++y)
            for (int x = 0; x < page.width; ++x) {
                // Pixels outside the source must stay white. They lie only at the left and top, as
                // 30 + 621 = 651 reaches the right edge exactly.
                std::array<uint8_t, 3> expected{255, 255, 255};
                const int sx = x - 30, sy = y - 30;
                if (sx >= 0 && sx < width && sy >= 0 && sy < height) {
                    const uint8_t *s = &pages[std::size_t(p)][(std::size_t(sy) * width + sx) * 3];
                    expected = {s[0], s[1], s[2]};
                }
                ASSERT_EQ(page.pixel(x, y), expected) << "page " << p << " at " << x << "," << y;
            }
    }
}

// Follows one page through the refusals and the height limit. None of the refused calls may change
// the job or the current row, as the decoded rows at the end confirm.
TEST_F(RawJob, BandRulesWithinAPage)
{
    EscprJobAttributes a = rgbAttributes();
    a.paperSize = 35; // printable 681 x 1135
    const uint8_t black[3 * 4] = {};
    uint32_t rows = 1;
    EXPECT_EQ(escprPrintBand(black, 4, &rows), EscprError::NoPageOpen);
    ASSERT_EQ(escprStartJob(&a), 0);
    EXPECT_EQ(escprStartJob(&a), EscprError::JobOpen);
    EscprProbe probe;
    // Probing for a printer is refused too while a job is open.
    EXPECT_EQ(escprFindPrinter(&probe), EscprError::JobOpen);
    ASSERT_EQ(escprStartPage(), 0);
    EXPECT_EQ(escprStartPage(), EscprError::PageOpen);
    EXPECT_EQ(escprPrintBand(nullptr, 4, &rows), EscprError::NoBandData);
    EXPECT_EQ(escprPrintBand(black, 0, &rows), EscprError::BandWidth);
    rows = 0;
    EXPECT_EQ(escprPrintBand(black, 4, &rows), EscprError::BandRows);

    // A white band sends nothing and still moves the current row.
    const std::vector<uint8_t> white(4 * 3 * 1000, 255);
    rows = 1000;
    ASSERT_EQ(escprPrintBand(white.data(), 4, &rows), 0);
    EXPECT_EQ(rows, 1000u);
    // A band that runs past the printable height is cut to it...
    std::vector<uint8_t> dark(4 * 3 * 200, 0);
    rows = 200;
    // The white band used up 1000 of the 1135 printable rows, so 135 of these 200 are taken.
    ASSERT_EQ(escprPrintBand(dark.data(), 4, &rows), 0);
    EXPECT_EQ(rows, 135u);
    // ...and the next one is refused with the information code.
    rows = 1;
    EXPECT_EQ(escprPrintBand(black, 4, &rows), EscprBandBeyondPage);
    EXPECT_EQ(rows, 0u);
    ASSERT_EQ(escprEndPage(true), 0);
    EXPECT_EQ(escprEndPage(true), EscprError::NoPageOpen);
    ASSERT_EQ(escprEndJob(), 0);
    QString error;
    const auto job = tw::decoders::decodeEscpr(capture(), &error);
    ASSERT_TRUE(job) << error.toStdString();
    const auto &page = job->pages.at(0);
    // Only the dark rows were sent, at y 1000 to 1134; the refused bands added none.
    ASSERT_EQ(page.rows.size(), 135u);
    EXPECT_EQ(page.rows.front().y, 1000);
    EXPECT_EQ(page.rows.back().y, 1134);
    EXPECT_TRUE(page.nextPageFollows);
}

namespace {

// A page of width x height pixels of bpp bytes of 0 to values - 1: white rows, flat stretches,
// noise and stripes, so that rows go coded, raw and not at all.
std::vector<uint8_t> mixedPage(uint32_t width, uint32_t height, int bpp, uint8_t white, unsigned values)
{
    // The fixed seed makes the same arguments give the same page.
    std::mt19937 random(11);
    std::vector<uint8_t> page(std::size_t(width) * height * std::size_t(bpp), white);
    for (uint32_t y = 0; y < height; ++y) {
        // These rows keep the fill value and so are left out of the stream.
        if (y % 7 == 3)
            continue;
        uint8_t *row = page.data() + std::size_t(y) * width * std::size_t(bpp);
        // Rows take turns by y % 3: noise of three values, full noise, and stripes of 40 bytes of
        // 0 and 40 of 1. Forty is not a multiple of three, so in RGB some stripe edges fall inside
        // a pixel. The final remainder keeps palette values within the existing entries.
        for (uint32_t i = 0; i < width * uint32_t(bpp); ++i)
            row[i] = uint8_t((y % 3 == 0 ? random() % 3 : y % 3 == 1 ? random() : i / 40 % 2) % values);
    }
    return page;
}

// What a page of bands made: each band's result and rows taken, the bytes
// the printer got and the sizes of the writes.
struct BandOutcome {
    std::vector<std::pair<int, uint32_t>> bands;
    QByteArray capture;
    std::vector<int> writes;
};

} // namespace

// Bands coded away from the library's thread and then sent make the bytes and
// the writes (one a row, which the USB-sharing framing depends on) of the
// same bands printed directly: white rows left out, the last band cut to the
// printable height, the rows shifted by custom margins, wide bands cut to the
// printable width, palette rows, and a band past the page refused.
TEST_F(RawJob, CodedBandsSendWhatPrintedBandsSend)
{
    // Four entries, of which entry 1 is white; the palette page is therefore filled with 1 and
    // uses values 0 to 3.
    const uint8_t palette[] = {0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 255};
    struct Case {
        const char *what;
        std::function<void(EscprJobAttributes &)> change;
        uint32_t width;
        std::vector<uint32_t> bands;
        bool pastThePage; // the last band comes after the printable height is used up
    };
    // The printable height is 1135. Thirteen bands of 100 make 1300: the twelfth is cut to 35 rows
    // and the thirteenth is refused. The five palette bands make 1280, but the fifth starts at row
    // 1024 and is only cut, so it still succeeds. Widths 700 and 690 exceed the printable 681.
    const Case cases[] = {
        {"standard border", [](EscprJobAttributes &) {}, 681, std::vector<uint32_t>(13, 100), true},
        {"custom margins of 100",
         [](EscprJobAttributes &a) {
             a.printLayout = 0;
             a.topMargin = a.leftMargin = 100;
             a.bottomMargin = a.rightMargin = 42;
         },
         700, std::vector<uint32_t>(10, 128), true},
        {"wider than the page, bands of one row", [](EscprJobAttributes &) {}, 690, std::vector<uint32_t>(200, 1), false},
        {"palette",
         [&](EscprJobAttributes &a) {
             a.colourPlane = EscprPlanePalette;
             a.paletteSize = sizeof palette;
             a.palette = palette;
         },
         681,
         {256, 256, 256, 256, 256},
         false},
    };
    int connection = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EscprJobAttributes a = rgbAttributes();
        a.paperSize = 35; // printable 681 x 1135
        c.change(a);
        const bool isPalette = a.colourPlane == EscprPlanePalette;
        const int bpp = isPalette ? 1 : 3;
        uint32_t height = 0;
        for (uint32_t rows : c.bands)
            height += rows;
        const std::vector<uint8_t> page = mixedPage(c.width, height, bpp, isPalette ? 1 : 255, isPalette ? 4 : 256);
        // Prints the same page either way and collects what can be seen from outside. It uses
        // EXPECT because ASSERT cannot be used in a function that returns a value.
        const auto printPage = [&](bool coded) {
            BandOutcome o;
            recordWriteSizes();
            EXPECT_EQ(escprStartJob(&a), 0);
            EXPECT_EQ(escprStartPage(), 0);
            // The row coding comes from the open job and is then enough to code bands without
            // touching the library's state.
            EscprRowCoding coding;
            EXPECT_EQ(escprRowCoding(&coding), 0);
            EscprCodedBand band;
            const uint8_t *data = page.data();
            for (uint32_t rows : c.bands) {
                uint32_t taken = rows;
                int r = 0;
                if (coded) {
                    EXPECT_EQ(escprCodeBand(&coding, data, c.width, rows, &band), 0);
                    // Cleared so that the count compared later can only come from
                    // escprSendCodedBand.
                    taken = 0;
                    r = escprSendCodedBand(&band, &taken);
                } else {
                    r = escprPrintBand(data, c.width, &taken);
                }
                o.bands.emplace_back(r, taken);
                // Moves on by the rows offered, not those taken, so both ways see the same data
                // after a cut band.
                data += std::size_t(rows) * c.width * std::size_t(bpp);
            }
            EXPECT_EQ(escprEndPage(false), 0);
            EXPECT_EQ(escprEndJob(), 0);
            o.capture = printer.lastCapture(++connection);
            o.writes = writeSizes();
            return o;
        };
        const BandOutcome printed = printPage(false);
        const BandOutcome coded = printPage(true);
        EXPECT_EQ(coded.bands, printed.bands);
        EXPECT_EQ(coded.writes, printed.writes);
        // Compared inside EXPECT_TRUE so that a failure does not print two whole captures.
        EXPECT_TRUE(coded.capture == printed.capture);
        // Guards against both ways agreeing only because hardly any rows were sent.
        EXPECT_GT(printed.capture.count("dsnd"), 100);
        EXPECT_EQ(printed.bands.back().first, c.pastThePage ? EscprBandBeyondPage : 0);
        QString error;
        EXPECT_TRUE(tw::decoders::decodeEscpr(coded.capture, &error)) << error.toStdString();
    }
}

// Coding needs only the row coding of an open job, whereas sending needs an open page, a band made
// for this job and the library's thread.
TEST_F(RawJob, CodedBandRules)
{
    EscprRowCoding coding;
    EXPECT_EQ(escprRowCoding(&coding), EscprError::NoJobHeader);
    EscprJobAttributes a = rgbAttributes();
    a.paperSize = 35;
    ASSERT_EQ(escprStartJob(&a), 0);
    ASSERT_EQ(escprRowCoding(&coding), 0);
    EXPECT_EQ(coding.printableWidth, 681);
    const uint8_t black[3 * 4] = {};
    EscprCodedBand band;
    EXPECT_EQ(escprCodeBand(&coding, nullptr, 4, 1, &band), EscprError::NoBandData);
    EXPECT_EQ(escprCodeBand(&coding, black, 4, 0, &band), EscprError::BandRows);
    EXPECT_EQ(escprCodeBand(&coding, black, 0, 1, &band), EscprError::BandWidth);
    ASSERT_EQ(escprCodeBand(&coding, black, 4, 1, &band), 0);
    uint32_t rows = 0;
    EXPECT_EQ(escprSendCodedBand(&band, &rows), EscprError::NoPageOpen);
    ASSERT_EQ(escprStartPage(), 0);
    EXPECT_EQ(escprSendCodedBand(nullptr, &rows), EscprError::NoBandData);
    // A copy whose shift differs from the open job's stands for a band coded for another geometry.
    // It is refused, as its rows would land in the wrong place.
    EscprCodedBand otherGeometry = band;
    otherGeometry.coding.xShift = 30;
    EXPECT_EQ(escprSendCodedBand(&otherGeometry, &rows), EscprError::NoBandData);
    int fromAnotherThread = 0;
    // The band itself is good, as the next call shows; only the calling thread is wrong.
    std::thread([&] { fromAnotherThread = escprSendCodedBand(&band, &rows); }).join();
    EXPECT_EQ(fromAnotherThread, EscprError::NotInitialised);
    ASSERT_EQ(escprSendCodedBand(&band, &rows), 0);
    EXPECT_EQ(rows, 1u);
    ASSERT_EQ(escprEndJob(), 0);

    a.colourPlane = EscprPlaneJpeg;
    ASSERT_EQ(escprStartJob(&a), 0);
    // JPEG data is not made of rows to code, so there is no row coding to hand out.
    EXPECT_EQ(escprRowCoding(&coding), EscprError::ColourPlane);
    ASSERT_EQ(escprEndJob(), 0);
}

// Although the caller says that another page follows, media type 91 makes the library send flag 0.
TEST_F(RawJob, DiscMediaNeverAnnouncesANextPage)
{
    EscprJobAttributes a = rgbAttributes();
    a.mediaType = 91;
    ASSERT_EQ(escprStartJob(&a), 0);
    ASSERT_EQ(escprStartPage(), 0);
    ASSERT_EQ(escprEndPage(true), 0);
    ASSERT_EQ(escprEndJob(), 0);
    EXPECT_TRUE(capture().endsWith(endPage(0) + kTrailer));
}

TEST_F(RawJob, SpecialModelsMakeEveryPageAJobOfItsOwn)
{
    // Writes the model name straight into the library's state in place of the probed one. It has
    // to happen before the job starts so that the job runs under this name.
    escpr::state().selected.modelName[0] = '\0';
    std::snprintf(escpr::state().selected.modelName, sizeof escpr::state().selected.modelName, "EP-801A");
    EscprJobAttributes a = rgbAttributes();
    a.colourPlane = EscprPlaneJpeg;
    ASSERT_EQ(escprStartJob(&a), 0);
    const uint8_t jpeg[] = {0xff, 0xd8, 0xff, 0xd9};
    for (int p = 0; p < 2; ++p) {
        ASSERT_EQ(escprStartPage(), 0);
        uint32_t rows = 1;
        // For JPEG the second argument is the number of bytes in the block, not a width in pixels.
        ASSERT_EQ(escprPrintBand(jpeg, sizeof jpeg, &rows), 0);
        // The first page announces a successor, yet each decoded job must end with flag 0, since
        // its one page is also its last.
        ASSERT_EQ(escprEndPage(p == 0), 0);
    }
    ASSERT_EQ(escprEndJob(), 0);
    const auto connections = printer.connections(3);
    ASSERT_EQ(connections.size(), 3u);
    // Connection 0 is the one from selecting the printer; the two after it must each decode as a
    // complete job.
    for (int c = 1; c < 3; ++c) {
        QString error;
        const auto job = tw::decoders::decodeEscpr(connections[std::size_t(c)], &error);
        ASSERT_TRUE(job) << error.toStdString();
        EXPECT_TRUE(job->jpegMode);
        ASSERT_EQ(job->pages.size(), 1u);
        EXPECT_FALSE(job->pages[0].nextPageFollows);
        ASSERT_EQ(job->pages[0].jpegBlocks.size(), 1u);
        EXPECT_EQ(job->pages[0].jpegBlocks[0], QByteArray(reinterpret_cast<const char *>(jpeg), 4));
    }
}

// White is recognised by the palette, not by a byte value of 255: here it is entry 1, so a row of
// ones is left out.
TEST_F(RawJob, PaletteRowsUseTheWhiteEntry)
{
    const uint8_t palette[] = {0, 0, 0, 255, 255, 255, 255, 0, 0};
    EscprJobAttributes a = rgbAttributes();
    a.colourPlane = EscprPlanePalette;
    a.paletteSize = sizeof palette;
    a.palette = palette;
    ASSERT_EQ(escprStartJob(&a), 0);
    ASSERT_EQ(escprStartPage(), 0);
    const uint8_t band[] = {1, 1, 1, 1, 2, 0, 0, 2}; // a white row, then a row of entries
    uint32_t rows = 2;
    ASSERT_EQ(escprPrintBand(band, 4, &rows), 0);
    ASSERT_EQ(escprEndJob(), 0);
    QString error;
    const auto job = tw::decoders::decodeEscpr(capture(), &error);
    ASSERT_TRUE(job) << error.toStdString();
    EXPECT_EQ(job->palette, QByteArray(reinterpret_cast<const char *>(palette), sizeof palette));
    const auto &page = job->pages.at(0);
    ASSERT_EQ(page.rows.size(), 1u);
    // The one row sent is the second, and its y still counts the white row before it.
    EXPECT_EQ(page.rows[0].y, 1);
    // Index 2 leads to the third entry, red, and index 0 to black, so the decoder resolves the
    // pixels through the palette sent with the job.
    EXPECT_EQ(page.pixel(0, 1), (std::array<uint8_t, 3>{255, 0, 0}));
    EXPECT_EQ(page.pixel(1, 1), (std::array<uint8_t, 3>{0, 0, 0}));
}
