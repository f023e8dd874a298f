/*
 * Paints a rounded, bordered box, and marks every touch sink as meant to cover what lies behind
 * it.
 */
#include "platform/ui/Panel.h"

#include "platform/ui/LayoutCheck.h"

#include <QPainter>

namespace tw {

TouchSink::TouchSink(CGRect frame) : View(frame) { setMeantToCover(this); }

Panel::Panel(CGRect frame, QColor fill, QColor border, float borderWidth)
    : TouchSink(frame), m_fill(fill), m_border(border), m_borderWidth(borderWidth)
{
}

void Panel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(m_border, m_borderWidth));
    p.setBrush(m_fill);
    // A pen straddles its outline, so a border 2 wide needs an inset of 1 to stay inside.
    const qreal inset = m_borderWidth / 2;
    p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 10, 10);
}

} // namespace tw
