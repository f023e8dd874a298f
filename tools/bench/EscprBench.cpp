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

const int kContentWidth = 2832, kContentHeight = 4065; // A4 at 360 dpi less 1/5-inch margins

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

// The row coder alone over the photograph's rows as the library gets them:
// R, G, B, or grey three times.
void BM_EscprRowCode(benchmark::State &state)
{
    const bool grey = state.range(0) == 0;
    const QImage &photo = page();
    const int width = photo.width();
    std::vector<uint8_t> rows(std::size_t(width) * std::size_t(photo.height()) * 3);
    for (int y = 0; y < photo.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(photo.constScanLine(y));
        uint8_t *out = rows.data() + std::size_t(y) * std::size_t(width) * 3;
        for (int x = 0; x < width; ++x, out += 3) {
            const int g = exactGrey(qRed(in[x]), qGreen(in[x]), qBlue(in[x]));
            out[0] = uint8_t(grey ? g : qRed(in[x]));
            out[1] = uint8_t(grey ? g : qGreen(in[x]));
            out[2] = uint8_t(grey ? g : qBlue(in[x]));
        }
    }
    std::vector<uint8_t> coded(std::size_t(width) * 3 + 64);
    std::vector<uint64_t> scratch;
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (int y = 0; y < photo.height(); ++y) {
            const int n = escpr::runLengthCode(rows.data() + std::size_t(y) * std::size_t(width) * 3, width, 3, coded.data(),
                                               width * 3, scratch);
            bytes += std::size_t(n < 0 ? width * 3 : n);
        }
        benchmark::DoNotOptimize(coded.data());
    }
    state.counters["bytes/page"] = double(bytes) / double(state.iterations());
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
BENCHMARK(BM_EscprRowCode)->ArgName("colour")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
