// Web and document sheets (format 600) at 300 dots an inch, where
// PostScript pages are placed: a text-heavy PDF page and a captured page
// image (1536 x 2048), each encoded as colour PostScript band by band (the
// bytes are counted and dropped) beside the same sheet drawn once into a
// whole-page bitmap; pdftoppm -r 300 of the PDF page is the reference for
// the PDF.
#include "CountingSender.h"

#include "EncoderBench.h"
#include "engine/job/PrinterKind.h"
#include "platform/graphics/StringDrawing.h"
#include "render/DrawContents.h"
#include "stores/WebFileManager.h"

#include <QBuffer>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace tw;

namespace {

QTemporaryDir &home()
{
    static QTemporaryDir dir;
    if (qEnvironmentVariableIsEmpty("TIDEWREN_HOME"))
        qputenv("TIDEWREN_HOME", dir.path().toUtf8());
    return dir;
}

// An A4 page of 70 lines of small text.
QString textPdf()
{
    const QString path = home().filePath("text.pdf");
    if (QFile::exists(path))
        return path;
    auto pdf = CGContext::createPDF(path, CGRectMake(0, 0, 595, 842));
    pdf->beginPage();
    pdf->translateCTM(0, 842);
    pdf->scaleCTM(1, -1);
    pdf->setFillColor(0, 0, 0, 1);
    QString text;
    for (int line = 0; line < 70; ++line)
        text += QStringLiteral("Line %1: the quick brown fox jumps over the lazy dog, again and again and again.\n").arg(line);
    drawInRect(*pdf, text, CGRectMake(36, 36, 523, 770), UIFont::systemFontOfSize(9));
    pdf->endPage();
    pdf->close();
    return path;
}

// One captured screenful with detail everywhere, in the capture store.
void storePageImage()
{
    home();
    WebFileManager::deleteWebFiles();
    QImage img(1536, 2048, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            row[x] = (y / 24) % 3 == 0 ? qRgb((x * 7) & 255, (y * 3) & 255, (x ^ y) & 255) : qRgb(255, 255, 255);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    WebFileManager::appendWebFiles(png, "png");
}

void setUp(DrawContents &renderer, bool pdf)
{
    if (pdf) {
        renderer.setTmpFileMode(true);
        renderer.setUrl(textPdf());
    } else {
        storePageImage();
        renderer.setUrl("http://example.test/page.html");
    }
    renderer.setFormat(600);
    renderer.setTitleString("A page");
    renderer.setResolution(300);
    renderer.setPrinterKind(KindPostScript);
    renderer.setColor(true);
    renderer.setStartPage(0);
    renderer.setEndPageNumber(0);
    renderer.readWebData();
}

void BandsIntoPostScript(benchmark::State &state)
{
    DrawContents renderer;
    setUp(renderer, state.range(0) != 0);
    bench::CountingSender sink;
    for (auto _ : state) {
        bench::printRendererPage(renderer, sink, state);
    }
    state.SetLabel(state.range(0) ? "text PDF" : "page image");
}

void WholePageBitmap(benchmark::State &state)
{
    DrawContents renderer;
    setUp(renderer, state.range(0) != 0);
    renderer.beginJob();
    const CGRect content = renderer.contentRect();
    QImage page(int(content.size.width), int(content.size.height), QImage::Format_RGB32);
    for (auto _ : state) {
        renderer.beginPage();
        auto ctx =
            CGContext::createBitmap(page.bits(), page.width(), page.height(), int(page.bytesPerLine()), PixelFormat::RGB32);
        renderer.callback()(*ctx);
        renderer.endPage();
        benchmark::DoNotOptimize(page.constBits());
    }
    state.SetLabel(state.range(0) ? "text PDF" : "page image");
}

void PdftoppmReference(benchmark::State &state)
{
    const QString pdf = textPdf();
    for (auto _ : state) {
        QProcess p;
        p.start("pdftoppm", {"-r", "300", "-png", "-singlefile", pdf, home().filePath("ref")});
        if (!p.waitForFinished(120000) || p.exitCode() != 0)
            state.SkipWithError("pdftoppm failed");
    }
}

} // namespace

BENCHMARK(BandsIntoPostScript)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WholePageBitmap)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PdftoppmReference)->Unit(benchmark::kMillisecond)->UseRealTime();
