/*
 * Prints pages as 24-row bit-image strips. printerSendImage gives each lane its own InkRaster;
 * convert halftones a band and notes whether it was white, and emit then sends its strips or only
 * moves the paper. Vertical position exists only as the sum of the advances sent, so bands have to
 * be emitted in page order and white ones must be counted. printerEndPage ejects the sheet and
 * resets the printer for the next page.
 */
#include "engine/encoders/escp/PrinterEscp.h"

#include "engine/encoders/escp2/PrinterEscp2.h"
#include "engine/job/PrintResult.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace tw {

namespace {

// Tied to the three bytes a column in stripColumns, to bit-image mode 39 and to the 0x18 advance
// in sendStrips; all of them must change together.
constexpr int kStripRows = 24;

// An 8 x 8 bit block turned about its diagonal: in, byte i (from the high
// end) is row i, its high bit column 0; out, byte c is column c, its high
// bit row 0.
uint64_t transpose8(uint64_t x)
{
    // Swaps single bits across the diagonal of each 2 x 2 square, then 2 x 2 squares, then 4 x 4
    // squares. A full top row, 0xFF00000000000000, becomes 0x8080808080808080: the high bit of
    // every column.
    uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
    x ^= t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
    x ^= t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
    x ^= t ^ (t << 28);
    return x;
}

// The columns of a 24-row strip of one plane: three bytes a column for rows
// 0-7, 8-15 and 16-23, the top row in the high bit.
void stripColumns(const InkRaster &ink, int plane, int firstRow, int width, uint8_t *out)
{
    // Rounded up, so each plane row must have readable bytes to the end of its last block. A width
    // of 10 reads two bytes a row and writes 8 columns, then 2.
    const int blocks = (width + 7) / 8;
    for (int group = 0; group < 3; ++group) {
        const uint8_t *rows[8];
        for (int i = 0; i < 8; ++i)
            rows[i] = ink.dots(plane, firstRow + 8 * group + i);
        for (int b = 0; b < blocks; ++b) {
            uint64_t block = 0;
            for (int i = 0; i < 8; ++i)
                block = (block << 8) | rows[i][b];
            // An empty block is its own transpose, so the work is skipped. Its zeros are still
            // written below, because resizing the stream does not clear the new bytes.
            if (block)
                block = transpose8(block);
            const int columns = std::min(8, width - 8 * b);
            uint8_t *o = out + 3 * (8 * b) + group;
            for (int c = 0; c < columns; ++c, o += 3)
                *o = uint8_t(block >> (56 - 8 * c));
        }
    }
}

} // namespace

int PrinterEscp::printerBeginJob() { return sendText(QByteArray("\x1b@")); }

int PrinterEscp::printerEndPage() { return sendText(QByteArray("\f\x1b@")); }

// 300 goes out as steps of 255 and 45, since the step is one byte. Zero still sends one command
// with step 0, and n must not be negative.
int PrinterEscp::advance(int n)
{
    do {
        const int step = std::min(n, 255);
        const char command[] = {'\x1b', 'J', char(step)};
        if (int r = sendBytes(command, sizeof command))
            return r;
        n -= step;
    } while (n > 0);
    return 0;
}

int PrinterEscp::printerSendImage(oKarunDraw *source, const DrawCallback &callback)
{
    takeImageRects(*source);
    const CGRect content = source->contentRect();
    BandGeometry page = bandGeometry(*source, shortBands() ? 2 * kStripRows : 8 * kStripRows, PixelFormat::RGB32);
    page.strips = orientation() != 0;
    const bool turned = page.strips;
    InkRaster::Layout layout;
    // A landscape page is turned, so its height becomes the width of the raster.
    layout.width = turned ? page.height : page.width;
    layout.bandRows = page.bandSize;
    layout.colour = color();
    layout.sepia = color() && sepia();
    layout.rounding = InkRaster::Rounding::EachSum;
    // No error crosses a band, so each band is halftoned whole on a lane of its own.
    BandSteps steps;
    // No more lanes than the page has bands, but at least one even for a page without bands.
    steps.lanes = std::clamp(page.bandCount(), 1, bandLanes());
    while (int(m_inks.size()) < steps.lanes)
        m_inks.push_back(std::make_unique<InkRaster>(1));
    // One byte a lane, sized before the bands run, so that lanes can record their result without
    // touching each other's.
    m_white.assign(std::size_t(steps.lanes), 0);
    for (int lane = 0; lane < steps.lanes; ++lane) {
        if (!m_inks[std::size_t(lane)]->setUp(layout))
            return PrintResult::OutOfMemory;
    }

    const int x = PrinterEscp2::startColumn(*this, content);
    const int top = fixedMargins() ? 29 : PrinterEscp2::startRow(*this, content);
    steps.begin = [&] { return advance(top); };
    steps.convert = [&](const Band &band) {
        const ImageRectSpans *spans = layout.sepia ? &imageSpans(*source, band, layout.width) : nullptr;
        const bool white = m_inks[std::size_t(band.lane)]->convert(band.pixels, turned, band.rows, spans);
        m_white[std::size_t(band.lane)] = white;
        return white;
    };
    // A white band sends no strips but still moves the paper past its rows.
    steps.emit = [&](const Band &band) {
        // Uses the full band size even for a short last band, to match the strips, which also add
        // up to it: 8 strips of 24 rows are 192.
        return m_white[std::size_t(band.lane)] ? advance(page.bandSize)
                                               : sendStrips(*m_inks[std::size_t(band.lane)], x, page.bandSize);
    };
    return runBands(source, callback, page, steps);
}

int PrinterEscp::sendStrips(const InkRaster &ink, int x, int bandRows)
{
    const int width = ink.dotsWide();
    for (int strip = 0; strip < bandRows / kStripRows; ++strip) {
        m_stream.resize(0);
        for (int plane = ink.firstPlane(); plane < InkRaster::PlaneCount; ++plane) {
            // The column is set again for each plane so that the inks land on top of each other.
            // ESC "$" counts in 1/60 inch, hence x / 3: column 30 is sent as 10. The width goes
            // low byte first, so 1440 is A0 05.
            const char head[] = {'\x1b',
                                 '$',
                                 char((x / 3) & 0xff),
                                 char((x / 3) >> 8),
                                 '\x1b',
                                 'r',
                                 char(InkRaster::kColourNumber[plane]),
                                 '\x1b',
                                 '*',
                                 char(39),
                                 char(width & 0xff),
                                 char((width >> 8) & 0xff)};
            m_stream.append(head, sizeof head);
            const qsizetype at = m_stream.size();
            m_stream.resize(at + 3 * qsizetype(width));
            // The pointer is taken after the resize, which may have moved the buffer.
            stripColumns(ink, plane, kStripRows * strip, width, reinterpret_cast<uint8_t *>(m_stream.data() + at));
        }
        // Advances 24 rows (0x18) only after the last plane, since all planes print on the same
        // rows.
        m_stream.append("\x1bJ\x18", 3);
        if (int r = sendText(m_stream))
            return r;
    }
    return 0;
}

} // namespace tw
