#pragma once
// Where a modal screen is shown in the window, and the look of its
// transitions: full screen over the application frame, or on pad a form
// sheet (540 x 620, centred) or page sheet (the portrait width, full height)
// over a dimmed window. Cover-vertical slides, cross-dissolve fades; the
// flip is not drawn (its callbacks still come after the transition). The
// screen takes the keyboard focus; opener() is the control that had it.
#include "platform/graphics/Geometry.h"
#include "platform/ui/KeyFocus.h"

#include <QPointer>

namespace tw {

class View;
class ViewController;
class Window;

class ModalPresentation {
public:
    ModalPresentation(Window &window, ViewController &controller, bool presenterShown);
    ~ModalPresentation();
    ModalPresentation(const ModalPresentation &) = delete;
    ModalPresentation &operator=(const ModalPresentation &) = delete;

    void prepareIn();
    void animateIn();
    void animateOut();
    // Whether the presenter was on screen when this began.
    bool presenterShown() const { return m_presenterShown; }
    // The sheet's frame in the window, or the application frame.
    CGRect targetFrame() const { return m_target; }
    const FocusReturn &opener() const { return m_opener; }

private:
    CGRect offscreen() const;
    // The state before the way in and after the way out.
    void showAway();

    ViewController &m_controller;
    QPointer<View> m_dimmer;
    QPointer<View> m_view;
    CGRect m_target;
    float m_windowHeight;
    bool m_presenterShown;
    FocusReturn m_opener;
};

} // namespace tw
