/*
 * Puts a controller's view into the window, directly or inside a dimming view, and sets the end
 * states of its transitions. Nothing here starts an animation: prepareIn sets the away state,
 * animateIn the shown one, and animateOut goes back to the away state. The destructor takes the
 * view out again.
 */
#include "platform/ui/ModalPresentation.h"

#include "platform/graphics/UIColor.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace tw {

namespace {
constexpr CGSize kFormSheet{540, 620};
}

ModalPresentation::ModalPresentation(Window &window, ViewController &controller, bool presenterShown)
    : m_controller(controller), m_view(controller.view()), m_windowHeight(window.bounds().size.height),
      m_presenterShown(presenterShown)
{
    const CGRect app = Device::applicationFrame();
    if (!controller.isPresentedAsSheet()) {
        m_target = app;
        window.addSubview(m_view);
    } else {
        m_dimmer = new View(window.bounds());
        m_dimmer->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        m_dimmer->setBackgroundColor(UIColor::colorWithWhite(0, 0.5f));
        const CGSize size = controller.modalPresentationStyle() == UIModalPresentationStyle::FormSheet
            ? kFormSheet
            : CGSizeMake(std::min(768.0f, app.size.width), app.size.height);
        // Centred in the application frame: for a frame 768 x 1004 at y 20, a form sheet lies at x
        // 114, y 20 + 192 = 212.
        m_target = CGRectMake(app.origin.x + (app.size.width - size.width) / 2,
                              app.origin.y + (app.size.height - size.height) / 2, size.width, size.height);
        m_view->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                    UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
        window.addSubview(m_dimmer);
        m_dimmer->addSubview(m_view);
    }
    m_view->setFrame(m_target);
    // The keys go to the screen in front, not to a control left focused behind it.
    m_opener.take();
    // Comes after take(), since moving the focus first would lose the control that opener()
    // reports.
    m_view->setFocus(Qt::OtherFocusReason);
}

ModalPresentation::~ModalPresentation()
{
    // The view is taken out before the dimmer is deleted, because a widget deletes its children.
    // Alpha goes back to 1, as a cross-dissolve out leaves it at 0.
    if (m_view) {
        m_view->removeAllAnimations();
        m_view->removeFromSuperview();
        m_view->setAlpha(1);
    }
    delete m_dimmer.data();
}

// Moves the target down until its top meets the window's bottom edge: from y 212 in a window 1024
// high, by 812.
CGRect ModalPresentation::offscreen() const { return CGRectOffset(m_target, 0, m_windowHeight - m_target.origin.y); }

void ModalPresentation::showAway()
{
    switch (m_controller.modalTransitionStyle()) {
    case UIModalTransitionStyle::CoverVertical:
        m_view->setFrame(offscreen());
        break;
    case UIModalTransitionStyle::CrossDissolve:
        m_view->setAlpha(0);
        break;
    default:
        break;
    }
    if (m_dimmer)
        m_dimmer->setAlpha(0);
}

void ModalPresentation::prepareIn() { showAway(); }

void ModalPresentation::animateIn()
{
    // Sets both frame and alpha, so it undoes either style of showAway.
    m_view->setFrame(m_target);
    m_view->setAlpha(1);
    if (m_dimmer)
        m_dimmer->setAlpha(1);
}

void ModalPresentation::animateOut()
{
    // The view may be gone by now, and showAway uses it unchecked.
    if (m_view)
        showAway();
}

} // namespace tw
