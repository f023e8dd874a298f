#include "engine/encoders/pcl/PrinterPCLGray.h"

#include "engine/encoders/pcl/PclRaster.h"
#include "engine/job/PrintResult.h"
#include "platform/core/CFormat.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tw {

int PrinterPCLGray::printerBeginJob() { return sendText(pcl::jobHeader(jobSettings(), false)); }

int PrinterPCLGray::printerSendImage(oKarunDraw *source, const DrawCallback &callback)
{
    const CGPoint origin = rasterOrigin(*source);
    const BandGeometry page = pclLipsGeometry(*source, PixelFormat::Gray8);
    const int cells = (page.width + pcl::kCellSize - 1) / pcl::kCellSize;
    const int rowBytes = (pcl::kCellSize * cells + 7) / 8;
    const size_t bandBytes = size_t(rowBytes) * size_t(page.bandSize);
    BandSteps steps;
    steps.lanes = bandLanes();
    // Each lane's halftoned band (cleared: a white band sets no bit), then
    // its rows with their commands, sent at once: both in the lane's output,
    // kept from page to page.
    const size_t streamBytes = bandBytes + 12 * size_t(page.bandSize) + 8;
    if (!reserveLaneOutputs(steps.lanes, bandBytes + streamBytes))
        return PrintResult::OutOfMemory;
    std::vector<pcl::BandStream> streams(size_t(steps.lanes));
    // Each lane's halftone is cleared on its first band of the page, so that
    // lanes the page does not use stay untouched.
    std::vector<char> cleared(size_t(steps.lanes), 0);
    const QByteArray rowCommand = cformat("\x1b*b%dW", rowBytes);

    steps.convert = [&](const Band &band) {
        uint8_t *bits = laneOutput(band.lane);
        if (!cleared[size_t(band.lane)]) {
            std::memset(bits, 0, bandBytes);
            cleared[size_t(band.lane)] = 1;
        }
        // Whole cell rows from the top of the band, as far as the page reaches.
        const int halftoned = std::min(page.bandSize, (band.rows + pcl::kCellSize - 1) / pcl::kCellSize * pcl::kCellSize);
        bool white = true;
        for (int i = 0; i < halftoned; ++i) {
            const bool rowWhite =
                pcl::halftoneRow(band.pixels.row(i), page.width, band.first + i, bits + size_t(i) * size_t(rowBytes));
            white = white && rowWhite;
        }
        if (white)
            return true;
        pcl::BandStream &stream = streams[size_t(band.lane)];
        stream = {bits + bandBytes, 0};
        for (int i = 0; i < page.bandSize; ++i) {
            stream.append(rowCommand);
            stream.append(bits + size_t(i) * size_t(rowBytes), size_t(rowBytes));
        }
        stream.append("\x1b*rC", 4);
        std::memset(bits, 0, bandBytes); // a white band sets no bit
        return false;
    };
    steps.emit = [&](const Band &band) -> int {
        QByteArray start = pcl::cursorPosition(int(origin.x), int(origin.y) + band.first);
        start += cformat("\x1b*r%ds%dT", 8 * rowBytes, band.rows);
        start += "\x1b*b0M\x1b*r1U\x1b*r1A";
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
