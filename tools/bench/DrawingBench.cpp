// One A4 page at 600 dots an inch drawn band by band into a device RGB band
// of 64 rows, as a raster encoder has it drawn: the page source draws the
// whole page for every band and the band's bounds clip it.
#include "platform/graphics/CGContext.h"
#include "platform/graphics/StringDrawing.h"
#include "platform/graphics/UIImage.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

using namespace tw;

namespace {

const int kWidth = 4960, kHeight = 7016, kBand = 64; // A4 at 600 dots an inch

void drawPageInBands(const std::function<void(CGContext &)> &page)
{
    const int bpr = kWidth * 4;
    std::vector<uint8_t> band(size_t(bpr) * kBand);
    for (int k = 0; k * kBand < kHeight; ++k) {
        std::fill(band.begin(), band.end(), 255);
        auto ctx = CGContext::createBitmap(band.data(), kWidth, kBand, bpr, PixelFormat::RGB32);
        ctx->translateCTM(0, -float(kHeight - kBand * (k + 1)));
        ctx->saveGState();
        page(*ctx);
        ctx->restoreGState();
        benchmark::DoNotOptimize(band.data());
    }
}

// A 12-megapixel photograph stored on its side, as phones store portrait shots.
UIImage photo()
{
    QImage img(4032, 3024, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            row[x] = qRgb(x * 255 / 4032, y * 255 / 3024, (x ^ y) & 255);
    }
    return UIImage(img, UIImageOrientation::Right);
}

void BM_PhotoPageA4At600dpiRGB(benchmark::State &state)
{
    const UIImage picture = photo();
    const CGSize s = picture.size();
    const float w = kWidth, h = s.height * kWidth / s.width; // the page's width, centred
    for (auto _ : state) {
        drawPageInBands([&](CGContext &ctx) {
            ctx.setFillColor(1, 1, 1, 1);
            ctx.fillRect(CGRectMake(0, 0, kWidth, kHeight));
            picture.drawInRect(ctx, CGRectMake(0, (kHeight - h) / 2, w, h));
        });
    }
}
BENCHMARK(BM_PhotoPageA4At600dpiRGB)->Unit(benchmark::kMillisecond);

void BM_TextPageA4At600dpiRGB(benchmark::State &state)
{
    QString text;
    for (int i = 0; i < 60; ++i)
        text += QStringLiteral("Line %1 of a memo page: the quick brown fox jumps over the lazy dog, "
                               "and the text wraps at word boundaries across the page.\n")
                    .arg(i + 1);
    const UIFont font = UIFont::systemFontOfSize(10 * 600 / 72.0f); // 10 points
    const float inset = 20 * 600 / 72.0f;
    for (auto _ : state) {
        drawPageInBands([&](CGContext &ctx) {
            ctx.setFillColor(1, 1, 1, 1);
            ctx.fillRect(CGRectMake(0, 0, kWidth, kHeight));
            ctx.setShouldAntialias(false);
            ctx.translateCTM(0, kHeight);
            ctx.scaleCTM(1, -1);
            ctx.setFillColor(0, 1);
            drawInRect(ctx, text, CGRectMake(inset, inset, kWidth - 2 * inset, kHeight - 2 * inset), font);
        });
    }
}
BENCHMARK(BM_TextPageA4At600dpiRGB)->Unit(benchmark::kMillisecond);

} // namespace
