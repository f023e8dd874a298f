// Pages per second of PDF printing over IPP, each beside Ghostscript doing
// the same work, with the bytes a page:
// - the PCL benchmark's A4 colour photo page (300 dpi picture) drawn once
//   into the page file, beside Ghostscript's pdfwrite making a PDF of the
//   same page from the same PostScript input (three pages a run);
// - a PDF document of that page (three pages) printed as a PDF source, its
//   page rendered at 200 dpi in bands, beside Ghostscript's pdfimage24 at
//   -r200 on the same file.
// The IPP connection counts the bytes and answers each request at once.
#include "engine/encoders/pdf/PrinterPDF.h"
#include "platform/pdf/PDFDocument.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include "CountingSender.h"
#include "EncoderBench.h"

#include <memory>

using namespace tw;
using bench::CountingIpp;

namespace {

constexpr int kPhotoDpi = 300;
constexpr int kGhostscriptPages = 3; // pages of the document file, as of the PostScript input
// A4 in points.
const CGRect kA4 = CGRectMake(0, 0, 210 / 25.4f * 72, 297 / 25.4f * 72);

class PointPhotoPage : public oKarunDraw {
public:
    PointPhotoPage() : m_image(bench::a4Photo(kPhotoDpi)) { setContentRect(kA4); }
    DrawCallback callback() const
    {
        return [this](CGContext &c) { c.drawImage(contentRect(), m_image); };
    }

private:
    const QImage &m_image;
};

// Pages of a PDF document drawn to fill the content rectangle.
class DocumentPage : public oKarunDraw {
public:
    explicit DocumentPage(std::unique_ptr<PDFDocument> doc) : m_doc(std::move(doc)) { setContentRect(kA4); }
    DrawCallback callback() const
    {
        return [this](CGContext &c) {
            const CGRect page = m_doc->cropBox(1);
            c.scaleCTM(contentRect().size.width / page.size.width, contentRect().size.height / page.size.height);
            m_doc->drawPage(c, 1);
        };
    }

private:
    std::unique_ptr<PDFDocument> m_doc;
};

void sendPages(benchmark::State &state, oKarunDraw &page, const DrawCallback &draw, bool pdfSource)
{
    CountingIpp transport;
    transport.setAddress(QStringLiteral("127.0.0.1"));
    transport.setrp(QStringLiteral("printers/bench"));
    PrinterPDF encoder(&transport);
    encoder.setMode(pdfSource ? 6 : 2);
    encoder.setIsPDF(pdfSource);
    encoder.setPaperCommand(QStringLiteral("A4"));
    encoder.printerBeginJob();
    for (auto _ : state) {
        if (encoder.printerSendImage(&page, draw) != 0)
            state.SkipWithError("encoder failed");
        encoder.printerEndPage();
    }
    state.counters["pages/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["MB/page"] = double(transport.bytes) / 1e6 / double(std::max<int64_t>(1, state.iterations()));
}

// The photo page as a PDF document of kGhostscriptPages pages.
QString photoDocument(QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("photo.pdf"));
    auto pdf = CGContext::createPDF(path, kA4);
    if (!pdf)
        return QString();
    for (int i = 0; i < kGhostscriptPages; ++i) {
        pdf->beginPage();
        pdf->drawImage(kA4, bench::a4Photo(kPhotoDpi));
        pdf->endPage();
    }
    pdf->close();
    return path;
}

void BM_PrinterPDFPhoto(benchmark::State &state)
{
    PointPhotoPage page;
    sendPages(state, page, page.callback(), false);
}

void BM_PrinterPDFSource200(benchmark::State &state)
{
    QTemporaryDir dir;
    auto doc = PDFDocument::open(photoDocument(dir));
    if (!doc) {
        state.SkipWithError("no document");
        return;
    }
    DocumentPage page(std::move(doc));
    sendPages(state, page, page.callback(), true);
}

BENCHMARK(BM_PrinterPDFPhoto)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrinterPDFSource200)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GhostscriptPdfwrite(benchmark::State &state)
{
    QTemporaryDir dir;
    bench::ghostscriptPhotoPages(state, "pdfwrite", dir.filePath(QStringLiteral("out.pdf")));
}

void BM_GhostscriptPdfimage24(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("out.pdf"));
    bench::runGhostscript(state,
                          {QStringLiteral("-sDEVICE=pdfimage24"), QStringLiteral("-r200"),
                           QStringLiteral("-sOutputFile=") + output, photoDocument(dir)});
    state.counters["pages/s"] = benchmark::Counter(double(state.iterations() * kGhostscriptPages), benchmark::Counter::kIsRate);
    state.counters["MB/page"] = double(QFileInfo(output).size()) / 1e6 / kGhostscriptPages;
}

BENCHMARK(BM_GhostscriptPdfwrite)->Arg(kPhotoDpi)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_GhostscriptPdfimage24)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
