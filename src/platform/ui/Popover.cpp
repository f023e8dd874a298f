/*
 * Puts a controller's view in a bordered box over the key window, above a catcher for touches
 * elsewhere, and takes both down again. A non-null m_box is what makes the popover count as
 * visible. Presenting closes an earlier showing, picks a side of the anchor, then fades the box
 * in. Escape, outside touches, calls from code and destruction all end in close(), but only the
 * first two involve the delegate.
 */
#include "platform/ui/Popover.h"

#include "platform/ui/Panel.h"
#include "platform/ui/Transition.h"
#include "platform/ui/Window.h"

namespace tw {

namespace {

constexpr float kArrow = 13;
constexpr float kBorder = 8;

// Plain pointers, not owned, so a controller must take itself out before it dies.
QList<PopoverController *> shown;

} // namespace

PopoverController::PopoverController(ViewControllerPtr content) : m_content(std::move(content)) {}

PopoverController::~PopoverController()
{
    m_opener = {}; // the screen holding the popover goes: nothing to give back to
    close(false, false);
    // Once the window has deleted the box, m_box is null and close() returns early, which would
    // leave this pointer in the list.
    shown.removeAll(this);
}

QList<PopoverController *> PopoverController::visiblePopovers() { return shown; }

bool PopoverController::answerKey(int key)
{
    if (!m_box)
        return false;
    if (key == Qt::Key_Escape) {
        outsideTouched();
        return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        return m_content && m_content->returnKeyPressed();
    return false;
}

void PopoverController::setContentViewController(ViewControllerPtr content, bool)
{
    const bool visible = isPopoverVisible();
    if (visible) {
        m_content->view()->removeFromSuperview();
    }
    m_content = std::move(content);
    if (visible && m_content) {
        m_box->addSubview(m_content->view());
        const CGSize size = popoverContentSize();
        m_content->view()->setFrame(CGRectMake(kBorder, kBorder, size.width, size.height));
    }
}

CGSize PopoverController::popoverContentSize() const
{
    // Both sides must be positive to count: 300 by 0 falls back to the content's size.
    if (m_size.width > 0 && m_size.height > 0)
        return m_size;
    return m_content ? m_content->contentSizeForViewInPopover() : CGSizeMake(320, 480);
}

void PopoverController::setPopoverContentSize(CGSize size, bool) { m_size = size; }

CGRect PopoverController::popoverFrame() const { return m_box ? m_box->frame() : CGRectZero; }

void PopoverController::presentPopoverFromRect(CGRect rect, View *view, unsigned arrowDirections, bool animated)
{
    Window *window = Window::keyWindow();
    if (!window || !m_content)
        return;
    // Comes before take(), because close() calls restore() on the same m_opener.
    close(false, false);
    m_opener.take();
    const CGRect anchor = view ? view->convertRectToView(rect, window) : rect;
    const CGRect space = window->bounds();
    const float top = Device::applicationFrame().origin.y;
    CGSize size = popoverContentSize();
    // The box never leaves the window below the status bar, where one shows.
    size.width = std::min(size.width, space.size.width - 2 * kBorder - 10);
    // In a window 768 high with top at 20, the content gets at most 768 - 20 - 16 - 13 - 10 = 709.
    size.height = std::min(size.height, space.size.height - top - 2 * kBorder - kArrow - 10);
    const float bw = size.width + 2 * kBorder, bh = size.height + 2 * kBorder;
    // The direction is where the arrow points, so the box lies on the opposite side: up puts it
    // beneath the anchor.
    auto place = [&](UIPopoverArrowDirection d) {
        float x = 0, y = 0;
        switch (d) {
        case UIPopoverArrowDirectionUp:
            x = CGRectGetMidX(anchor) - bw / 2;
            y = CGRectGetMaxY(anchor) + kArrow;
            break;
        case UIPopoverArrowDirectionDown:
            x = CGRectGetMidX(anchor) - bw / 2;
            y = CGRectGetMinY(anchor) - kArrow - bh;
            break;
        case UIPopoverArrowDirectionLeft:
            x = CGRectGetMaxX(anchor) + kArrow;
            y = CGRectGetMidY(anchor) - bh / 2;
            break;
        default:
            x = CGRectGetMinX(anchor) - kArrow - bw;
            y = CGRectGetMidY(anchor) - bh / 2;
            break;
        }
        return CGRectMake(x, y, bw, bh);
    };
    auto fits = [&](CGRect r) {
        return r.origin.x >= 0 && r.origin.y >= top && CGRectGetMaxX(r) <= space.size.width &&
            CGRectGetMaxY(r) <= space.size.height;
    };
    m_arrow = UIPopoverArrowDirectionUp;
    bool found = false;
    for (UIPopoverArrowDirection d :
         {UIPopoverArrowDirectionUp, UIPopoverArrowDirectionDown, UIPopoverArrowDirectionLeft, UIPopoverArrowDirectionRight}) {
        if ((arrowDirections & d) && fits(place(d))) {
            m_arrow = d;
            found = true;
            break;
        }
    }
    // Nothing fits, so the first allowed direction is taken and the box is pushed inside below.
    // With a 336 by 496 box and an anchor spanning x 100 to 140 and y 50 to 80, up gives x = 120 -
    // 168 = -48 and y = 80 + 13 = 93; the clamp then moves x to 0.
    if (!found) {
        for (UIPopoverArrowDirection d : {UIPopoverArrowDirectionUp, UIPopoverArrowDirectionDown, UIPopoverArrowDirectionLeft,
                                          UIPopoverArrowDirectionRight}) {
            if (arrowDirections & d) {
                m_arrow = d;
                break;
            }
        }
    }
    CGRect box = place(m_arrow);
    box.origin.x = std::clamp(box.origin.x, 0.0f, std::max(0.0f, space.size.width - bw));
    box.origin.y = std::clamp(box.origin.y, top, std::max(top, space.size.height - bh));

    m_shield = new TouchCatcher(space, [this] { outsideTouched(); });
    m_shield->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_box = new Panel(box, QColor(32, 45, 70), QColor(10, 20, 40), 1);
    // Added before the box so that it lies beneath and leaves the box its own touches.
    window->addSubview(m_shield);
    window->addSubview(m_box);
    View *content = m_content->view();
    m_box->addSubview(content);
    content->setAutoresizingMask(UIViewAutoresizingNone);
    content->setFrame(CGRectMake(kBorder, kBorder, size.width, size.height));
    m_box->setFocus(Qt::OtherFocusReason);
    shown << this;
    View *boxView = m_box;
    Transition t;
    t.leaving = nullptr;
    t.arriving = m_content;
    t.animated = animated;
    t.prepare = [boxView] { boxView->setAlpha(0); };
    t.animate = [boxView] { boxView->setAlpha(1); };
    runTransition(std::move(t));
}

void PopoverController::outsideTouched()
{
    if (!m_box || (m_delegate && !m_delegate->popoverControllerShouldDismissPopover(this)))
        return;
    close(false, true);
}

void PopoverController::dismissPopoverAnimated(bool animated) { close(animated, false); }

void PopoverController::close(bool animated, bool tellDelegate)
{
    if (!m_box)
        return;
    QPointer<View> box = m_box;
    QPointer<View> shield = m_shield;
    // Cleared before the transition and the delegate run, so a nested close() returns at once and
    // the popover can be presented again while the old box fades.
    m_box = nullptr;
    m_shield = nullptr;
    shown.removeAll(this);
    if (shield) {
        // deleteLater() waits for the event loop; hiding stops the shield catching touches at
        // once.
        shield->hide();
        shield->deleteLater();
    }
    m_opener.restore();
    ViewControllerPtr content = m_content;
    Transition t;
    t.leaving = content;
    t.arriving = nullptr;
    t.animated = animated;
    t.animate = [box] {
        if (box)
            box->setAlpha(0);
    };
    t.finish = [box, content] {
        // The box would delete the content's view along with its other children, so the view is
        // taken out first. If the content was presented again meanwhile, its view has another
        // parent and stays there.
        if (content && content->isViewLoaded() && content->view()->parentWidget() == box)
            content->view()->removeFromSuperview();
        if (box)
            box->deleteLater();
    };
    runTransition(std::move(t));
    // Told last, when isPopoverVisible() is already false.
    if (tellDelegate && m_delegate)
        m_delegate->popoverControllerDidDismissPopover(this);
}

} // namespace tw
