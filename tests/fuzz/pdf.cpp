// PDF documents from outside: opening, the empty password, permissions,
// page boxes and a page rendered at a small resolution.
#include "FuzzSupport.h"
#include "FuzzSupportGui.h"
#include "platform/pdf/PDFDocument.h"

#include <poppler-qt6.h>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    tw::fuzz::ensureApplication();
    Poppler::setDebugErrorFunction([](const QString &, const QVariant &) {}, QVariant());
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
    if (pages > 0)
        (void)doc->renderPage(1, 8);
    return 0;
}
