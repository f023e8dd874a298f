/*
 * Draws a single PDF page fitted into the view. The scale is worked out from the bounds at each
 * repaint, so a resized view needs nothing stored.
 */
#include "web/ui/TWPDFView.h"

#include "platform/graphics/CGContext.h"
#include "platform/pdf/PDFDocument.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tw {

TWPDFView::TWPDFView(CGRect frame, const PDFDocument *document, int pageNumber)
    : View(frame), m_document(document), m_pageNumber(pageNumber)
{
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    setCustomDrawing(true);
}

void TWPDFView::drawRect(CGContext &ctx, CGRect dirty)
{
    ctx.setFillColor(0.7f, 1.0f);
    ctx.fillRect(dirty);
    if (!m_document || m_pageNumber < 1 || m_pageNumber > m_document->numberOfPages())
        return;
    const CGRect media = m_document->cropBox(m_pageNumber);
    const float angle = -float(m_document->rotationAngle(m_pageNumber)) * std::numbers::pi_v<float> / 180;
    // The bounds of the turned page: 612 by 792 turned by 90 degrees gives 792 by 612 at (0,
    // -612). In a view of 396 by 400 the scale is then min(0.5, 0.65) = 0.5.
    const CGRect box = CGRectApplyAffineTransform(media, CGAffineTransformMakeRotation(angle));
    if (CGRectIsEmpty(box))
        return;
    const CGRect rect = bounds();
    ctx.saveGState();
    // PDF coordinates run upwards, so y is flipped before the page is placed.
    ctx.translateCTM(0, rect.size.height);
    ctx.scaleCTM(1, -1);
    const float scale = std::min(rect.size.width / box.size.width, rect.size.height / box.size.height);
    ctx.translateCTM(rect.origin.x + (rect.size.width - box.size.width * scale) / 2 - box.origin.x * scale,
                     rect.origin.y + (rect.size.height - box.size.height * scale) / 2 - box.origin.y * scale);
    ctx.scaleCTM(scale, scale);
    ctx.rotateCTM(angle);
    ctx.setFillColor(1.0f, 1.0f);
    ctx.fillRect(media);
    m_document->drawPage(ctx, m_pageNumber);
    ctx.restoreGState();
}

} // namespace tw
