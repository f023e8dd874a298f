#pragma once
// One PDF document shown a page at a time (TWPDFView), as it is printed,
// over a place of a screen's view: the file viewer, the browser and the
// setup manual turn its pages with the back and forward items it makes for
// their toolbars, each turn a short fade. The document is held while it is
// shown. The page view belongs to the view it lies in, which may take it
// along when it goes: it is held by QPointer.
//
// Back is enabled while there is a page before the one on show, forward
// while there is one after it, afresh after every open, close and turn. A
// screen whose items also go elsewhere (the browser's web history) says so
// in an Elsewhere: an item is then also enabled while its can says so, and
// a tap with no page to turn to calls its go while its can says so.
#include "platform/graphics/Geometry.h"
#include "platform/ui/BarButtonItem.h"
#include "web/ui/TWPDFView.h"

#include <QPointer>
#include <functional>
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

    // The "\u25C0" and "\u25B6" items, for the screen to place in its toolbar.
    BarButtonItemPtr backButton() const { return m_backButton; }
    BarButtonItemPtr forwardButton() const { return m_forwardButton; }

    struct Elsewhere {
        std::function<bool()> canGoBack, canGoForward;
        std::function<void()> goBack, goForward;
    };
    void setElsewhere(Elsewhere elsewhere) { m_elsewhere = std::move(elsewhere); }
    // Enables the items afresh, for when where else they go has changed.
    void adjustArrows();
    // What a tap on each item does: turns the page, or goes elsewhere.
    void doBackword();
    void doForward();

private:
    void showPage(int page);
    void dropPage();

    std::unique_ptr<PDFDocument> m_document;
    QPointer<View> m_parent;
    CGRect m_frame = CGRectZero;
    QPointer<TWPDFView> m_pageView;
    int m_page = 0;
    BarButtonItemPtr m_backButton, m_forwardButton;
    Elsewhere m_elsewhere;
};

} // namespace tw
