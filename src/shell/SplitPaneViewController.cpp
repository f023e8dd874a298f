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
    layoutPanes();
}

void SplitPaneViewController::willRotateToInterfaceOrientation(UIInterfaceOrientation, double)
{
    if (Device::isPad())
        layoutPanes();
}

// The left pane takes the width the right pane leaves, less a one-point
// gap; when the window is resized the left pane grows or shrinks and the
// right one keeps its width at the right edge.
void SplitPaneViewController::layoutPanes()
{
    if (!isViewLoaded())
        return;
    const CGSize size = view()->bounds().size;
    m_left->view()->setFrame(CGRectMake(0, 0, size.width - kRightPaneWidth - kPaneGap, size.height));
    m_right->view()->setFrame(CGRectMake(size.width - kRightPaneWidth, 0, kRightPaneWidth, size.height));
    m_left->view()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_right->view()->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleHeight);
}

} // namespace tw
