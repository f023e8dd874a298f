#include "shell/SplitPaneViewController.h"

namespace tw {

SplitPaneViewController::SplitPaneViewController(ViewControllerPtr left, ViewControllerPtr right)
    : m_left(std::move(left)), m_right(std::move(right))
{
    m_left->setParentViewController(this);
    m_right->setParentViewController(this);
}

SplitPaneViewController::~SplitPaneViewController()
{
    // The panes belong to the home menu and outlive the container.
    for (const ViewControllerPtr &pane : {m_left, m_right}) {
        pane->setParentViewController(nullptr);
        if (pane->isViewLoaded())
            pane->view()->removeFromSuperview();
    }
}

QList<ViewController *> SplitPaneViewController::childViewControllers() const { return {m_left.get(), m_right.get()}; }

QList<ViewController *> SplitPaneViewController::visibleChildren() const { return childViewControllers(); }

void SplitPaneViewController::loadView()
{
    auto *view = new View(Device::applicationFrame());
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    view->setBackgroundColor(QColor(40, 40, 40));
    view->addSubview(m_left->view());
    view->addSubview(m_right->view());
    setView(view);
    layoutPanes(Device::orientation());
}

void SplitPaneViewController::willRotateToInterfaceOrientation(UIInterfaceOrientation orientation, double)
{
    if (Device::isPad())
        layoutPanes(orientation);
}

// The left pane takes the width the right pane leaves, less a one-point gap.
void SplitPaneViewController::layoutPanes(UIInterfaceOrientation orientation)
{
    if (!isViewLoaded())
        return;
    const CGSize screen = Device::screenBounds().size;
    const bool landscape = UIInterfaceOrientationIsLandscape(orientation);
    const float width = landscape ? std::max(screen.width, screen.height) : std::min(screen.width, screen.height);
    const float height = view()->bounds().size.height;
    m_left->view()->setFrame(CGRectMake(0, 0, width - kRightPaneWidth - kPaneGap, height));
    m_right->view()->setFrame(CGRectMake(width - kRightPaneWidth, 0, kRightPaneWidth, height));
    m_left->view()->setAutoresizingMask(UIViewAutoresizingFlexibleHeight);
    m_right->view()->setAutoresizingMask(UIViewAutoresizingFlexibleHeight);
}

} // namespace tw
