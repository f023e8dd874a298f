// Pages per second of the ESC/Page-Color, ESC/Page and CPDL/Page encoders on
// the A4 photo page at 300 dpi (the resolution their streams declare),
// beside Ghostscript's ESC/Page devices on the same photo, and a floor for
// the uncompressed CPDL/Page bands: the same bands drawn, each copied into
// the counting transport and nothing else.
#include "engine/encoders/cpdl/PrinterCPDLPage.h"
#include "engine/encoders/escpage/PrinterEscpage.h"
#include "engine/encoders/escpage/PrinterEscpageColor.h"

#include "EncoderBench.h"

using namespace tw;
using bench::BandCopyFloor;
using bench::encodePhotoPages;
using bench::ghostscriptPhotoPages;

namespace {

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
