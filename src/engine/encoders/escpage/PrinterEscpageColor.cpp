#include "engine/encoders/escpage/PrinterEscpageColor.h"

#include "engine/encoders/escpage/EscpageCommands.h"
#include "engine/encoders/escpage/PredictiveBandCoder.h"
#include "engine/job/PrintResult.h"
#include "platform/core/CFormat.h"

#include <vector>

namespace tw {

using escpage::gs;

namespace {

// The state-4 literal prefix of the colour bands is 5 bits wide.
constexpr int kLiteralPrefixBits = 5;

} // namespace

int PrinterEscpageColor::printerBeginJob()
{
    if (int r = sendJobLanguageHeader("ESC/PAGE-COLOR"))
        return r;
    // The colour set-up, ending in a block of 7 parameter bytes.
    static const char kColourAdjustment[] = "\x1d"
                                            "7;0;2;0cam{E\x0a\x00\x00\x00\x00\x00\x00";
    return sendEach(
        {gs("rhE"),          gs("10;0pmE"),   gs("0mmE"),         gs("0;0.24muE"),
         gs("0alfP"),        gs("0affP"),     gs("0;300;300drE"), gs("2;300;300drE"),
         gs("9;300;300drE"), gs("60;60loE"),  gs("0pddO"),        gs("0;0cmmE"),
         gs("1;2;3ccmE"),    gs("2;2;3ccmE"), gs("3;2;4ccmE"),    QByteArray(kColourAdjustment, sizeof kColourAdjustment - 1),
         gs("1;1raE"),       gs("2;1raE"),    gs("3;2raE"),       gs("1cmmE"),
         gs("1cmE"),         gs("5;204wfE")});
}

int PrinterEscpageColor::printerSendImage(oKarunDraw *source, const DrawCallback &callback)
{
    takeImageRects(*source);
    const BandGeometry page = pageBands(*source, PixelFormat::RGB32);
    const CGPoint origin = escpage::bandOrigin(source->contentRect(), fixedMargins());
    const int w = page.width, h = page.bandSize;
    // Each lane codes its band a row at a time in its own buffer: each row
    // taken apart by component straight from the drawing into the coder's
    // two rows (which stay in cache), then coded into the coded band, which
    // never outgrows its share: it holds the worst case. A white band is
    // neither coded nor sent.
    const size_t workBytes = 6 * size_t(w);
    BandSteps steps;
    steps.lanes = bandLanes();
    // The coding is nearly all of the page's work.
    steps.boundWorkers = true;
    if (!reserveLaneOutputs(steps.lanes, workBytes + codedBandCapacity(w, h, 3)))
        return PrintResult::OutOfMemory;
    std::vector<size_t> lengths(size_t(steps.lanes));
    const auto coded = [&](int lane) { return laneOutput(lane) + workBytes; };
    const bool sepia = Printer::sepia();

    steps.convert = [&](const Band &band) {
        const ImageRectSpans *spans = bandSpans(*source, band, w, sepia);
        if (isWhiteRgbBand(band, spans))
            return true;
        const auto rows = [&](int y, uint8_t *planes) { splitRgbRow(band, y, w, spans, planes); };
        lengths[size_t(band.lane)] = codePlanarBand(rows, w, h, 3, kLiteralPrefixBits, laneOutput(band.lane), coded(band.lane));
        return false;
    };
    steps.emit = [&](const Band &band) -> int {
        const size_t length = lengths[size_t(band.lane)];
        QByteArray head = escpage::bandPosition(int(origin.x), int(origin.y) + band.first);
        head += cformat("\x1d"
                        "2;102;0;30;%d;%d;%d;%d;0scrI",
                        w, h, w, h);
        head += cformat("\x1d%zu;%dcr{I", length, h);
        const auto *bytes = reinterpret_cast<const char *>(coded(band.lane));
        return sendEach({head, QByteArray::fromRawData(bytes, qsizetype(length)), escpage::bandEnd()});
    };
    return withFullProgressOnCancel(runBands(source, callback, page, steps));
}

} // namespace tw
