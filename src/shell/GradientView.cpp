/*
 * Paints a shade in rows one point high, each a fixed step darker than the one above until black
 * is reached.
 */
#include "shell/GradientView.h"

#include "platform/graphics/CGContext.h"

#include <algorithm>
#include <cmath>

namespace tw {

GradientView::GradientView(CGRect frame) : View(frame) { setCustomDrawing(true); }

float GradientView::greyOfRow(int row) { return std::max(0.f, 0.5f - std::min(1.f, 0.02f * float(row))); }

void GradientView::drawRect(CGContext &ctx, CGRect rect)
{
    const float maxY = rect.origin.y + rect.size.height;
    // Starts at row 0 whatever part is asked for, because a row's grey depends on its distance
    // from the top.
    for (int row = 0; row <= int(std::floor(maxY)); ++row) {
        ctx.setFillColor(greyOfRow(row), 1);
        ctx.fillRect(CGRectMake(0, float(row), rect.size.width, 1));
    }
}

} // namespace tw
