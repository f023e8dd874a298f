/*
 * Lays out a file viewer and a list column in one container according to the orientation. loadView
 * puts the viewer in, and viewWillAppear then runs the rotation layout with a zero duration, so
 * that first showing and turning share one path. That layout decides m_column, which
 * visibleChildren and placePrompt read afterwards. Once a turn is over,
 * didRotateFromInterfaceOrientation opens the list or posts the bookmark scroll.
 */
#include "shell/WebDAVSplitBaseViewController.h"

#include "platform/core/LocalizedStrings.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/NotificationNames.h"
#include "platform/ui/MessagePane.h"
#include "shell/PopoverNavigationController.h"
#include "files_ui/WebDAVDounloadViewController.h"
#include "web/ui/WebPageFrame.h"

namespace tw {

WebDAVSplitBaseViewController::~WebDAVSplitBaseViewController()
{
    // The viewer goes with the container, its view first.
    if (const auto &viewer = m_viewer) {
        // The viewer is shared and can outlive the container, so its pointer back to the container
        // is cleared here.
        viewer->setParentViewController(nullptr);
        // isViewLoaded comes first so that teardown does not ask an unloaded viewer for its view;
        // the superview test leaves alone a view that has moved elsewhere.
        if (viewer->isViewLoaded() && viewer->view()->superview() == view())
            viewer->view()->removeFromSuperview();
    }
    if (m_navigation)
        m_navigation->setParentViewController(nullptr);
}

void WebDAVSplitBaseViewController::setWevDAVDownloadViewController(const std::shared_ptr<WebDAVDounloadViewController> &viewer)
{
    m_viewer = viewer;
    if (viewer)
        viewer->setParentViewController(this);
}

void WebDAVSplitBaseViewController::setNavigation(std::shared_ptr<PopoverNavigationController> navigation)
{
    m_navigation = std::move(navigation);
    if (m_navigation)
        m_navigation->setParentViewController(this);
}

bool WebDAVSplitBaseViewController::showsColumn() const { return m_column; }

QList<ViewController *> WebDAVSplitBaseViewController::childViewControllers() const
{
    QList<ViewController *> children;
    if (m_navigation)
        children << m_navigation.get();
    if (const auto &viewer = m_viewer)
        children << viewer.get();
    return children;
}

// Unlike childViewControllers, leaves the navigation stack out while the column is hidden; the
// viewer counts as visible in both orientations.
QList<ViewController *> WebDAVSplitBaseViewController::visibleChildren() const
{
    QList<ViewController *> children;
    if (m_column && m_navigation)
        children << m_navigation.get();
    if (const auto &viewer = m_viewer)
        children << viewer.get();
    return children;
}

void WebDAVSplitBaseViewController::loadView()
{
    auto *view = new View(Device::applicationFrame());
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    view->setBackgroundColor(QColor(40, 40, 40));
    if (const auto &viewer = m_viewer) {
        viewer->view()->setFrame(view->bounds());
        view->addSubview(viewer->view());
        // The prompt is made only on a pad whose viewer has neither a URL string nor a
        // dounloadController. Its frame stays zero until the layout pass reaches placePrompt.
        if (Device::isPad() && viewer->urlString().isEmpty() && !viewer->dounloadController()) {
            m_prompt = new MessagePane(CGRectZero, localizedString(QStringLiteral("Choose a file message")));
            view->addSubview(m_prompt);
        }
    }
    setView(view);
}

// The QPointer turns null on deletion, so a second call deletes null, which does nothing, and
// placePrompt returns early from then on.
void WebDAVSplitBaseViewController::fileChosen() { delete m_prompt.data(); }

// Over the viewer's page, under its toolbar; the button only while the list is out of sight.
void WebDAVSplitBaseViewController::placePrompt()
{
    const auto viewer = m_viewer;
    if (!m_prompt || !viewer)
        return;
    // The prompt is a sibling of the viewer's view, so that view's frame serves without
    // conversion. The toolbar height is added to y and taken off the height, which keeps the lower
    // edges together.
    const CGRect page = viewer->view()->frame();
    m_prompt->setFrame(
        CGRectMake(page.origin.x, page.origin.y + kWebToolbarHeight, page.size.width, page.size.height - kWebToolbarHeight));
    m_prompt->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // A guarded pointer, not a shared one: the button neither keeps the viewer alive nor calls one
    // already destroyed.
    const QPointer<WebDAVDounloadViewController> shown(viewer.get());
    m_prompt->setButton(m_column ? QString() : localizedString(QStringLiteral("Show List")), [shown] {
        if (shown)
            shown->doFolder();
    });
}

void WebDAVSplitBaseViewController::viewWillAppear(bool)
{
    if (Device::isPad())
        willAnimateRotationToInterfaceOrientation(interfaceOrientation(), 0);
}

void WebDAVSplitBaseViewController::willAnimateRotationToInterfaceOrientation(UIInterfaceOrientation to, double)
{
    const auto viewer = m_viewer;
    if (!Device::isPad() || !viewer)
        return;
    const CGRect bounds = view()->bounds();
    View *column = m_navigation ? m_navigation->view() : nullptr;
    // Landscape without a navigation stack counts as no column, so the else branch below can use
    // column without a null check.
    m_column = UIInterfaceOrientationIsLandscape(to) && column;
    // The column keeps its width and the viewer takes the rest, as the window is resized.
    viewer->view()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    if (!m_column) {
        // Parked just left of the container, from -320 to 0, and still its subview. A list view
        // that sits under another superview is left where it is.
        if (column && column->superview() == view())
            column->setFrame(CGRectMake(-kColumnWidth, 0, kColumnWidth, bounds.size.height));
        viewer->view()->setFrame(bounds);
    } else {
        // Comes before the column is added, so that the list does not show as popover and column
        // at once.
        viewer->hidePopoverFromSplit();
        column->setAutoresizingMask(UIViewAutoresizingFlexibleHeight);
        column->setFrame(CGRectMake(0, 0, kColumnWidth, bounds.size.height));
        // In a container 1024 points wide, left is 321 and the viewer gets 703; the container's
        // dark background shows through the one-point gap.
        const float left = kColumnWidth + kColumnGap;
        viewer->view()->setFrame(CGRectMake(left, 0, bounds.size.width - left, bounds.size.height));
        view()->addSubview(column);
        NotificationCenter::defaultCenter().post(TidewrenAdjustToolbarNotification);
    }
    viewer->changeOrientation(to);
    // Last, since it reads both the viewer's new frame and m_column.
    placePrompt();
}

void WebDAVSplitBaseViewController::didRotateFromInterfaceOrientation(UIInterfaceOrientation from)
{
    const auto viewer = m_viewer;
    if (!Device::isPad() || !viewer)
        return;
    const bool wasLandscape = UIInterfaceOrientationIsLandscape(from);
    const bool isLandscape = UIInterfaceOrientationIsLandscape(interfaceOrientation());
    if (wasLandscape && !isLandscape) {
        if (!presentedViewController())
            viewer->doFolder();
    } else if (!wasLandscape && !isLandscape) {
        // A turn between the two portrait orientations also calls doFolder. One between the two
        // landscapes matches no branch, as the column already stands there.
        viewer->doFolder();
    } else if (!wasLandscape && isLandscape) {
        NotificationCenter::defaultCenter().post(TidewrenBookmarkScrollNotification);
    }
}

} // namespace tw
