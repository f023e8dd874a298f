#include "mail/ui/PartsContainerView.h"

#include "platform/graphics/CGContext.h"

namespace tw {

PartsContainerView::PartsContainerView(CGRect frame) : View(frame) {}

// The row's bottom line, in the context's stroke colour.
void PartsContainerView::drawRect(CGContext &ctx, CGRect rect)
{
    View::drawRect(ctx, rect);
    const CGRect b = bounds();
    ctx.setLineWidth(1.0f);
    ctx.beginPath();
    ctx.moveTo(b.origin.x, b.origin.y + b.size.height - 0.5f);
    ctx.lineTo(b.origin.x + b.size.width, b.origin.y + b.size.height - 0.5f);
    ctx.strokePath();
}

} // namespace tw
