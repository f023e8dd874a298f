// Adding a 12-megapixel JPEG to the photo picker (decode, preview, JPEG file
// of quality 100 in the temporary image store) beside its floor: QImageReader
// decoding the file plus QImage saving it at quality 100. The picker should
// stay within 1.5 times the floor.
#include "BenchPhoto.h"

#include "platform/graphics/UIImage.h"
#include "stores/TmpFileManager.h"

#include <QImageReader>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

const QString &twelveMegapixelJpeg()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("photo.jpg"));
        tw::bench::photoLikeImage(4000, 3000).save(p, "JPG", 92);
        return p;
    }();
    return path;
}

void BM_PickerAddImage(benchmark::State &state)
{
    const QString path = twelveMegapixelJpeg();
    tw::TmpFileManager store;
    store.prepare();
    for (auto _ : state) {
        const tw::UIImage picked = tw::UIImage::imageWithContentsOfFile(path);
        const tw::UIImage preview = tw::makeImage(picked, 188);
        benchmark::DoNotOptimize(store.addImage(picked, preview));
    }
    store.end();
}
BENCHMARK(BM_PickerAddImage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeAndSaveFloor(benchmark::State &state)
{
    const QString path = twelveMegapixelJpeg();
    QTemporaryDir out;
    const QString target = out.filePath(QStringLiteral("copy.jpg"));
    for (auto _ : state) {
        QImageReader reader(path);
        const QImage image = reader.read();
        benchmark::DoNotOptimize(image.save(target, "JPG", 100));
    }
}
BENCHMARK(BM_DecodeAndSaveFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
