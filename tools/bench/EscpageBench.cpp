// Pages per second of the ESC/Page-Color, ESC/Page and CPDL/Page encoders on
// the A4 photo page at 300 dpi (the resolution their streams declare),
// beside Ghostscript's ESC/Page devices on the same photo, and a floor for
// the uncompressed CPDL/Page bands: the same bands drawn, each copied into
// the counting transport and nothing else.
#include "engine/encoders/cpdl/PrinterCPDLPage.h"
#include "engine/encoders/escpage/PrinterEscpage.h"
#include "engine/encoders/escpage/PrinterEscpageColor.h"
#include "engine/raster/RasterBandPrinter.h"

#include "EncoderBench.h"

#include <cstring>

using namespace tw;
using bench::encodePhotoPages;
using bench::ghostscriptPhotoPages;

namespace {

// Draws the page in bands as CPDL/Page does and sends each band's bitmap,
// copied once, as it is.
class BandCopyFloor : public RasterBandPrinter {
public:
    using RasterBandPrinter::RasterBandPrinter;

    int printerSendImage(oKarunDraw *source, const DrawCallback &callback) override
    {
        BandGeometry page = bandGeometry(*source, 128, color() ? PixelFormat::RGB32 : PixelFormat::Gray8);
        const size_t rowBytes = size_t(page.width) * size_t(bytesPerPixel(page.format));
        auto copy = allocate(rowBytes * size_t(page.bandSize), false);
        if (!copy)
            return -4;
        BandSteps steps;
        steps.convert = [&](const Band &band) {
            for (int i = 0; i < band.rows; ++i)
                std::memcpy(copy.get() + size_t(i) * rowBytes, band.pixels.row(i), rowBytes);
            return false;
        };
        steps.emit = [&](const Band &) { return sendBytes(copy.get(), rowBytes * size_t(page.bandSize)); };
        return runBands(source, callback, page, steps);
    }
};

void BM_PrinterEscpageColor(benchmark::State &state) { encodePhotoPages<PrinterEscpageColor>(state, true); }
void BM_PrinterEscpage(benchmark::State &state) { encodePhotoPages<PrinterEscpage>(state, false); }
void BM_PrinterCPDLPageColor(benchmark::State &state) { encodePhotoPages<PrinterCPDLPage>(state, true); }
void BM_PrinterCPDLPageGrey(benchmark::State &state) { encodePhotoPages<PrinterCPDLPage>(state, false); }
void BM_BandCopyFloorColor(benchmark::State &state) { encodePhotoPages<BandCopyFloor>(state, true); }
void BM_BandCopyFloorGrey(benchmark::State &state) { encodePhotoPages<BandCopyFloor>(state, false); }

BENCHMARK(BM_PrinterEscpageColor)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrinterEscpage)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrinterCPDLPageColor)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BandCopyFloorColor)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrinterCPDLPageGrey)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BandCopyFloorGrey)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GhostscriptLp8000c(benchmark::State &state) { ghostscriptPhotoPages(state, "lp8000c"); }
void BM_GhostscriptEscpage(benchmark::State &state) { ghostscriptPhotoPages(state, "escpage"); }

BENCHMARK(BM_GhostscriptLp8000c)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_GhostscriptEscpage)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
