// Pages per second of the ESC/P2 and ESC/P encoders on the A4 colour photo
// page (drawn at 360 dpi and sent at 720 x 720; drawn and sent at 180 dpi),
// and of Ghostscript's own devices for these printers on the same picture:
// stcolor (colour) and escp (black) at 720 dpi, lq850 (24-pin, black) at 180.
#include "engine/encoders/escp/PrinterEscp.h"
#include "engine/encoders/escp2/PrinterEscp2.h"

#include "EncoderBench.h"

using namespace tw;
using bench::encodePhotoPages;
using bench::ghostscriptPhotoPages;

namespace {

void BM_PrinterEscp2(benchmark::State &state) { encodePhotoPages<PrinterEscp2>(state, true); }
void BM_PrinterEscp2Black(benchmark::State &state) { encodePhotoPages<PrinterEscp2>(state, false); }
void BM_PrinterEscp(benchmark::State &state) { encodePhotoPages<PrinterEscp>(state, true); }
void BM_PrinterEscpBlack(benchmark::State &state) { encodePhotoPages<PrinterEscp>(state, false); }

BENCHMARK(BM_PrinterEscp2)->Arg(360)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrinterEscp2Black)->Arg(360)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrinterEscp)->Arg(180)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrinterEscpBlack)->Arg(180)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GhostscriptStcolor(benchmark::State &state) { ghostscriptPhotoPages(state, "stcolor", 720); }
void BM_GhostscriptEscp(benchmark::State &state) { ghostscriptPhotoPages(state, "escp", 720); }
void BM_GhostscriptLq850(benchmark::State &state) { ghostscriptPhotoPages(state, "lq850"); }

BENCHMARK(BM_GhostscriptStcolor)->Arg(360)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_GhostscriptEscp)->Arg(360)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_GhostscriptLq850)->Arg(180)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
