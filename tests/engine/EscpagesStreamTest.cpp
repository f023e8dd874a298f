// The ESC/Page-S encoder's stream read back by the test decoder: job and
// page commands byte for byte, every sent band's planes equal to the colour
// engine's planes of that band, strips, duplex, blank bands and failures.
#include "engine/encoders/escpages/PrinterEscpageS.h"
#include "engine/job/PrintResult.h"
#include "engine/raster/BandConversion.h"
#include "EngineTestSupport.h"
#include "escpage/EscPageSDecoder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QRect>

#include <algorithm>
#include <array>
#include <set>
#include <cmath>

using namespace tw;
using namespace tw::escpages;
using namespace tw::decoders;
using tw::test::CaptureSender;

namespace {

// A block covers columns x to x + w - 1 and rows y to y + h - 1.
struct Block {
    int x, y, w, h; // y from the top of the page
    uint8_t r, g, b;
};

// A white page of solid blocks drawn without anti-aliasing, so that every
// pixel is known.
class BlocksPage : public oKarunDraw {
public:
    // The page count is only reported through pageNumber(); how often the page is printed is up to
    // the caller, so a duplex test must pass the number it really prints.
    BlocksPage(int width, int height, std::vector<Block> blocks, unsigned pages = 1) : m_blocks(std::move(blocks)), m_pages(pages)
    {
        // One unit of the content rectangle stands for one printed pixel, which lets at() predict
        // the raster without scaling.
        setContentRect(CGRectMake(0, 0, float(width), float(height)));
    }
    unsigned pageNumber() override { return m_pages; }
    // The lambda holds this, so the page must outlive the callback and must not be moved while it
    // is in use. The draws counter rises with each call, however much of the page the encoder
    // wants.
    DrawCallback callback()
    {
        return [this](CGContext &c) {
            ++draws;
            const CGSize size = contentRect().size;
            c.setShouldAntialias(false);
            c.setFillColor(1, 1);
            c.fillRect(CGRectMake(0, 0, size.width, size.height));
            for (const Block &b : m_blocks) {
                c.setFillColor(b.r / 255.0f, b.g / 255.0f, b.b / 255.0f, 1);
                // The context has y going up from the bottom, so the top-based block is flipped.
                // On a page 170 high, rows 140 to 147 are filled from y = 170 - 148 = 22.
                c.fillRect(CGRectMake(float(b.x), size.height - float(b.y + b.h), float(b.w), float(b.h)));
            }
        };
    }
    // The colour at page column x, row y (from the top).
    std::array<uint8_t, 3> at(int x, int y) const
    {
        std::array<uint8_t, 3> c = {255, 255, 255};
        // There is no break: the last matching block wins, just as a later block paints over an
        // earlier one in callback().
        for (const Block &b : m_blocks)
            if (x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h)
                c = {b.r, b.g, b.b};
        return c;
    }
    int width() const { return int(contentRect().size.width); }
    int height() const { return int(contentRect().size.height); }
    int draws = 0;

private:
    std::vector<Block> m_blocks;
    unsigned m_pages;
};

// Builds an encoder with duplex and sepia untouched; tests that need them set them before the job
// begins. The sender is a plain pointer owned by the test.
std::unique_ptr<PrinterEscpageS> encoder(Sender *sender, const char *model, bool colour, unsigned orientation = 0,
                                         unsigned paper = 0)
{
    auto p = std::make_unique<PrinterEscpageS>(sender);
    p->setModelName(QString::fromLatin1(model));
    p->setColor(colour);
    p->setOrientation(orientation);
    p->setPaperCode(paper);
    return p;
}

// Takes the settings from the encoder's own dcmSettings and opens them with the generated table,
// so the expected planes come from the same conversion. What is tested is therefore the path from
// raster to stream, not the colour values themselves.
DcmInfo engineLikeTheEncoder(bool colour)
{
    DcmInfo info = PrinterEscpageS::dcmSettings(colour, 0);
    EXPECT_EQ(dcmOpen(info, generatedDtmcTable()), 0);
    return info;
}

// Band k of the printed raster in the engine's format (colour: attribute 0,
// R, G, B; grey: one byte), 64 rows of lineLength: horizontal rows, or for
// strips page column k x 64 + r read from the page's bottom row up.
std::vector<uint8_t> expectedBand(const BlocksPage &page, bool turned, bool colour, int lineLength, int band,
                                  QRect sepia = QRect())
{
    // For a turned page the axes swap: a page 170 wide and 53 high prints as 170 lines of 53
    // pixels.
    const int pixels = turned ? page.height() : page.width();
    const int lines = turned ? page.width() : page.height();
    std::vector<uint8_t> out;
    for (int r = 0; r < 64; ++r) {
        const int line = band * 64 + r;
        for (int j = 0; j < lineLength; ++j) {
            std::array<uint8_t, 3> c = {255, 255, 255};
            if (line < lines && j < pixels) {
                c = turned ? page.at(line, page.height() - 1 - j) : page.at(j, line);
                // The default rectangle is empty and contains no point, so callers that pass none
                // get no toning. Toning comes before the output format is chosen.
                if (!turned && sepia.contains(j, line))
                    sepiaTone(c[0], c[1], c[2], c.data());
            }
            // The weights add up to 1000 and the 500 rounds to nearest, so equal channels pass
            // unchanged: 110, 110, 110 gives 110. White gives 255 in grey, not 0.
            if (colour)
                out.insert(out.end(), {0, c[0], c[1], c[2]});
            else
                out.push_back(uint8_t((299 * c[0] + 587 * c[1] + 114 * c[2] + 500) / 1000));
        }
    }
    return out;
}

// The engine's planes of an expected band, in the order of the band
// commands' plane numbers (0 to 4 colour; plane 4 the grey itself).
std::vector<std::vector<uint8_t>> expectedPlanes(DcmInfo &info, std::vector<uint8_t> band, int lineLength)
{
    const size_t n = size_t(lineLength) * 64;
    std::vector<std::vector<uint8_t>> buffers(5, std::vector<uint8_t>(n, 0));
    // Without colour the band itself is the plane and stands at index 4. The other entries are
    // empty, so a grey stream carrying another plane number cannot match.
    if (!info.wColor)
        return {{}, {}, {}, {}, band};
    // Smoothing changes the band in place and has to come before the conversion, because the
    // planes are made from the smoothed pixels. The band is a by-value parameter, so the caller's
    // copy is unaffected.
    dcmSmoothBand(lineLength, 64, band.data(), kSmoothThreshold);
    uint8_t *const p[5] = {buffers[0].data(), buffers[1].data(), buffers[2].data(), buffers[3].data(), buffers[4].data()};
    int results[4];
    dcmConvertBand(lineLength, 64, info, band.data(), p, results);
    // The engine's buffer order is not the stream's plane order: plane 0 is buffer 4, plane 1
    // buffer 2, plane 2 buffer 1, plane 3 buffer 0 and plane 4 buffer 3.
    return {buffers[4], buffers[2], buffers[1], buffers[0], buffers[3]};
}

// A stream that fails to decode is recorded as a failure and yields a default job instead of
// throwing. The tests assert the page count before they index into the pages.
EscPageSJob decoded(const QByteArray &stream)
{
    QString error;
    const auto job = decodeEscPageS(stream, &error);
    EXPECT_TRUE(job) << error.toStdString();
    return job.value_or(EscPageSJob());
}

// Runs the calls in the order a job needs and returns the first nonzero result at once, without
// ending the page or the job. Zero pages gives a job with only its opening and closing commands;
// more pages print the same drawing again.
int printPages(Printer &p, BlocksPage &page, int pages)
{
    if (int r = p.printerBeginJob())
        return r;
    for (int i = 0; i < pages; ++i) {
        if (int r = p.printerBeginPage())
            return r;
        if (int r = p.printerSendImage(&page, page.callback()))
            return r;
        if (int r = p.printerEndPage())
            return r;
    }
    return p.printerEndJob();
}

// The casts are needed because char may be signed: 0x96 would otherwise widen to a negative number
// and spoil the result.
int be16Of(const QByteArray &b, int at) { return uint8_t(b[at]) << 8 | uint8_t(b[at + 1]); }

// Grey blocks for a monochrome page, so that the grey drawn is known.
std::vector<Block> greyed(std::vector<Block> blocks)
{
    // The mean is an integer division: 200, 40, 90 becomes 110 in all three channels, which the
    // weighted grey of expectedBand then leaves at 110.
    for (Block &b : blocks)
        b.r = b.g = b.b = uint8_t((b.r + b.g + b.b) / 3);
    return blocks;
}

QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray b;
    for (int v : list)
        b += char(v);
    return b;
}

TEST(EscpagesStream, JobCommandsByteForByte)
{
    CaptureSender sender;
    auto p = encoder(&sender, "EPSON LP-S6000", true);
    p->setDuplex(true);
    // No page is printed in this test, so the size and the missing blocks do not matter.
    BlocksPage page(16, 8, {});
    ASSERT_EQ(printPages(*p, page, 0), 0);
    QByteArray name("iPhone");
    // The command's count is the number of bytes after the I: 4 bytes and this name padded to 64
    // make 68.
    name.resize(64, '\0');
    // The literals are split after \x1d because a hex escape would swallow the digits that follow
    // it. Zero bytes go through bytes(), since a QByteArray made from a literal ends at the first
    // zero. The last count, 272, is the 16 bytes here plus the 256 of the tone table.
    const QByteArray expected = QByteArray("\x1b\x01@EJL \r\n@EJL SJ ID=\"1\"\r\n@EJL EN LA=ESC/PAGES03\r\n") +
        "\x1d"
        "68eps{I" +
        bytes({0x40, 0, 0, 0}) + name +
        "\x1d"
        "16eps{I" +
        bytes({0x42, 0, 0, 0, 1, 0, 0xFF, 3, 1, 4, 0xFF, 0xFF, 0, 1, 0x10, 0}) +
        "\x1d"
        "272eps{I" +
        bytes({'M', 0, 0, 2, 4, 1, 1, 0, 0, 1, 0, 1, 0, 0, 0, 0});
    // The checks below cut the stream at fixed offsets from this prefix, so a mismatch has to end
    // the test here.
    ASSERT_TRUE(sender.data.startsWith(expected)) << sender.data.left(expected.size()).toHex().toStdString();
    uint8_t tone[256];
    ASSERT_EQ(dcmToneTable(engineLikeTheEncoder(true).pMonoControl, tone), 0);
    EXPECT_EQ(sender.data.mid(expected.size(), 256), QByteArray(reinterpret_cast<const char *>(tone), 256));
    // Reading to the end of the data also proves that nothing else was sent: with no page, the two
    // closing commands and the job's end follow the tone table directly.
    EXPECT_EQ(sender.data.mid(expected.size() + 256),
              QByteArray("\x1d"
                         "2eps{I\x43\x01\x1d"
                         "2eps{I\x41\x01\x1b\x01@EJL \r\n@EJL EJ\r\n\x1b\x01"));

    // Monochrome on a model with bit 0 of its exceptional mode: the table
    // command says 3, the job 0x01, no duplex, no paper type.
    CaptureSender mono;
    auto m = encoder(&mono, "EPSON LP-M5500", false);
    ASSERT_EQ(printPages(*m, page, 0), 0);
    EXPECT_TRUE(mono.data.contains("\x1d"
                                   "16eps{I" +
                                   bytes({0x42, 0, 0, 0, 1, 0, 0, 3, 0, 4, 0xFF, 0xFF, 0, 1, 1, 0})));
    EXPECT_TRUE(mono.data.contains("\x1d"
                                   "272eps{I" +
                                   bytes({'M', 0, 0, 2, 3})));
}

TEST(EscpagesStream, ModelsAndPapersOutsideTheTableFailTheJob)
{
    struct Case {
        const char *model;
        unsigned paper;
        int expected;
    };
    // An empty model name, an unknown one and paper 8 on a known model fail; paper 7 on that same
    // model is accepted, so it is the paper that decides there.
    for (const Case &k :
         {Case{"", 0, PrintResult::CommunicationError}, Case{"EPSON LP-S5000X", 0, PrintResult::CommunicationError},
          Case{"EPSON LP-S5000", 8, PrintResult::CommunicationError}, Case{"EPSON LP-S5000", 7, 0}}) {
        CaptureSender sender;
        auto p = encoder(&sender, k.model, true, 0, k.paper);
        EXPECT_EQ(p->printerBeginJob(), k.expected) << k.model << " " << k.paper;
        // A refused job must not have sent a single byte, or the printer would be left with an
        // opened job.
        EXPECT_EQ(sender.data.isEmpty(), k.expected != 0);
    }
    // The model whose table is empty opens as version 0 and prints.
    CaptureSender sender;
    auto p = encoder(&sender, "EPSON AL-CX21", true);
    BlocksPage page(40, 70, {{5, 5, 10, 10, 0, 0, 0}});
    ASSERT_EQ(printPages(*p, page, 1), 0);
    // The byte third from the end is 0 here, where the two models of JobCommandsByteForByte have
    // 1.
    EXPECT_TRUE(sender.data.contains(bytes({0x42, 0, 0, 0, 1, 0, 0, 3, 0, 4, 0xFF, 0xFF, 0, 0, 0x10, 0})));
    EXPECT_EQ(decoded(sender.data).pages.size(), 1u);
}

// The last two fields are expectations: whether the raster is read from the page's columns, and
// the rotation value in the start-page command.
struct Layout {
    const char *model;
    unsigned orientation;
    unsigned paper;
    bool turned;
    int rotation;
};

TEST(EscpagesStream, DecodedBandsEqualTheEnginesPlanes)
{
    // Band 1 of each layout is blank: it goes out as dummies only because band 2 follows.
    const std::vector<Block> blocks = {
        {3, 2, 30, 20, 200, 40, 90}, {10, 140, 25, 8, 20, 180, 250}, {0, 150, 12, 3, 0, 0, 0}, {40, 10, 9, 9, 128, 128, 128}};
    for (bool colour : {true, false}) {
        // The same orientation gives opposite results on the two models: orientation 0 is straight
        // on the LP-V500 and turned on the LP-S6000, orientation 1 the reverse. The rotation is 1
        // or 3 depending on the model.
        for (const Layout &l : {Layout{"EPSON LP-V500", 0, 0, false, 0}, Layout{"EPSON LP-V500", 1, 0, true, 1},
                                Layout{"EPSON LP-S6000", 0, 0, true, 3}, Layout{"EPSON LP-S6000", 1, 0, false, 0}}) {
            SCOPED_TRACE(testing::Message() << l.model << " orientation " << l.orientation << " colour " << colour);
            // Turned pages are printed from their columns: give those three bands too.
            const std::vector<Block> drawn = l.turned ? std::vector<Block>{{2, 3, 20, 30, 200, 40, 90},
                                                                           {140, 10, 8, 25, 20, 180, 250},
                                                                           {150, 0, 3, 12, 0, 0, 0},
                                                                           {10, 40, 9, 9, 128, 128, 128}}
                                                      : blocks;
            // Both shapes print as 170 lines of 53 pixels, that is three bands of 64, 64 and 42
            // lines, and the turned blocks are the straight ones with x and y, w and h swapped.
            // The checks below can therefore use the same numbers for every layout.
            BlocksPage page(l.turned ? 170 : 53, l.turned ? 53 : 170, colour ? drawn : greyed(drawn));
            CaptureSender sender;
            auto p = encoder(&sender, l.model, colour, l.orientation, l.paper);
            ASSERT_EQ(printPages(*p, page, 1), 0);
            const EscPageSJob job = decoded(sender.data);
            ASSERT_EQ(job.pages.size(), 1u);
            const EscPageSPage &out = job.pages[0];
            // 53 pixels are rounded up to the next multiple of 8.
            EXPECT_EQ(out.lineLength, 56);
            EXPECT_EQ(out.lines, 170);
            EXPECT_EQ(uint8_t(out.start[21]), l.rotation);
            // Bytes 17 and 18 announce the band commands of the page: three bands of five planes
            // make 15, of one plane 3.
            EXPECT_EQ(be16Of(out.start, 17), 3 * (colour ? 5 : 1));
            DcmInfo info = engineLikeTheEncoder(colour);
            std::vector<int> bandsSeen;
            for (const EscPageSBand &b : out.bands) {
                bandsSeen.push_back(b.band);
                const auto planes = expectedPlanes(info, expectedBand(page, l.turned, colour, 56, b.band), 56);
                const std::vector<uint8_t> &want = planes[size_t(b.plane)];
                if (b.kind == EscPageSBand::Kind::Dummy) {
                    // A dummy is right where the engine's plane is all zeros. Band 1 needs its own
                    // exception because a white grey plane is all 255, which would fail that test.
                    EXPECT_TRUE(b.band == 1 || std::all_of(want.begin(), want.end(), [](uint8_t v) { return v == 0; }))
                        << "band " << b.band << " plane " << b.plane;
                    continue;
                }
                EXPECT_EQ(b.kind, EscPageSBand::Kind::Coded);
                EXPECT_TRUE(b.samples == want) << "band " << b.band << " plane " << b.plane;
            }
            const int planesPerBand = colour ? 5 : 1;
            std::vector<int> expected;
            for (int band : {0, 1, 2})
                expected.insert(expected.end(), size_t(planesPerBand), band);
            // Comparing the whole list checks order and number together: in colour five entries of
            // 0, five of 1, five of 2, with dummies counted like coded planes.
            EXPECT_EQ(bandsSeen, expected);
        }
    }
}

// Every band that is not white goes to doPrintBandData, in page order: the
// call for band 3 sends the dummies of the white bands 1 and 2 before its own
// planes, and nothing is sent for the white bands after it.
TEST(EscpagesStream, EveryBandThatIsNotWhiteGoesToDoPrintBandData)
{
    // Notes each call of the virtual function and then forwards it, so the stream is still
    // produced and both views of the same print can be compared.
    struct Recording : PrinterEscpageS {
        using PrinterEscpageS::PrinterEscpageS;
        int doPrintBandData(const Band &band) override
        {
            bands.push_back({band.index, band.first, band.rows});
            return PrinterEscpageS::doPrintBandData(band);
        }
        std::vector<std::array<int, 3>> bands; // index, first row, rows
    };
    // Six bands, the last of 30 rows; ink in bands 0 and 3 only.
    BlocksPage page(53, 350, {{3, 2, 30, 20, 200, 40, 90}, {10, 200, 25, 8, 20, 180, 250}});
    // The blocks are not greyed for the monochrome round, since only band numbers are compared
    // here and not samples.
    for (bool colour : {true, false}) {
        SCOPED_TRACE(colour);
        CaptureSender sender;
        Recording p(&sender);
        p.setModelName(QStringLiteral("EPSON LP-V500"));
        p.setColor(colour);
        ASSERT_EQ(printPages(p, page, 1), 0);
        // The second block covers rows 200 to 207, inside band 3, which starts at row 3 x 64 =
        // 192. The white bands 1, 2, 4 and 5 must not reach the function at all.
        EXPECT_EQ(p.bands, (std::vector<std::array<int, 3>>{{0, 0, 64}, {3, 192, 64}}));
        const EscPageSJob job = decoded(sender.data);
        ASSERT_EQ(job.pages.size(), 1u);
        std::vector<int> sent, expected;
        // A set, because an inked band may send several planes, some of them dummies; one plane
        // that is not a dummy is enough to count the band.
        std::set<int> inked;
        for (const EscPageSBand &b : job.pages[0].bands) {
            sent.push_back(b.band);
            if (b.kind != EscPageSBand::Kind::Dummy)
                inked.insert(b.band);
        }
        for (int band : {0, 1, 2, 3})
            expected.insert(expected.end(), size_t(colour ? 5 : 1), band);
        EXPECT_EQ(sent, expected);
        EXPECT_EQ(inked, (std::set<int>{0, 3}));
    }
}

TEST(EscpagesStream, DuplexInsertsABlankPageBeforeAnOddLastPage)
{
    CaptureSender sender;
    auto p = encoder(&sender, "EPSON LP-V500", true);
    p->setDuplex(true);
    // The last argument makes the page report three pages, matching the three printed below; the
    // odd total is what calls for the extra page.
    BlocksPage page(53, 70, {{3, 2, 30, 20, 200, 40, 90}}, 3);
    ASSERT_EQ(printPages(*p, page, 3), 0);
    const EscPageSJob job = decoded(sender.data);
    ASSERT_EQ(job.pages.size(), 4u);
    const bool dummies[4] = {false, false, true, false};
    // The value -1 only marks the inserted page, whose byte 29 is skipped in the loop and checked
    // with the full command below.
    const int backSide[4] = {2, 0, -1, 0}; // odd-numbered pages are back sides; the last prints as a front
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(job.pages[size_t(i)].dummy, dummies[i]) << i;
        if (!dummies[i]) {
            EXPECT_EQ(uint8_t(job.pages[size_t(i)].start[29]), backSide[i]) << i;
        }
    }
    EXPECT_EQ(job.pages[2].start, bytes({0, 14,   0, 0, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0, 0, 0, 0,
                                         0, 0xFF, 0, 0, 0, 0, 1, 0, 0, 1, 32, 3, 4, 0, 0, 0, 0}));

    // The back side of a portrait page on a model feeding short edge first
    // is printed turned: each band's rows bottom-up, then each plane coded
    // bottom-up and right to left, so every row reads mirrored.
    DcmInfo info = engineLikeTheEncoder(true);
    // The planes of the unturned page serve for both sides, since both carry the same drawing;
    // only the order of samples differs for the back.
    const auto planes = expectedPlanes(info, expectedBand(page, false, true, 56, 0), 56);
    const EscPageSBand &back = job.pages[0].bands[0], &front = job.pages[1].bands[0];
    // The loop below reaches plane n as the n-th entry after the first, so the band list has to
    // begin with plane 0.
    ASSERT_EQ(back.plane, 0);
    for (const EscPageSBand *b : {&back, &front}) {
        for (int plane = 1; plane < 5; ++plane) {
            const EscPageSBand &sent = *(b + plane);
            if (sent.kind == EscPageSBand::Kind::Dummy)
                continue;
            std::vector<uint8_t> want = planes[size_t(plane)];
            // The two bottom-up readings cancel each other, so the rows keep their places and only
            // the columns are mirrored: sample 0 of a 56-sample row moves to 55.
            if (b == &back)
                for (int r = 0; r < 64; ++r)
                    std::reverse(want.begin() + 56 * r, want.begin() + 56 * (r + 1));
            EXPECT_TRUE(sent.samples == want) << (b == &back ? "back" : "front") << " plane " << plane;
        }
    }
}

TEST(EscpagesStream, SepiaTonesInsideTheImageRectanglesOnly)
{
    // A white page with one block; the image rectangle covers columns 0..19
    // of rows 80..99 (y up: 130 - 100 = 30), white included, so that band 1
    // is sent although nothing is drawn there.
    BlocksPage page(53, 130, {{3, 2, 30, 20, 200, 40, 90}, {5, 85, 10, 5, 30, 160, 60}});
    // The page receives a pointer to this local, which stays in scope until the printing below is
    // over.
    const CGRect rect = CGRectMake(0, 30, 20, 20);
    page.setDrawImageRectArray(&rect);
    page.setDrawImageCount(1);
    CaptureSender sender;
    auto p = encoder(&sender, "EPSON LP-V500", true);
    p->setEfect(1);
    ASSERT_EQ(printPages(*p, page, 1), 0);
    const EscPageSJob job = decoded(sender.data);
    ASSERT_EQ(job.pages.size(), 1u);
    DcmInfo info = engineLikeTheEncoder(true);
    int sent = 0;
    for (const EscPageSBand &b : job.pages[0].bands) {
        // This is the same rectangle counted from the top: y up 30 to 50 on a page of 130 rows is
        // rows 80 to 99.
        const auto planes = expectedPlanes(info, expectedBand(page, false, true, 56, b.band, QRect(0, 80, 20, 20)), 56);
        if (b.kind != EscPageSBand::Kind::Dummy) {
            ++sent;
            EXPECT_TRUE(b.samples == planes[size_t(b.plane)]) << "band " << b.band << " plane " << b.plane;
        }
    }
    // Rows 128 and 129 form a third band, which is white and has nothing after it, so band 1 is
    // the last one sent.
    EXPECT_EQ(job.pages[0].bands.back().band, 1);
    // Guards against a run where dummies leave nothing to compare: at least 8 of the 10 planes of
    // two bands must carry samples.
    EXPECT_GE(sent, 8);
}

TEST(EscpagesStream, StartPageBytesAndABlankPage)
{
    CaptureSender sender;
    auto p = encoder(&sender, "EPSON LP-V500", true);
    BlocksPage page(100, 150, {});
    ASSERT_EQ(printPages(*p, page, 1), 0);
    const EscPageSJob job = decoded(sender.data);
    ASSERT_EQ(job.pages.size(), 1u);
    // The width 100 appears rounded up to 104, byte 14 holds the 150 rows, and byte 18 holds 15
    // for three bands of five planes. That number is announced even though the blank page sends no
    // band.
    EXPECT_EQ(job.pages[0].start, bytes({0,  14,   64, 0, 104, 0, 0x3C, 0, 0x3C, 0, 0,  0, 0, 0, 150, 0, 104, 0,
                                         15, 0xFF, 0,  0, 0,   0, 1,    0, 0,    1, 48, 0, 0, 0, 0,   0, 0}));
    EXPECT_TRUE(job.pages[0].bands.empty()) << "a blank page sends no band, not even dummies";
    // Between 0x46 and 0x47 nothing appears, as the page has no band commands; the job commands
    // around them are the same as for a printed page.
    EXPECT_EQ(job.codes, QByteArray("\x40\x42M\x46\x47\x43\x41"));
}

TEST(EscpagesStream, ShortWritesCancelAndMemory)
{
    BlocksPage page(53, 170, {{3, 2, 30, 20, 200, 40, 90}, {10, 140, 25, 8, 20, 180, 250}});
    // An uncut print comes first, because the later limits are taken from its length.
    CaptureSender whole;
    auto p = encoder(&whole, "EPSON LP-V500", true);
    ASSERT_EQ(printPages(*p, page, 1), 0);
    // Every cut of the stream, at a sample of places, fails with -3.
    for (long limit : {0L, 10L, 100L, 400L, 700L, long(whole.data.size()) / 2, long(whole.data.size()) - 3}) {
        CaptureSender sender;
        sender.limit = limit;
        auto q = encoder(&sender, "EPSON LP-V500", true);
        EXPECT_EQ(printPages(*q, page, 1), PrintResult::CommunicationError) << limit;
    }
    {
        CaptureSender sender;
        auto q = encoder(&sender, "EPSON LP-V500", true);
        ASSERT_EQ(q->printerBeginJob(), 0);
        const DrawCallback draw = page.callback();
        // The complete print above has already raised the counter, so it is cleared before
        // counting this attempt.
        page.draws = 0;
        // The cancel is set from inside the drawing, after the page content is drawn. The encoder
        // has to notice it when the callback returns, and the single draw counted below shows that
        // it does not go on to draw again.
        EXPECT_EQ(q->printerSendImage(&page,
                                      [&](CGContext &c) {
                                          draw(c);
                                          q->setPrintCancel(true);
                                      }),
                  PrintResult::Cancelled);
        EXPECT_EQ(page.draws, 1);
    }
    {
        CaptureSender sender;
        auto q = encoder(&sender, "EPSON LP-V500", true);
        ASSERT_EQ(q->printerBeginJob(), 0);
        // One band of 64 rows at four bytes a pixel would need 512,000,000,000 bytes. The width
        // still fits an int, and the page must be refused before anything is drawn.
        BlocksPage huge(2000000000, 70, {});
        EXPECT_EQ(q->printerSendImage(&huge, huge.callback()), PrintResult::OutOfMemory);
        EXPECT_EQ(huge.draws, 0);
    }
}

TEST(EscpagesPrintjob, TestPatternToALoopbackRawPortDecodes)
{
    tw::test::LoopbackPrinter printer;
    QByteArray output;
    // The print program runs as a separate process and connects to a listener on this machine, so
    // argument parsing and the network path are covered as well. A nonzero exit ends the test
    // before waiting for data.
    ASSERT_EQ(tw::test::run(tw::test::builtProgram(PRINTJOB_BINARY),
                            {"--address", "127.0.0.1", "--port", QString::number(printer.port()), "--kind", "11", "--color",
                             "--param", "oKarun Model Name=EPSON LP-S5000", "--test-pattern"},
                            &output),
              0)
        << output.toStdString();
    EXPECT_TRUE(output.contains("result 0")) << output.toStdString();
    const EscPageSJob job = decoded(printer.waitForData());
    ASSERT_EQ(job.pages.size(), 1u);
    const EscPageSPage &page = job.pages[0];
    EXPECT_EQ(uint8_t(page.start[21]), 3) << "A4 feeds long edge first on this model: a portrait page is turned";
    int coded = 0;
    for (const EscPageSBand &b : page.bands)
        coded += b.kind == EscPageSBand::Kind::Coded;
    // With five planes to a band, more than 10 coded planes means that ink was found in at least
    // three bands.
    EXPECT_GT(coded, 10);
}

} // namespace
