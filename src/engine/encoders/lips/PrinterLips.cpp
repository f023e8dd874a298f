/*
 * Sends a page as raster bands through the shared band runner. Convert packs a band into its
 * lane's output buffer, and emit later reads that same buffer, sending the image command first and
 * the pixels after it. One colour flag, fixed by the encoder class, sets the pixel format, the row
 * size and the command.
 */
#include "engine/encoders/lips/PrinterLips.h"

#include "engine/encoders/lips/LipsRaster.h"
#include "engine/job/PrintResult.h"
#include "platform/core/CFormat.h"

namespace tw {

int PrinterLips::printerBeginJob()
{
    RasterJobSettings s = jobSettings();
    // Colour follows the encoder class, whatever the job settings hold, so the header agrees with
    // the image commands sent later.
    s.color = isColorEncoder();
    return sendText(lips::jobHeader(s));
}

int PrinterLips::printerEndJob() { return sendText(lips::jobTrailer()); }

int PrinterLips::printerSendImage(oKarunDraw *source, const DrawCallback &callback)
{
    const bool colour = isColorEncoder();
    const BandGeometry page = pclLipsGeometry(*source, colour ? PixelFormat::RGB32 : PixelFormat::Gray8);
    const int rowBytes = page.width * (colour ? 3 : 1);
    BandSteps steps;
    steps.lanes = bandLanes();
    if (!reserveLaneOutputs(steps.lanes, size_t(rowBytes) * size_t(page.bandSize)))
        return PrintResult::OutOfMemory;
    const bool sepia = colour && Printer::sepia();
    const QByteArray move = cformat("\x1b[%de", page.bandSize);

    steps.begin = [&] {
        if (colour)
            takeImageRects(*source);
        return sendText(QByteArray("\x1b[1;1f\x1b[60k"));
    };
    steps.packsGrey = !colour;
    steps.convert = [&](const Band &band) {
        uint8_t *output = laneOutput(band.lane);
        if (!colour)
            return packGreyBand(band, page.width, band.rows, true, output);
        return packRgbBand(*source, band, page.width, band.rows, sepia, output);
    };
    steps.emit = [&](const Band &band) -> int {
        // The command announces rows * width * bytes per pixel, and sendBytes must write exactly
        // that many, so change rowBytes and imageCommand together.
        if (int r = sendText(lips::imageCommand(page.width, band.rows, resolution(), colour)))
            return r;
        if (printCancel())
            return PrintResult::Cancelled;
        return sendBytes(laneOutput(band.lane), size_t(band.rows) * size_t(rowBytes));
    };
    steps.finish = [&](const Band &) { return sendText(move); };
    return runBands(source, callback, page, steps);
}

} // namespace tw
