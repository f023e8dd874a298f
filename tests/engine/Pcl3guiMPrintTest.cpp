// The PCL3GUI (kind 9) and MPrint (kind 10) encoders: pages drawn by a test
// page source go to a capture transport, and the independent decoders turn
// the stream back into the page; byte vectors for the rows, the set-up and
// the blank lines; short writes, cancel and memory.
#include "engine/encoders/mprint/PrinterMPrint.h"
#include "engine/encoders/pcl/PclRaster.h"
#include "engine/encoders/pcl3gui/Pcl3guiRaster.h"
#include "engine/encoders/pcl3gui/PrinterPCL3GUI.h"
#include "engine/job/PrintResult.h"
#include "EncoderCases.h"
#include "EngineTestSupport.h"
#include "mprint/MPrintDecoder.h"
#include "pcl3gui/Pcl3guiDecoder.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <vector>

using namespace tw;
using namespace tw::decoders;
using tw::test::CaptureSender;
using tw::test::EncoderMaker;
using tw::test::encoderMakers;
using tw::test::expectNoMemoryForPage;
using tw::test::firstDifference;

namespace {

using Paint = std::function<void(CGContext &, int w, int h)>;

// A page of w x h: white, colour patches, a gradient across the band edges,
// one-pixel lines, a black right edge, a photo (image rectangle 0) and text.
void paintMixed(CGContext &c, int w, int h)
{
    c.setShouldAntialias(false);
    c.setFillColor(1, 1, 1, 1);
    c.fillRect(CGRectMake(0, 0, w, h));
    for (int i = 0; i < 5; ++i) {
        c.setFillColor(i & 1 ? 0.85f : 0.15f, i & 2 ? 0.6f : 0.3f, i & 4 ? 0.2f : 0.9f, 1);
        c.fillRect(CGRectMake(4 + 19 * i, h - 36, 17, 26));
    }
    for (int x = 0; x < w; x += 2) {
        c.setFillColor(float(x) / w, 0.4f, 1 - float(x) / w, 1);
        c.fillRect(CGRectMake(x, 30, 2, h / 2));
    }
    c.setFillColor(0, 0, 0, 1);
    c.fillRect(CGRectMake(w - 1, 0, 1, h)); // black right edge
    c.fillRect(CGRectMake(3, 0, 1, h)); // one-pixel column
    c.fillRect(CGRectMake(0, h / 4, w, 1)); // one-pixel row
    QImage photo(36, 28, QImage::Format_RGB32);
    for (int y = 0; y < 28; ++y)
        for (int x = 0; x < 36; ++x)
            photo.setPixel(x, y, qRgb(x * 7, 250 - y * 8, (x * y) % 256));
    c.drawImage(CGRectMake(w - 46, 8, 36, 28), photo);
    c.setFillColor(0.1f, 0.1f, 0.4f, 1);
    c.painter().save();
    c.applyTransform();
    c.painter().setFont(QFont(QStringLiteral("DejaVu Sans"), 13));
    c.painter().drawText(QPointF(20, 70), QStringLiteral("Tidewren 42"));
    c.painter().restore();
}

Paint flat(float grey)
{
    return [grey](CGContext &c, int w, int h) {
        c.setShouldAntialias(false);
        c.setFillColor(grey, 1);
        c.fillRect(CGRectMake(0, 0, w, h));
    };
}

class Page : public oKarunDraw {
public:
    // A page the source turns (`rotate`) is drawn with its sides exchanged.
    Page(CGRect content, Paint paint, bool rotate = false) : m_paint(std::move(paint)), m_rotate(rotate)
    {
        setContentRect(content);
        m_w = int(std::floor(content.size.width));
        m_h = int(std::floor(content.size.height));
        if (rotate)
            std::swap(m_w, m_h);
        m_rects[0] = CGRectMake(m_w - 46, 8, 36, 28);
    }
    bool isRotate() override { return m_rotate; }
    void showImageRect()
    {
        setDrawImageRectArray(m_rects);
        setDrawImageCount(1);
    }
    DrawCallback callback()
    {
        return [this](CGContext &c) {
            ++draws;
            if (onDraw)
                onDraw();
            m_paint(c, m_w, m_h);
        };
    }
    // The whole page drawn at once, after `place` (memory row 0 the top row).
    std::vector<uint8_t> render(PixelFormat format, const std::function<void(CGContext &)> &place = {}) const
    {
        std::vector<uint8_t> buffer(size_t(m_w) * size_t(m_h) * size_t(bytesPerPixel(format)), 255);
        auto c = CGContext::createBitmap(buffer.data(), m_w, m_h, m_w * bytesPerPixel(format), format);
        if (place)
            place(*c);
        m_paint(*c, m_w, m_h);
        return buffer;
    }
    int w() const { return m_w; }
    int h() const { return m_h; }
    int draws = 0;
    std::function<void()> onDraw;

private:
    Paint m_paint;
    bool m_rotate;
    int m_w = 0, m_h = 0;
    CGRect m_rects[1];
};

template <class Encoder> struct Capture {
    CaptureSender sender;
    Encoder encoder{&sender};
    int result = 0;

    explicit Capture(const std::function<void(Printer &)> &configure = {})
    {
        encoder.setResolution(300);
        encoder.setColor(true);
        if (configure)
            configure(encoder);
    }
    Capture &print(Page &page)
    {
        result = test::printOnePage(encoder, &page, page.callback());
        return *this;
    }
};

// ---- PCL3GUI

// The packed pixel of a colour, as the rows carry it.
QByteArray packed(uint8_t r, uint8_t g, uint8_t b)
{
    uint8_t p[3];
    pcl3gui::packPixel(uint32_t(r) << 16 | uint32_t(g) << 8 | b, p);
    return QByteArray(reinterpret_cast<const char *>(p), 3);
}

// The blue a decoder rebuilds from the top 7 bits.
uint8_t sevenBitBlue(uint8_t b) { return uint8_t((b >> 1) << 1 | b >> 7); }

// The printed raster of a page (turned a quarter turn for strips), toned
// sepia inside the image rectangles, blue as the printer gets it.
std::vector<uint8_t> expectedPcl3gui(const Page &page, bool turned, bool sepia)
{
    std::vector<uint8_t> whole = page.render(PixelFormat::RGB32);
    auto c = CGContext::createBitmap(whole.data(), page.w(), page.h(), 4 * page.w(), PixelFormat::RGB32);
    const PixelAccess px = c->pixels();
    const int rows = turned ? page.w() : page.h(), width = turned ? page.h() : page.w();
    std::vector<uint8_t> out;
    for (int r = 0; r < rows; ++r)
        for (int j = 0; j < width; ++j) {
            const int x = turned ? r : j, y = turned ? page.h() - 1 - j : r;
            uint8_t rgb[3] = {px.red(x, y), px.green(x, y), px.blue(x, y)};
            if (sepia &&
                Printer::isContainsPointInRects(CGPointMake(j, r), page.drawImageRectArray(), page.drawImageCount(),
                                                CGRectMake(0, 0, page.w(), page.h()), turned))
                sepiaTone(rgb[0], rgb[1], rgb[2], rgb);
            out.insert(out.end(), {rgb[0], rgb[1], sevenBitBlue(rgb[2])});
        }
    return out;
}

std::optional<Pcl3guiJob> decode3gui(const QByteArray &stream)
{
    QString error;
    auto job = decodePcl3gui(stream, &error);
    EXPECT_TRUE(job) << error.toStdString();
    return job;
}

// The rows of the first page after the page start, up to the page end.
QByteArray pageRows(const QByteArray &stream)
{
    const qsizetype from = stream.indexOf("\x1b*r1A");
    const qsizetype open = stream.indexOf("\x1b*b", stream.indexOf("Y", from)) + 3;
    return stream.mid(open, stream.indexOf("0M0M\x1b*rC\f") - open);
}

} // namespace

TEST(Pcl3guiRoundTrip, PagesComeBackInRedAndGreenExactlyAndBlueWithinItsLowBit)
{
    struct Case {
        int width, height;
        unsigned mode; // 1: bands of 64
        int media, layout; // media 4: print mode 0 (one component)
        bool sepia;
        unsigned orientation;
        bool rotate;
    };
    const Case cases[] = {
        {203, 300, 0, 1, 0, false, 0, false}, // 128 + 128 + 44 rows, count bytes in every row
        {270, 256, 1, 4, 2, true, 0, false}, // whole 64-row bands, layout 2, sepia
        {300, 140, 0, 0, 1, false, 1, false}, // landscape: strips of 128 + 128 + 44 columns
        {150, 203, 1, 7, 0, true, 0, true}, // turned by the page source, sepia on the printed raster
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " media " << c.media);
        Page page(CGRectMake(7, 9, c.width, c.height), paintMixed, c.rotate);
        if (c.sepia)
            page.showImageRect();
        Capture<PrinterPCL3GUI> run([&](Printer &p) {
            p.setMode(c.mode);
            p.setMedia(c.media);
            p.setLayout(c.layout);
            p.setEfect(c.sepia ? 1 : 0);
            p.setOrientation(c.orientation);
        });
        ASSERT_EQ(run.print(page).result, 0);
        const auto job = decode3gui(run.sender.data);
        ASSERT_TRUE(job);
        ASSERT_EQ(job->pages.size(), 1u);
        const Pcl3guiPage &decoded = job->pages.front();
        EXPECT_EQ(job->components, c.media == 4 ? 1 : 2);
        EXPECT_EQ(job->resolution, 300);
        EXPECT_EQ(decoded.layoutTwo, c.layout == 2);
        // A page the source turns prints in its content's shape.
        const bool turned = c.orientation || c.rotate;
        const bool across = c.orientation && !c.rotate;
        const int rows = across ? c.width : c.height, width = across ? c.height : c.width;
        const int top = c.layout == 1 ? 0 : c.layout == 2 ? 20 : 40;
        EXPECT_EQ(decoded.rowWidth, width);
        EXPECT_EQ(int(decoded.rows.size()), rows); // the page's rows, none below it
        EXPECT_EQ(decoded.rows.front().y, top);
        EXPECT_EQ(firstDifference(decoded.crop(0, top, width, rows), expectedPcl3gui(page, turned, c.sepia)), -1);
        int forms[3] = {};
        for (const Pcl3guiRow &r : decoded.rows)
            ++forms[r.form];
        EXPECT_GT(forms[Pcl3guiRow::Coded], 0);
        if (!turned) {
            EXPECT_GT(forms[Pcl3guiRow::Repeat], 0);
        }
        const int band = c.mode == 1 ? 64 : 128;
        EXPECT_EQ(page.draws, (rows + band - 1) / band);
        EXPECT_EQ(run.encoder.progress(), 1.0f);
    }
}

TEST(Pcl3guiRoundTrip, NoisyRowsGoOutRawWithCountBytesAtEveryWidth)
{
    // Neighbouring pixels all differ, so the run code is longer than the raw row.
    auto noise = [](CGContext &c, int w, int h) {
        c.setShouldAntialias(false);
        for (int x = 0; x < w; ++x) {
            c.setFillColor(float(x % 2), float((x * 37) % 256) / 255, float((x * 11) % 256) / 255, 1);
            c.fillRect(CGRectMake(x, 0, 1, h));
        }
    };
    std::vector<int> widths = {3, 4, 5, 6, 7, 8};
    for (int k = 1; k <= 2; ++k)
        for (int extra = 0; extra <= 8; ++extra)
            widths.push_back(255 * k + extra);
    for (const int w : widths) {
        SCOPED_TRACE(w);
        Page page(CGRectMake(0, 0, w, 2), noise);
        Capture<PrinterPCL3GUI> run;
        ASSERT_EQ(run.print(page).result, 0);
        const auto job = decode3gui(run.sender.data);
        ASSERT_TRUE(job);
        const Pcl3guiPage &decoded = job->pages.front();
        ASSERT_EQ(decoded.rows.size(), 2u);
        EXPECT_EQ(decoded.rows[0].form, Pcl3guiRow::Raw);
        EXPECT_EQ(decoded.rows[0].dataBytes, 2 + 3 * w + (w - 8) / 255 + 1);
        EXPECT_EQ(decoded.rows[1].form, Pcl3guiRow::Repeat);
        EXPECT_EQ(firstDifference(decoded.crop(0, 40, w, 2), expectedPcl3gui(page, false, false)), -1);
    }
}

TEST(Pcl3guiRows, CountBytesFollowTheGroupsOfTheRow)
{
    // A count byte before every pixel k with k mod 255 = 8 (and at the row's
    // end when W mod 255 = 8), telling the pixels of its group; a row under 8
    // pixels ends with 0. Where W mod 255 >= 8 this is the layout of 255
    // bytes with (W - 8) mod 255 before pixel W - (W mod 255) + 8.
    std::vector<int> widths = {1, 2, 3, 4, 5, 6, 7, 8};
    for (int k = 1; k <= 3; ++k)
        for (int extra = 0; extra <= 9; ++extra)
            widths.push_back(255 * k + extra);
    for (const int w : widths) {
        SCOPED_TRACE(w);
        std::vector<uint8_t> pixels(3 * size_t(w));
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(i % 127);
        for (const bool layoutTwo : {false, true}) {
            std::vector<uint8_t> want = layoutTwo ? std::vector<uint8_t>{0x07} : std::vector<uint8_t>{0x1F, 0x0F};
            for (int k = 0; k <= w; ++k) {
                if (k >= 8 && (k - 8) % 255 == 0) {
                    const int count = std::min(255, w - k);
                    if (w % 255 >= 8) {
                        const int last = w - w % 255 + 8;
                        EXPECT_EQ(count, k == last ? (w - 8) % 255 : 255);
                    }
                    want.push_back(uint8_t(count));
                }
                if (k < w)
                    want.insert(want.end(), pixels.begin() + 3 * k, pixels.begin() + 3 * k + 3);
            }
            if (w < 8)
                want.push_back(0);
            ASSERT_EQ(int(want.size()), pcl3gui::rawDataLength(w, layoutTwo));
            EXPECT_EQ(pcl3gui::countBytes(w), (w - 8) / 255 + 1);
            std::vector<uint8_t> got(want.size() + 4, 0xEE);
            pcl3gui::rawRowData(pixels.data(), w, layoutTwo, got.data());
            EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + qsizetype(want.size())), want);
            EXPECT_EQ(got[want.size()], 0xEE);
        }
    }
}

TEST(Pcl3guiRows, RunCodes)
{
    struct Case {
        std::vector<int> runs; // lengths of runs of alternating pixels A, B
        QByteArray code;
    };
    const QByteArray a = packed(200, 100, 50), b = packed(0, 0, 0);
    const Case cases[] = {
        {{300}, "\x87" + a + "\xff\x24"}, // 291 = 255 + 36
        {{1, 1}, '\0' + a + '\0' + b},
        {{2, 8}, "\x80" + a + "\x86" + b},
        {{9, 264}, "\x87" + a + QByteArray(1, '\0') + "\x87" + b + QByteArray("\xff\x00", 2)},
        {{519}, "\x87" + a + QByteArray("\xff\xff\x00", 3)}, // 510 = 255 + 255 + 0
        {{263}, "\x87" + a + "\xfe"},
    };
    for (const Case &c : cases) {
        QByteArray row;
        for (size_t i = 0; i < c.runs.size(); ++i)
            row += (i % 2 ? b : a).repeated(c.runs[i]);
        const int width = int(row.size() / 3);
        std::vector<uint8_t> out(4 * size_t(width));
        const int n = pcl3gui::codeRow(reinterpret_cast<const uint8_t *>(row.constData()), width, out.data());
        EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(out.data()), n).toHex(), c.code.toHex()) << width;
    }
}

TEST(Pcl3guiStream, ThreeHundredEqualPixelsAndARepeatedRow)
{
    // Rows of one colour: one 0x87 run, then repeats. Print mode 1 leads
    // every row with the empty plane "0v"; the photo media 4 does not.
    const QByteArray run = "\x9f\x0f" + packed(200, 100, 50) + "\xff\x24";
    for (const int media : {1, 4}) {
        Page page(CGRectMake(0, 0, 300, 3), [](CGContext &c, int w, int h) {
            c.setFillColor(200 / 255.0f, 100 / 255.0f, 50 / 255.0f, 1);
            c.fillRect(CGRectMake(0, 0, w, h));
        });
        Capture<PrinterPCL3GUI> job([&](Printer &p) { p.setMedia(media); });
        ASSERT_EQ(job.print(page).result, 0);
        const QByteArray v = media == 1 ? "0v" : "";
        EXPECT_EQ(pageRows(job.sender.data).toHex(), (v + "7w" + run + v + "0w" + v + "0w").toHex());
        EXPECT_TRUE(job.sender.data.endsWith(v +
                                             "0w0M0M\x1b*rC\f\x1b"
                                             "E\x1b%-12345X@PJL EOJ\n\x1b%-12345X"));
    }
}

TEST(Pcl3guiStream, WhiteBandsBecomeOneSkipBeforeTheNextPrintedBand)
{
    // Three white bands, a printed one, then a white one that sends nothing.
    Page page(CGRectMake(0, 0, 16, 600), [](CGContext &c, int w, int h) {
        c.setShouldAntialias(false);
        c.setFillColor(1, 1);
        c.fillRect(CGRectMake(0, 0, w, h));
        c.setFillColor(0, 1);
        c.fillRect(CGRectMake(0, float(h - 390), float(w), 1)); // page row 389, band 3
    });
    Capture<PrinterPCL3GUI> run;
    ASSERT_EQ(run.print(page).result, 0);
    const QByteArray rows = pageRows(run.sender.data);
    EXPECT_TRUE(rows.startsWith("384y0v")) << rows.left(20).toHex().toStdString();
    EXPECT_EQ(rows.count("y"), 1);
    const auto job = decode3gui(run.sender.data);
    ASSERT_TRUE(job);
    const Pcl3guiPage &decoded = job->pages.front();
    EXPECT_EQ(decoded.moves, (std::vector<int>{40, 384}));
    ASSERT_EQ(decoded.rows.size(), 128u);
    EXPECT_EQ(decoded.rows.front().y, 40 + 384);
    EXPECT_EQ(decoded.at(5, 40 + 389), 0);
    EXPECT_EQ(decoded.at(5, 40 + 388), 255);
    // A white page sends no row at all.
    Page white(CGRectMake(0, 0, 16, 300), flat(1));
    Capture<PrinterPCL3GUI> blank;
    ASSERT_EQ(blank.print(white).result, 0);
    EXPECT_TRUE(pageRows(blank.sender.data).isEmpty());
    EXPECT_TRUE(blank.sender.data.contains("\x1b*r1A\x1b*b40Y\x1b*b0M0M\x1b*rC\f"));
}

TEST(Pcl3guiStream, JobSetUpByteForByte)
{
    const auto bytes = [](std::initializer_list<int> list) {
        QByteArray out;
        for (int b : list)
            out.append(char(b));
        return out;
    };
    const QByteArray start = "\x1b"
                             "E\x1b%-12345X@PJL ENTER LANGUAGE=PCL3GUI\r\n\x1b"
                             "E\x1b*o5W" +
        bytes({11, 9, 0, 0, 4});
    const QByteArray fixedEnd = "\x1b*o5W" + bytes({0x0E, 3, 0, 0, 0}) + "\x1b*o7W" + bytes({8, 9, 0, 0, 7, 0, 1});
    // Plain paper, A4, 300 dpi, colour, draft, portrait.
    {
        Capture<PrinterPCL3GUI> run([](Printer &p) { p.setMedia(1); });
        ASSERT_EQ(run.encoder.printerBeginJob(), 0);
        const QByteArray want = start + "\x1b&l0H\x1b&l0S\x1b*r4800S\x1b&l0M\x1b*o5W" + bytes({0x0D, 3, 0, 3, 0xEC}) +
            "\x1b&l0E\x1b&l0L\x1b&u300D\x1b&l26A\x1b*o-1M\x1b&l-2H\x1b&l0O" + fixedEnd + "\x1b*g20W" +
            bytes({6, 0x1F, 0, 2, 1, 0x2C, 1, 0x2C, 9, 0, 1, 1, 1, 0x2C, 1, 0x2C, 0x0A, 1, 0x20, 1});
        EXPECT_EQ(run.sender.data.toHex(' '), want.toHex(' '));
        EXPECT_EQ(run.encoder.pclPrintMode(), 1);
    }
    // Photo media 4, tray 1, duplex, 600 dpi, paper 9, borderless, grey, best, landscape.
    {
        Capture<PrinterPCL3GUI> run([](Printer &p) {
            p.setMedia(4);
            p.setTray(1);
            p.setDuplex(true);
            p.setResolution(600);
            p.setPaperCode(9);
            p.setLayout(1);
            p.setColor(false);
            p.setQuality(2);
            p.setOrientation(1);
        });
        ASSERT_EQ(run.encoder.printerBeginJob(), 0);
        const QByteArray want = start + "\x1b&l1H\x1b&l1S\x1b*r4800S\x1b&l3M\x1b*o5W" + bytes({0x0D, 3, 0, 4, 50}) +
            "\x1b&l0E\x1b&l0L\x1b&u600D\x1b&l126A" + "\x1b*o5W" + bytes({0x0E, 2, 0, 0, 0x1E}) + "\x1b*o5W" +
            bytes({0x0E, 1, 0, 0, 0x35}) + "\x1b*o5W" + bytes({0x0B, 1, 0, 0, 1}) + "\x1b*o1M\x1b&l-2H\x1b&l1O" + fixedEnd +
            "\x1b*g12W" + bytes({6, 7, 0, 1, 2, 0x58, 2, 0x58, 0x0A, 1, 0x20, 1});
        EXPECT_EQ(run.sender.data.toHex(' '), want.toHex(' '));
        EXPECT_EQ(run.encoder.pclPrintMode(), 0);
        ASSERT_EQ(run.encoder.printerBeginPage(), 0);
        EXPECT_TRUE(run.sender.data.endsWith("\x1b*r1A\x1b*b0Y\x1b*b"));
    }
}

TEST(Pcl3guiStream, MediaTableAndPaperSizes)
{
    struct Media {
        int media, number, a, c, printMode;
    };
    const Media table[] = {
        {1, 0, 3, 0xEC, 1}, {2, 2, 3, 0xED, 1}, {3, 2, 3, 0xEF, 1}, {4, 3, 4, 50, 0}, {5, 3, 4, 51, 0},
        {6, 3, 4, 21, 0},   {7, 2, 4, 28, 1},   {8, 5, 4, 45, 0},   {9, 8, 4, 52, 0}, {10, 2, 4, 53, 1},
        {11, 0, 4, 31, 1},  {12, 2, 4, 32, 1},  {13, 3, 4, 33, 0},  {0, 0, 0, 1, 1},  {14, 0, 0, 1, 1},
    };
    for (const Media &m : table) {
        SCOPED_TRACE(m.media);
        Capture<PrinterPCL3GUI> run([&](Printer &p) { p.setMedia(m.media); });
        ASSERT_EQ(run.encoder.printerBeginJob(), 0);
        QByteArray block = "\x1b&l" + QByteArray::number(m.number) + "M\x1b*o5W\x0d\x03" + QByteArray(1, '\0');
        block.append(char(m.a)).append(char(m.c));
        EXPECT_TRUE(run.sender.data.contains(block));
        EXPECT_EQ(run.encoder.pclPrintMode(), m.printMode);
        EXPECT_TRUE(run.sender.data.contains(m.printMode ? "\x1b*g20W" : "\x1b*g12W"));
    }
    const int sizes[][2] = {{0, 26}, {1, 2}, {2, 26}, {8, 121}, {9, 126}, {10, 74}, {11, 71}, {12, 7}, {13, 26}};
    for (const auto &s : sizes) {
        Capture<PrinterPCL3GUI> run([&](Printer &p) {
            p.setPaperCode(unsigned(s[0]));
            p.setLayout(1);
        });
        ASSERT_EQ(run.encoder.printerBeginJob(), 0);
        EXPECT_TRUE(run.sender.data.contains("\x1b&l" + QByteArray::number(s[1]) + "A")) << s[0];
        const char border = s[0] == 8 || s[0] == 11 ? 0x2F : s[0] == 9 ? 0x35 : 0x3A;
        EXPECT_TRUE(run.sender.data.contains(QByteArray("\x1b*o5W\x0e\x01\x00\x00", 9) + border)) << s[0];
    }
}

// ---- MPrint

namespace {

// The mirror of the encoder's drawing: x becomes W - x.
std::function<void(CGContext &)> mirror(int width)
{
    return [width](CGContext &c) {
        c.translateCTM(float(width), 0);
        c.scaleCTM(-1, 1);
    };
}

std::optional<MPrintJob> decodeM(const QByteArray &stream, int width)
{
    QString error;
    auto job = decodeMPrint(stream, width, &error);
    EXPECT_TRUE(job) << error.toStdString();
    return job;
}

} // namespace

TEST(MPrintRoundTrip, PagesComeBackUnmirroredAndHalftonedWithoutSeams)
{
    struct Case {
        int width, height;
        unsigned mode;
    };
    for (const Case c : {Case{203, 300, 0}, Case{97, 150, 1}, Case{120, 256, 0}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        Page page(CGRectMake(0, 0, c.width, c.height), paintMixed);
        Capture<PrinterMPrint> run([&](Printer &p) { p.setMode(c.mode); });
        ASSERT_EQ(run.print(page).result, 0);
        const auto job = decodeM(run.sender.data, c.width);
        ASSERT_TRUE(job);
        ASSERT_EQ(job->pages.size(), 1u);
        const MPrintPage &decoded = job->pages.front();
        EXPECT_TRUE(job->rasterMode);
        EXPECT_EQ(job->resets, 1);
        EXPECT_EQ(decoded.lineBytes, PrinterMPrint::lineBytes(c.width));
        const int band = c.mode == 1 ? 64 : 128;
        EXPECT_EQ(decoded.height, (c.height + band - 1) / band * band);
        // Dot i of page row y is black when the mirrored drawing's level
        // reaches the matrix at (y, i); it lands back on column W - 1 - i.
        const std::vector<uint8_t> grey = page.render(PixelFormat::Gray8, mirror(c.width));
        int wrong = 0;
        for (int y = 0; y < decoded.height; ++y)
            for (int i = 0; i < c.width; ++i) {
                const uint8_t g = y < c.height ? grey[size_t(y) * c.width + i] : 255;
                const bool black = PrinterMPrint::halftoneMatrix().threshold(y, i) <= pcl::halftoneLevel(g);
                wrong += (decoded.at(c.width - 1 - i, y) == 0) != black;
            }
        EXPECT_EQ(wrong, 0);
        // The black right edge prints at the right.
        EXPECT_EQ(decoded.at(c.width - 1, 5), 0);
        EXPECT_EQ(run.encoder.progress(), 1.0f);
    }
}

TEST(MPrintRoundTrip, LandscapePagesGoOutTurnedAQuarterTurn)
{
    // Line L is page column L; its dot i is page row i (the turned line,
    // mirrored), so decoded column H - 1 - i holds page row i.
    Page page(CGRectMake(0, 0, 150, 203), paintMixed);
    Capture<PrinterMPrint> run([](Printer &p) { p.setOrientation(1); });
    ASSERT_EQ(run.print(page).result, 0);
    const auto job = decodeM(run.sender.data, 203);
    ASSERT_TRUE(job);
    const MPrintPage &decoded = job->pages.front();
    EXPECT_EQ(decoded.lineBytes, PrinterMPrint::lineBytes(203));
    EXPECT_EQ(decoded.height, 256);
    const std::vector<uint8_t> grey = page.render(PixelFormat::Gray8);
    int wrong = 0;
    for (int line = 0; line < 256; ++line)
        for (int i = 0; i < 203; ++i) {
            const uint8_t g = line < 150 ? grey[size_t(i) * 150 + size_t(line)] : 255;
            const bool black = PrinterMPrint::halftoneMatrix().threshold(line, i) <= pcl::halftoneLevel(g);
            wrong += (decoded.at(202 - i, line) == 0) != black;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(page.draws, 2);
}

TEST(MPrintRoundTrip, FlatGreysCoverEachCellWithTheirLevel)
{
    // Levels trunc((255 - g) / 1.77): 128 gives 71 dots a 12 x 12 cell.
    struct Case {
        int grey, dots;
    };
    for (const Case c : {Case{128, 71}, Case{0, 144}, Case{255, 0}, Case{200, 31}, Case{60, 110}}) {
        SCOPED_TRACE(c.grey);
        Page page(CGRectMake(0, 0, 144, 200), flat(float(c.grey) / 255.0f));
        ASSERT_EQ(page.render(PixelFormat::Gray8)[0], c.grey);
        Capture<PrinterMPrint> run;
        ASSERT_EQ(run.print(page).result, 0);
        const auto job = decodeM(run.sender.data, 144);
        ASSERT_TRUE(job);
        const DecodedRaster &decoded = job->pages.front();
        for (int cy = 0; cy < 16; ++cy) // cells of rows 0..191, across the band edge at 128
            for (int cx = 0; cx < 12; ++cx) {
                int dots = 0;
                for (int y = 0; y < 12; ++y)
                    for (int x = 0; x < 12; ++x)
                        dots += decoded.at(12 * cx + x, 12 * cy + y) == 0;
                ASSERT_EQ(dots, c.dots) << "cell " << cx << "," << cy;
            }
    }
}

TEST(MPrintHalftone, EachLevelAddsOneCellButWhereAThresholdRepeats)
{
    // Thresholds 21, 25, 53, 57, 69, 73, 81, 93, 97, 125 and 129 stand twice
    // in the matrix and 20, 24, 52, ... not at all: those levels add no
    // cell and the next adds two.
    const std::set<int> addNone = {20, 24, 52, 56, 68, 72, 80, 92, 96, 124, 128};
    const pcl::HalftoneMatrix &m = PrinterMPrint::halftoneMatrix();
    int previous = 0;
    for (int level = 1; level <= 144; ++level) {
        int cells = 0;
        for (int r = 0; r < 12; ++r)
            for (int c = 0; c < 12; ++c)
                cells += m.threshold(r, c) <= level;
        EXPECT_EQ(cells - previous, addNone.count(level) ? 0 : addNone.count(level - 1) ? 2 : 1) << level;
        previous = cells;
    }
    EXPECT_EQ(previous, 144);
    EXPECT_EQ(m.threshold(0, 0), 93);
    EXPECT_EQ(m.threshold(0, 11), 69);
    EXPECT_EQ(m.threshold(5, 1), 143);
    EXPECT_EQ(m.threshold(11, 0), 116);
    EXPECT_EQ(m.threshold(23, 23), 12); // the matrix repeats every 12 rows and columns
}

TEST(MPrintStream, LinesBlankLinesAndTopMargin)
{
    // W = 100: 9 cells, 108 dots, 14 bytes; dots 100..107 stay blank (the
    // decoder refuses a dot past the content width).
    {
        Page page(CGRectMake(0, 0, 100, 20), flat(0));
        Capture<PrinterMPrint> run;
        ASSERT_EQ(run.print(page).result, 0);
        // 20 black lines, then the band's 108 lines below the page, blank.
        const QByteArray head("G\x0e\x00", 3);
        const QByteArray line = head + QByteArray(12, '\xff') + QByteArray("\xf0\x00", 2);
        const QByteArray blank = head + QByteArray(14, '\0');
        EXPECT_EQ(run.sender.data, QByteArray("\x1bia\x01\x1b@M\x00", 8) + line.repeated(20) + blank.repeated(108) + "\f");
        ASSERT_TRUE(decodeM(run.sender.data, 100));
    }
    // A white band of 128 rows is 128 "Z" and nothing else.
    {
        Page page(CGRectMake(0, 0, 100, 128), flat(1));
        Capture<PrinterMPrint> run;
        ASSERT_EQ(run.print(page).result, 0);
        EXPECT_EQ(run.sender.data, QByteArray("\x1bia\x01\x1b@M\x00", 8) + QByteArray(128, 'Z') + "\f");
        const auto job = decodeM(run.sender.data, 100);
        ASSERT_TRUE(job);
        EXPECT_EQ(job->pages.front().blankLines, 128);
    }
    // Top margin: trunc(content y) blank lines, 60 fewer outside the renderer.
    struct Margin {
        float y;
        int tidewrenMode, lines;
    };
    for (const Margin m : {Margin{50, 0, 0}, Margin{50.7f, 1, 50}, Margin{75, 0, 15}, Margin{0, 1, 0}}) {
        SCOPED_TRACE(testing::Message() << m.y << " mode " << m.tidewrenMode);
        Page page(CGRectMake(0, m.y, 24, 10), flat(0));
        Capture<PrinterMPrint> run([&](Printer &p) { p.setTidewrenMode(m.tidewrenMode); });
        ASSERT_EQ(run.encoder.printerSendImage(&page, page.callback()), 0);
        EXPECT_TRUE(run.sender.data.startsWith(QByteArray("M\0", 2) + QByteArray(m.lines, 'Z') + "G"));
    }
}

TEST(RasterEncodersOfKinds9And10, ShortWritesCancelAndMemory)
{
    for (const EncoderMaker &make : encoderMakers<PrinterPCL3GUI, PrinterMPrint>()) {
        // A transport that takes part of the bytes: -3 from the step that
        // met it, and nothing more sent after it.
        for (long limit : {3L, 7L, 200L, 2000L}) {
            SCOPED_TRACE(limit);
            Page page(CGRectMake(0, 0, 80, 300), paintMixed);
            CaptureSender sender;
            sender.limit = limit;
            auto encoder = make(&sender);
            encoder->setResolution(300);
            encoder->setColor(true);
            int result = encoder->printerBeginJob();
            if (result == 0)
                result = encoder->printerSendImage(&page, page.callback());
            EXPECT_EQ(result, PrintResult::CommunicationError);
            EXPECT_EQ(sender.calls, sender.firstShortCall);
        }
        // Cancel before the page: -1, nothing drawn or sent.
        {
            Page page(CGRectMake(0, 0, 80, 300), paintMixed);
            CaptureSender sender;
            auto encoder = make(&sender);
            encoder->setPrintCancel(true);
            EXPECT_EQ(encoder->printerSendImage(&page, page.callback()), PrintResult::Cancelled);
            EXPECT_EQ(page.draws, 0);
            EXPECT_TRUE(sender.data.isEmpty());
        }
        // Cancel while the first band is drawn: -1, no band sent.
        {
            CaptureSender sender;
            auto encoder = make(&sender);
            Page page(CGRectMake(0, 0, 80, 300), paintMixed);
            page.onDraw = [&] { encoder->setPrintCancel(true); };
            EXPECT_EQ(encoder->printerSendImage(&page, page.callback()), PrintResult::Cancelled);
            EXPECT_EQ(page.draws, 1);
            EXPECT_FALSE(sender.data.contains("w"));
            EXPECT_FALSE(sender.data.contains("G"));
        }
        Page huge(CGRectMake(0, 0, 4e8f, 100), flat(0));
        expectNoMemoryForPage(make, huge);
    }
}
