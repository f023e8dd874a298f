// Pages per second of the PCL3GUI encoder on the A4 colour photo page at
// 600 dpi beside Ghostscript's PCL3GUI device cdj970, and of the MPrint
// encoder at 300 dpi beside the band-copy floor (the same page drawn into the
// same 128-row grey bands, each copied into the counting transport) and
// Ghostscript's pbmraw.
#include "engine/encoders/mprint/PrinterMPrint.h"
#include "engine/encoders/pcl3gui/PrinterPCL3GUI.h"

#include "EncoderBench.h"

using namespace tw;
using bench::BandCopyFloor;
using bench::encodePhotoPages;
using bench::ghostscriptPhotoPages;

namespace {

void BM_PrinterPCL3GUI(benchmark::State &state) { encodePhotoPages<PrinterPCL3GUI>(state, true); }
void BM_PrinterMPrint(benchmark::State &state) { encodePhotoPages<PrinterMPrint>(state, false); }
void BM_MPrintBandCopyFloor(benchmark::State &state) { encodePhotoPages<BandCopyFloor>(state, false); }

BENCHMARK(BM_PrinterPCL3GUI)->Arg(600)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrinterMPrint)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MPrintBandCopyFloor)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GhostscriptCdj970(benchmark::State &state) { ghostscriptPhotoPages(state, "cdj970"); }
void BM_GhostscriptPbmraw(benchmark::State &state) { ghostscriptPhotoPages(state, "pbmraw"); }

BENCHMARK(BM_GhostscriptCdj970)->Arg(600)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_GhostscriptPbmraw)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
