/*
 * Writes a print job for PCL3GUI ink-jets: a set-up header, then each page as packed 24-bit rows
 * between commands that open and close raster graphics. printerBeginJob must come first, as it
 * picks the print mode the row coder follows. printerBeginPage leaves an ESC "*b" sequence open,
 * printerSendImage adds its row commands to it and printerEndPage ends it. Within a page, one
 * buffer carries a band from the convert step to the emit step, and a counter holds white bands
 * back until a later band turns them into a skip.
 */
#include "engine/encoders/pcl3gui/PrinterPCL3GUI.h"

#include "engine/encoders/pcl3gui/Pcl3guiRaster.h"
#include "engine/job/PrintResult.h"
#include "platform/core/CFormat.h"

#include <initializer_list>

namespace tw {

namespace {

// The media number, the two bytes of its configuration block and the print mode.
struct MediaRow {
    int number;
    uint8_t a, c;
    int printMode;
};

// Media codes count from 1, so code 4 reads kRows[3], which is {3, 4, 50, 0}. A code outside the
// table gets the row at the end, with print mode 1.
MediaRow mediaRow(int media)
{
    static const MediaRow kRows[] = {
        {0, 3, 0xEC, 1}, {2, 3, 0xED, 1}, {2, 3, 0xEF, 1}, {3, 4, 50, 0}, {3, 4, 51, 0}, {3, 4, 21, 0}, {2, 4, 28, 1},
        {5, 4, 45, 0},   {8, 4, 52, 0},   {2, 4, 53, 1},   {0, 4, 31, 1}, {2, 4, 32, 1}, {3, 4, 33, 0},
    };
    if (media >= 1 && media <= int(std::size(kRows)))
        return kRows[media - 1];
    return {0, 0, 1, 1};
}

int pageSize(unsigned paperCode)
{
    switch (paperCode) {
    case 1:
        return 2;
    case 8:
        return 121;
    case 9:
        return 126;
    case 10:
        return 74;
    case 11:
        return 71;
    case 12:
        return 7;
    default:
        return 26;
    }
}

// ESC "*o#W" (or another binary command) and its bytes.
QByteArray block(const char *command, std::initializer_list<uint8_t> bytes)
{
    // The count comes from the list itself, so it always matches the bytes sent: five bytes after
    // "*o" give ESC "*o5W".
    QByteArray out = cformat("\x1b%s%dW", command, int(bytes.size()));
    for (uint8_t b : bytes)
        out.append(char(b));
    return out;
}

} // namespace

QByteArray PrinterPCL3GUI::jobHeader() const
{
    const MediaRow m = mediaRow(media());
    const int r = resolution();
    // High byte first: 600 goes out as 0x02, 0x58.
    const uint8_t hi = uint8_t(r >> 8), lo = uint8_t(r);
    // The literal is split before E because E is a hex digit and would be read as part of the \x1b
    // escape.
    QByteArray out("\x1b"
                   "E\x1b%-12345X@PJL ENTER LANGUAGE=PCL3GUI\r\n\x1b"
                   "E");
    out += block("*o", {0x0B, 0x09, 0x00, 0x00, 0x04});
    out += cformat("\x1b&l%dH\x1b&l%dS\x1b*r%dS", tray(), duplex() ? 1 : 0, 4800);
    out += cformat("\x1b&l%dM", m.number);
    out += block("*o", {0x0D, 0x03, 0x00, m.a, m.c});
    out += cformat("\x1b&l0E\x1b&l0L\x1b&u%dD", r);
    out += cformat("\x1b&l%dA", pageSize(paperCode()));
    if (layout() == LayoutBorderless) {
        const uint8_t s = paperCode() == 8 || paperCode() == 11 ? 0x2F : paperCode() == 9 ? 0x35 : 0x3A;
        out += block("*o", {0x0E, 0x02, 0x00, 0x00, 0x1E});
        out += block("*o", {0x0E, 0x01, 0x00, 0x00, s});
    }
    if (!color())
        out += block("*o", {0x0B, 0x01, 0x00, 0x00, 0x01});
    out += cformat("\x1b*o%dM", quality() == QualityDraft ? -1 : quality() == QualityNormal ? 0 : 1);
    out += cformat("\x1b&l-2H\x1b&l%dO", orientation() ? 1 : 0);
    out += block("*o", {0x0E, 0x03, 0x00, 0x00, 0x00});
    out += block("*o", {0x08, 0x09, 0x00, 0x00, 0x07, 0x00, 0x01});
    // Mode 1, whose rows BandCoder leads with an empty plane, sends two eight-byte groups after
    // the first four bytes, 20 in all; mode 0 sends one group, 12 in all.
    if (m.printMode == 1)
        out +=
            block("*g", {0x06, 0x1F, 0x00, 0x02, hi, lo, hi, lo, 0x09, 0x00, 0x01, 0x01, hi, lo, hi, lo, 0x0A, 0x01, 0x20, 0x01});
    else
        out += block("*g", {0x06, 0x07, 0x00, 0x01, hi, lo, hi, lo, 0x0A, 0x01, 0x20, 0x01});
    return out;
}

int PrinterPCL3GUI::printerBeginJob()
{
    m_pclPrintMode = mediaRow(media()).printMode;
    return sendText(jobHeader());
}

int PrinterPCL3GUI::printerBeginPage()
{
    const int top = layout() == LayoutBorderless ? 0 : layout() == LayoutBorderlessShrunk ? 20 : 40;
    // The last "*b" has no command letter yet: the skips and rows that follow continue it.
    return sendText(cformat("\x1b*r1A\x1b*b%dY\x1b*b", top));
}

int PrinterPCL3GUI::printerEndPage() { return sendText(QByteArray("0M0M\x1b*rC\f")); }

int PrinterPCL3GUI::printerEndJob()
{
    return sendText(QByteArray("\x1b"
                               "E\x1b%-12345X@PJL EOJ\n\x1b%-12345X"));
}

int PrinterPCL3GUI::printerSendImage(oKarunDraw *source, const DrawCallback &callback)
{
    takeImageRects(*source);
    BandGeometry page = turningGeometry(*source, bandRows(), PixelFormat::RGB32);
    page.whiteBelowPage = true;
    page.skipsWhiteBands = true;
    if (page.width <= 0 || page.height <= 0) {
        setProgress(1.0f);
        return 0;
    }
    // Strips hold the page turned by a quarter, so a printed row then runs along the page's
    // height.
    const int width = page.strips ? page.height : page.width;
    const size_t rowBytes = 3 * size_t(width);
    auto packed = allocate(rowBytes * size_t(page.bandSize), false);
    if (!packed)
        return PrintResult::OutOfMemory;
    pcl3gui::BandCoder coder(width, m_pclPrintMode == 1, layout() == LayoutBorderlessShrunk);
    const bool coding = coder.allocate(); // without its buffers, bands go out raw
    const bool sepia = Printer::sepia();
    QByteArray stream;
    int whiteBands = 0;

    BandSteps steps;
    steps.convert = [&](const Band &band) {
        refreshImageRects(*source);
        const ImageRectSpans *spans = sepia ? &imageSpans(*source, width, band.first, band.rows, band.turned) : nullptr;
        bool white = true;
        for (int r = 0; r < band.rows; ++r) {
            const bool rowWhite = spans ? packRow(band, r, spans->begin(r), spans->end(r), packed.get() + r * rowBytes)
                                        : packRow(band, r, nullptr, nullptr, packed.get() + r * rowBytes);
            white = white && rowWhite;
        }
        // Counted here but written by emit, so white bands at the foot of a page send nothing.
        whiteBands += white ? 1 : 0;
        return white;
    };
    steps.emit = [&](const Band &band) {
        stream.resize(0); // keeps the capacity
        // Two white bands of 64 rows would give "128y" ahead of this band's rows.
        if (whiteBands > 0)
            stream += cformat("%dy", whiteBands * page.bandSize);
        whiteBands = 0;
        if (!coding || coder.compressBand(packed.get(), band.rows, stream) < 0)
            coder.rawBand(packed.get(), band.rows, stream);
        return sendText(stream);
    };
    return withFullProgressOnCancel(runBands(source, callback, page, steps));
}

bool PrinterPCL3GUI::packRow(const Band &band, int r, const ImageRectSpans::Span *spans, const ImageRectSpans::Span *spansEnd,
                             uint8_t *out)
{
    const PixelRun run = band.printedRow(r);
    const int width = band.printedWidth();
    uint32_t all = 0xFFFFFFu;
    const uint8_t *p = run.first;
    int j = 0;
    auto copy = [&](int to) {
        for (; j < to; ++j, p += run.step, out += 3) {
            const uint32_t rgb = PixelAccess::rgbAt(p);
            all &= rgb;
            pcl3gui::packPixel(rgb, out);
        }
    };
    bool toned = false;
    // Spans must come in ascending order and end within the width, since j, p and out only move
    // forward. With width 10 and a span from 3 to 6, pixels 0 to 2 are copied, 3 to 5 toned and 6
    // to 9 copied.
    for (const ImageRectSpans::Span *s = spans; s != spansEnd; ++s) {
        copy(s->begin);
        for (; j < s->end; ++j, p += run.step, out += 3) {
            const uint32_t rgb = PixelAccess::rgbAt(p);
            uint8_t tone[3];
            sepiaTone(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), tone);
            pcl3gui::packPixel(uint32_t(tone[0]) << 16 | uint32_t(tone[1]) << 8 | tone[2], out);
        }
        // Toned pixels are left out of the white test, so a span of even one pixel makes the row
        // count as not white.
        toned = toned || s->end > s->begin;
    }
    copy(width);
    return all == 0xFFFFFFu && !toned;
}

} // namespace tw
