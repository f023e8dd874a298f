// Pages per second of the PCL and LIPS raster encoders on an A4 colour photo
// page, and of Ghostscript's own PCL and LIPS devices on the same page.
#include "engine/encoders/lips/PrinterLips.h"
#include "engine/encoders/pcl/PrinterPCL.h"
#include "engine/encoders/pcl/PrinterPCLGray.h"

#include "EncoderBench.h"

using namespace tw;
using bench::encodePhotoPages;
using bench::ghostscriptPhotoPages;

namespace {

void BM_PrinterPCL(benchmark::State &state) { encodePhotoPages<PrinterPCL>(state, true); }
void BM_PrinterPCLGray(benchmark::State &state) { encodePhotoPages<PrinterPCLGray>(state, false); }
void BM_PrinterLips(benchmark::State &state) { encodePhotoPages<PrinterLips>(state, false); }
void BM_PrinterLipsColor(benchmark::State &state) { encodePhotoPages<PrinterLipsColor>(state, true); }

BENCHMARK(BM_PrinterPCL)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrinterPCLGray)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrinterLips)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrinterLipsColor)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GhostscriptPxlcolor(benchmark::State &state) { ghostscriptPhotoPages(state, "pxlcolor"); }
void BM_GhostscriptCljet5c(benchmark::State &state) { ghostscriptPhotoPages(state, "cljet5c"); }
void BM_GhostscriptLjet4(benchmark::State &state) { ghostscriptPhotoPages(state, "ljet4"); }
void BM_GhostscriptLips4(benchmark::State &state) { ghostscriptPhotoPages(state, "lips4"); }

BENCHMARK(BM_GhostscriptPxlcolor)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_GhostscriptCljet5c)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_GhostscriptLjet4)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_GhostscriptLips4)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
