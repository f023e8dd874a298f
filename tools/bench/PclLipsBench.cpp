// Pages per second of the PCL and LIPS raster encoders on an A4 colour photo
// page, and of Ghostscript's own PCL and LIPS devices on the same page; and
// the PCL coders alone on the photo's rows at 600 dpi, by their plain path
// (argument 0) and their fastest (1).
#include "engine/encoders/lips/PrinterLips.h"
#include "engine/encoders/pcl/PclRaster.h"
#include "engine/encoders/pcl/PrinterPCL.h"
#include "engine/encoders/pcl/PrinterPCLGray.h"

#include "EncoderBench.h"

using namespace tw;
using bench::a4PhotoRgb;
using bench::encodePhotoPages;
using bench::ghostscriptPhotoPages;

namespace {

void BM_PrinterPCL(benchmark::State &state) { encodePhotoPages<PrinterPCL>(state, true); }
void BM_PrinterPCLGray(benchmark::State &state) { encodePhotoPages<PrinterPCLGray>(state, false); }
void BM_PrinterLips(benchmark::State &state) { encodePhotoPages<PrinterLips>(state, false); }
void BM_PrinterLipsColor(benchmark::State &state) { encodePhotoPages<PrinterLipsColor>(state, true); }

// Delta-row coding of every RGB row of the page against the row above.
void BM_PclDeltaRows(benchmark::State &state)
{
    const std::vector<uint8_t> &rgb = a4PhotoRgb(600);
    const int rowBytes = 3 * bench::a4(600).width(), rows = int(rgb.size() / size_t(rowBytes));
    std::vector<uint8_t> out(size_t(rowBytes), 0);
    const CoderPath path = bench::coderPathOf(state);
    for (auto _ : state) {
        for (int y = 1; y < rows; ++y) {
            const uint8_t *row = rgb.data() + size_t(y) * size_t(rowBytes);
            benchmark::DoNotOptimize(pcl::compressDeltaRow(row, row - rowBytes, out.data(), rowBytes, path));
        }
    }
}

// Halftoning of the page's bytes read as grey pixels, three a photo pixel.
void BM_PclHalftoneRows(benchmark::State &state)
{
    const std::vector<uint8_t> &rgb = a4PhotoRgb(600);
    const int width = 3 * bench::a4(600).width(), rows = int(rgb.size() / size_t(width));
    std::vector<uint8_t> out(size_t(width + 7) / 8);
    const CoderPath path = bench::coderPathOf(state);
    for (auto _ : state) {
        for (int y = 0; y < rows; ++y) {
            std::fill(out.begin(), out.end(), 0);
            benchmark::DoNotOptimize(
                pcl::halftoneRow(rgb.data() + size_t(y) * size_t(width), width, y, out.data(), pcl::clusteredDotMatrix(), path));
        }
    }
}

BENCHMARK(BM_PclDeltaRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PclHalftoneRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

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
