// The grey conversion of a drawn band: one band of 64 rows of an A4 page at
// 600 dots an inch, photograph-like colour or black text on white (neutral
// pixels, as most of a document's page), by each loop the processor runs
// (plain, AVX2, AVX-512 VBMI), as grey and as ink. "per pixel" is the time
// a pixel.
#include "BenchPhoto.h"

#include "platform/graphics/GreyConversion.h"

#include <benchmark/benchmark.h>

#include <QPainter>

#include <string>
#include <vector>

using namespace tw;

namespace {

constexpr int kWidth = 4960, kBand = 64;

// Lines of antialiased black text on white across the band.
QImage textBand()
{
    QImage band(kWidth, kBand, QImage::Format_RGB32);
    band.fill(Qt::white);
    QPainter p(&band);
    p.setFont(QFont(QStringLiteral("DejaVu Serif"), 10));
    p.setRenderHint(QPainter::TextAntialiasing);
    const QString line = QStringLiteral("The quick brown fox jumps over the lazy dog; pack my box with five dozen liquor jugs. ");
    for (int y = 0; y < kBand; y += 20)
        p.drawText(QPoint(0, y + 16), line.repeated(8));
    return band;
}

void BM_GreyFromRgb32(benchmark::State &state)
{
    const auto loop = GreyLoop(state.range(0));
    const bool ink = state.range(1) != 0, text = state.range(2) != 0;
    if (!greyLoopRuns(loop)) {
        state.SkipWithError("this processor does not run the loop");
        return;
    }
    const QImage band = text ? textBand() : bench::photoLikeImage(kWidth, kBand).convertToFormat(QImage::Format_RGB32);
    std::vector<uint8_t> grey(size_t(kWidth) * kBand);
    for (auto _ : state) {
        for (int y = 0; y < kBand; ++y) {
            uint8_t *out = grey.data() + size_t(y) * kWidth;
            benchmark::DoNotOptimize(greyFromRgb32(band.constScanLine(y), kWidth, out, ink, loop));
        }
        benchmark::ClobberMemory();
    }
    state.counters["per pixel"] =
        benchmark::Counter(double(kWidth) * kBand, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    const char *names[] = {"plain loop", "AVX2 loop", "AVX-512 VBMI loop"};
    state.SetLabel(std::string(names[state.range(0)]) + (text ? ", text" : ", photo"));
}

} // namespace

BENCHMARK(BM_GreyFromRgb32)
    ->ArgNames({"loop", "ink", "text"})
    ->ArgsProduct({{int(GreyLoop::Plain), int(GreyLoop::Avx2), int(GreyLoop::Avx512Vbmi)}, {0, 1}, {0, 1}});
