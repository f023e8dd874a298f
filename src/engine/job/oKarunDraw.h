#pragma once
// The page source: the engine and the encoders pull pages through it. A
// subclass paginates in beginJob/endPage and draws the whole page, in device
// pixels with y up from the bottom left of the content rectangle, whenever
// the drawing callback is given a band's bitmap context.
#include "platform/graphics/CGContext.h"

#include <functional>

namespace tw {

using DrawCallback = std::function<void(CGContext &)>;

class oKarunDraw {
public:
    oKarunDraw() = default;
    virtual ~oKarunDraw() = default;

    virtual void beginJob() {} // start of each copy
    virtual void endJob() {} // end of each copy
    virtual void beginPage() {}
    virtual void endPage() {} // a subclass advances to the next page here
    virtual bool isEndPage() { return true; } // the page just ended was the last
    // Pages of one copy, counted by the caller's beginJob before the job
    // starts: a source without a page fails the job before it connects.
    virtual unsigned pageNumber() { return 0; }
    virtual bool isRotate() { return false; }
    // Whether the page whose bands were just drawn lacks part of what it
    // shows (a picture that did not decode whole): the job then fails
    // instead of ending the page. Asked once a page's bands are drawn.
    virtual bool pageFailed() { return false; }
    // Whether the page source had nothing to draw on the page whose bands
    // were just drawn (beyond its white ground): such a page fails the job,
    // which would otherwise print an empty sheet and report success.
    virtual bool pageDrewNothing() { return false; }

    // The printable page in device pixels at the job's resolution.
    CGRect contentRect() const { return m_contentRect; }
    void setContentRect(CGRect r) { m_contentRect = r; }
    // Where the current page shows images (same coordinates); owned by the page source.
    const CGRect *drawImageRectArray() const { return m_drawImageRectArray; }
    void setDrawImageRectArray(const CGRect *rects) { m_drawImageRectArray = rects; }
    unsigned drawImageCount() const { return m_drawImageCount; }
    void setDrawImageCount(unsigned n) { m_drawImageCount = n; }

private:
    CGRect m_contentRect = CGRectZero;
    const CGRect *m_drawImageRectArray = nullptr;
    unsigned m_drawImageCount = 0;
};

} // namespace tw
