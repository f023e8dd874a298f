// One A4 colour photo page at 360 dots an inch through the ink-jet encoder:
// page source drawing, RGB conversion (plain, grey, and sepia inside a
// photograph's rectangle), run-length coding of the rows, with the bands
// converted and coded on 1 to 8 lanes. The library is handed socket
// operations that count the bytes instead of sending them. CPU is the
// process's, every thread's.
#include "engine/encoders/escpr/PrinterEscpr.h"
#include "engine/encoders/escpr/EscprHost.h"
#include "engine/encoders/escpr/EscprInternal.h"

#include "BenchPhoto.h"
#include "EncoderBench.h"

#include <benchmark/benchmark.h>


using namespace tw;

namespace {

const int kContentWidth = 2832, kContentHeight = 4065;   // A4 at 360 dpi less 1/5-inch margins

const QImage &page()
{
    static const QImage image = bench::photoLikeImage(kContentWidth, kContentHeight);
    return image;
}

class PhotoPageSource : public oKarunDraw {
public:
    PhotoPageSource()
    {
        setContentRect(CGRectMake(0, 0, kContentWidth, kContentHeight));
        setDrawImageRectArray(&m_photo);
        setDrawImageCount(1);
    }
    DrawCallback callback()
    {
        return [this](CGContext &c) { c.drawImage(contentRect(), page()); };
    }

private:
    CGRect m_photo = CGRectMake(200, 300, 2400, 3400);
};

void printPhotoPage(benchmark::State &state, bool color, int effect)
{
    PhotoPageSource source;
    page();
    Sender sender;
    sender.setAddress(QStringLiteral("127.0.0.1"));
    sender.setPort(9100);
    PrinterEscpr encoder(&sender);
    escpr::state().port = bench::countingEscprPort();
    encoder.setColor(color);
    encoder.setEfect(effect);
    encoder.setLayout(2);
    encoder.setLanes(int(state.range(0)));
    bench::escprBytes() = 0;
    for (auto _ : state) {
        encoder.printerBeginJob();
        encoder.printerBeginPage();
        encoder.printerSendImage(&source, source.callback());
        encoder.printerEndPage();
        encoder.printerEndJob();
    }
    state.counters["bytes/page"] = double(bench::escprBytes()) / double(state.iterations());
    state.counters["pixels/s"] =
        benchmark::Counter(double(kContentWidth) * kContentHeight, benchmark::Counter::kIsIterationInvariantRate);
}

// Wall time, and the CPU time of every thread of the process.
void onLanes(benchmark::internal::Benchmark *b)
{
    b->ArgName("lanes")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
}

void BM_EscprColourPhotoA4(benchmark::State &state) { printPhotoPage(state, true, 0); }
void BM_EscprGreyPhotoA4(benchmark::State &state) { printPhotoPage(state, false, 0); }
void BM_EscprSepiaPhotoA4(benchmark::State &state) { printPhotoPage(state, true, 1); }

} // namespace

BENCHMARK(BM_EscprColourPhotoA4)->Apply(onLanes)->Arg(1)->Arg(2)->Arg(4)->Arg(8);
BENCHMARK(BM_EscprGreyPhotoA4)->Apply(onLanes)->Arg(1)->Arg(2)->Arg(4)->Arg(8);
BENCHMARK(BM_EscprSepiaPhotoA4)->Apply(onLanes)->Arg(1)->Arg(4);
