// The PostScript encoder: the job header, the band stream's filters and
// layout, the band contract, sepia (rectangles placed before or while the
// page is drawn), turned pages, and Ghostscript's rendering of whole jobs
// sent over a loopback raw port.
#include "EngineTestSupport.h"

#include "engine/transport/Port9100.h"
#include "engine/encoders/postscript/PrinterPostscript.h"
#include "engine/job/oKarun.h"
#include "platform/core/NotificationCenter.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <condition_variable>

using namespace tw;
using namespace tw::test;

namespace {

// One page through the encoder into a recording transport.
QByteArray encodePage(oKarunDraw &source, const DrawCallback &draw, bool color, int *result = nullptr,
                      const std::function<void(PrinterPostscript &)> &setUp = {})
{
    // Runs the job's stages in their order: job begin, image, page end. A stage runs only while
    // those before it answered 0, so the first non-zero code is the one handed out through result,
    // and the returned bytes are whatever was sent up to that point.
    RecordingSender sender;
    PrinterPostscript ps(&sender);
    ps.setColor(color);
    ps.setDraw(&source);
    // The set-up runs after colour and page source are set, so it can replace both, and before
    // printerBeginJob, so that it can also change what the header depends on.
    if (setUp)
        setUp(ps);
    int r = ps.printerBeginJob();
    if (r == 0)
        r = ps.printerSendImage(&source, draw);
    if (r == 0)
        r = ps.printerEndPage();
    if (result)
        *result = r;
    return sender.bytes();
}

QByteArray encodePage(BlockPageSource &source, bool color, int *result = nullptr,
                      const std::function<void(PrinterPostscript &)> &setUp = {})
{
    // The block source supplies its own drawing. A test that has to do something around each draw
    // passes its own callback to the other overload instead.
    return encodePage(source, source.callback(), color, result, setUp);
}

// A page source that draws one picture, given as an image, over the whole page.
class PicturePageSource : public oKarunDraw {
public:
    explicit PicturePageSource(const QImage &picture) : m_picture(picture)
    {
        // One content unit for each picture pixel, so a row of the picture becomes one row of a
        // band and the bytes can be compared without scaling.
        setContentRect(CGRectMake(0, 0, float(picture.width()), float(picture.height())));
    }
    DrawCallback callback()
    {
        // The callback holds this, so the source must outlive it. The content rectangle is read at
        // each draw, not when the callback is made: a test may move it after construction and the
        // picture follows. Anti-aliasing is off because the tests compare exact bytes.
        return [this](CGContext &c) {
            c.setShouldAntialias(false);
            c.drawImage(contentRect(), m_picture);
        };
    }

private:
    QImage m_picture;
};

QImage noise(int w, int h, bool color)
{
    QImage image(w, h, color ? QImage::Format_RGB32 : QImage::Format_Grayscale8);
    // The fixed seed makes two calls with the same arguments give the same picture.
    // RunLengthOnlyWhenShorter relies on this when it makes its expected data by a second call.
    QRandomGenerator random(42);
    for (int y = 0; y < h; ++y) {
        uchar *row = image.scanLine(y);
        for (qsizetype i = 0; i < image.bytesPerLine(); ++i)
            row[i] = uchar(random.bounded(256));
    }
    return image;
}

} // namespace

TEST(PrinterPostscript, JobHeaderDeclaresPaperAndDuplex)
{
    struct Case {
        unsigned paper;
        unsigned orientation;
        bool duplex;
        const char *name;
        const char *size;
    };
    // Codes 0 and 9 must both give A4. Orientation 1 exchanges the sides: Letter, 612 by 792
    // upright, is declared as 792 by 612, and Legal as 1008 by 612.
    const Case cases[] = {
        {0, 0, false, "A4", "[595.000000 842.000000]"},     {9, 0, false, "A4", "[595.000000 842.000000]"},
        {1, 1, true, "Letter", "[792.000000 612.000000]"},  {2, 0, false, "A3", "[842.000000 1190.000000]"},
        {3, 0, false, "A5", "[420.000000 595.000000]"},     {4, 0, false, "B4", "[729.000000 1032.000000]"},
        {5, 0, false, "B5", "[516.000000 729.000000]"},     {6, 0, false, "Half Letter", "[396.000000 612.000000]"},
        {7, 1, false, "Legal", "[1008.000000 612.000000]"},
    };
    for (const Case &c : cases) {
        RecordingSender sender;
        PrinterPostscript ps(&sender);
        ps.setPaperCode(c.paper);
        ps.setOrientation(c.orientation);
        ps.setDuplex(c.duplex);
        ASSERT_EQ(ps.printerBeginJob(), 0);
        // The whole header is compared, byte for byte. Only the Duplex value, the paper's name and
        // its size vary; the feature comment says DuplexNoTumble and Tumble stays false for
        // one-sided jobs too.
        const QByteArray expected = QByteArray("%!PS-Adobe-3.0\n%%BeginSetup\n%%BeginFeature: *Duplex DuplexNoTumble\n") +
            (c.duplex ? "<< /Duplex true\n" : "<< /Duplex false\n") +
            "/Tumble false\n>> setpagedevice\n%%EndFeature\n%%BeginFeature: *PageSize " + c.name + "\n" +
            "2 dict dup /PageSize " + c.size + " put dup /ImagingBBox null put setpagedevice\n" + "%%EndFeature\n%%EndSetup\n";
        EXPECT_EQ(sender.bytes(), expected) << c.name;
        // Cuts off the brackets and splits at the blank, so "[595.000000 842.000000]" gives 595
        // and 842. paperSize() must hold the same sides after printerBeginJob, already exchanged
        // for a turned orientation.
        const QList<QByteArray> size = QByteArray(c.size).mid(1, qsizetype(strlen(c.size)) - 2).split(' ');
        EXPECT_FLOAT_EQ(ps.paperSize().width, size[0].toFloat());
        EXPECT_FLOAT_EQ(ps.paperSize().height, size[1].toFloat());
    }
}

TEST(PrinterPostscript, AWhitePageSendsOnlyItsSetUp)
{
    // 150 rows: three bands, the last one partial.
    QImage white(100, 150, QImage::Format_Grayscale8);
    white.fill(255);
    PicturePageSource source(white);
    RecordingSender sender;
    PrinterPostscript ps(&sender);
    ps.setPaperSize(CGSizeMake(595, 842));
    // printerBeginJob is not called, so the paper size set above is used and the expected bytes
    // begin with the page's own set-up.
    ASSERT_EQ(ps.printerSendImage(&source, source.callback()), 0);
    ASSERT_EQ(ps.printerEndPage(), 0);
    // A dot is 72/300 = 0.24 points. The left margin of 60 dots gives 14.4. The origin is the
    // content's lower edge: 842 - (60 + 150) * 0.24 = 791.6. The scale is one band, 100 * 0.24 by
    // 64 * 0.24. Each of the three white bands leaves just its newline before showpage.
    EXPECT_EQ(sender.bytes(),
              QByteArray("/DeviceGray setcolorspace\n"
                         "14.400000 791.600000 translate\n"
                         "24.000000 15.360000 scale\n"
                         "\n\n\nshowpage\n"));
    // Progress must reach the end although no band sent image data.
    EXPECT_FLOAT_EQ(ps.progress(), 1.0f);
}

TEST(PrinterPostscript, TranslationUsesTheContentOriginOutsideTidewrenMode)
{
    QImage white(300, 64, QImage::Format_RGB32);
    white.fill(Qt::white);
    PicturePageSource source(white);
    // Replaces the rectangle the constructor set at the origin, so the offset expected below can
    // come only from the content's own place.
    source.setContentRect(CGRectMake(150, 30, 300, 64));
    RecordingSender sender;
    PrinterPostscript ps(&sender);
    ps.setColor(true);
    ps.setTidewrenMode(0);
    ps.setPaperSize(CGSizeMake(612, 792));
    ASSERT_EQ(ps.printerSendImage(&source, source.callback()), 0);
    // Here no 60 dot margin is added: 150 * 0.24 = 36 from the left, and 792 - (30 + 64) * 0.24 =
    // 769.44 up to the content's lower edge. The scale is 300 * 0.24 by 64 * 0.24.
    EXPECT_TRUE(sender.bytes().startsWith("/DeviceRGB setcolorspace\n36.000000 769.440000 translate\n"
                                          "72.000000 15.360000 scale\n"));
}

TEST(PrinterPostscript, RunLengthOnlyWhenShorter)
{
    QImage flat(200, 64, QImage::Format_Grayscale8);
    // Mid grey and not white: a white band sends no image at all, so there would be no filter line
    // to look at.
    flat.fill(128);
    PicturePageSource flatSource(flat);
    RecordingSender a;
    PrinterPostscript psA(&a);
    ASSERT_EQ(psA.printerSendImage(&flatSource, flatSource.callback()), 0);
    // The printer undoes the filters from left to right, ASCII85 first and run-length second, so
    // the encoder has to apply them the other way round.
    EXPECT_TRUE(a.bytes().contains("/DataSource currentfile /ASCII85Decode filter /RunLengthDecode filter\n"));

    PicturePageSource noisy(noise(200, 64, false));
    RecordingSender b;
    PrinterPostscript psB(&b);
    ASSERT_EQ(psB.printerSendImage(&noisy, noisy.callback()), 0);
    // Random bytes hardly ever repeat, so run-length coding would make them longer. The dictionary
    // must then close directly after the ASCII85 filter, without naming a decoder for a coding
    // that was not used.
    EXPECT_TRUE(b.bytes().contains("/DataSource currentfile /ASCII85Decode filter\n>>\nimage\n"));
    EXPECT_FALSE(b.bytes().contains("RunLengthDecode"));
    const auto bands = psBands(b.bytes());
    ASSERT_EQ(bands.size(), 1u);
    const QImage expected = noise(200, 64, false);
    // The image memory can be compared as one block because a grey row of 200 bytes is a multiple
    // of four, so QImage adds no padding between rows.
    EXPECT_EQ(bands[0].data, QByteArray(reinterpret_cast<const char *>(expected.constBits()), 200 * 64));
}

TEST(PrinterPostscript, RunLengthAndAscii85Forms)
{
    // Run-length: round trip through an independent decoder, and its end mark.
    QByteArray mixed("abcdddddddddddddefg");
    // A run-length record repeats a byte at most 128 times, so the 300 equal bytes need several
    // records, for example 128 + 128 + 44. The 130 zeros are just over one full record and end the
    // input with a run, and "hi" between them has to go out as literals.
    mixed += QByteArray(300, 'x') + QByteArray("hi") + QByteArray(130, '\0');
    std::vector<uint8_t> out(PrinterPostscript::runLengthWorstCase(size_t(mixed.size())));
    const auto *in = reinterpret_cast<const uint8_t *>(mixed.constData());
    const size_t n = PrinterPostscript::runLengthEncode(in, size_t(mixed.size()), out.data());
    // Without an output buffer the encoder only counts. Its answer must be the same as when it
    // writes, or a caller comparing lengths or sizing a buffer by it would go wrong.
    EXPECT_EQ(n, PrinterPostscript::runLengthEncode(in, size_t(mixed.size()), nullptr));
    // 128 is the end-of-data byte of PostScript's RunLengthDecode filter, and it is included in
    // the returned length.
    EXPECT_EQ(out[n - 1], 128);
    EXPECT_EQ(runLengthDecode(QByteArray(reinterpret_cast<const char *>(out.data()), qsizetype(n))), mixed);

    // ASCII85: "z" for four zero bytes, partial final groups, 80 columns.
    const QByteArray zeros(8, '\0');
    // One buffer for all the encodings below, sized for the longest input, the 1000 bytes of
    // long1000. The lambda copies its result out, so the next call may overwrite the buffer.
    std::vector<uint8_t> text(PrinterPostscript::ascii85WorstCase(1000));
    auto a85 = [&](const QByteArray &bytes) {
        const size_t len = PrinterPostscript::ascii85Encode(reinterpret_cast<const uint8_t *>(bytes.constData()),
                                                            size_t(bytes.size()), text.data());
        return QByteArray(reinterpret_cast<const char *>(text.data()), qsizetype(len));
    };
    // The encoder itself adds no "~>"; that mark belongs to the band that is sent.
    EXPECT_EQ(a85(zeros), QByteArray("zz"));
    // The size is given because the literal contains zero bytes. The last byte is a group of its
    // own, padded to 0x01000000 = 16777216: the first digit is 0, "!", and the second 16777216 /
    // 85^3 = 27, "<". A final group of n bytes gives n + 1 characters, so two here and three for
    // "Ma" below.
    EXPECT_EQ(a85(QByteArray("\0\0\0\0\1", 5)), QByteArray("z!<"));
    EXPECT_EQ(a85(QByteArray("Man ")), QByteArray("9jqo^"));
    EXPECT_EQ(a85(QByteArray("Ma")), QByteArray("9jn"));
    QByteArray long1000;
    for (int i = 0; i < 1000; ++i)
        long1000.append(char(1 + i % 250));
    const QByteArray encoded = a85(long1000);
    const QList<QByteArray> lines = encoded.split('\n');
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        EXPECT_EQ(lines[i].size(), 80) << i;
    // 15 full lines of 80 and a last one of 50 characters. The loop above leaves out that last
    // line because it may be shorter.
    EXPECT_EQ(lines.size(), 1250 / 80 + 1);
    EXPECT_EQ(ascii85Decode(encoded), long1000);

    // Takes input, output, then the number of input bytes, and answers the characters written: two
    // upper-case digits a byte, with the leading zero kept.
    EXPECT_EQ(PrinterPostscript::hexAsciiencode(reinterpret_cast<const uint8_t *>("\x01\xAB"), text.data(), 2), 4u);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(text.data()), 4), QByteArray("01AB"));
}

TEST(PrinterPostscript, BandsEndWithTheirFiltersEndMark)
{
    BlockPageSource source(300, 200, 1, false);
    const QByteArray job = encodePage(source, false);
    // Every ASCII85 text ends with "~>\n", then the band's "\n"; lines stay within 80 columns.
    const auto bands = psBands(job);
    EXPECT_EQ(job.count("~>\n\n"), qsizetype(bands.size()));
    for (qsizetype at = job.indexOf(">>\nimage\n"); at >= 0; at = job.indexOf(">>\nimage\n", at + 1)) {
        // The marker ">>\nimage\n" is 9 characters long, so the text starts at + 9 and runs up to
        // the band's end mark.
        const QByteArray text = job.mid(at + 9, job.indexOf("~>", at) - at - 9);
        for (const QByteArray &line : text.split('\n'))
            EXPECT_LE(line.size(), 80);
    }
    // Black areas of the band contain whole zero groups.
    EXPECT_TRUE(job.contains('z'));
}

TEST(PrinterPostscript, EveryBandFollowsTheBandContract)
{
    // 200 rows: bands of 64, 64, 64 and a last band of 8 page rows.
    for (bool color : {false, true}) {
        BlockPageSource source(300, 200, 1, color);
        int result = 1;
        const QByteArray job = encodePage(source, color, &result);
        ASSERT_EQ(result, 0);
        const auto bands = psBands(job);
        ASSERT_EQ(bands.size(), 4u);
        const QImage page = source.reference(0);
        const int bpp = color ? 3 : 1;
        for (size_t k = 0; k < bands.size(); ++k) {
            // The image matrix counts the page rows from the band's top to the bottom of the page:
            // 200, 136, 72 and 8. The data below still has 64 rows in each band, so in the last
            // one rows 8 to 63 lie under the page.
            EXPECT_EQ(bands[k].matrixRows, 200 - 64 * int(k));
            ASSERT_EQ(bands[k].data.size(), 300 * 64 * bpp);
            for (int row = 0; row < 64; ++row) {
                const int pageRow = int(k) * 64 + row;
                for (int x = 0; x < 300; x += 7) {
                    const char *px = bands[k].data.constData() + (row * 300 + x) * bpp;
                    if (pageRow >= 200) { // below the page: white
                        for (int c = 0; c < bpp; ++c)
                            ASSERT_EQ(uint8_t(px[c]), 255) << k << " " << row;
                        continue;
                    }
                    const QRgb want = page.pixel(x, pageRow);
                    if (color) {
                        ASSERT_EQ(uint8_t(px[0]), qRed(want));
                        ASSERT_EQ(uint8_t(px[1]), qGreen(want));
                        ASSERT_EQ(uint8_t(px[2]), qBlue(want));
                    } else {
                        ASSERT_EQ(uint8_t(px[0]), qGray(want)) << k << " " << row << " " << x;
                    }
                }
            }
        }
        // The page is drawn anew for each band, so a page source's callback must give the same
        // picture each time it is called.
        EXPECT_EQ(source.drawCalls, 4);
    }
}

TEST(PrinterPostscript, CancelBeforeTheImageDrawsNothing)
{
    for (bool color : {false, true}) {
        BlockPageSource source(100, 100, 1, color);
        RecordingSender sender;
        PrinterPostscript ps(&sender);
        ps.setColor(color);
        ps.setPrintCancel(true);
        // A cancel set beforehand must be noticed before the first draw. Set-up bytes may already
        // have gone out, so only the absence of an image is checked.
        EXPECT_EQ(ps.printerSendImage(&source, source.callback()), -1);
        EXPECT_EQ(source.drawCalls, 0);
        EXPECT_FALSE(sender.bytes().contains("image"));
    }
}

TEST(PrinterPostscript, CancelDuringAWhitePageStopsAfterTheBand)
{
    // Five bands of white: a cancel asked while the first is drawn ends the
    // page after that band, grey or colour.
    for (bool color : {false, true}) {
        SCOPED_TRACE(color);
        QImage white(100, 300, QImage::Format_Grayscale8);
        white.fill(255);
        PicturePageSource source(white);
        RecordingSender sender;
        PrinterPostscript ps(&sender);
        ps.setColor(color);
        int draws = 0;
        const DrawCallback draw = source.callback();
        const DrawCallback drawThenCancel = [&](CGContext &c) {
            ++draws;
            draw(c);
            // Set after the drawing, so the first band is complete when the encoder next looks.
            // White bands carry no image data, so the cancel has to be noticed between bands and
            // cannot depend on a band being written.
            ps.setPrintCancel(true);
        };
        EXPECT_EQ(ps.printerSendImage(&source, drawThenCancel), PrintResult::Cancelled);
        EXPECT_EQ(draws, 1);
    }
}

TEST(PrinterPostscript, AShortWriteIsACommunicationFailure)
{
    BlockPageSource source(100, 100, 1, false);
    RecordingSender sender;
    sender.shortBy = 1;
    PrinterPostscript ps(&sender);
    // Each stage is called although the one before it failed, to show that each reports the short
    // write by itself; encodePage would stop at the first.
    EXPECT_EQ(ps.printerBeginJob(), -3);
    EXPECT_EQ(ps.printerSendImage(&source, source.callback()), -3);
    EXPECT_EQ(ps.printerEndPage(), -3);
}

TEST(PrinterPostscript, ContainsPointInFlippedRects)
{
    // The fraction matters. Rectangles are placed y up and points are counted from the top, so the
    // flip gives 50 - 20 = 30 to 50 - 10 = 40. With 50.7 the rows would be 30.7 to 40.7, and the
    // checks at 30 and at 40 below would both turn over.
    const CGRect content = CGRectMake(0, 0, 100, 50.7f);
    const CGRect rects[] = {CGRectMake(10, 10, 20, 10)}; // rows 30..40 from the top after the flip about 50
    EXPECT_FALSE(Printer::isContainsPointInRects(CGPointMake(15, 35), rects, 0, content));
    EXPECT_TRUE(Printer::isContainsPointInRects(CGPointMake(15, 35), rects, 1, content));
    EXPECT_TRUE(Printer::isContainsPointInRects(CGPointMake(10, 30), rects, 1, content)); // min edges: in
    EXPECT_FALSE(Printer::isContainsPointInRects(CGPointMake(30, 35), rects, 1, content)); // max edges: out
    EXPECT_FALSE(Printer::isContainsPointInRects(CGPointMake(15, 40), rects, 1, content));
    EXPECT_FALSE(Printer::isContainsPointInRects(CGPointMake(15, 15), rects, 1, content)); // unflipped: out
}

// The rectangles placed before the page is drawn, or by the page source
// while it draws each band, as the photo layouts do.
TEST(PrinterPostscript, SepiaTonesOnlyTheImageRectangles)
{
    // Placed y up on a page of 200 rows, so from the top they cover rows 40 to 100 and 130 to 180.
    // The first crosses the border between bands 0 and 1 at row 64, so its toning has to continue
    // from one band to the next.
    const CGRect rects[] = {CGRectMake(10, 100, 100, 60), CGRectMake(200, 20, 80, 50)};
    for (bool whileDrawing : {false, true}) {
        SCOPED_TRACE(whileDrawing ? "placed while drawing" : "placed before");
        BlockPageSource source(300, 200, 1, true);
        if (!whileDrawing) {
            source.setDrawImageRectArray(rects);
            source.setDrawImageCount(2);
        }
        const DrawCallback draw = [&](CGContext &c) {
            // Takes the rectangles away until the band is drawn. An encoder that read them before
            // calling the source would find none in the first band and leave its part of the first
            // rectangle untoned.
            if (whileDrawing)
                source.setDrawImageCount(0);
            source.drawPage(c);
            if (whileDrawing) {
                source.setDrawImageRectArray(rects);
                source.setDrawImageCount(2);
            }
        };
        int result = 1;
        const QByteArray job = encodePage(source, draw, true, &result, [](PrinterPostscript &ps) { ps.setEfect(1); });
        ASSERT_EQ(result, 0);
        const auto bands = psBands(job);
        ASSERT_EQ(bands.size(), 4u);
        const QImage page = source.reference(0);
        int toned = 0;
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 300; ++x) {
                const QRgb want = page.pixel(x, y);
                // Finds the pixel in its band: row 70, for example, is row 6 of band 1, with three
                // bytes a pixel.
                const char *px = bands[size_t(y / 64)].data.constData() + ((y % 64) * 300 + x) * 3;
                // The encoder counts its points from 1, so pixel x is tested as x + 1. The
                // rectangle from 10 to 110 therefore tones columns 9 to 108, still 100 of them.
                const bool inside =
                    Printer::isContainsPointInRects(CGPointMake(float(x + 1), float(y + 1)), rects, 2, source.contentRect());
                int r = qRed(want), g = qGreen(want), b = qBlue(want);
                if (inside) {
                    // The fractions are cut off, not rounded, and the encoder must do the same for
                    // the bytes to match. Pure red has a grey of 76.245 and becomes 71, 59, 43.
                    const double grey = 0.299 * r + 0.587 * g + 0.114 * b;
                    r = int(grey * 240 / 255);
                    g = int(grey * 200 / 255);
                    b = int(grey * 145 / 255);
                    ++toned;
                }
                ASSERT_EQ(uint8_t(px[0]), r) << x << "," << y;
                ASSERT_EQ(uint8_t(px[1]), g) << x << "," << y;
                ASSERT_EQ(uint8_t(px[2]), b) << x << "," << y;
            }
        }
        // Guards against a rectangle test that finds nothing, which would let the loop pass
        // without comparing a toned pixel. The count is exact because the rectangles do not
        // overlap and stay clear of the page's edges.
        EXPECT_EQ(toned, 100 * 60 + 80 * 50);
    }
}

namespace {

// A portrait page the page source turns: it draws a landscape picture of
// four coloured quarters into its content with the sides exchanged.
class TurnedPageSource : public oKarunDraw {
public:
    static constexpr int kWidth = 200, kHeight = 300; // the page; the picture is 300 x 200
    TurnedPageSource() { setContentRect(CGRectMake(0, 0, kWidth, kHeight)); }
    bool isRotate() override { return true; }
    // The quarters (y up): lower left, lower right, upper left, upper right.
    static QColor quarter(bool right, bool upper)
    {
        static const QColor colors[] = {QColor(30, 40, 210), QColor(240, 200, 20), QColor(220, 20, 20), QColor(20, 160, 40)};
        return colors[int(upper) * 2 + int(right)];
    }
    DrawCallback callback()
    {
        return [](CGContext &c) {
            c.setShouldAntialias(false);
            for (bool upper : {false, true})
                for (bool right : {false, true}) {
                    // Drawn in the picture's own 300 by 200 space, not in the 200 by 300 content:
                    // the encoder turns the page, the callback does not.
                    c.setFillColor(quarter(right, upper));
                    c.fillRect(CGRectMake(right ? 150 : 0, upper ? 100 : 0, 150, 100));
                }
        };
    }
};

} // namespace

TEST(PrinterPostscript, TurnedPageIsPrintedAQuarterTurnClockwiseInTheContentsPlace)
{
    TurnedPageSource source;
    int result = 1;
    const QByteArray job = encodePage(source, source.callback(), true, &result);
    ASSERT_EQ(result, 0);
    // The content's top left is 60 dots from the paper's; the turn brings the
    // picture's left edge there, along the top.
    EXPECT_TRUE(job.contains("14.400000 827.600000 translate\n-90 rotate\n72.000000 15.360000 scale\n"))
        << job.left(600).toStdString();
    const auto bands = psBands(job);
    ASSERT_EQ(bands.size(), 4u); // the picture's 200 rows, 300 wide
    EXPECT_EQ(bands[0].data.size(), 300 * 64 * 3);
    EXPECT_EQ(bands[0].matrixRows, 200);

    const std::vector<QImage> pages = renderWithGhostscript(job, true);
    ASSERT_EQ(pages.size(), 1u);
    const QImage &sheet = pages[0];
    int wrong = 0;
    // Starts 20 pixels before the content and ends 40 beyond it on both axes, so a picture that
    // lies in the wrong place or spills over shows up as well.
    for (int y = 40; y < 400; y += 4)
        for (int x = 40; x < 300; x += 4) {
            const int column = x - 60, row = y - 60; // on the content, y down
            QColor want = Qt::white;
            if (column >= 0 && column < TurnedPageSource::kWidth && row >= 0 && row < TurnedPageSource::kHeight) {
                // Sheet column c shows the picture's row c from its bottom, sheet row r its column r.
                if (std::abs(column - 100) < 3 || std::abs(row - 150) < 3)
                    continue;
                // The picture's left edge lies along the top of the sheet and its lower edge along
                // the left. Sheet pixel 100,100 is column 40, row 40 and so shows the lower left
                // quarter.
                want = TurnedPageSource::quarter(row >= 150, column >= 100);
            } else if (std::abs(column) < 3 || std::abs(row) < 3 || std::abs(column - 200) < 3 || std::abs(row - 300) < 3) {
                // Outside the content, pixels this close to the line of an edge are left out,
                // since rendering may move an edge by a pixel.
                continue;
            }
            const QRgb got = sheet.pixel(x, y);
            if (std::abs(qRed(got) - want.red()) > 8 || std::abs(qGreen(got) - want.green()) > 8 ||
                std::abs(qBlue(got) - want.blue()) > 8)
                ++wrong;
        }
    EXPECT_EQ(wrong, 0);
}

namespace {

// Ghostscript's page against the page source's own drawing: equal within a
// small tolerance inside the content (placed 60 pixels from the top left),
// white outside it; with sepia, toned only inside the image rectangles.
void expectPageMatches(const QImage &printed, const QImage &reference, const CGRect *sepiaRects, int sepiaCount, CGRect content)
{
    // 595 * 300 / 72 is 2479.17 and 842 * 300 / 72 is 3508.33, both cut to whole pixels. A failed
    // assertion leaves only this function, and the caller goes on with its next page.
    ASSERT_EQ(printed.width(), 2479); // 595 points at 300 dpi
    ASSERT_EQ(printed.height(), 3508);
    int bad = 0;
    for (int y = 0; y < printed.height(); y += 3) {
        for (int x = 0; x < printed.width(); x += 3) {
            const QRgb got = printed.pixel(x, y);
            // The content begins 60 pixels from the left and the top. Outside it the expected
            // colour stays at the white set below.
            const int cx = x - 60, cy = y - 60;
            int r = 255, g = 255, b = 255;
            if (cx >= 0 && cy >= 0 && cx < reference.width() && cy < reference.height()) {
                const QRgb want = reference.pixel(cx, cy);
                r = qRed(want), g = qGreen(want), b = qBlue(want);
                // The same count from 1 as in the encoder. Without the + 1 the toned area would be
                // expected one pixel too far right and down.
                if (sepiaCount > 0 &&
                    Printer::isContainsPointInRects(CGPointMake(float(cx + 1), float(cy + 1)), sepiaRects, unsigned(sepiaCount),
                                                    content)) {
                    const double grey = 0.299 * r + 0.587 * g + 0.114 * b;
                    r = int(grey * 240 / 255), g = int(grey * 200 / 255), b = int(grey * 145 / 255);
                }
            }
            if (std::abs(qRed(got) - r) > 2 || std::abs(qGreen(got) - g) > 2 || std::abs(qBlue(got) - b) > 2) {
                // Reports the first four wrong pixels one by one and merely counts the rest, so
                // that a misplaced page does not flood the output.
                if (++bad < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " is " << qRed(got) << "/" << qGreen(got) << "/" << qBlue(got)
                                  << ", expected " << r << "/" << g << "/" << b;
            }
        }
    }
    EXPECT_EQ(bad, 0);
}

int runJob(oKarun &engine, const QVariantMap &params, BlockPageSource &source)
{
    std::mutex m;
    std::condition_variable cv;
    int result = 1;
    bool done = false;
    auto token = NotificationCenter::defaultCenter().addObserver(
        oKarunCompleteNotification,
        [&](const Notification &n) {
            // Result and done change under the lock that the waiting thread holds while it looks
            // at them, so it never sees done without the result.
            std::lock_guard lock(m);
            result = n.object.toInt();
            done = true;
            cv.notify_all();
        },
        &engine);
    EXPECT_TRUE(engine.doPrint(params, &source, source.callback()));
    std::unique_lock lock(m);
    // The condition is checked before the first wait, so a job that completed before this line is
    // not missed. If none completes in time the result is still 1, which the caller's comparison
    // with 0 rejects.
    EXPECT_TRUE(cv.wait_for(lock, std::chrono::milliseconds(workWaitMs()), [&] { return done; }));
    return result;
}

} // namespace

TEST(PrinterPostscript, GhostscriptPrintsTheGreyAndColourJobs)
{
    for (bool color : {false, true}) {
        LoopbackPrinter printer;
        BlockPageSource source(700, 900, 2, color);
        // On the page of 900 rows, y up, these lie at rows 50 to 200 and 680 to 880 from the top.
        // The grey job gets neither the rectangles nor the effect, and its pages are compared with
        // a count of 0.
        const CGRect sepia[] = {CGRectMake(0, 700, 300, 150), CGRectMake(450, 20, 250, 200)};
        if (color) {
            source.setDrawImageRectArray(sepia);
            source.setDrawImageCount(2);
        }
        oKarun engine;
        const QVariantMap params{{oKarunKey::PrinterAddress, QStringLiteral("127.0.0.1")},
                                 {oKarunKey::PrinterPort, 1},
                                 {oKarunKey::Port9100Number, printer.port()},
                                 {oKarunKey::Color, color},
                                 {oKarunKey::Effect, color ? 1 : 0}};
        ASSERT_EQ(runJob(engine, params, source), 0);
        const QByteArray job = printer.waitForData();
        ASSERT_TRUE(job.startsWith("%!PS-Adobe-3.0\n"));
        const std::vector<QImage> pages = renderWithGhostscript(job, color);
        ASSERT_EQ(pages.size(), 2u);
        for (int p = 0; p < 2; ++p) {
            SCOPED_TRACE(color ? "colour" : "grey");
            expectPageMatches(pages[size_t(p)], source.reference(p), sepia, color ? 2 : 0, source.contentRect());
        }
    }
}
