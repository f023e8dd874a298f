/*
 * Prints a page as one-bit lines, halftoned band by band and sent as one stream per band. Convert
 * fills a lane's line buffer and records whether the band is white; emit picks up both through the
 * same lane number, so it relies on convert having run for that band.
 */
#include "engine/encoders/mprint/PrinterMPrint.h"

#include "engine/job/PrintResult.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace tw {

namespace {

constexpr uint8_t kThresholds[pcl::kCellSize][pcl::kCellSize] = {
    {93, 125, 76, 57, 25, 73, 97, 129, 81, 53, 21, 69},   {41, 33, 57, 97, 105, 81, 45, 37, 61, 101, 109, 85},
    {25, 1, 9, 113, 137, 129, 29, 5, 13, 117, 141, 133},  {49, 17, 65, 89, 121, 73, 53, 21, 69, 93, 125, 77},
    {103, 111, 87, 43, 35, 59, 99, 107, 83, 47, 39, 63},  {119, 143, 135, 27, 3, 11, 115, 139, 131, 31, 7, 15},
    {95, 127, 79, 51, 19, 67, 91, 123, 75, 55, 23, 71},   {46, 38, 62, 102, 110, 86, 42, 34, 58, 98, 106, 82},
    {30, 6, 14, 118, 142, 134, 26, 2, 10, 114, 138, 130}, {54, 22, 70, 94, 126, 78, 50, 18, 66, 90, 122, 74},
    {100, 108, 84, 48, 40, 64, 104, 112, 88, 44, 36, 60}, {116, 140, 132, 32, 8, 16, 120, 144, 136, 28, 4, 12},
};

} // namespace

const pcl::HalftoneMatrix &PrinterMPrint::halftoneMatrix()
{
    // Built on the first call. Lanes may arrive together; C++ lets one run the constructor while
    // the others wait.
    static const pcl::HalftoneMatrix m(kThresholds);
    return m;
}

int PrinterMPrint::lineBytes(int width)
{
    // Rounds up to whole cells, then to whole bytes: 100 pixels take 9 cells, 108 dots, 14 bytes.
    // A negative width counts as 0.
    const int cells = (std::max(width, 0) + pcl::kCellSize - 1) / pcl::kCellSize;
    return (cells * pcl::kCellSize + 7) / 8;
}

int PrinterMPrint::printerBeginJob() { return sendText(QByteArray("\x1bia\x01\x1b@", 6)); }

int PrinterMPrint::printerSendImage(oKarunDraw *source, const DrawCallback &callback)
{
    BandGeometry page = bandGeometry(*source, bandRows(), PixelFormat::Gray8);
    page.strips = orientation() != 0;
    page.whiteEveryBand = true;
    const int lineWidth = page.strips ? page.height : page.width;
    const int bytes = lineBytes(lineWidth);
    const size_t linesBytes = size_t(bytes) * size_t(page.bandSize);
    BandSteps steps;
    steps.lanes = bandLanes();
    // Each lane's halftoned lines, then (strips) the page column it reads.
    if (!reserveLaneOutputs(steps.lanes, linesBytes + (page.strips ? size_t(lineWidth) : 0)))
        return PrintResult::OutOfMemory;
    // Char and not bool, because vector<bool> packs flags into shared words and lanes writing
    // their own flags would collide.
    std::vector<char> white(size_t(steps.lanes), 1); // of each lane's band
    QByteArray stream;
    steps.begin = [&] {
        const float y = source->contentRect().origin.y;
        // Blank lines above the content: an origin at 100.7 gives 40 without fixed margins, 100
        // with them. Below 1, none are sent.
        const int margin = int(std::trunc(y)) - (fixedMargins() ? 0 : 60);
        // The explicit length keeps the zero byte, which would otherwise end the string.
        QByteArray start("M\0", 2);
        if (margin >= 1)
            start += QByteArray(margin, 'Z');
        return sendText(start);
    };
    // A band is drawn mirrored (x becomes W - x). A strip is drawn as it
    // is: its mirrored, quarter-turned line is the page column read from the
    // top down.
    steps.place = [&](CGContext &context) {
        if (!page.strips) {
            // The order matters: scaling first would map x to -W - x, off the page.
            context.translateCTM(float(page.width), 0);
            context.scaleCTM(-1, 1);
        }
    };
    steps.convert = [&](const Band &band) {
        uint8_t *lines = laneOutput(band.lane);
        uint8_t *column = lines + linesBytes;
        // Emit sends page.bandSize lines even when the band has fewer rows, so the lines past
        // band.rows must be blank.
        std::memset(lines, 0, linesBytes);
        bool allWhite = true;
        for (int i = 0; i < band.rows; ++i) {
            const uint8_t *grey = band.pixels.row(i);
            if (band.turned) {
                for (int j = 0; j < lineWidth; ++j)
                    column[size_t(j)] = band.pixels.row(j)[i];
                grey = column;
            }
            // The row number counts from the page's start, so the pattern runs on across bands:
            // row 64 falls on pattern row 4.
            const bool rowWhite =
                pcl::halftoneRow(grey, lineWidth, band.first + i, lines + size_t(i) * size_t(bytes), halftoneMatrix());
            // Kept apart from the halftoneRow call, since && would skip halftoning every row after
            // the first one with dots.
            allWhite = allWhite && rowWhite;
        }
        white[size_t(band.lane)] = allWhite;
        return allWhite;
    };
    steps.emit = [&](const Band &band) {
        if (white[size_t(band.lane)])
            return sendText(QByteArray(page.bandSize, 'Z'));
        const uint8_t *lines = laneOutput(band.lane);
        stream.resize(0); // keeps the capacity
        // The line length goes low byte first: 300 is sent as 0x2C, 0x01.
        const char header[3] = {'G', char(bytes & 0xFF), char(bytes >> 8)};
        for (int i = 0; i < page.bandSize; ++i) {
            stream.append(header, 3);
            stream.append(reinterpret_cast<const char *>(lines) + size_t(i) * size_t(bytes), bytes);
        }
        return sendText(stream);
    };
    return runBands(source, callback, page, steps);
}

} // namespace tw
