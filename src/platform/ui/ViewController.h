#pragma once
// A screen: its root view, loaded on first use, and the life-cycle calls in
// the platform's order.
//
// - view() loads the view once: loadView(), then viewDidLoad().
// - Appearing and disappearing come in pairs of will/did; in a change of
//   screens the leaving screen's will comes first, then the arriving
//   screen's will, then (after the transition, on Clock::current() when
//   animated) the leaving screen's did, then the arriving screen's did. A
//   container gets each call before its visible children.
// - A modal screen shown full screen (always on phone) makes its presenter
//   disappear; a form sheet or page sheet on pad does not.
// - Rotation: willRotate, the new layout, willAnimateRotation, didRotate,
//   for the visible screens, when the top screen allows the orientation.
//
// Controllers are held by shared pointer: containers and presenters keep
// the screens they show.
#include "platform/core/Device.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/KeyFocus.h"
#include "platform/ui/View.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

namespace tw {

class NavigationController;
class SplitViewController;
class Window;

enum class UIModalPresentationStyle { FullScreen = 0, PageSheet = 1, FormSheet = 2, CurrentContext = 3 };
enum class UIModalTransitionStyle { CoverVertical = 0, FlipHorizontal = 1, CrossDissolve = 2, PartialCurl = 3 };

class ViewController : public QObject, public std::enable_shared_from_this<ViewController> {
    Q_OBJECT
public:
    ViewController();
    ~ViewController() override;

    View *view();
    bool isViewLoaded() const { return m_view != nullptr; }
    // For loadView(): the root view; the controller owns it.
    void setView(View *view);

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    NavigationItem &navigationItem() { return m_navigationItem; }

    // Shown in the navigation controller's toolbar while this screen is on top.
    QList<BarButtonItemPtr> toolbarItems() const { return m_toolbarItems; }
    void setToolbarItems(const QList<BarButtonItemPtr> &items, bool animated = false);

    // Containers.
    ViewController *parentViewController() const { return m_parent; }
    NavigationController *navigationController() const;
    SplitViewController *splitViewController() const;
    virtual QList<ViewController *> childViewControllers() const { return {}; }

    // Modal presentation (on pad as the style says, on phone always full screen).
    UIModalPresentationStyle modalPresentationStyle() const { return m_presentationStyle; }
    void setModalPresentationStyle(UIModalPresentationStyle style) { m_presentationStyle = style; }
    UIModalTransitionStyle modalTransitionStyle() const { return m_transitionStyle; }
    void setModalTransitionStyle(UIModalTransitionStyle style) { m_transitionStyle = style; }
    void presentViewController(std::shared_ptr<ViewController> controller, bool animated, std::function<void()> completion = {});
    void presentModalViewController(std::shared_ptr<ViewController> controller, bool animated)
    {
        presentViewController(std::move(controller), animated);
    }
    // Dismisses the screen this one presents, or this one when it presents none.
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});
    void dismissModalViewControllerAnimated(bool animated) { dismissViewControllerAnimated(animated); }
    ViewController *presentedViewController() const;
    ViewController *modalViewController() const { return presentedViewController(); }
    ViewController *presentingViewController() const { return m_presenting; }
    // Whether the presentation leaves the presenter on screen (sheets on pad).
    bool isPresentedAsSheet() const;

    CGSize contentSizeForViewInPopover() const { return m_popoverSize; }
    void setContentSizeForViewInPopover(CGSize size) { m_popoverSize = size; }

    bool isEditing() const { return m_editing; }
    virtual void setEditing(bool editing, bool animated);
    // An Edit/Done item that toggles editing.
    BarButtonItemPtr editButtonItem();

    UIInterfaceOrientation interfaceOrientation() const { return Device::orientation(); }
    // Portrait only unless a screen says otherwise.
    virtual bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation);

    // Whether the screen is on screen (between its did-appear and will-disappear).
    bool isAppeared() const { return m_appeared; }

    // The keys of a desktop keyboard that no view took: Return takes the
    // screen's default button, Escape cancels or goes back. Each answers
    // whether the screen acted. By default the visible children are asked
    // first, the last (the detail, the top) first; then Return taps the
    // enabled bar button of the Done style (or a Done or Save item) and
    // Escape the enabled Cancel item (a system one, or one titled Cancel).
    virtual bool returnKeyPressed();
    virtual bool escapeKeyPressed();
    // Escape on a presented screen that escapeKeyPressed left unanswered:
    // the enabled system Done item, a sheet's one way out when it has no
    // Cancel. The visible children are asked first, as above.
    bool doneKeyPressed();

    // Life cycle as the containers and the window send it: own call first,
    // then the visible children's.
    void sendViewWillAppear(bool animated);
    void sendViewDidAppear(bool animated);
    void sendViewWillDisappear(bool animated);
    void sendViewDidDisappear(bool animated);
    void sendWillRotate(UIInterfaceOrientation to, double duration);
    void sendWillAnimateRotation(UIInterfaceOrientation to, double duration);
    void sendDidRotate(UIInterfaceOrientation from);

    // The view's default touch handling ends here.
    bool handleTouches(int step, const TouchSet &touches);

    // Set by containers.
    void setParentViewController(ViewController *parent) { m_parent = parent; }

protected:
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool) {}
    virtual void viewDidAppear(bool) {}
    virtual void viewWillDisappear(bool) {}
    virtual void viewDidDisappear(bool) {}
    virtual void willRotateToInterfaceOrientation(UIInterfaceOrientation, double) {}
    virtual void willAnimateRotationToInterfaceOrientation(UIInterfaceOrientation, double) {}
    virtual void didRotateFromInterfaceOrientation(UIInterfaceOrientation) {}
    virtual void touchesBegan(const TouchSet &) { m_touchPassed = true; }
    virtual void touchesMoved(const TouchSet &) { m_touchPassed = true; }
    virtual void touchesEnded(const TouchSet &) { m_touchPassed = true; }
    virtual void touchesCancelled(const TouchSet &) { m_touchPassed = true; }
    // The children the appearance and rotation calls go on to.
    virtual QList<ViewController *> visibleChildren() const { return {}; }

private:
    // Whether a visible child, the last first, takes the key.
    bool childTakesKey(bool (ViewController::*key)());
    friend class ModalPresentation;
    friend class NavigationController;
    ViewController *presentationRoot();

    QPointer<View> m_view;
    bool m_loading = false;
    QString m_title;
    NavigationItem m_navigationItem;
    ViewController *m_parent = nullptr;
    ViewController *m_presenting = nullptr;
    std::shared_ptr<ViewController> m_presented;
    std::unique_ptr<class ModalPresentation> m_presentation;
    UIModalPresentationStyle m_presentationStyle = UIModalPresentationStyle::FullScreen;
    UIModalTransitionStyle m_transitionStyle = UIModalTransitionStyle::CoverVertical;
    CGSize m_popoverSize = CGSizeMake(320, 1100);
    bool m_editing = false;
    BarButtonItemPtr m_editItem;
    QList<BarButtonItemPtr> m_toolbarItems;
    bool m_appeared = false;
    bool m_touchPassed = false;
    FocusReturn m_coveredFocus; // the control that had the focus when a screen was pushed over this one
};

using ViewControllerPtr = std::shared_ptr<ViewController>;

} // namespace tw
