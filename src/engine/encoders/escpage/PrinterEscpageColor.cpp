#include "engine/encoders/escpage/PrinterEscpageColor.h"

#include "engine/encoders/escpage/EscpageCommands.h"
#include "engine/encoders/escpage/PredictiveBandCoder.h"
#include "engine/job/PrintResult.h"
#include "platform/core/CFormat.h"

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
    static const char kColourAdjustment[] = "\x1d" "7;0;2;0cam{E\x0a\x00\x00\x00\x00\x00\x00";
    return sendEach({gs("rhE"), gs("10;0pmE"), gs("0mmE"), gs("0;0.24muE"), gs("0alfP"), gs("0affP"),
                     gs("0;300;300drE"), gs("2;300;300drE"), gs("9;300;300drE"), gs("60;60loE"), gs("0pddO"),
                     gs("0;0cmmE"), gs("1;2;3ccmE"), gs("2;2;3ccmE"), gs("3;2;4ccmE"),
                     QByteArray(kColourAdjustment, sizeof kColourAdjustment - 1), gs("1;1raE"), gs("2;1raE"),
                     gs("3;2raE"), gs("1cmmE"), gs("1cmE"), gs("5;204wfE")});
}

int PrinterEscpageColor::printerSendImage(oKarunDraw *source, const DrawCallback &callback)
{
    takeImageRects(*source);
    const BandGeometry page = pageBands(*source, PixelFormat::RGB32);
    const CGPoint origin = escpage::bandOrigin(source->contentRect(), tidewrenMode());
    const int w = page.width, h = page.bandSize;
    // The coded band never outgrows its buffer: it holds the worst case.
    const size_t capacity = codedBandCapacity(w, h, 3);
    auto packed = allocate(3 * size_t(w) * size_t(h), false);
    auto work = allocate(6 * size_t(w), false);
    auto coded = allocate(capacity, false);
    if (!packed || !work || !coded)
        return PrintResult::OutOfMemory;
    const bool sepia = efect() == 1;

    BandSteps steps;
    steps.convert = [&](const Band &band) { return packRgbBand(*source, band, w, h, sepia, packed.get()); };
    steps.emit = [&](const Band &band) -> int {
        const size_t length = codeInterleavedBand(packed.get(), w, h, 3, kLiteralPrefixBits, work.get(), coded.get());
        QByteArray head = escpage::bandPosition(int(origin.x), int(origin.y) + band.first);
        head += cformat("\x1d" "2;102;0;30;%d;%d;%d;%d;0scrI", w, h, w, h);
        head += cformat("\x1d%zu;%dcr{I", length, h);
        return sendEach({head, QByteArray::fromRawData(reinterpret_cast<const char *>(coded.get()), qsizetype(length)),
                         escpage::bandEnd()});
    };
    return withFullProgressOnCancel(runBands(source, callback, page, steps));
}

} // namespace tw
