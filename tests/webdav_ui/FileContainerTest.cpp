// The pad's file container turned as a person turns the pad: in landscape
// the list is a 320-point column at the left with the viewer beside it (the
// toolbar notice first, then the scroll notice once the turn is done); in
// portrait the viewer fills the container and the list comes back as its
// folder popover. On the
// phone nothing moves.
#include "platform/core/LocalizedStrings.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/NotificationNames.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "shell/PopoverNavigationController.h"
#include "shell/WebDAVSplitBaseViewController.h"
#include "support/ClickDriver.h"
#include "web/ui/DocumentsMainTableViewController.h"
#include "files_ui/WebDAVDounloadViewController.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

class FileContainer : public ::testing::TestWithParam<UIUserInterfaceIdiom> {
protected:
    void SetUp() override
    {
        Device::setIdiom(GetParam());
        Device::setOrientation(UIInterfaceOrientation::Portrait);
        for (const QString &name : {TidewrenAdjustToolbarNotification, TidewrenBookmarkScrollNotification})
            observers.push_back(
                NotificationCenter::defaultCenter().addObserver(name, [this](const Notification &n) { posted << n.name; }));
        viewer = std::make_shared<WebDAVDounloadViewController>();
        list = std::make_shared<DocumentsMainTableViewController>();
        viewer->setNetworkController(list);
        container = std::make_shared<WebDAVSplitBaseViewController>();
        container->setWevDAVDownloadViewController(viewer);
        container->setNavigation(std::make_shared<PopoverNavigationController>(list));
        container->setNetworkView(list);
        window = std::make_unique<Window>();
        window->setRootViewController(std::make_shared<NavigationController>(container));
        window->makeKeyAndVisible();
        person.settle();
    }
    void TearDown() override
    {
        person.waitForStillScreen();
        window.reset();
        Device::setIdiom(UIUserInterfaceIdiom::Pad);
    }
    void turn(UIInterfaceOrientation orientation)
    {
        window->setInterfaceOrientation(orientation);
        person.waitForStillScreen();
    }
    View *column() const { return container->navigation()->view(); }

    std::vector<NotificationCenter::Token> observers;
    QStringList posted;
    std::shared_ptr<WebDAVDounloadViewController> viewer;
    std::shared_ptr<DocumentsMainTableViewController> list;
    std::shared_ptr<WebDAVSplitBaseViewController> container;
    std::unique_ptr<Window> window;
    test::ClickDriver person;
};

TEST_P(FileContainer, TurningMovesTheListBetweenColumnAndViewer)
{
    const CGRect viewerBefore = viewer->view()->frame();
    turn(UIInterfaceOrientation::LandscapeLeft);
    if (!Device::isPad()) {
        EXPECT_EQ(viewer->view()->frame(), viewerBefore);
        EXPECT_FALSE(container->showsColumn());
        EXPECT_TRUE(posted.isEmpty());
        return;
    }
    const CGRect bounds = container->view()->bounds();
    EXPECT_TRUE(container->showsColumn());
    EXPECT_EQ(column()->superview(), container->view());
    EXPECT_EQ(column()->frame(), CGRectMake(0, 0, 320, bounds.size.height));
    EXPECT_EQ(viewer->view()->frame(), CGRectMake(321, 0, bounds.size.width - 321, bounds.size.height));
    EXPECT_EQ(posted, QStringList({"TidewrenAdjustToolbarNotification", "TidewrenBookmarkScrollNotification"}));
    // The list in the column takes taps.
    EXPECT_TRUE(person.sees(localizedString(QStringLiteral("iTunes/Inbox"))));

    posted.clear();
    turn(UIInterfaceOrientation::Portrait);
    EXPECT_FALSE(container->showsColumn());
    EXPECT_EQ(viewer->view()->frame(), container->view()->bounds());
    // The list comes back as the viewer's folder popover.
    EXPECT_NE(column()->superview(), container->view());
    EXPECT_TRUE(person.sees(localizedString(QStringLiteral("iTunes/Inbox"))));
    EXPECT_TRUE(posted.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Idioms, FileContainer, ::testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         [](const auto &info) { return info.param == UIUserInterfaceIdiom::Pad ? "Pad" : "Phone"; });

} // namespace
} // namespace tw
