#include "engine/encoders/pcl/PrinterPCL.h"

#include "engine/encoders/pcl/PclRaster.h"
#include "engine/job/PrintResult.h"
#include "platform/core/CFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace tw {

namespace {

// ESC *v6W: colour space RGB, direct by pixel, 8 bits a primary.
const char kConfigureImageData[] = "\x1b*v6W\x02\x03\x00\x08\x08\x08";

// Decimal digits of a non-negative number.
int digits(int n)
{
    int d = 1;
    for (; n >= 10; n /= 10)
        ++d;
    return d;
}

// Appends the row as "ESC *b#m#W" and its bytes, delta-row coded against the
// seed when that is shorter. The row is coded straight into the stream,
// after room for the longest command; a shorter command moves it back.
void appendDeltaRow(pcl::BandStream &stream, const uint8_t *row, const uint8_t *seed, int rowBytes)
{
    const int room = 6 + digits(rowBytes); // ESC * b 3 m <count> W
    uint8_t *out = stream.data + stream.size;
    const int m = PrinterPCL::compressDataUsingDeltaRow_(row, seed, out + room, rowBytes);
    char command[32];
    const int head = std::snprintf(command, sizeof command, "\x1b*b%dm%dW", m < rowBytes ? 3 : 0, m);
    if (head < room)
        std::memmove(out + head, out + room, size_t(m));
    std::memcpy(out, command, size_t(head));
    stream.size += size_t(head + m);
}

} // namespace

int PrinterPCL::compressDataUsingDeltaRow_(const uint8_t *row, const uint8_t *seedRow, uint8_t *buffer, int length)
{
    return pcl::compressDeltaRow(row, seedRow, buffer, length);
}

CGPoint PrinterPCL::rasterOrigin(const oKarunDraw &source) const
{
    const CGRect content = source.contentRect();
    float x = std::trunc(content.origin.x), y = std::trunc(content.origin.y);
    if (!fixedMargins()) {
        // PCL reads a signed position as a relative move, so the raster stops
        // at the origin; the whole page moves, keeping its bands together.
        x = std::max(0.0f, x - 60);
        y = std::max(0.0f, y - 60);
    }
    return CGPointMake(x, y);
}

int PrinterPCL::printerBeginJob() { return sendText(pcl::jobHeader(jobSettings(), true)); }

int PrinterPCL::printerEndJob() { return sendText(pcl::jobTrailer()); }

int PrinterPCL::printerSendImage(oKarunDraw *source, const DrawCallback &callback)
{
    takeImageRects(*source);
    const CGPoint origin = rasterOrigin(*source);
    const BandGeometry page = pclLipsGeometry(*source, PixelFormat::RGB32);
    const int rowBytes = 3 * page.width;
    const size_t bandBytes = size_t(rowBytes) * size_t(page.bandSize);
    const bool sepia = Printer::sepia();

    BandSteps steps;
    steps.lanes = bandLanes();
    // Each lane's band is packed a row at a time into two RGB rows (each
    // coded against the one before it) and its rows coded after them, sent
    // at once: all in the lane's output, kept from page to page.
    const size_t streamBytes = bandBytes + 24 * size_t(page.bandSize) + 16;
    if (!reserveLaneOutputs(steps.lanes, 2 * size_t(rowBytes) + streamBytes))
        return PrintResult::OutOfMemory;
    std::vector<pcl::BandStream> streams(size_t(steps.lanes));

    steps.convert = [&](const Band &band) {
        uint8_t *rows = laneOutput(band.lane);
        pcl::BandStream &stream = streams[size_t(band.lane)];
        stream = {rows + 2 * size_t(rowBytes), 0};
        const ImageRectSpans *spans = bandSpans(*source, band, page.width, sepia);
        bool white = true;
        for (int i = 0; i < page.bandSize; ++i) {
            uint8_t *row = rows + size_t(i % 2) * size_t(rowBytes);
            const bool rowWhite = packRgbRow(band, i, page.width, spans, row);
            white = white && rowWhite;
            if (i == 0) {
                stream.append(cformat("\x1b*b0m%dW", rowBytes));
                stream.append(row, size_t(rowBytes));
            } else {
                appendDeltaRow(stream, row, rows + size_t((i + 1) % 2) * size_t(rowBytes), rowBytes);
            }
        }
        stream.append("\x1b*rC", 4);
        return white;
    };
    steps.emit = [&](const Band &band) -> int {
        QByteArray start = pcl::cursorPosition(int(origin.x), int(origin.y) + band.first);
        start += cformat("\x1b*r%ds%dT", page.width, band.rows);
        start += QByteArray(kConfigureImageData, sizeof kConfigureImageData - 1);
        start += "\x1b*r1A";
        if (int r = sendText(start))
            return r;
        if (printCancel())
            return PrintResult::Cancelled;
        const pcl::BandStream &stream = streams[size_t(band.lane)];
        return sendBytes(stream.data, stream.size);
    };
    return runBands(source, callback, page, steps);
}

} // namespace tw
