// The camera's date stamp on an upright 12-megapixel shot (3024 x 4032),
// against the least the job needs: a copy of the picture plus one line of
// text drawn with QPainter. The stamp should stay within 1.5 times that.
#include "shell/DateStamp.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

using namespace tw;

namespace {

const QDateTime kWhen(QDate(2026, 12, 14), QTime(17, 52));

const UIImage &uprightShot()
{
    static const UIImage shot = [] {
        QImage img(3024, 4032, QImage::Format_RGB32);
        for (int y = 0; y < img.height(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x)
                row[x] = qRgb(x & 255, y & 255, (x ^ y) & 255);
        }
        return UIImage(img);
    }();
    return shot;
}

void BM_StampUpright12MP(benchmark::State &state)
{
    const QLocale locale(QStringLiteral("en_US"));
    uprightShot();
    for (auto _ : state) {
        const UIImage stamped = stampDate(uprightShot(), {true, true}, kWhen, locale);
        benchmark::DoNotOptimize(stamped.CGImage().constBits());
    }
}
BENCHMARK(BM_StampUpright12MP)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CopyAndDrawText12MP(benchmark::State &state)
{
    const QString text = stampText({true, true}, kWhen, QLocale(QStringLiteral("en_US")));
    QFont font(QStringLiteral("DSEG7 Classic"));
    font.setPixelSize(4032 / 25);
    for (auto _ : state) {
        QImage copy = uprightShot().CGImage().copy();
        QPainter p(&copy);
        p.setFont(font);
        p.setPen(QColor(255, 255, 255, 204));
        p.drawText(QPointF(1500, 3900), text);
        p.end();
        benchmark::DoNotOptimize(copy.constBits());
    }
}
BENCHMARK(BM_CopyAndDrawText12MP)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
