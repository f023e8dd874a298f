// Pages per second of the ESC/Page-Color, ESC/Page and CPDL/Page encoders on
// the A4 photo page at 300 dpi (the resolution their streams declare),
// beside Ghostscript's ESC/Page devices on the same photo, and a floor for
// the uncompressed CPDL/Page bands: the same bands drawn, each copied into
// the counting transport and nothing else; and the predictive band coder
// alone on the photo's bands, by its plain path (argument 0) and its
// fastest (1).
#include "engine/encoders/cpdl/PrinterCPDLPage.h"
#include "engine/encoders/escpage/PrinterEscpage.h"
#include "engine/encoders/escpage/PredictiveBandCoder.h"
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

// The page's RGB bands of 64 rows.
void BM_PredictiveBands(benchmark::State &state)
{
    const std::vector<uint8_t> &rgb = bench::a4PhotoRgb(300);
    constexpr int kRows = 64;
    const int width = bench::a4(300).width(), height = bench::a4(300).height();
    std::vector<uint8_t> work(6 * size_t(width)), out(codedBandCapacity(width, kRows, 3));
    const CoderPath path = bench::coderPathOf(state);
    for (auto _ : state) {
        for (int top = 0; top + kRows <= height; top += kRows) {
            const uint8_t *band = rgb.data() + size_t(top) * 3 * size_t(width);
            benchmark::DoNotOptimize(codeInterleavedBand(band, width, kRows, 3, 5, work.data(), out.data(), path));
        }
    }
}

BENCHMARK(BM_PredictiveBands)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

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
