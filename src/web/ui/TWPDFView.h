#pragma once
// One page of a PDF document on grey: the page turned upright by its own
// rotation, scaled to fit the view and centred, on a white sheet. The view
// does not own the document, which must outlive it; with no document or no
// such page it draws only grey.
#include "platform/ui/View.h"

namespace tw {

class PDFDocument;

class TWPDFView : public View {
    Q_OBJECT
public:
    TWPDFView(CGRect frame, const PDFDocument *document, int pageNumber);

    int pageNumber() const { return m_pageNumber; }
    void drawRect(CGContext &ctx, CGRect rect) override;

private:
    const PDFDocument *m_document;
    int m_pageNumber;
};

} // namespace tw
