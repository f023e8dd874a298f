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
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "BenchPhoto.h"
#include "CountingSender.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>

using namespace tw;
using bench::CountingSender;

namespace {

// An A4 page at `dpi` (210 x 297 mm).
QSize a4(int dpi)
{
    return QSize(int(210 / 25.4 * dpi), int(297 / 25.4 * dpi));
}

const QImage &photo(int dpi)
{
    static std::map<int, QImage> cache;
    auto it = cache.find(dpi);
    if (it == cache.end())
        it = cache.emplace(dpi, bench::photoLikeImage(a4(dpi).width(), a4(dpi).height())).first;
    return it->second;
}

class PhotoPage : public oKarunDraw {
public:
    explicit PhotoPage(int dpi) : m_image(photo(dpi))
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

QString ghostscriptInput(int dpi, QTemporaryDir &dir)
{
    const QImage &image = photo(dpi);
    const QString raw = dir.filePath(QStringLiteral("photo%1.rgb").arg(dpi));
    QFile rawFile(raw);
    if (!rawFile.open(QIODevice::WriteOnly))
        return QString();
    QByteArray row;
    for (int y = 0; y < image.height(); ++y) {
        row.clear();
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            row.append(char(qRed(line[x])));
            row.append(char(qGreen(line[x])));
            row.append(char(qBlue(line[x])));
        }
        rawFile.write(row);
    }
    rawFile.close();
    const QString ps = dir.filePath(QStringLiteral("photo%1.ps").arg(dpi));
    QFile psFile(ps);
    if (!psFile.open(QIODevice::WriteOnly))
        return QString();
    const double w = 72.0 * image.width() / dpi, h = 72.0 * image.height() / dpi;
    psFile.write(QStringLiteral("%!PS\n<< /PageSize [%1 %2] >> setpagedevice\n"
                                "/page { gsave %1 %2 scale /DeviceRGB setcolorspace\n"
                                "<< /ImageType 1 /Width %3 /Height %4 /BitsPerComponent 8 /Decode [0 1 0 1 0 1]\n"
                                "/ImageMatrix [%3 0 0 -%4 0 %4] /DataSource (%5) (r) file >> image grestore showpage } def\n")
                     .arg(w, 0, 'f', 3)
                     .arg(h, 0, 'f', 3)
                     .arg(image.width())
                     .arg(image.height())
                     .arg(raw)
                     .toUtf8());
    for (int i = 0; i < kGhostscriptPages; ++i)
        psFile.write("page\n");
    return ps;
}

void ghostscriptPages(benchmark::State &state, const char *device)
{
    const int dpi = int(state.range(0));
    const QString gs = QStandardPaths::findExecutable(QStringLiteral("gs"));
    QTemporaryDir dir;
    const QString input = ghostscriptInput(dpi, dir);
    if (gs.isEmpty() || input.isEmpty()) {
        state.SkipWithError("no Ghostscript");
        return;
    }
    const QStringList args = {QStringLiteral("-q"), QStringLiteral("-dBATCH"), QStringLiteral("-dNOPAUSE"),
                              QStringLiteral("-dNOSAFER"), QStringLiteral("-sDEVICE=%1").arg(device),
                              QStringLiteral("-r%1").arg(dpi), QStringLiteral("-sOutputFile=/dev/null"), input};
    for (auto _ : state) {
        QProcess process;
        process.start(gs, args);
        if (!process.waitForFinished(600000) || process.exitCode() != 0) {
            state.SkipWithError(process.readAllStandardError().left(200).constData());
            break;
        }
    }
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
