/*
 * Records texts, lines and photos as items and replays them into a context, in the order they were
 * added. The add methods fill the list unless measuring is on, and draw, which changes nothing in
 * the list, can then run once for each band, skipping items above or below the clip. flipForText
 * prepares the context and has to run before draw, since item coordinates grow downward.
 */
#include "render/PageItems.h"

namespace tw {

namespace {

// Only the vertical range is compared, and touching edges count as reaching.
bool reachesClip(CGRect clip, float top, float bottom) { return bottom >= CGRectGetMinY(clip) && top <= CGRectGetMaxY(clip); }

} // namespace

float PageItems::addText(const QString &text, CGRect box, const UIFont &font, UITextAlignment alignment, UILineBreakMode mode,
                         float grey)
{
    if (text.isEmpty())
        return 0;
    // The text is measured even in measuring mode, because the caller needs the height. The stored
    // extent lets draw test the clip without measuring again.
    const CGSize size = sizeWithFont(text, font, box.size, mode);
    const float height = size.height;
    if (!m_measuring) {
        PageItem item;
        item.kind = PageItem::Text;
        item.rect = box;
        item.extent = height;
        item.width = size.width;
        item.text = text;
        item.font = font;
        item.alignment = alignment;
        item.mode = mode;
        item.grey = grey;
        m_items.push_back(std::move(item));
    }
    return height;
}

void PageItems::addLine(float x0, float y0, float x1, float y1, float lineWidth, float dash)
{
    if (m_measuring)
        return;
    PageItem item;
    item.kind = PageItem::Line;
    item.rect = CGRectMake(x0, y0, x1 - x0, y1 - y0);
    item.lineWidth = lineWidth;
    item.dash = dash;
    m_items.push_back(std::move(item));
}

void PageItems::addPhoto(CGRect rect, const QImage &image)
{
    if (m_measuring || image.isNull())
        return;
    PageItem item;
    item.kind = PageItem::Photo;
    item.rect = rect;
    item.image = image;
    m_items.push_back(std::move(item));
}

void PageItems::draw(CGContext &ctx) const
{
    const CGRect clip = ctx.getClipBoundingBox();
    for (const PageItem &item : m_items) {
        const CGRect r = item.rect;
        switch (item.kind) {
        case PageItem::Text:
            // Glyphs may reach a little above their line's box.
            if (reachesClip(clip, r.origin.y - item.font.lineHeight(), r.origin.y + item.extent + item.font.lineHeight())) {
                ctx.setFillColor(item.grey, 1);
                drawInRect(ctx, item.text, r, item.font, item.mode, item.alignment);
            }
            break;
        case PageItem::Line: {
            // The margin is the whole line width, twice what the stroke covers on either side of
            // its path.
            const float half = item.lineWidth;
            if (!reachesClip(clip, std::min(r.origin.y, CGRectGetMaxY(r)) - half, std::max(r.origin.y, CGRectGetMaxY(r)) + half))
                break;
            ctx.setStrokeColor(item.grey, 1);
            ctx.setLineWidth(item.lineWidth);
            // The dash pattern stays set in the context, so each line sets its own and a solid one
            // clears it. The reset after the loop keeps a last dashed line from affecting later
            // strokes.
            ctx.setLineDash(0, item.dash > 0 ? std::vector<float>{item.dash, item.dash} : std::vector<float>{});
            ctx.beginPath();
            // The end as given: a line drawn right to left or upwards has a
            // negative size, which the rectangle functions would standardize away.
            ctx.moveTo(r.origin.x, r.origin.y);
            ctx.lineTo(r.origin.x + r.size.width, r.origin.y + r.size.height);
            ctx.strokePath();
            break;
        }
        case PageItem::Photo:
            if (reachesClip(clip, r.origin.y, CGRectGetMaxY(r)))
                ctx.drawImageInRect(r, item.image);
            break;
        }
    }
    ctx.setLineDash(0, {});
}

void flipForText(CGContext &ctx, float pageHeight, bool preview)
{
    // The order matters: moving first and then mirroring maps y to pageHeight - y, so on a page
    // 1000 high, 0 goes to 1000 and 100 to 900.
    ctx.translateCTM(0, pageHeight);
    ctx.scaleCTM(1, -1);
    ctx.setShouldAntialias(preview);
}

} // namespace tw
