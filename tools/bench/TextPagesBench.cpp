// Text pages at 300 dots an inch, where PostScript pages are placed: page 10
// of a 20-page memo in 10-point type, page 10 of a plain-text mail of about
// 20 pages in 10-point type (portrait, and landscape in two columns) and the
// first page of a 200-contact list, each encoded band by band as colour
// PostScript (arg 1) beside the same page drawn once into one bitmap of the
// whole page (arg 0). The renderer lays a page out once and every band
// replays only what reaches it, so the band-by-band run stays within a small
// multiple of the single drawing.
#include "engine/encoders/postscript/PrinterPostscript.h"
#include "engine/job/PrinterKind.h"
#include "engine/transport/Sender.h"
#include "platform/contacts/AddressBook.h"
#include "render/DrawContents.h"

#include <benchmark/benchmark.h>

using namespace tw;

namespace {

QString memoOfPages(int pages)
{
    QString text;
    // 55 lines of 10-point type fill an A4 page.
    for (int i = 0; i < pages * 55; ++i)
        text += QStringLiteral("Line %1 of the memo: the quick brown fox jumps over the lazy dog.\n").arg(i + 1);
    return text;
}

QVariantList contacts(int n)
{
    QByteArray cards;
    for (int i = 0; i < n; ++i)
        cards += "BEGIN:VCARD\nN:Surname" + QByteArray::number(i) +
            ";Given;;;\nORG:Company\n"
            "ADR;TYPE=HOME:;;" +
            QByteArray::number(i) +
            " High Street;Springfield;IL;62701;\n"
            "TEL;TYPE=CELL:+1 555 0100\nEMAIL;TYPE=WORK:person@example.org\nEND:VCARD\n";
    QVariantList ids;
    for (ABRecordID id : AddressBook::importData(cards).added)
        ids << id;
    return ids;
}

void run(benchmark::State &state, DrawContents &renderer, unsigned page)
{
    renderer.setResolution(300);
    renderer.setPrinterKind(KindPostScript);
    renderer.setColor(true);
    renderer.setPage(page);
    const bool bands = state.range(0) != 0;
    Sender discard;
    for (auto _ : state) {
        renderer.beginJob();
        renderer.beginPage();
        if (bands) {
            PrinterPostscript encoder(&discard);
            encoder.setColor(true);
            encoder.setDraw(&renderer);
            encoder.printerBeginJob();
            encoder.printerBeginPage();
            if (encoder.printerSendImage(&renderer, renderer.callback()) != 0)
                state.SkipWithError("encoding failed");
            encoder.printerEndPage();
            encoder.printerEndJob();
        } else {
            const CGSize size = renderer.contentRect().size;
            QImage page(int(size.width), int(size.height), QImage::Format_RGB32);
            auto ctx =
                CGContext::createBitmap(page.bits(), page.width(), page.height(), int(page.bytesPerLine()), PixelFormat::RGB32);
            renderer.callback()(*ctx);
            benchmark::DoNotOptimize(page.bits());
        }
        renderer.endPage();
        renderer.endJob();
    }
    state.counters["pages"] = renderer.pageNumber();
}

void BM_Memo20PagesPage10At300dpi(benchmark::State &state)
{
    DrawContents renderer;
    renderer.setFormat(200);
    renderer.setMemo(memoOfPages(20));
    run(state, renderer, 9);
}

void BM_PlainMailPage10At300dpi(benchmark::State &state)
{
    DrawContents renderer;
    renderer.setFormat(700);
    renderer.setOrientation(unsigned(state.range(1)));
    renderer.setPlainText(memoOfPages(24));
    renderer.setStartPage(0);
    renderer.setEndPageNumber(19);
    run(state, renderer, 9);
}

void BM_ContactList200At300dpi(benchmark::State &state)
{
    DrawContents renderer;
    renderer.setFormat(100);
    renderer.setContacts(contacts(200));
    run(state, renderer, 0);
}

} // namespace

BENCHMARK(BM_Memo20PagesPage10At300dpi)->ArgName("bands")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainMailPage10At300dpi)
    ->ArgNames({"bands", "landscape"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_ContactList200At300dpi)->ArgName("bands")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
