#pragma once
// What the tests of the storage and cloud screens share: a window in the
// idiom of the test's parameter, a navigation stack, a person at the screen,
// the file viewer's opener installed as the application installs it, and the
// downloads the lists hand over to the pad's viewer
// ("TidewrenWebDAVDoneNotification"; the phone pushes the viewer instead).
#include "files_ui/FileViewerOpener.h"
#include "files_ui/WebDAVDounloadViewController.h"
#include "platform/core/Device.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/NotificationNames.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "support/ClickDriver.h"

#include <gtest/gtest.h>

namespace tw::test {

class StorageScreenFixture : public ::testing::TestWithParam<UIUserInterfaceIdiom> {
protected:
    void SetUp() override
    {
        Device::setIdiom(GetParam());
        Device::setOrientation(UIInterfaceOrientation::Portrait);
        installFileViewerOpener();
        handOff = NotificationCenter::defaultCenter().addObserver(TidewrenWebDAVDoneNotification, [this](const Notification &n) {
            handedDownloads << n.object.value<std::shared_ptr<QMDownloadControllerBase>>();
        });
        window = std::make_unique<Window>();
        window->makeKeyWindow();
    }
    void TearDown() override
    {
        for (AlertView *alert : AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        person.waitForStillScreen();
        handedDownloads.clear();
        window.reset();
        Device::setIdiom(UIUserInterfaceIdiom::Pad);
    }

    // screen at the root of a navigation stack in the window.
    void show(const ViewControllerPtr &screen) { showStack(std::make_shared<NavigationController>(screen)); }
    // A navigation stack made by the test as the window's root.
    void showStack(std::shared_ptr<NavigationController> stack)
    {
        nav = std::move(stack);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        person.settle();
    }

    // The download a tapped file went to: handed over on the pad, the pushed viewer's on the phone.
    std::shared_ptr<QMDownloadControllerBase> shownDownload() const
    {
        if (Device::isPad())
            return handedDownloads.isEmpty() ? nullptr : handedDownloads.last();
        auto *viewer = qobject_cast<WebDAVDounloadViewController *>(nav->topViewController());
        return viewer ? viewer->dounloadController() : nullptr;
    }

    // Phone: the pushed viewer shows the downloaded file (its page loaded, or a PDF drawn).
    bool viewerShowsDownload() const
    {
        auto *viewer = qobject_cast<WebDAVDounloadViewController *>(nav->topViewController());
        return viewer && viewer->dounloadController() &&
            QUrl(viewer->urlString()) == QUrl::fromLocalFile(viewer->dounloadController()->contentPath());
    }

    std::unique_ptr<Window> window;
    std::shared_ptr<NavigationController> nav;
    QList<std::shared_ptr<QMDownloadControllerBase>> handedDownloads;
    NotificationCenter::Token handOff;
    ClickDriver person;
};

} // namespace tw::test
