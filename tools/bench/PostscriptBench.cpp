// One A4 colour photo page at 300 dots an inch encoded to PostScript by our
// encoder (page source drawing, band copy, run-length test, ASCII85), and
// the same page turned into PostScript by Ghostscript's ps2write device.
// Ghostscript reads no PNG, so it is given the page's pixels as a PPM file
// through its own viewpbm.ps reader.
#include "engine/encoders/postscript/PrinterPostscript.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include "BenchPhoto.h"
#include "CountingSender.h"
#include "EncoderBench.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace tw;
using bench::CountingSender;

namespace {

const int kContentWidth = 2359, kContentHeight = 3388; // A4 at 300 dpi less 60-pixel margins

const QImage &page()
{
    static const QImage image = bench::photoLikeImage(kContentWidth, kContentHeight);
    return image;
}

class PhotoPageSource : public oKarunDraw {
public:
    PhotoPageSource() { setContentRect(CGRectMake(0, 0, kContentWidth, kContentHeight)); }
    DrawCallback callback()
    {
        return [this](CGContext &c) { c.drawImage(contentRect(), page()); };
    }
};

void BM_PostscriptColourPhotoA4(benchmark::State &state)
{
    PhotoPageSource source;
    page();
    size_t bytes = 0;
    for (auto _ : state) {
        CountingSender sender;
        PrinterPostscript ps(&sender);
        ps.setColor(true);
        ps.printerBeginJob();
        ps.printerSendImage(&source, source.callback());
        ps.printerEndPage();
        bytes = sender.bytes;
    }
    state.counters["stream_MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_PostscriptColourPhotoA4)->Unit(benchmark::kMillisecond)->Iterations(3);

// Page after page of the A4 photo at 300 dpi (where PostScript pages are
// placed), one encoder: the page cost alone, for profiling.
void BM_PrinterPostscript(benchmark::State &state) { bench::encodePhotoPages<PrinterPostscript>(state, true); }
void BM_PrinterPostscriptGrey(benchmark::State &state) { bench::encodePhotoPages<PrinterPostscript>(state, false); }
BENCHMARK(BM_PrinterPostscript)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrinterPostscriptGrey)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GhostscriptPs2writeColourPhotoA4(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString ppm = dir.filePath(QStringLiteral("page.ppm"));
    page().convertToFormat(QImage::Format_RGB888).save(ppm, "PPM");
    page().save(dir.filePath(QStringLiteral("page.png")), "PNG");
    const QString out = dir.filePath(QStringLiteral("page.ps"));
    for (auto _ : state) {
        QProcess gs;
        gs.start(QStringLiteral("gs"),
                 {QStringLiteral("-q"), QStringLiteral("-dNOPAUSE"), QStringLiteral("-dBATCH"),
                  QStringLiteral("-sDEVICE=ps2write"), QStringLiteral("-sPAPERSIZE=a4"), QStringLiteral("-sOutputFile=") + out,
                  QStringLiteral("--"), QStringLiteral("viewpbm.ps"), ppm});
        if (!gs.waitForFinished(300000) || gs.exitCode() != 0) {
            state.SkipWithError("gs failed");
            break;
        }
    }
    state.counters["stream_MB"] = double(QFileInfo(out).size()) / 1e6;
}
BENCHMARK(BM_GhostscriptPs2writeColourPhotoA4)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
