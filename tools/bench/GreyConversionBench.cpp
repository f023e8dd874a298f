// The grey conversion of a drawn band: one band of 64 rows of an A4 page at
// 600 dots an inch, photograph-like colour, by the plain loop and by the
// loop the processor gets (the vector loop where it has AVX-512 VBMI), as
// grey and as ink. "per pixel" is the time a pixel.
#include "BenchPhoto.h"

#include "platform/graphics/GreyConversion.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace tw;

namespace {

constexpr int kWidth = 4960, kBand = 64;

void BM_GreyFromRgb32(benchmark::State &state)
{
    const bool wide = state.range(0) != 0, ink = state.range(1) != 0;
    const QImage band = bench::photoLikeImage(kWidth, kBand).convertToFormat(QImage::Format_RGB32);
    std::vector<uint8_t> grey(size_t(kWidth) * kBand);
    for (auto _ : state) {
        for (int y = 0; y < kBand; ++y) {
            uint8_t *out = grey.data() + size_t(y) * kWidth;
            benchmark::DoNotOptimize(
                greyFromRgb32(band.constScanLine(y), kWidth, out, ink, wide ? CoderPath::Fastest : CoderPath::Plain));
        }
        benchmark::ClobberMemory();
    }
    state.counters["per pixel"] =
        benchmark::Counter(double(kWidth) * kBand, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel(wide && hasWideGreyLoop() ? "vector loop" : "plain loop");
}

} // namespace

BENCHMARK(BM_GreyFromRgb32)->ArgNames({"wide", "ink"})->Args({0, 0})->Args({1, 0})->Args({1, 1});
