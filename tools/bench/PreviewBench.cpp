// The print dialog's preview refresh of a 12-megapixel photo page, one photo
// a page (format 0) and the index sheet (format 1), small (the stored
// preview picture) and enlarged (the photo file itself), at pad (1024 x 768)
// and phone (320 x 480) size. "decodes" is the refresh time over the time of
// one full-size decode of the same JPEG file ("decodeMs"). again 0: each
// refresh is the page's first: the enlarged preview draws the small picture
// scaled while the photo file is decoded at its drawn size on a worker, as
// the dialog does; "sharpMs" is how long that decode takes to arrive, and
// "swapMs" the refresh that then draws it in. again 1: the same page
// refreshed once more, as an option toggled does.
#include "BenchPhoto.h"
#include "printdialog/PreviewDecoder.h"
#include "printdialog/PrintPreview.h"
#include "stores/TmpFileManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace tw;

namespace {

struct PreviewFixture {
    std::shared_ptr<TmpFileManager> store = std::make_shared<TmpFileManager>();
    QString key;
    double decodeMs = 0;

    PreviewFixture()
    {
        static QTemporaryDir home;
        if (qEnvironmentVariableIsEmpty("TIDEWREN_HOME"))
            qputenv("TIDEWREN_HOME", home.path().toUtf8());
        store->prepare();
        const QImage photo = bench::photoLikeImage(4032, 3024);
        const QImage icon = photo.scaled(188, 188, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        key = store->addImage(UIImage(photo), UIImage(icon));
        // The quickest of three full-size decodes of the stored file.
        for (int i = 0; i < 3; ++i) {
            QElapsedTimer t;
            t.start();
            benchmark::DoNotOptimize(store->imageForName(key, false));
            const double ms = double(t.nsecsElapsed()) / 1e6;
            decodeMs = i == 0 ? ms : std::min(decodeMs, ms);
        }
    }
};

PreviewFixture &fixture()
{
    static PreviewFixture f;
    return f;
}

void BM_PrintPreview(benchmark::State &state)
{
    const unsigned format = unsigned(state.range(0));
    const bool enlarged = state.range(1) != 0;
    const QSize view(int(state.range(2)), int(state.range(3)));
    const bool again = state.range(4) != 0;
    PreviewFixture &f = fixture();
    DrawContents draw;
    draw.setTmpFile(f.store);
    draw.setImages({f.key});
    draw.setMode(ModePhotos);
    draw.setFormat(format);
    draw.setIsPreview(true);
    f.store->setPreview(!enlarged);
    PreviewDecoder decoder(
        [&draw](const PreviewDecoder::PictureDecode &d, const UIImage &image) { draw.storeDecodedPicture(d, image); });
    draw.setDecodeRequest([&decoder](const PreviewDecoder::PictureDecode &d) { decoder.request(d); });
    const auto refresh = [&] {
        draw.setPage(0);
        draw.beginJob();
        benchmark::DoNotOptimize(drawPreviewPage(draw, {view}));
        draw.endJob();
    };
    double refreshNs = 0, sharpNs = 0, swapNs = 0;
    for (auto _ : state) {
        if (!again)
            draw.releaseDecodedPictures();
        QElapsedTimer t;
        t.start();
        refresh();
        refreshNs += double(t.nsecsElapsed());
        if (decoder.pending() == 0)
            continue;
        state.PauseTiming();
        while (decoder.pending() > 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        sharpNs += double(t.nsecsElapsed());
        QElapsedTimer swap;
        swap.start();
        refresh();
        swapNs += double(swap.nsecsElapsed());
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["decodes"] = refreshNs / 1e6 / n / f.decodeMs;
    state.counters["decodeMs"] = f.decodeMs;
    if (!again && sharpNs > 0) {
        state.counters["sharpMs"] = sharpNs / 1e6 / n;
        state.counters["swapMs"] = swapNs / 1e6 / n;
    }
    f.store->setPreview(true);
}

} // namespace

BENCHMARK(BM_PrintPreview)
    ->ArgNames({"format", "enlarged", "w", "h", "again"})
    ->ArgsProduct({{0, 1}, {0, 1}, {1024}, {768}, {0, 1}})
    ->ArgsProduct({{0, 1}, {0, 1}, {320}, {480}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
