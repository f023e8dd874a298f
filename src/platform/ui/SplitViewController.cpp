/*
 * Places a master and a detail controller beside each other in landscape and gives the detail the
 * whole view in portrait. layoutColumns does the work and runs on view load, on rotation and when
 * the controllers change. It compares the orientation with m_masterShown to decide whether the
 * delegate must hear of a change. While the master is hidden, the bar button item presents it in a
 * popover instead.
 */
#include "platform/ui/SplitViewController.h"

#include "platform/ui/Popover.h"

namespace tw {

SplitViewController::SplitViewController()
{
    m_masterItem = std::make_shared<BarButtonItem>(QString(), UIBarButtonItemStyle::Bordered, [this] {
        if (m_controllers.size() < 2 || m_masterShown)
            return;
        // Built on the first tap that needs it; until then the delegate is handed a null popover.
        if (!m_popover)
            m_popover = std::make_unique<PopoverController>(m_controllers[0]);
        View *detail = m_controllers[1]->view();
        m_popover->presentPopoverFromRect(CGRectMake(0, 0, 100, 44), detail, UIPopoverArrowDirectionUp, true);
    });
}

SplitViewController::~SplitViewController()
{
    m_popover.reset();
    for (const ViewControllerPtr &c : m_controllers) {
        c->setParentViewController(nullptr);
        if (c->isViewLoaded())
            c->view()->removeFromSuperview();
    }
}

void SplitViewController::setViewControllers(const QList<ViewControllerPtr> &controllers)
{
    for (const ViewControllerPtr &c : m_controllers) {
        c->setParentViewController(nullptr);
        if (c->isViewLoaded())
            c->view()->removeFromSuperview();
    }
    // The old controllers are let go before the new ones are attached, so one that is in both
    // lists ends up with this as its parent.
    m_controllers = controllers;
    for (const ViewControllerPtr &c : m_controllers)
        c->setParentViewController(this);
    if (!m_controllers.isEmpty())
        m_masterItem->setTitle(m_controllers[0]->title());
    if (isViewLoaded())
        layoutColumns();
}

bool SplitViewController::isMasterShown() const { return m_masterShown; }

QList<ViewController *> SplitViewController::childViewControllers() const
{
    QList<ViewController *> list;
    for (const ViewControllerPtr &c : m_controllers)
        list << c.get();
    return list;
}

QList<ViewController *> SplitViewController::visibleChildren() const
{
    QList<ViewController *> list;
    for (int i = 0; i < m_controllers.size(); ++i) {
        if (i != 0 || m_masterShown)
            list << m_controllers[i].get();
    }
    return list;
}

void SplitViewController::loadView()
{
    auto *view = new View(Device::applicationFrame());
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    view->setBackgroundColor(QColor(40, 40, 40));
    // Must precede layoutColumns, which works on view().
    setView(view);
    layoutColumns();
}

// The orientation passed in is ignored: layoutColumns reads Device::orientation(), which must
// already be the new one.
void SplitViewController::willAnimateRotationToInterfaceOrientation(UIInterfaceOrientation, double) { layoutColumns(); }

void SplitViewController::layoutColumns()
{
    if (m_controllers.size() < 2)
        return;
    const CGRect b = view()->bounds();
    const bool showMaster = UIInterfaceOrientationIsLandscape(Device::orientation());
    View *master = m_controllers[0]->view();
    View *detail = m_controllers[1]->view();
    // m_masterShown starts true, so a first layout in portrait reports a hide and one in landscape
    // reports nothing. The flag changes after the call, so a delegate asking isMasterShown() here
    // still gets the old answer.
    if (showMaster != m_masterShown && m_delegate) {
        if (showMaster)
            m_delegate->willShowViewController(this, m_controllers[0].get(), m_masterItem);
        else
            m_delegate->willHideViewController(this, m_controllers[0].get(), m_masterItem, m_popover.get());
    }
    m_masterShown = showMaster;
    if (showMaster) {
        if (m_popover)
            m_popover->dismissPopoverAnimated(false);
        view()->addSubview(master);
        master->setAutoresizingMask(UIViewAutoresizingFlexibleHeight);
        master->setFrame(CGRectMake(0, 0, kMasterWidth, b.size.height));
        // One point stays free between the columns: a view 1024 wide gives the detail x 321 and
        // width 703.
        detail->setFrame(CGRectMake(kMasterWidth + 1, 0, b.size.width - kMasterWidth - 1, b.size.height));
    } else {
        // The master's view may be sitting in the popover; it is removed only if it is still in
        // this view.
        if (master->superview() == view())
            master->removeFromSuperview();
        detail->setFrame(b);
    }
    detail->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    view()->addSubview(detail);
}

} // namespace tw
