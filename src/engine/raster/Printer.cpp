/*
 * Gives the encoders their shared steps: drawing one band of a page, testing a point against
 * flipped rectangles, and sending bytes so that a short write becomes an error code.
 */
#include "engine/raster/Printer.h"

#include "engine/job/PrintResult.h"
#include "engine/raster/BandConversion.h"

#include <cmath>

namespace tw {

int Printer::printerSendImage(oKarunDraw *, const DrawCallback &) { return 0; }

bool Printer::isContainsPointInRects(CGPoint point, const CGRect *rects, unsigned count, CGRect contentRect, bool turned)
{
    const float h = std::floor(contentRect.size.height);
    // Maps y to h - y: with h 100, a rectangle at y 10, 20 high, comes to span 70 to 90.
    const CGAffineTransform flip = CGAffineTransformMake(1, 0, 0, -1, 0, h);
    for (unsigned i = 0; i < count; ++i) {
        const CGRect flipped = CGRectApplyAffineTransform(rects[i], flip);
        if (CGRectContainsPoint(turned ? turnedRect(flipped, contentRect) : flipped, point))
            return true;
    }
    return false;
}

int Printer::sendBytes(const void *bytes, size_t length)
{
    // Without a sender nothing counts as sent, so only an empty write succeeds.
    const long sent = m_sender ? m_sender->send(static_cast<const uint8_t *>(bytes), length) : 0;
    return sent < long(length) ? PrintResult::CommunicationError : 0;
}

int Printer::sendEach(std::initializer_list<QByteArray> texts)
{
    for (const QByteArray &text : texts)
        if (int r = sendText(text))
            return r;
    return 0;
}

void Printer::drawBand(CGContext &context, oKarunDraw *source, const DrawCallback &callback, int bandIndex, int bandRows,
                       int pageHeight)
{
    // For 300 rows in bands of 128, the shifts are -172, -44 and 84.
    context.translateCTM(0, float(bandRows * (bandIndex + 1) - pageHeight));
    context.saveGState();
    if (callback)
        callback(context);
    // The hook keeps the band's shift but none of the callback's state changes.
    context.restoreGState();
    oKarunLibDraw(context, source->contentRect());
}

} // namespace tw
