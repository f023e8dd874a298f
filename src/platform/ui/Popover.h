#pragma once
// A screen shown in a box pointing at a rectangle (pad). A click outside the
// box asks the delegate, then dismisses the popover and tells the delegate
// once; dismissing from code tells no one, as on the platform. The box
// takes the keyboard focus while it shows, and gives it back to the
// control that had it when the popover went up.
#include "platform/ui/KeyFocus.h"
#include "platform/ui/ViewController.h"

namespace tw {

class PopoverController;

enum UIPopoverArrowDirection : unsigned {
    UIPopoverArrowDirectionUp = 1 << 0,
    UIPopoverArrowDirectionDown = 1 << 1,
    UIPopoverArrowDirectionLeft = 1 << 2,
    UIPopoverArrowDirectionRight = 1 << 3,
    UIPopoverArrowDirectionAny = 0xf,
};

class PopoverControllerDelegate {
public:
    virtual ~PopoverControllerDelegate() = default;
    virtual bool popoverControllerShouldDismissPopover(PopoverController *) { return true; }
    virtual void popoverControllerDidDismissPopover(PopoverController *) {}
};

class PopoverController {
public:
    explicit PopoverController(ViewControllerPtr content);
    ~PopoverController();
    PopoverController(const PopoverController &) = delete;
    PopoverController &operator=(const PopoverController &) = delete;

    ViewControllerPtr contentViewController() const { return m_content; }
    void setContentViewController(ViewControllerPtr content, bool animated = false);
    // The content's own popover size unless set here.
    CGSize popoverContentSize() const;
    void setPopoverContentSize(CGSize size, bool animated = false);
    PopoverControllerDelegate *delegate() const { return m_delegate; }
    void setDelegate(PopoverControllerDelegate *delegate) { m_delegate = delegate; }

    // rect is in view's coordinates; the arrow takes the first allowed
    // direction for which the box fits the window.
    void presentPopoverFromRect(CGRect rect, View *view, unsigned arrowDirections, bool animated);
    void dismissPopoverAnimated(bool animated);
    bool isPopoverVisible() const { return m_box != nullptr; }
    UIPopoverArrowDirection popoverArrowDirection() const { return m_arrow; }
    // The box in window coordinates.
    CGRect popoverFrame() const;

    // The popovers on show, oldest first.
    static QList<PopoverController *> visiblePopovers();
    // A key of a desktop keyboard: Escape as a click outside the box,
    // Return for the content's default button. False when nothing acted.
    bool answerKey(int key);
    // Whether layer, a view of the window, is the popover's box or the shield around it.
    bool isShownIn(const QWidget *layer) const { return layer && (layer == m_box || layer == m_shield); }

private:
    void outsideTouched();
    void close(bool animated, bool tellDelegate);

    ViewControllerPtr m_content;
    CGSize m_size = CGSizeZero;
    PopoverControllerDelegate *m_delegate = nullptr;
    QPointer<View> m_shield;
    QPointer<View> m_box;
    UIPopoverArrowDirection m_arrow = UIPopoverArrowDirectionUp;
    FocusReturn m_opener;
};

} // namespace tw
