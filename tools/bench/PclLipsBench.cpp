// Pages per second of the PCL and LIPS raster encoders on an A4 colour photo
// page, and of Ghostscript's own PCL and LIPS devices on the same page.
//
// Our encoders: the page source draws the benchmarks' photo-like picture
// (an RGB image of the page's own size, one image pixel a device pixel) into
// every band, as the renderer does; the transport counts the bytes.
// Ghostscript: the same photo as raw RGB in a file, imaged 1:1 by a small
// PostScript program at the same resolution, three pages a run (so the start
// of the process weighs a third), output to /dev/null.
#include "engine/encoders/lips/PrinterLips.h"
#include "engine/encoders/pcl/PrinterPCL.h"
#include "engine/encoders/pcl/PrinterPCLGray.h"

#include "GhostscriptBench.h"

#include <benchmark/benchmark.h>

using namespace tw;

namespace {

// The resolution a run is for.
int dpi(const benchmark::State &state) { return int(state.range(0)); }

void BM_PrinterPCL(benchmark::State &state) { bench::encodePhotoPages<PrinterPCL>(state, dpi(state), true); }
void BM_PrinterPCLGray(benchmark::State &state) { bench::encodePhotoPages<PrinterPCLGray>(state, dpi(state), false); }
void BM_PrinterLips(benchmark::State &state) { bench::encodePhotoPages<PrinterLips>(state, dpi(state), false); }
void BM_PrinterLipsColor(benchmark::State &state) { bench::encodePhotoPages<PrinterLipsColor>(state, dpi(state), true); }

BENCHMARK(BM_PrinterPCL)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrinterPCLGray)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrinterLips)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrinterLipsColor)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GhostscriptPxlcolor(benchmark::State &state) { bench::ghostscriptPages(state, "pxlcolor", dpi(state), dpi(state)); }
void BM_GhostscriptCljet5c(benchmark::State &state) { bench::ghostscriptPages(state, "cljet5c", dpi(state), dpi(state)); }
void BM_GhostscriptLjet4(benchmark::State &state) { bench::ghostscriptPages(state, "ljet4", dpi(state), dpi(state)); }
void BM_GhostscriptLips4(benchmark::State &state) { bench::ghostscriptPages(state, "lips4", dpi(state), dpi(state)); }

BENCHMARK(BM_GhostscriptPxlcolor)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_GhostscriptCljet5c)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_GhostscriptLjet4)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_GhostscriptLips4)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
