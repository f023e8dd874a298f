// The decorated one-photo layouts, formats 2 to 20: letter pages with or
// without writing lines, the star frame, colour frames and handle frames,
// with or without a white mat; and the primitives they share.
#include "render/DrawContents.h"
#include "render/FrameGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tw {

namespace {

// Every band of the page draws the whole page; shapes that cannot reach the
// band are skipped.
bool reaches(const CGContext &ctx, CGRect bounds)
{
    // Touching counts as reaching, so a shape that ends exactly on the band's edge is still drawn.
    const CGRect clip = ctx.getClipBoundingBox();
    return CGRectGetMinX(bounds) <= CGRectGetMaxX(clip) && CGRectGetMaxX(bounds) >= CGRectGetMinX(clip) &&
        CGRectGetMinY(bounds) <= CGRectGetMaxY(clip) && CGRectGetMaxY(bounds) >= CGRectGetMinY(clip);
}

// The strip of the given width just inside the rectangle, in the fill
// colour: a stroke along the rectangle inset by half the width, as four
// rectangles that do not overlap, their edges on whole pixels.
void fillStrip(CGContext &ctx, CGRect outer, float width)
{
    // Both edges are rounded and the size is taken from them: x 10.4 with width 20.3 gives edges
    // 10 and 31, so w is 21, and a neighbour that starts at 30.7 also lands on 31.
    const float x = std::round(outer.origin.x), y = std::round(outer.origin.y);
    const float w = std::round(outer.origin.x + outer.size.width) - x, h = std::round(outer.origin.y + outer.size.height) - y;
    if (w <= 0 || h <= 0)
        return;
    // Capped so that opposite strips meet but do not cross: with w 10, h 6 and width 4 it becomes
    // 3, the first two rectangles fill everything and the other two have height 0.
    width = std::min({std::round(width), w / 2, h / 2});
    // The first two rectangles take the corners, the other two what lies between. The rings are
    // drawn in translucent colours, so a corner painted twice would show as a denser patch.
    const CGRect sides[] = {CGRectMake(x, y, w, width), CGRectMake(x, y + h - width, w, width),
                            CGRectMake(x, y + width, width, h - 2 * width),
                            CGRectMake(x + w - width, y + width, width, h - 2 * width)};
    for (const CGRect &side : sides)
        if (reaches(ctx, side))
            ctx.fillRect(side);
}

CGRect boundsOf(const CGPoint (&corners)[4])
{
    float x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const CGPoint &p : corners) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

} // namespace

// Each callback passes on nothing but its format number. Kind, colour, mat and lines come from
// frameStyleForFormat, so changing a number here changes the drawing whatever the method is
// called.
void DrawContents::callBackDrawLetterLineON(CGContext &ctx) { drawFrameFormat(ctx, 2); }
void DrawContents::callBackDrawLetterLineOFF(CGContext &ctx) { drawFrameFormat(ctx, 3); }
void DrawContents::callBackDrawStarFrameMatON(CGContext &ctx) { drawFrameFormat(ctx, 4); }
void DrawContents::callBackDrawStarFrameMatOFF(CGContext &ctx) { drawFrameFormat(ctx, 5); }
void DrawContents::callBackDrawColorDoubleFrame(CGContext &ctx) { drawFrameFormat(ctx, 6); }
void DrawContents::callBackDrawColorFrame1_MatON(CGContext &ctx) { drawFrameFormat(ctx, 7); }
void DrawContents::callBackDrawColorFrame1_MatOFF(CGContext &ctx) { drawFrameFormat(ctx, 8); }
void DrawContents::callBackDrawColorFrame2_MatON(CGContext &ctx) { drawFrameFormat(ctx, 9); }
void DrawContents::callBackDrawColorFrame2_MatOFF(CGContext &ctx) { drawFrameFormat(ctx, 10); }
void DrawContents::callBackDrawColorFrame3_MatON(CGContext &ctx) { drawFrameFormat(ctx, 11); }
void DrawContents::callBackDrawColorFrame3_MatOFF(CGContext &ctx) { drawFrameFormat(ctx, 12); }
void DrawContents::callBackDrawColorFrame4_MatON(CGContext &ctx) { drawFrameFormat(ctx, 13); }
void DrawContents::callBackDrawColorFrame4_MatOFF(CGContext &ctx) { drawFrameFormat(ctx, 14); }
void DrawContents::callBackDrawColorFrame5_MatON(CGContext &ctx) { drawFrameFormat(ctx, 15); }
void DrawContents::callBackDrawColorFrame5_MatOFF(CGContext &ctx) { drawFrameFormat(ctx, 16); }
void DrawContents::callBackDrawColorFrame6_MatON(CGContext &ctx) { drawFrameFormat(ctx, 17); }
void DrawContents::callBackDrawColorFrame6_MatOFF(CGContext &ctx) { drawFrameFormat(ctx, 18); }
void DrawContents::callBackDrawColorFrame7_MatON(CGContext &ctx) { drawFrameFormat(ctx, 19); }
void DrawContents::callBackDrawColorFrame7_MatOFF(CGContext &ctx) { drawFrameFormat(ctx, 20); }

// The letter primitive fills the page itself; the frames get a white page
// and their own graphics state.
void DrawContents::drawFrameFormat(CGContext &ctx, unsigned format)
{
    const FrameStyle style = frameStyleForFormat(format);
    if (style.kind == FrameKind::Letter) {
        DrawLetter(ctx, style.lines);
        return;
    }
    // DrawStarFrame and DrawColorFrame set colours or line widths without putting them back; this
    // pair keeps those settings from leaking into later drawing.
    ctx.saveGState();
    fillWhite(ctx);
    switch (style.kind) {
    case FrameKind::Star:
        DrawStarFrame(ctx, style.mat);
        break;
    case FrameKind::Color:
        DrawColorFrame(ctx, style.color, style.mat, style.inFrame);
        break;
    case FrameKind::Handle:
        DrawHandleFrame(ctx, style.color, style.mat, style.inFrame);
        break;
    default:
        break;
    }
    ctx.restoreGState();
    ctx.flush();
}

void DrawContents::recordSinglePhoto(CGRect rect)
{
    // An empty rectangle is still recorded, as CGRectZero with a count of 0, so the record is
    // written whether or not a photo fits.
    const bool drawn = !CGRectIsEmpty(rect);
    recordImageRect(0, drawn ? rect : CGRectZero);
    setDrawImageCount(drawn ? 1 : 0);
}

// Primitives.

void DrawContents::DrawLetter(CGContext &ctx, bool lines)
{
    fillWhite(ctx);
    PagePicture &pic = picture(m_imageIndex);
    const LetterLayout l = letterLayout(pic.sizeOrZero(), contentRect().size, m_pageRect, m_orientation, m_resolution);
    // Unlike the frames, a letter does not return early on an empty photo: the writing lines are
    // drawn either way.
    drawPicture(ctx, pic, l.photo);
    recordSinglePhoto(l.photo);
    if (lines) {
        ctx.saveGState();
        ctx.setStrokeColor(0, 0, 0, 1);
        ctx.setLineWidth(l.lineWidth);
        for (const LetterLayout::Line &line : l.lines)
            DrawLine(ctx, line.x0, line.y, line.x1, line.y);
        ctx.restoreGState();
    }
    ctx.flush();
}

void DrawContents::DrawStarFrame(CGContext &ctx, bool mat)
{
    PagePicture &pic = picture(m_imageIndex);
    const StarFrame f = starFrameLayout(pic.sizeOrZero(), contentRect().size, m_orientation, mat, m_resolution);
    // Recorded before the empty test, so that a page without a photo reports a count of 0 and then
    // stays white.
    recordSinglePhoto(f.photo);
    if (CGRectIsEmpty(f.photo))
        return;
    // Painted from back to front. The translucent yellow goes over the outer outline, then opaque
    // white covers it inside f.white. The white rectangle is stroked after its fill, which would
    // otherwise hide the inner half of the line.
    ctx.setLineWidth(f.lineWidth);
    ctx.setStrokeColor(0.2f, 1);
    ctx.strokeRect(f.outer);
    ctx.setFillColor(1, 1, 0, 0.3f);
    ctx.fillRect(f.outer);
    ctx.setFillColor(1, 1, 1, 1);
    ctx.fillRect(f.white);
    ctx.strokeRect(f.white);
    drawPicture(ctx, pic, f.photo);
    // Here the bevel follows the photo, so its strokes lie on top where the two overlap;
    // DrawColorFrame and DrawHandleFrame draw it first and let the photo cover it.
    if (mat)
        DrawShadowFrame(ctx, f.photo);
    drawStars(ctx, f.white, f.radius);
}

void DrawContents::drawStars(CGContext &ctx, CGRect white, float radius)
{
    for (const Star &star : starCentres(white, radius)) {
        if (!reaches(ctx, CGRectMake(star.centre.x - radius, star.centre.y - radius, 2 * radius, 2 * radius)))
            continue;
        const FrameRGB c = starColor(star.color);
        ctx.setFillColor(c.r, c.g, c.b, 0.5f);
        ctx.beginPath();
        ctx.moveTo(star.centre.x, star.centre.y + radius);
        // Steps of 144 degrees: from the top, k 1 gives (0.59, -0.81) times the radius at the
        // lower right, k 2 the upper left, k 3 the upper right and k 4 the lower left; closePath
        // adds the fifth edge.
        for (int k = 1; k <= 4; ++k) {
            // Every second point of a pentagon, turned clockwise from the top.
            const CGPoint p = AnglePoint(-float(k * 4 * std::numbers::pi / 5), 0, radius);
            ctx.lineTo(star.centre.x + p.x, star.centre.y + p.y);
        }
        ctx.closePath();
        ctx.fillPath();
    }
}

void DrawContents::DrawColorFrame(CGContext &ctx, int color, bool mat, bool inFrame)
{
    PagePicture &pic = picture(m_imageIndex);
    const ColorFrame f = colorFrameLayout(pic.sizeOrZero(), contentRect().size, m_orientation, mat, m_resolution);
    recordSinglePhoto(f.photo);
    if (CGRectIsEmpty(f.photo))
        return;
    const FrameRGB c = frameColor(color);
    for (int i = 0; i < f.rings; ++i) {
        ctx.setFillColor(c.r, c.g, c.b, colorFrameRingAlpha(f, i));
        fillStrip(ctx, colorFrameRing(f, i), f.ringStep);
    }
    if (mat)
        DrawShadowFrame(ctx, f.photo);
    drawPicture(ctx, pic, f.photo);
    if (!inFrame)
        return;
    // These rings must follow drawPicture, or the photo would hide them where they lie over it.
    // Once a ring has no room left, the break drops the remaining ones too.
    for (int i = 0; i < f.innerRings; ++i) {
        const CGRect ring = colorFrameInnerRing(f, i);
        if (ring.size.width <= 0 || ring.size.height <= 0)
            break;
        ctx.setFillColor(1, 1, 1, colorFrameInnerAlpha(f, i));
        fillStrip(ctx, ring, f.ringStep);
    }
}

void DrawContents::DrawHandleFrame(CGContext &ctx, int color, bool mat, bool /*inFrame: no inner frame*/)
{
    PagePicture &pic = picture(m_imageIndex);
    const HandleFrame f = handleFrameLayout(pic.sizeOrZero(), contentRect().size, m_orientation, mat);
    recordSinglePhoto(f.photo);
    if (CGRectIsEmpty(f.photo))
        return;
    for (int i = 0; i < f.rings; ++i) {
        const CGRect ring = handleFrameRing(f, i);
        if (ring.size.width <= 0 || ring.size.height <= 0)
            break;
        // Even rings pass mode true and odd ones false, so bevelColors is asked for its two
        // variants in turn.
        DrawOutShadowFrame(ctx, color, ring, f.ringWidth, i % 2 == 0);
    }
    if (mat)
        DrawShadowFrame(ctx, f.photo);
    drawPicture(ctx, pic, f.photo);
}

void DrawContents::DrawShadowFrame(CGContext &ctx, CGRect rect)
{
    // The bevel is sized from the content, not from the photo, so small and large photos get the
    // same one: a long side of 3000 gives 30.
    const Bevel bevel = bevelOutside(rect, frameLongSide(contentRect().size, m_orientation) / 100);
    ctx.saveGState();
    // One unit at resolution 300, two at 600. drawTrapezoid works out the same width for its skip
    // test, so the two must change together.
    ctx.setLineWidth(float(m_resolution) / 300);
    ctx.setStrokeColor(0, 0.1f);
    for (int i = 0; i < 4; ++i) {
        // Bands 0 and 1 get the lighter grey, 2 and 3 the darker, so the shading depends on the
        // order in which bevelOutside returns the bands.
        ctx.setFillColor(i < 2 ? 0.9f : 0.7f, 0.3f);
        drawTrapezoid(ctx, bevel.bands[i]);
    }
    ctx.restoreGState();
}

void DrawContents::DrawOutShadowFrame(CGContext &ctx, int color, CGRect rect, float width, bool mode)
{
    const Bevel bevel = bevelInside(rect, width);
    const BevelColors colors = bevelColors(color, mode);
    ctx.saveGState();
    ctx.setLineWidth(float(m_resolution) / 300);
    ctx.setStrokeColor(0, 0.1f);
    for (int i = 0; i < 4; ++i) {
        const FrameRGB &c = i < 2 ? colors.first : colors.second;
        ctx.setFillColor(c.r, c.g, c.b, colors.alpha);
        drawTrapezoid(ctx, bevel.bands[i]);
    }
    ctx.restoreGState();
}

void DrawContents::drawTrapezoid(CGContext &ctx, const CGPoint (&corners)[4])
{
    // Half of the stroke lies outside the path. Without the wider bounds, a trapezoid just beyond
    // the band would be skipped although its outline reaches in.
    const float line = float(m_resolution) / 300;
    if (!reaches(ctx, CGRectInset(boundsOf(corners), -line, -line)))
        return;
    ctx.beginPath();
    ctx.moveTo(corners[0].x, corners[0].y);
    for (int k = 1; k < 4; ++k)
        ctx.lineTo(corners[k].x, corners[k].y);
    ctx.closePath();
    ctx.drawPath(CGPathDrawingMode::FillStroke);
}

void DrawContents::DrawLine(CGContext &ctx, float startX, float startY, float endX, float endY)
{
    ctx.beginPath();
    ctx.moveTo(startX, startY);
    ctx.lineTo(endX, endY);
    ctx.strokePath();
}

CGPoint DrawContents::AnglePoint(float angle, float x, float y)
{
    // Rotates (x, y) about the origin by an angle in radians, counterclockwise where y points up:
    // (0, r) turned by a quarter becomes (-r, 0). drawStars passes negative angles to go
    // clockwise.
    const double c = std::cos(double(angle)), s = std::sin(double(angle));
    return {float(x * c - y * s), float(x * s + y * c)};
}

} // namespace tw
