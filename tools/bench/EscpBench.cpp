// Pages per second of the ESC/P2 and ESC/P encoders on the A4 colour photo
// page (drawn at 360 dpi and sent at 720 x 720; drawn and sent at 180 dpi),
// and of Ghostscript's own devices for these printers on the same picture:
// stcolor (colour) and escp (black) at 720 dpi, lq850 (24-pin, black) at 180.
#include "engine/encoders/escp/PrinterEscp.h"
#include "engine/encoders/escp2/PrinterEscp2.h"
#include "engine/raster/InkRaster.h"

#include "EncoderBench.h"

using namespace tw;

namespace {

void BM_PrinterEscp2(benchmark::State &state) { bench::encodePhotoPages<PrinterEscp2>(state, true); }
void BM_PrinterEscp2Black(benchmark::State &state) { bench::encodePhotoPages<PrinterEscp2>(state, false); }
void BM_PrinterEscp(benchmark::State &state) { bench::encodePhotoPages<PrinterEscp>(state, true); }
void BM_PrinterEscpBlack(benchmark::State &state) { bench::encodePhotoPages<PrinterEscp>(state, false); }

BENCHMARK(BM_PrinterEscp2)->Arg(360)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrinterEscp2Black)->Arg(360)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrinterEscp)->Arg(180)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrinterEscpBlack)->Arg(180)->Unit(benchmark::kMillisecond)->UseRealTime();

// The ink conversion and halftoning alone, on the A4 photo at 360 dpi in
// bands of 128 rows, doubled and carrying the error like ESC/P2, on
// state.range(0) threads diffusing state.range(1) values at once.
void BM_InkRasterPage(benchmark::State &state)
{
    const QImage &photo = bench::a4Photo(360);
    InkRaster ink(int(state.range(0)), int(state.range(1)));
    InkRaster::Layout layout;
    layout.width = photo.width();
    layout.bandRows = 128;
    layout.doubled = true;
    layout.bitsPerDot = 2;
    layout.carriesError = true;
    layout.colour = true;
    for (auto _ : state) {
        ink.setUp(layout);
        for (int top = 0; top < photo.height(); top += layout.bandRows) {
            const int rows = std::min(layout.bandRows, photo.height() - top);
            const PixelAccess band(photo.constScanLine(top), photo.width(), rows, int(photo.bytesPerLine()), PixelFormat::RGB32);
            benchmark::DoNotOptimize(ink.convert(band, false, rows, nullptr));
        }
    }
}
BENCHMARK(BM_InkRasterPage)->ArgsProduct({{1, 2, 4, 8}, {8, 16, 32}})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GhostscriptStcolor(benchmark::State &state) { bench::ghostscriptPhotoPages(state, "stcolor", {}, 720); }
void BM_GhostscriptEscp(benchmark::State &state) { bench::ghostscriptPhotoPages(state, "escp", {}, 720); }
void BM_GhostscriptLq850(benchmark::State &state) { bench::ghostscriptPhotoPages(state, "lq850", {}, 180); }

BENCHMARK(BM_GhostscriptStcolor)->Arg(360)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_GhostscriptEscp)->Arg(360)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_GhostscriptLq850)->Arg(180)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
