// PDF documents from outside: opening, the empty password, permissions,
// page boxes and a page rendered at a small resolution (64 by 64 pixels at
// the most, so that a page of any size costs what a small one does).
#include "FuzzSupport.h"
#include "FuzzSupportGui.h"
#include "platform/pdf/PDFDocument.h"

#include <poppler-qt6.h>

#include <algorithm>
#include <cmath>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    tw::fuzz::ensureApplication();
    Poppler::setDebugErrorFunction([](const QString &, const QVariant &) {}, QVariant());
    // Poppler builds its global tables when a first document opens and drops
    // them with the last one: a document kept open for the whole run keeps
    // each input from building them again.
    static const std::unique_ptr<tw::PDFDocument> kept =
        tw::PDFDocument::openData("%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                                  "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
                                  "trailer << /Root 1 0 R >>\n%%EOF\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::unique_ptr<tw::PDFDocument> doc = tw::PDFDocument::openData(tw::fuzz::bytes(data, size));
    if (!doc)
        return 0;
    if (doc->isLocked() && !doc->unlockWithPassword(QString()))
        return 0;
    (void)doc->allowsPrinting();
    (void)doc->allowsCopying();
    const int pages = doc->numberOfPages();
    for (int page : {0, 1, pages, pages + 1}) {
        (void)doc->cropBox(page);
        (void)doc->rotationAngle(page);
    }
    // The first page drawn at most 64 by 64 pixels: what a page draws is
    // what matters, not how many pixels it fills.
    const tw::CGRect box = doc->cropBox(1);
    const double area = double(box.size.width) * double(box.size.height);
    if (pages > 0 && area > 0)
        (void)doc->renderPage(1, std::min(8.0, 72 * std::sqrt(64.0 * 64.0 / area)));
    return 0;
}
