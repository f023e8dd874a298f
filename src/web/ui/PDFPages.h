#pragma once
// One PDF document shown a page at a time (TWPDFView), as it is printed,
// over a place of a screen's view: the file viewer and the browser turn its
// pages with their back and forward buttons, each turn a short fade. The
// document is held while it is shown. The page view belongs to the view it
// lies in, which may take it along when it goes: it is held by QPointer.
#include "platform/graphics/Geometry.h"
#include "web/ui/TWPDFView.h"

#include <QPointer>
#include <memory>

namespace tw {

class PDFDocument;
class View;

class PDFPages {
public:
    PDFPages();
    ~PDFPages();
    PDFPages(const PDFPages &) = delete;
    PDFPages &operator=(const PDFPages &) = delete;

    // Shows the document's first page in parent at frame, in front of what
    // lies there; a document shown before goes.
    void open(std::unique_ptr<PDFDocument> document, View *parent, CGRect frame);
    // Takes the page away and lets go of the document.
    void close();

    bool isOpen() const { return m_document != nullptr; }
    TWPDFView *pageView() const { return m_pageView; }
    int page() const { return m_page; } // 1-based; 0 when none is shown
    bool hasPrevious() const { return isOpen() && m_page > 1; }
    bool hasNext() const;
    void previous();
    void next();

private:
    void showPage(int page);

    std::unique_ptr<PDFDocument> m_document;
    QPointer<View> m_parent;
    CGRect m_frame = CGRectZero;
    QPointer<TWPDFView> m_pageView;
    int m_page = 0;
};

} // namespace tw
