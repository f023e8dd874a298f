// A PDF document printed at the job's resolution, beside pdftoppm rendering
// the same pages. The document (made here with Qt's PDF writer: pages of
// text, rules and filled shapes, about 100 KB) is drawn by the renderer
// page after page in the bands the PostScript encoder asks for (64 rows at
// 300 dpi, the whole page fitted as format 603 does), and pdftoppm renders
// it at 300 dpi without anti-aliasing, as print pages are drawn, to its
// standard output, which goes nowhere. Both run in turn each iteration; the counters give the fastest
// times, ours over pdftoppm's ("x_pdftoppm": at most 1.5 is the aim), the
// Poppler renders a page and the document's size.
//
//   build/tools/bench/tidewren_bench --benchmark_filter=PdfPages
#include "platform/graphics/CGContext.h"
#include "engine/job/PrinterKind.h"
#include "platform/graphics/StringDrawing.h"
#include "platform/pdf/PDFDocument.h"
#include "render/DrawContents.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

using namespace tw;

namespace {

constexpr int kDpi = 300;
constexpr int kBandRows = 64;
constexpr int kPages = 20;
const CGRect kA4Points = CGRectMake(0, 0, 595, 842);

// Pages of numbered text lines in two sizes, a rule under every tenth line
// and a few filled and stroked shapes.
QString writeDocument(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("document.pdf"));
    auto pdf = CGContext::createPDF(path, kA4Points);
    if (!pdf)
        return QString();
    const UIFont body = UIFont::systemFontOfSize(9), heading = UIFont::boldSystemFontOfSize(14);
    for (int p = 0; p < kPages; ++p) {
        pdf->beginPage();
        pdf->saveGState();
        pdf->translateCTM(0, kA4Points.size.height);
        pdf->scaleCTM(1, -1);
        pdf->setFillColor(0, 1);
        drawInRect(*pdf, QStringLiteral("Page %1 of the measured document").arg(p + 1), CGRectMake(40, 30, 515, 20), heading);
        for (int line = 0; line < 68; ++line) {
            const float y = 60 + 11 * float(line);
            drawInRect(*pdf,
                       QStringLiteral("%1.%2 The quick brown fox jumps over the lazy dog; pack my box with five "
                                      "dozen liquor jugs, %3.")
                           .arg(p + 1)
                           .arg(line + 1)
                           .arg(line * 37 + p),
                       CGRectMake(40, y, 380, 11), body, UILineBreakMode::Clip);
            if (line % 10 == 9) {
                pdf->setStrokeColor(0.3f, 1);
                pdf->setLineWidth(0.5f);
                pdf->beginPath();
                pdf->moveTo(40, y + 11);
                pdf->lineTo(555, y + 11);
                pdf->strokePath();
            }
        }
        pdf->restoreGState();
        for (int shape = 0; shape < 12; ++shape) {
            const float x = 440 + float(shape % 3) * 40, y = 120 + float(shape / 3) * 160;
            pdf->setFillColor(0.2f + 0.05f * float(shape), 0.4f, 0.8f - 0.05f * float(shape), 1);
            pdf->fillRect(CGRectMake(x, y, 32, 120));
            pdf->setStrokeColor(0, 1);
            pdf->setLineWidth(1);
            pdf->strokeRect(CGRectMake(x, y, 32, 120));
        }
        pdf->endPage();
    }
    pdf->close();
    return path;
}

// Every page of the document drawn in bands, as the band loop asks.
bool drawDocument(DrawContents &renderer, std::vector<uint8_t> &band)
{
    renderer.beginJob();
    const int w = int(renderer.contentRect().size.width), h = int(renderer.contentRect().size.height);
    band.resize(size_t(w) * kBandRows * 4);
    int pages = 0;
    while (!renderer.isEndPage()) {
        renderer.beginPage();
        for (int top = 0; top < h; top += kBandRows) {
            auto ctx = CGContext::createBitmap(band.data(), w, kBandRows, w * 4, PixelFormat::RGB32);
            if (!ctx)
                return false;
            ctx->translateCTM(0, float(kBandRows + top - h));
            renderer.callback()(*ctx);
        }
        renderer.endPage();
        ++pages;
    }
    renderer.endJob();
    return pages == kPages;
}

// Every page rendered to pdftoppm's standard output, which goes nowhere.
QString pdftoppmOnce(const QString &pdftoppm, const QString &document)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(pdftoppm,
                  {QStringLiteral("-r"), QString::number(kDpi), QStringLiteral("-aa"), QStringLiteral("no"),
                   QStringLiteral("-aaVector"), QStringLiteral("no"), document});
    if (!process.waitForFinished(600000) || process.exitCode() != 0)
        return QString::fromLocal8Bit(process.readAllStandardError().left(200)) + QStringLiteral(" (pdftoppm)");
    return QString();
}

double secondsOf(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_PdfPagesVsPdftoppm(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString document = writeDocument(dir);
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (document.isEmpty() || pdftoppm.isEmpty()) {
        state.SkipWithError(document.isEmpty() ? "cannot write the document" : "no pdftoppm");
        return;
    }
    DrawContents renderer;
    renderer.setFormat(603);
    renderer.setMode(ModeWeb);
    renderer.setPaperCode(0);
    renderer.setResolution(kDpi);
    renderer.setPrinterKind(KindPostScript);
    renderer.setColor(true);
    renderer.setTmpFileMode(true);
    renderer.setUrl(document);
    renderer.setStartPage(0);
    renderer.setEndPageNumber(kPages - 1);
    std::vector<uint8_t> band;
    double ours = 1e9, theirs = 1e9;
    int renders = 0;
    for (auto _ : state) {
        bool ok = true;
        const int before = PDFDocument::renderCount();
        const double t = secondsOf([&] { ok = drawDocument(renderer, band); });
        renders = PDFDocument::renderCount() - before;
        ours = std::min(ours, t);
        state.SetIterationTime(t);
        QString error = ok ? QString() : QStringLiteral("the renderer did not draw every page");
        if (error.isEmpty())
            theirs = std::min(theirs, secondsOf([&] { error = pdftoppmOnce(pdftoppm, document); }));
        if (!error.isEmpty()) {
            state.SkipWithError(error.toLocal8Bit().constData());
            return;
        }
    }
    state.counters["ours_ms"] = 1e3 * ours;
    state.counters["pdftoppm_ms"] = 1e3 * theirs;
    state.counters["x_pdftoppm"] = ours / theirs;
    state.counters["renders/page"] = double(renders) / kPages;
    state.counters["document_KB"] = double(QFileInfo(document).size()) / 1024;
}

BENCHMARK(BM_PdfPagesVsPdftoppm)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace
