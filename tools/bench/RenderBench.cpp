// Photo pages rendered by the page renderer and encoded as colour PostScript
// at 300 dots an inch, where PostScript pages are placed, in 64-row bands
// (the bytes go to a transport that discards them): a 4-photo index sheet
// and a borderless 12-megapixel photo, with the per-page decode cache on (1)
// and off (0, every band decodes its pictures again); one 12-megapixel photo a page (format 0) beside the same
// photo in a star frame (4), the double colour frame (6) and a handle frame
// (13), and a card with a 120-word message over it (502).
#include "EncoderBench.h"
#include "engine/job/PrinterKind.h"
#include "engine/transport/Sender.h"
#include "render/DrawContents.h"

#include <benchmark/benchmark.h>

using namespace tw;

namespace {

// A 12-megapixel photograph with detail everywhere, so that JPEG decoding costs what it does for real photos.
UIImage photo(int seed)
{
    QImage img(4032, 3024, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            row[x] = qRgb((x * 255 / 4032 + seed * 40) & 255, y * 255 / 3024, ((x ^ y) + seed) & 255);
    }
    return UIImage(img, seed % 2 ? UIImageOrientation::Right : UIImageOrientation::Up);
}

std::shared_ptr<TmpFileManager> store(int photos)
{
    auto s = std::make_shared<TmpFileManager>();
    s->prepare();
    for (int i = 0; i < photos; ++i)
        s->addImage(photo(i), UIImage());
    return s;
}

void printPage(benchmark::State &state, unsigned format, int photos, const QString &memo = {})
{
    const auto tmp = store(photos);
    DrawContents renderer;
    renderer.setTmpFile(tmp);
    QStringList keys;
    for (int i = 0; i < photos; ++i)
        keys << QString::number(i);
    renderer.setImages(keys);
    renderer.setFormat(format);
    renderer.setResolution(300);
    renderer.setPrinterKind(KindPostScript);
    renderer.setColor(true);
    renderer.setDecodeCacheEnabled(state.range(0) != 0);
    renderer.setMemo(memo);
    Sender discard;
    for (auto _ : state) {
        const int decodesBefore = renderer.decodeCount();
        const int fitsBefore = renderer.messageFitCount();
        bench::printRendererPage(renderer, discard, state);
        state.counters["decodes"] = renderer.decodeCount() - decodesBefore;
        if (!memo.isEmpty())
            state.counters["message fits"] = renderer.messageFitCount() - fitsBefore;
    }
}

void BM_IndexSheet4PhotosPostScript300dpi(benchmark::State &state) { printPage(state, 1, 4); }
void BM_Borderless12MPPostScript300dpi(benchmark::State &state) { printPage(state, 300, 1); }
void BM_Photo12MPPostScript300dpi(benchmark::State &state) { printPage(state, unsigned(state.range(1)), 1); }

QString words(int n)
{
    static const char *const some[] = {"happy", "birthday", "to", "you", "and", "many", "sunny", "days", "ahead"};
    QStringList list;
    for (int i = 0; i < n; ++i)
        list << QString::fromLatin1(some[i % 9]);
    return list.join(u' ');
}
void BM_Card502With120WordsPostScript300dpi(benchmark::State &state) { printPage(state, 502, 1, words(120)); }

} // namespace

BENCHMARK(BM_IndexSheet4PhotosPostScript300dpi)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_IndexSheet4PhotosPostScript300dpi)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Borderless12MPPostScript300dpi)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Borderless12MPPostScript300dpi)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Photo12MPPostScript300dpi)
    ->ArgsProduct({{1}, {0, 4, 6, 13}})
    ->ArgNames({"cache", "format"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_Card502With120WordsPostScript300dpi)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
