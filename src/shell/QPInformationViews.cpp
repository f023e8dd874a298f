/*
 * Draws the load button and the application icon by hand. The button's touch handlers keep one
 * pressed flag, which drawRect reads for the colours and touchesEnded for whether to run the
 * action; a change of the flag asks for a redraw. The icon view clips to rounded corners, draws
 * the picture and, depending on its gloss flag, paints two gradients over it.
 */
#include "shell/QPInformationViews.h"

#include "platform/graphics/CGContext.h"
#include "platform/graphics/StringDrawing.h"
#include "platform/graphics/UIFont.h"
#include "platform/ui/ActivityBGView.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <cmath>

namespace tw {

QPButton::QPButton(CGRect frame, const QString &title) : View(frame), m_title(title)
{
    setBackgroundColor(Qt::transparent);
    setCustomDrawing(true);
    setAccessibleName(title);
}

void QPButton::setAction(QObject *target, std::function<void()> action)
{
    m_target = target;
    m_action = std::move(action);
}

void QPButton::drawRect(CGContext &ctx, CGRect rect)
{
    // The 2-point inset leaves room for the outline, which is stroked half outside its path.
    const CGRect inset = CGRectInset(rect, 2, 2);
    ctx.saveGState();
    ctx.beginPath();
    addRoundedRect(ctx, inset, 5);
    ctx.setFillColor(m_state ? QColor::fromRgbF(0.14f, 0.39f, 0.87f) : QColor(Qt::white));
    ctx.setStrokeColor(QColor(Qt::black));
    ctx.drawPath(CGPathDrawingMode::FillStroke);
    // The title's band is 0.4 of the inset height and the font 0.8 of the band: a button 50 high
    // has an inset of 46, a band of 18 starting at 16, and a 14-point font.
    const float h = std::floor(0.4f * inset.size.height);
    const CGRect band = CGRectMake(inset.origin.x, rect.origin.y + (rect.size.height - h) / 2, inset.size.width, h);
    ctx.clipToRect(inset);
    ctx.setFillColor(m_state ? QColor(Qt::white) : QColor(Qt::darkGray));
    drawInRect(ctx, m_title, band, UIFont::systemFontOfSize(std::floor(0.8f * h)), UILineBreakMode::Clip,
               UITextAlignment::Center);
    ctx.restoreGState();
}

void QPButton::touchesBegan(const TouchSet &)
{
    m_canceled = false;
    m_state = true;
    update();
}

void QPButton::touchesMoved(const TouchSet &touches)
{
    if (!m_state || touches.isEmpty())
        return;
    // Leaving clears the pressed flag, so later moves stop at the first check and coming back
    // cannot press again.
    if (!CGRectContainsPoint(bounds(), touches.first().locationInView(this))) {
        m_canceled = true;
        m_state = false;
        update();
    }
}

void QPButton::touchesEnded(const TouchSet &)
{
    const bool pressed = m_state;
    m_state = false;
    if (!pressed)
        return;
    update();
    // The action comes last, with the flag already cleared, because it can end in the button being
    // deleted, as the information page does once a cache exists; no member may be used after it.
    if (m_target && m_action)
        m_action();
}

void QPButton::touchesCancelled(const TouchSet &)
{
    m_state = false;
    update();
}

QPAppIconView::QPAppIconView(CGRect frame, const UIImage &icon) : View(frame), m_icon(icon)
{
    setBackgroundColor(Qt::transparent);
    setCustomDrawing(true);
}

void QPAppIconView::setGloss(bool gloss)
{
    m_gloss = gloss;
    update();
}

void QPAppIconView::drawRect(CGContext &ctx, CGRect rect)
{
    ctx.saveGState();
    // The rounded clip is set before anything is painted, so the picture and both gradients are
    // cut to the same corners.
    ctx.beginPath();
    addRoundedRect(ctx, rect, 10);
    ctx.clip();
    if (!m_icon.isNull())
        ctx.drawImageInRect(rect, m_icon.CGImage());
    if (!m_gloss) {
        // Painted in the view's own top-down points: the painter carries the context's transform.
        QPainter &p = ctx.painter();
        const float w = rect.size.width, h = rect.size.height;
        // For a 57-point icon the shade runs from y 39 to y 51, and the pad spread carries its end
        // colours on above and below.
        QLinearGradient shade(QPointF(w / 2, std::floor(0.7f * h)), QPointF(w / 2, std::floor(0.9f * h)));
        shade.setColorAt(0, QColor::fromRgbF(0.8f, 0.8f, 0.8f, 0.2f));
        shade.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0.2f));
        shade.setSpread(QGradient::PadSpread);
        p.fillRect(QRectF(0, 0, w, h), shade);
        // Both circles are centred 55 above the icon: on the middle line the shine is strongest
        // down to y 2 and fades until y 29.
        QRadialGradient shine(QPointF(w / 2, -55), 84, QPointF(w / 2, -55), 57);
        shine.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.5f));
        shine.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0.1f));
        // Filling just the outer circle gives the shine its curved lower edge; over the whole
        // rectangle the last colour would go on to the bottom.
        QPainterPath inside;
        inside.addEllipse(QPointF(w / 2, -55), 84, 84);
        p.fillPath(inside, shine);
    }
    ctx.restoreGState();
}

} // namespace tw
