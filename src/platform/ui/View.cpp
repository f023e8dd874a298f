/*
 * Implements the UIKit view model on top of QWidget: frames, alpha, subviews, drawing and touches.
 * Frame and alpha exist twice, as the value set by the caller and as the presentation value that
 * Qt shows. A setter stores the first at once and offers the change to the animation; if that
 * declines, the presentation value follows immediately. Mouse events become touches, which run
 * through the overridable handlers and, if nobody takes them, go back to Qt as ignored events for
 * the parent widget.
 */
#include "platform/ui/View.h"

#include "platform/core/Clock.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIFont.h"
#include "platform/ui/ViewController.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <cmath>

namespace tw {

// The previous position starts equal to the current one, so a touch shows no movement until
// setPrevious is called.
Touch::Touch(View *view, QPointF windowPosition, double timestamp, UITouchPhase phase, int tapCount)
    : m_view(view), m_position(windowPosition), m_previous(windowPosition), m_timestamp(timestamp), m_phase(phase),
      m_tapCount(tapCount)
{
}

namespace {

// Goes through global coordinates, so the target may sit in another window than the touched view.
// With either view null the window position comes back unchanged.
CGPoint fromWindow(QPointF windowPosition, const View *from, const View *view)
{
    if (!view || !from)
        return {float(windowPosition.x()), float(windowPosition.y())};
    const QPointF global = from->window()->mapToGlobal(windowPosition);
    const QPointF local = view->mapFromGlobal(global);
    return {float(local.x()), float(local.y())};
}

// Rounds the edges, not the size, so that views sharing an edge still meet. A rect at 10.4 and
// 10.4 wide runs from 10 to 21, and a neighbour starting at 20.8 starts at 21 too. Rounding the
// width by itself would give 10 and leave a gap.
QRect pixelRect(CGRect r)
{
    r = CGRectStandardize(r);
    const int x0 = int(std::lround(r.origin.x)), y0 = int(std::lround(r.origin.y));
    const int x1 = int(std::lround(r.origin.x + r.size.width)), y1 = int(std::lround(r.origin.y + r.size.height));
    return QRect(x0, y0, x1 - x0, y1 - y0);
}

// The platform's autoresizing along one axis: the size change is shared by
// the flexible parts (margin before, size, margin after) in proportion to
// their lengths, or equally when they are all 0.
void resizeAxis(float &origin, float &length, float oldSuper, float newSuper, bool flexBefore, bool flexSize, bool flexAfter)
{
    const float delta = newSuper - oldSuper;
    if (delta == 0 || !(flexBefore || flexSize || flexAfter))
        return;
    // Both margins are taken before origin and length change below. The margin after is not stored
    // anywhere: it is whatever remains.
    const float before = origin, after = oldSuper - origin - length;
    const float total = (flexBefore ? before : 0) + (flexSize ? length : 0) + (flexAfter ? after : 0);
    const int parts = int(flexBefore) + int(flexSize) + int(flexAfter);
    auto share = [&](bool flex, float part) {
        if (!flex)
            return 0.0f;
        // With origin 20 and length 60 in 100, size and margin after flexible, growing to 140
        // shares 40 over 80: the length gains 30 and the margin 10. The equal split also serves a
        // negative total, as when a child reaches past its superview. parts cannot be 0 after the
        // early return.
        return total > 0 ? delta * part / total : delta / parts;
    };
    origin += share(flexBefore, before);
    length += share(flexSize, length);
}

} // namespace

CGPoint Touch::locationInView(const View *view) const { return fromWindow(m_position, m_view, view); }

// While this runs, whatever setFrame calls stays at View's level; a subclass's overrides are not
// reached yet.
View::View(CGRect frame) { setFrame(frame); }

View::~View() = default;

void View::setFrame(CGRect frame)
{
    const CGRect old = m_frame;
    m_frame = frame;
    // An accepted animation moves the presentation frame itself later; setting it here as well
    // would make the view jump to its end.
    if (!animateFrame(old, frame))
        setPresentationFrame(frame);
    // Moving without resizing leaves the children alone. Otherwise they are autoresized first, so
    // layoutSubviews has the last word, and both work towards the final size even while the view
    // is still animating.
    if (old.size != frame.size) {
        if (m_autoresizesSubviews)
            autoresizeSubviews(old.size, frame.size);
        layoutSubviews();
    }
}

CGPoint View::center() const { return {m_frame.origin.x + m_frame.size.width / 2, m_frame.origin.y + m_frame.size.height / 2}; }

void View::setCenter(CGPoint center)
{
    setFrame(CGRectMake(center.x - m_frame.size.width / 2, center.y - m_frame.size.height / 2, m_frame.size.width,
                        m_frame.size.height));
}

// The one place where a frame reaches Qt. Rounding happens on the way out, so m_presentationFrame
// and m_frame keep their fractions.
void View::setPresentationFrame(CGRect frame)
{
    m_presentationFrame = frame;
    setGeometry(pixelRect(frame));
}

void View::setAlpha(float alpha)
{
    alpha = std::clamp(alpha, 0.0f, 1.0f);
    const float old = m_alpha;
    m_alpha = alpha;
    if (!animateAlpha(old, alpha))
        setPresentationAlpha(alpha);
}

void View::setPresentationAlpha(float alpha)
{
    m_presentationAlpha = alpha;
    presentAlpha(alpha);
    // Touchability depends on the alpha being shown, so it is worked out again after each change,
    // including each step of a fade.
    applyInteraction();
}

void View::presentAlpha(float alpha)
{
    if (alpha >= 1) {
        // Qt deletes the old effect here. An opaque view needs none, and an effect would make Qt
        // render the widget off screen first. During a fade the existing effect is reused.
        setGraphicsEffect(nullptr);
    } else {
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(this);
            setGraphicsEffect(effect);
        }
        effect->setOpacity(alpha);
    }
}

void View::setTransform(CGAffineTransform transform)
{
    m_transform = transform;
    update();
}

void View::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    update();
}

void View::setHidden(bool hidden)
{
    m_hidden = hidden;
    // A widget without a parent would open as a window of its own if made visible. The flag is
    // kept, and addSubview applies it later.
    if (parentWidget())
        QWidget::setVisible(!hidden);
    applyInteraction();
}

void View::setUserInteractionEnabled(bool on)
{
    m_userInteractionEnabled = on;
    applyInteraction();
}

// Must run after a change to either input. The Qt attribute covers the widget's children too, so
// switching off a view switches off the subviews inside it.
void View::applyInteraction()
{
    // Like the platform's hit-testing: no touches for views that cannot
    // interact or are all but transparent; they fall through to what is below.
    setAttribute(Qt::WA_TransparentForMouseEvents, !m_userInteractionEnabled || m_presentationAlpha < kLeastTouchableAlpha);
}

// Adding a view that is already a child just brings it to the front. As the Qt parent, this view
// then deletes it on its own destruction.
void View::addSubview(View *view)
{
    if (!view)
        return;
    if (view->parentWidget() != this)
        view->setParent(this);
    view->raise();
    // setParent hides a widget, so visibility has to be set again afterwards, following the view's
    // own hidden flag.
    view->QWidget::setVisible(!view->m_hidden);
}

void View::insertSubview(View *view, int index)
{
    // Taken before the view is added, so index counts the old order. With A, B and C, index 1 puts
    // the view beneath B, between A and B. An index out of range leaves it on top, where
    // addSubview raised it.
    const QList<View *> siblings = subviews();
    addSubview(view);
    if (index >= 0 && index < siblings.size() && siblings[index] != view)
        view->stackUnder(siblings[index]);
}

// Afterwards no parent will delete the view, so the caller has to keep or destroy it. m_hidden is
// untouched, and adding the view again shows it as before.
void View::removeFromSuperview()
{
    if (!parentWidget())
        return;
    QWidget::setVisible(false);
    setParent(nullptr);
}

void View::bringSubviewToFront(View *view)
{
    if (view && view->parentWidget() == this)
        view->raise();
}

// Null also when the parent is a plain QWidget and not a View.
View *View::superview() const { return qobject_cast<View *>(parentWidget()); }

// Back to front, since Qt reorders its child list when widgets are raised or stacked. Plain Qt
// children, such as the editor inside a text field, are left out.
QList<View *> View::subviews() const { return findChildren<View *>(QString(), Qt::FindDirectChildrenOnly); }

// A null view means the coordinates of this view's window.
CGPoint View::convertPointToView(CGPoint point, const View *view) const
{
    const QPointF global = mapToGlobal(QPointF(point.x, point.y));
    const QPointF local = view ? view->mapFromGlobal(global) : window()->mapFromGlobal(global);
    return {float(local.x()), float(local.y())};
}

// Moving the origin is enough, because child widgets are only offset from one another, never
// scaled.
CGRect View::convertRectToView(CGRect rect, const View *view) const
{
    const CGPoint origin = convertPointToView(rect.origin, view);
    return {origin, rect.size};
}

// Lays out at once, inside the caller's call, rather than marking the view for later.
void View::setNeedsLayout() { layoutSubviews(); }

void View::autoresizeSubviews(CGSize oldSize, CGSize newSize)
{
    for (View *child : subviews()) {
        const unsigned m = child->m_autoresizingMask;
        if (m == UIViewAutoresizingNone)
            continue;
        // Starts from the child's set frame, not the one on screen, so a resize during an
        // animation builds on the target. Both axes go into one setFrame, which carries the change
        // on to the child's own subviews.
        CGRect f = child->m_frame;
        resizeAxis(f.origin.x, f.size.width, oldSize.width, newSize.width, m & UIViewAutoresizingFlexibleLeftMargin,
                   m & UIViewAutoresizingFlexibleWidth, m & UIViewAutoresizingFlexibleRightMargin);
        resizeAxis(f.origin.y, f.size.height, oldSize.height, newSize.height, m & UIViewAutoresizingFlexibleTopMargin,
                   m & UIViewAutoresizingFlexibleHeight, m & UIViewAutoresizingFlexibleBottomMargin);
        child->setFrame(f);
    }
}

void View::drawRect(CGContext &, CGRect) {}

void View::paintEvent(QPaintEvent *)
{
    if (m_backgroundColor.alpha() == 0 && !m_customDrawing)
        return;
    QPainter painter(this);
    if (m_backgroundColor.alpha() != 0)
        painter.fillRect(rect(), m_backgroundColor);
    if (!m_customDrawing || width() <= 0 || height() <= 0)
        return;
    // Drawn at the screen's pixels, not the points': a phone's points are
    // several pixels each.
    const qreal ratio = std::max<qreal>(1, painter.deviceTransform().m11());
    QImage image(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    // Lets painter work in points again: a view of 100 by 40 at ratio 2 has an image of 200 by 80
    // pixels, drawn back at 100 by 40.
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        // The context writes straight into the image's memory, and the block ends its life before
        // the image is painted.
        auto ctx = CGContext::createBitmap(image.bits(), image.width(), image.height(), int(image.bytesPerLine()),
                                           PixelFormat::ARGBPremultiplied32);
        if (!ctx)
            return;
        // UIKit drawing: origin at the top left, y down.
        ctx->translateCTM(0, float(image.height()));
        // Scales after the shift above. For a view 40 high at ratio 2, y 0 lands on 80, the top of
        // a bitmap that counts from the bottom, and y 40 lands on 0.
        ctx->scaleCTM(float(ratio), float(-ratio));
        drawRect(*ctx, bounds());
    }
    painter.drawImage(QPointF(0, 0), image);
}

// Positions are kept in window coordinates, so they stay comparable if the view moves under the
// pointer. Call it once per event, as it overwrites m_lastTouch, the next touch's previous
// position.
TouchSet View::touchesFor(QMouseEvent *event, UITouchPhase phase)
{
    const QPointF position = mapTo(window(), event->position());
    Touch touch(this, position, Clock::current().nowMs() / 1000.0, phase, 1);
    touch.setPrevious(phase == UITouchPhase::Began ? position : m_lastTouch);
    m_lastTouch = position;
    return {touch};
}

// Returns whether the touch was taken. Handlers have no result of their own: the default ones
// reach passTouchesOn, which sets the flag, while an override that does not call them counts as
// having taken it.
bool View::deliverTouches(TouchStep step, const TouchSet &touches)
{
    m_touchPassed = false;
    switch (step) {
    case TouchStep::Began:
        touchesBegan(touches);
        break;
    case TouchStep::Moved:
        touchesMoved(touches);
        break;
    case TouchStep::Ended:
        touchesEnded(touches);
        break;
    case TouchStep::Cancelled:
        touchesCancelled(touches);
        break;
    }
    return !m_touchPassed;
}

void View::passTouchesOn(TouchStep step, const TouchSet &touches)
{
    // The controller is asked from its root view alone, so a touch on a nested view gets there by
    // climbing through the parents first.
    if (m_viewController && m_viewController->view() == this) {
        if (m_viewController->handleTouches(int(step), touches))
            return;
    }
    m_touchPassed = true;
}

void View::tapFromKeyboard(CGPoint point)
{
    const QPointF position = mapTo(window(), QPointF(point.x, point.y));
    const double now = Clock::current().nowMs() / 1000.0;
    const QPointer<View> alive(this);
    deliverTouches(TouchStep::Began, {Touch(this, position, now, UITouchPhase::Began, 1)});
    // The first handler may delete this view, for example by closing its screen, hence the guard
    // before the second step.
    if (alive)
        deliverTouches(TouchStep::Ended, {Touch(this, position, now, UITouchPhase::Ended, 1)});
}

void View::touchesBegan(const TouchSet &touches) { passTouchesOn(TouchStep::Began, touches); }
void View::touchesMoved(const TouchSet &touches) { passTouchesOn(TouchStep::Moved, touches); }
void View::touchesEnded(const TouchSet &touches) { passTouchesOn(TouchStep::Ended, touches); }
void View::touchesCancelled(const TouchSet &touches) { passTouchesOn(TouchStep::Cancelled, touches); }

void View::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Set even if the press is then passed on, because Qt keeps sending the moves and the release
    // to the widget first pressed, and each must be offered again.
    m_tracking = true;
    if (!deliverTouches(TouchStep::Began, touchesFor(event, UITouchPhase::Began)))
        event->ignore();
}

void View::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_tracking) {
        event->ignore();
        return;
    }
    if (!deliverTouches(TouchStep::Moved, touchesFor(event, UITouchPhase::Moved)))
        event->ignore();
}

void View::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_tracking || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Cleared before delivery: if the handler hides the view, hideEvent must not add a cancel to a
    // touch that has ended.
    m_tracking = false;
    if (!deliverTouches(TouchStep::Ended, touchesFor(event, UITouchPhase::Ended)))
        event->ignore();
}

// A view hidden in mid-touch may never see the release, so the touch is cancelled here, at its
// last known position because a hide event carries none.
void View::hideEvent(QHideEvent *event)
{
    if (m_tracking) {
        m_tracking = false;
        Touch touch(this, m_lastTouch, Clock::current().nowMs() / 1000.0, UITouchPhase::Cancelled, 1);
        deliverTouches(TouchStep::Cancelled, {touch});
    }
    QWidget::hideEvent(event);
}

QFont widgetFont(const UIFont &font)
{
    QFont f = font.qfont();
    // The point size is used as a pixel size. Qt requires more than 0, so 0.3 becomes 1.
    f.setPixelSize(std::max(1, int(std::lround(font.pointSize()))));
    return f;
}

} // namespace tw
