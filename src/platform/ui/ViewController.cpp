/*
 * Gives each screen its lazily loaded root view, its appearance, rotation, key and touch calls,
 * and the showing and dismissing of modal screens. Presenting and dismissing both fill a
 * Transition and hand it to runTransition, which puts the will and did calls around the movement.
 * Modal state sits on the topmost container: m_presented holds the shown screen, m_presentation
 * draws it, and m_presenting points back without owning. Life-cycle calls go down through
 * visibleChildren(), own hook first, while keys come up, children first.
 */
#include "platform/ui/ViewController.h"

#include "platform/core/LocalizedStrings.h"
#include "platform/core/Logging.h"

#include "platform/ui/ModalPresentation.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/Transition.h"
#include "platform/ui/Window.h"

#include <QDebug>

namespace tw {

// Empty screens and steps are skipped, so a sheet can leave its presenter out of the calls. With
// animation the second half comes later from the clock, otherwise everything has run by the time
// this returns.
void runTransition(Transition t)
{
    if (t.leaving)
        t.leaving->sendViewWillDisappear(t.animated);
    if (t.arriving)
        t.arriving->sendViewWillAppear(t.animated);
    // The copy of t keeps both screens alive until the clock calls back, even if their other
    // holders let go meanwhile.
    auto done = [t](bool) {
        // The state is settled before the did calls: after a dismissal m_presented is already
        // empty, so viewDidDisappear or the completion may present another screen.
        if (t.finish)
            t.finish();
        if (t.leaving)
            t.leaving->sendViewDidDisappear(t.animated);
        if (t.arriving)
            t.arriving->sendViewDidAppear(t.animated);
        if (t.completion)
            t.completion();
    };
    if (t.animated) {
        if (t.prepare)
            t.prepare();
        // animate runs at once inside an animation block, which records its changes; only done
        // waits for the clock, even when animations are switched off.
        View::animateWithDuration(kTransitionSeconds, t.animate, done);
    } else {
        // prepare is left out, since a starting position matters only to a movement.
        if (t.animate)
            t.animate();
        done(true);
    }
}

ViewController::ViewController() = default;

// The presentation goes first, while the view still exists. A view inside another widget is left
// to that parent and only loses its link, so touches no longer reach a dead controller.
ViewController::~ViewController()
{
    m_presentation.reset();
    if (m_view && !m_view->parentWidget())
        delete m_view.data();
    else if (m_view)
        m_view->setViewController(nullptr);
}

View *ViewController::view()
{
    // m_loading stops a loadView() that calls view() from recursing; it gets null until it has set
    // a view. The flag is cleared before viewDidLoad(), where view() works normally. If the view
    // is destroyed elsewhere, m_view turns null and the next call loads again.
    if (!m_view && !m_loading) {
        m_loading = true;
        loadView();
        // Covers an override of loadView() that set no view.
        if (!m_view)
            setView(new View(Device::applicationFrame()));
        m_loading = false;
        viewDidLoad();
    }
    return m_view;
}

void ViewController::loadView()
{
    auto *view = new View(Device::applicationFrame());
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    setView(view);
}

// The old view is unlinked but not deleted here. After setView(nullptr) the next view() loads
// afresh.
void ViewController::setView(View *view)
{
    if (m_view == view)
        return;
    if (m_view)
        m_view->setViewController(nullptr);
    m_view = view;
    if (view)
        view->setViewController(this);
}

// Overwrites the navigation item's title too, so a different bar title must be set afterwards.
void ViewController::setTitle(const QString &title)
{
    m_title = title;
    m_navigationItem.setTitle(title);
}

void ViewController::setToolbarItems(const QList<BarButtonItemPtr> &items, bool)
{
    m_toolbarItems = items;
    if (NavigationController *nav = navigationController())
        nav->updateBars();
}

// The search starts at the parent, so a navigation controller does not find itself and the nearest
// one wins. Presenting sets no parent, so it does not cross from a modal screen to its presenter.
NavigationController *ViewController::navigationController() const
{
    for (ViewController *p = m_parent; p; p = p->m_parent) {
        if (auto *nav = qobject_cast<NavigationController *>(p))
            return nav;
    }
    return nullptr;
}

SplitViewController *ViewController::splitViewController() const
{
    for (ViewController *p = m_parent; p; p = p->m_parent) {
        if (auto *split = qobject_cast<SplitViewController *>(p))
            return split;
    }
    return nullptr;
}

// A screen inside containers presents through the outermost one. A presented screen without a
// parent is its own root and can present a further screen.
ViewController *ViewController::presentationRoot()
{
    ViewController *root = this;
    while (root->m_parent)
        root = root->m_parent;
    return root;
}

ViewController *ViewController::presentedViewController() const
{
    return const_cast<ViewController *>(this)->presentationRoot()->m_presented.get();
}

bool ViewController::isPresentedAsSheet() const
{
    return Device::isPad() &&
        (m_presentationStyle == UIModalPresentationStyle::FormSheet ||
         m_presentationStyle == UIModalPresentationStyle::PageSheet);
}

// A refused call only logs: the completion is not called and the controller is not kept.
void ViewController::presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                                           std::function<void()> completion)
{
    ViewController *root = presentationRoot();
    Window *window = Window::keyWindow();
    if (!controller || root->m_presented || !window) {
        qCWarning(lcUi, "ViewController: a screen is already presented here, or there is no window to present in");
        return;
    }
    root->m_presented = controller;
    controller->m_presenting = root;
    const bool sheet = controller->isPresentedAsSheet();
    // Read before the transition, whose will-disappear call clears m_appeared. A root that is not
    // on screen gets no disappear calls.
    const bool rootShown = root->m_appeared;
    root->m_presentation = std::make_unique<ModalPresentation>(*window, *controller, rootShown);
    ModalPresentation *presentation = root->m_presentation.get();
    Transition t;
    // A form sheet on the phone has sheet false, so there the root does leave.
    t.leaving = sheet || !rootShown ? nullptr : root->shared_from_this();
    t.arriving = controller;
    t.animated = animated;
    t.prepare = [presentation] { presentation->prepareIn(); };
    t.animate = [presentation] { presentation->animateIn(); };
    // The root is hidden only after the movement, so it stays visible beneath the arriving screen
    // until covered.
    t.finish = [root, sheet] {
        if (!sheet && root->m_view)
            root->m_view->setHidden(true);
    };
    t.completion = std::move(completion);
    runTransition(std::move(t));
}

void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion)
{
    ViewController *root = presentationRoot();
    // With nothing presented here, the request goes to the presenter, which then dismisses this
    // screen. Without a presenter either, nothing happens and the completion is not called.
    if (!root->m_presented) {
        if (root->m_presenting)
            root->m_presenting->dismissViewControllerAnimated(animated, std::move(completion));
        return;
    }
    auto controller = root->m_presented;
    // Screens stacked on top go first, without animation and so within this call. If A presents B
    // and B presents C, dismissing from A removes C at once and then moves B out.
    if (controller->presentationRoot()->m_presented)
        controller->dismissViewControllerAnimated(false);
    const bool sheet = controller->isPresentedAsSheet();
    // Shown again before the movement, so that it is there to be uncovered.
    if (!sheet && root->m_view)
        root->m_view->setHidden(false);
    ModalPresentation *presentation = root->m_presentation.get();
    Transition t;
    t.leaving = controller;
    // The presenter gets appear calls only if the presentation took it off screen: not under a
    // sheet, nor if it was not showing then.
    t.arriving = sheet || !presentation->presenterShown() ? nullptr : root->shared_from_this();
    t.animated = animated;
    t.animate = [presentation] { presentation->animateOut(); };
    t.finish = [root, controller] {
        controller->m_presenting = nullptr;
        // A second dismissal during the animation ends here too; by then m_presented is empty or
        // another screen, which must stay.
        if (root->m_presented == controller) {
            // Copied out because the presentation is destroyed next; focus returns only once the
            // modal screen has been let go.
            FocusReturn opener = root->m_presentation->opener();
            root->m_presentation.reset();
            root->m_presented.reset();
            opener.restore();
        }
    };
    t.completion = std::move(completion);
    runTransition(std::move(t));
}

// Overrides must call this, or m_editing and the button's title stay behind.
void ViewController::setEditing(bool editing, bool)
{
    m_editing = editing;
    if (m_editItem) {
        m_editItem->setTitle(editing ? QStringLiteral("Done") : QStringLiteral("Edit"));
        m_editItem->setStyle(editing ? UIBarButtonItemStyle::Done : UIBarButtonItemStyle::Bordered);
    }
}

BarButtonItemPtr ViewController::editButtonItem()
{
    if (!m_editItem) {
        m_editItem = std::make_shared<BarButtonItem>(UIBarButtonSystemItem::Edit, [this] { setEditing(!m_editing, true); });
        // Brings a new item in line with editing that began before it existed. The call is
        // virtual, so an override runs as well, with the unchanged value.
        setEditing(m_editing, false);
    }
    return m_editItem;
}

namespace {

bool isDefaultItem(const BarButtonItemPtr &item)
{
    if (!item || !item->isEnabled())
        return false;
    // For a system item its kind decides and the style is ignored.
    if (item->isSystemItem())
        return item->systemItem() == UIBarButtonSystemItem::Done || item->systemItem() == UIBarButtonSystemItem::Save;
    return item->style() == UIBarButtonItemStyle::Done;
}

// A custom item merely titled Done does not count.
bool isDoneItem(const BarButtonItemPtr &item)
{
    return item && item->isEnabled() && item->isSystemItem() && item->systemItem() == UIBarButtonSystemItem::Done;
}

// The system Cancel item, or an item a person reads as one.
bool isCancelItem(const BarButtonItemPtr &item)
{
    if (!item || !item->isEnabled())
        return false;
    if (item->isSystemItem())
        return item->systemItem() == UIBarButtonSystemItem::Cancel;
    // Compared in the current language, so the item's title must come from the same localized
    // string.
    return item->title() == localizedString(QStringLiteral("Cancel"));
}

// Taps the first of the screen's bar buttons that is.
bool tapBarItem(NavigationItem &navigation, bool (*is)(const BarButtonItemPtr &))
{
    // The right item wins when both match. The list holds its own shared pointers, so an item
    // outlives an action that replaces the bar's buttons.
    for (const BarButtonItemPtr &item : {navigation.rightBarButtonItem(), navigation.leftBarButtonItem()}) {
        if (is(item)) {
            item->trigger();
            return true;
        }
    }
    return false;
}

} // namespace

bool ViewController::returnKeyPressed()
{
    // The screen's own bar is tried only when no visible child acted, so one key press triggers at
    // most one button.
    return childTakesKey(&ViewController::returnKeyPressed) || tapBarItem(m_navigationItem, isDefaultItem);
}

bool ViewController::escapeKeyPressed()
{
    return childTakesKey(&ViewController::escapeKeyPressed) || tapBarItem(m_navigationItem, isCancelItem);
}

bool ViewController::doneKeyPressed()
{
    return childTakesKey(&ViewController::doneKeyPressed) || tapBarItem(m_navigationItem, isDoneItem);
}

bool ViewController::childTakesKey(bool (ViewController::*key)())
{
    const QList<ViewController *> children = visibleChildren();
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        // Calling through the member pointer still reaches a child's override. The loop ends at
        // the first taker, so children removed by its action are not touched.
        if (((*it)->*key)())
            return true;
    }
    return false;
}

bool ViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation)
{
    return orientation == UIInterfaceOrientation::Portrait;
}

void ViewController::sendViewWillAppear(bool animated)
{
    // Loads the view first, so viewDidLoad() comes before viewWillAppear().
    view();
    viewWillAppear(animated);
    for (ViewController *child : visibleChildren())
        child->sendViewWillAppear(animated);
}

void ViewController::sendViewDidAppear(bool animated)
{
    // Set before the hook, so isAppeared() is already true inside viewDidAppear().
    m_appeared = true;
    viewDidAppear(animated);
    for (ViewController *child : visibleChildren())
        child->sendViewDidAppear(animated);
}

void ViewController::sendViewWillDisappear(bool animated)
{
    // Cleared before the hook: a screen presented from viewWillDisappear() finds this one no
    // longer shown.
    m_appeared = false;
    viewWillDisappear(animated);
    for (ViewController *child : visibleChildren())
        child->sendViewWillDisappear(animated);
}

void ViewController::sendViewDidDisappear(bool animated)
{
    viewDidDisappear(animated);
    for (ViewController *child : visibleChildren())
        child->sendViewDidDisappear(animated);
}

void ViewController::sendWillRotate(UIInterfaceOrientation to, double duration)
{
    willRotateToInterfaceOrientation(to, duration);
    for (ViewController *child : visibleChildren())
        child->sendWillRotate(to, duration);
    // Unlike the appearance calls, rotation also goes on to the modal screen. Only the presenting
    // root holds m_presented, so that screen is told once, after the children.
    if (m_presented)
        m_presented->sendWillRotate(to, duration);
}

void ViewController::sendWillAnimateRotation(UIInterfaceOrientation to, double duration)
{
    willAnimateRotationToInterfaceOrientation(to, duration);
    for (ViewController *child : visibleChildren())
        child->sendWillAnimateRotation(to, duration);
    if (m_presented)
        m_presented->sendWillAnimateRotation(to, duration);
}

void ViewController::sendDidRotate(UIInterfaceOrientation from)
{
    didRotateFromInterfaceOrientation(from);
    for (ViewController *child : visibleChildren())
        child->sendDidRotate(from);
    if (m_presented)
        m_presented->sendDidRotate(from);
}

bool ViewController::handleTouches(int step, const TouchSet &touches)
{
    // The default touch hooks set this flag, so an override that does not call them counts as
    // having taken the touch. False tells the caller that nobody here did.
    m_touchPassed = false;
    switch (step) {
    // The numbers follow the order of View::TouchStep: Began 0, Moved 1, Ended 2, and Cancelled 3
    // falls to the default.
    case 0:
        touchesBegan(touches);
        break;
    case 1:
        touchesMoved(touches);
        break;
    case 2:
        touchesEnded(touches);
        break;
    default:
        touchesCancelled(touches);
        break;
    }
    return !m_touchPassed;
}

} // namespace tw
