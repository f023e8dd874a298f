/*
 * Prints a page as a stream of escape commands and raw grey bands. Beginning the job sends the
 * job-language header and then the page set-up. Each image is cut into equal bands, which are
 * packed into per-lane buffers and then sent from those same buffers. A nonzero status from a send
 * ends the step at once and goes back to the caller.
 */
#include "engine/encoders/escpage/PrinterEscpage.h"

#include "engine/encoders/escpage/EscpageCommands.h"
#include "engine/job/PrintResult.h"
#include "platform/core/CFormat.h"

namespace tw {

using escpage::gs;

int PrinterEscpage::sendJobLanguageHeader(const char *language)
{
    return sendEach({escpage::jobLanguageLeadIn(), escpage::jobLanguageStart(), escpage::jobLanguageSelect(),
                     escpage::jobLanguageSet(jobSettings()), escpage::jobLanguageEnter(language)});
}

RasterBandPrinter::BandGeometry PrinterEscpage::pageBands(const oKarunDraw &source, PixelFormat format) const
{
    BandGeometry g = bandGeometry(source, bandRows(), format);
    g.skipsWhiteBands = true;
    return g;
}

int PrinterEscpage::printerBeginJob()
{
    if (int r = sendJobLanguageHeader("ESC/PAGE"))
        return r;
    // The screen set-up, then the halftone screen table: 8 bytes of parameters.
    static const char kScreenTable[] = "\x1d"
                                       "8;1ccr{E\x00\x00\x28\x28\x3c\x3c\x64\x64";
    // The table holds zero bytes, so its length is passed explicitly; sizeof less 1 drops only the
    // literal's closing null.
    return sendEach({gs("rhE"), gs("1mmE"), gs("0;0.24muE"), gs("0alfP"), gs("0affP"), gs("0;300;300drE"), gs("2;300;300drE"),
                     gs("9;300;300drE"), gs("1csE"), gs("60;60loE"), gs("1;45;71htmE"),
                     QByteArray(kScreenTable, sizeof kScreenTable - 1), gs("1cmE")});
}

int PrinterEscpage::printerEndJob() { return sendEach({escpage::resetCommand(), escpage::jobLanguageEnd()}); }

int PrinterEscpage::printerSendImage(oKarunDraw *source, const DrawCallback &callback)
{
    const BandGeometry page = pageBands(*source, PixelFormat::Gray8);
    const CGPoint origin = escpage::bandOrigin(source->contentRect(), fixedMargins());
    const int w = page.width, h = page.bandSize;
    const size_t bandBytes = size_t(w) * size_t(h);
    BandSteps steps;
    steps.lanes = bandLanes();
    // Each lane needs room for one whole uncompressed band, reserved before any conversion writes
    // to it.
    if (!reserveLaneOutputs(steps.lanes, bandBytes))
        return PrintResult::OutOfMemory;
    steps.packsGrey = true;
    steps.convert = [&](const Band &band) { return packGreyBand(band, w, h, false, laneOutput(band.lane)); };
    steps.emit = [&](const Band &band) -> int {
        // The position is absolute, so a skipped white band needs no filler: with origin.y 50, the
        // band starting at row 128 goes to 178.
        QByteArray head = escpage::bandPosition(int(origin.x), int(origin.y) + band.first);
        // The literal is split after the escape byte because a hex escape would otherwise take in
        // the digit that follows.
        head += cformat("\x1d"
                        "1;1;1;0;10;%d;%d;%d;%d;0scrI",
                        w, h, w, h);
        // The announced length must equal the bytes sent below: 2400 by 128 gives 307200.
        head += cformat("\x1d%zu;%dcu{I", bandBytes, h);
        if (int r = sendText(head))
            return r;
        if (printCancel())
            return PrintResult::Cancelled;
        if (int r = sendBytes(laneOutput(band.lane), bandBytes))
            return r;
        return sendText(escpage::bandEnd());
    };
    return withFullProgressOnCancel(runBands(source, callback, page, steps));
}

} // namespace tw
