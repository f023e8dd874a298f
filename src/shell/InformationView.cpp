/*
 * Follows a finger from press to lift and posts a notification when it lifts while the spot is
 * shown. touchesBegan fixes the square that later moves are measured against; showSpot keeps
 * m_informationTouch in step with the spot's visibility, so touchesEnded needs no geometry of its
 * own.
 */
#include "shell/InformationView.h"

#include "platform/core/NotificationCenter.h"
#include "platform/core/ThreadCheck.h"
#include "platform/ui/ImageView.h"
#include "shell/ShellKeys.h"

namespace tw {

InformationView::InformationView(CGRect frame, ImageView *touchImage) : View(frame), m_touchImage(touchImage)
{
    m_touchImage->setUserInteractionEnabled(false);
    m_touchImage->setParent(this);
    m_touchImage->hide();
}

InformationView::~InformationView() = default;

void InformationView::showSpot(bool shown)
{
    if (shown) {
        addSubview(m_touchImage);
        m_touchImage->raise();
        m_touchImage->show();
    } else {
        m_touchImage->hide();
    }
    m_informationTouch = shown;
}

void InformationView::touchesBegan(const TouchSet &touches)
{
    TW_ASSERT_MAIN_THREAD();
    if (!superview() || touches.isEmpty())
        return;
    const CGPoint p = touches.first().locationInView(this);
    m_touchRect = CGRectMake(p.x - 32, p.y - 32, 64, 64);
    m_touchImage->setFrame(m_touchRect);
    showSpot(true);
}

void InformationView::touchesMoved(const TouchSet &touches)
{
    if (touches.isEmpty())
        return;
    // A negative inset grows the square: a press at (100, 100) spans 68 to 132 on both axes, and
    // moves count as inside from 36 to 164.
    const bool inside = CGRectContainsPoint(CGRectInset(m_touchRect, -32, -32), touches.first().locationInView(this));
    if (inside != m_informationTouch)
        showSpot(inside);
}

void InformationView::touchesEnded(const TouchSet &)
{
    if (!m_informationTouch)
        return;
    // Clears the flag before posting, so an observer run by the post finds isTouchShown() false.
    showSpot(false);
    NotificationCenter::defaultCenter().post(TidewrenOpenURLNotification);
}

} // namespace tw
