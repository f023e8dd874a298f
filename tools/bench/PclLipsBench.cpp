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

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include "BenchPhoto.h"
#include "CountingSender.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

using namespace tw;
using bench::CountingSender;

namespace {

class PhotoPage : public oKarunDraw {
public:
    explicit PhotoPage(int dpi) : m_image(bench::a4Photo(dpi))
    {
        setContentRect(CGRectMake(0, 0, m_image.width(), m_image.height()));
    }
    DrawCallback callback() const
    {
        return [this](CGContext &c) {
            c.drawImage(CGRectMake(0, 0, m_image.width(), m_image.height()), m_image);
        };
    }

private:
    const QImage &m_image;
};

template <class Encoder>
void encodePages(benchmark::State &state, bool color)
{
    const int dpi = int(state.range(0));
    PhotoPage page(dpi);
    const DrawCallback draw = page.callback();
    CountingSender sender;
    Encoder encoder(&sender);
    encoder.setResolution(dpi);
    encoder.setColor(color);
    for (auto _ : state) {
        if (encoder.printerSendImage(&page, draw) != 0)
            state.SkipWithError("encoder failed");
        encoder.printerEndPage();
    }
    state.counters["pages/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["MB/page"] = double(sender.bytes) / 1e6 / double(std::max<int64_t>(1, state.iterations()));
}

void BM_PrinterPCL(benchmark::State &state) { encodePages<PrinterPCL>(state, true); }
void BM_PrinterPCLGray(benchmark::State &state) { encodePages<PrinterPCLGray>(state, false); }
void BM_PrinterLips(benchmark::State &state) { encodePages<PrinterLips>(state, false); }
void BM_PrinterLipsColor(benchmark::State &state) { encodePages<PrinterLipsColor>(state, true); }

BENCHMARK(BM_PrinterPCL)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrinterPCLGray)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrinterLips)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrinterLipsColor)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond)->UseRealTime();

// Ghostscript on the same photo: three pages a run.
constexpr int kGhostscriptPages = 3;

void ghostscriptPages(benchmark::State &state, const char *device)
{
    const int dpi = int(state.range(0));
    QTemporaryDir dir;
    const QString input = bench::ghostscriptPhotoInput(dpi, kGhostscriptPages, dir);
    bench::runGhostscript(state, {QStringLiteral("-sDEVICE=%1").arg(device), QStringLiteral("-r%1").arg(dpi),
                                  QStringLiteral("-sOutputFile=/dev/null"), input});
    state.counters["pages/s"] =
        benchmark::Counter(double(state.iterations() * kGhostscriptPages), benchmark::Counter::kIsRate);
}

void BM_GhostscriptPxlcolor(benchmark::State &state) { ghostscriptPages(state, "pxlcolor"); }
void BM_GhostscriptCljet5c(benchmark::State &state) { ghostscriptPages(state, "cljet5c"); }
void BM_GhostscriptLjet4(benchmark::State &state) { ghostscriptPages(state, "ljet4"); }
void BM_GhostscriptLips4(benchmark::State &state) { ghostscriptPages(state, "lips4"); }

BENCHMARK(BM_GhostscriptPxlcolor)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_GhostscriptCljet5c)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_GhostscriptLjet4)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_GhostscriptLips4)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
