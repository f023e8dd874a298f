#pragma once
// What the cloud list tests share: a window in the idiom of the test's
// parameter, a navigation stack, the downloads handed to the pad's viewer,
// and the names a list shows.
#include "cloud/ui/GoogleDocsContentsTableViewController.h"
#include "dropbox/DBMetadata.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "support/ClickDriver.h"
#include "web/ui/WebDAVDounloadViewController.h"

#include <gtest/gtest.h>

namespace tw::test {

inline QStringList names(const std::vector<DBMetadata> &list)
{
    QStringList result;
    for (const DBMetadata &entry : list)
        result << entry.filename();
    return result;
}

inline QStringList titles(const GoogleDocsContentsTableViewController::EntryList &entries)
{
    QStringList result;
    for (const auto &entry : entries)
        result << GoogleDocsContentsTableViewController::entryTitle(*entry);
    return result;
}

class CloudScreenFixture : public ::testing::TestWithParam<UIUserInterfaceIdiom> {
protected:
    void SetUp() override
    {
        Device::setIdiom(GetParam());
        Device::setOrientation(UIInterfaceOrientation::Portrait);
        handOff = NotificationCenter::defaultCenter().addObserver(
            QStringLiteral("TidewrenWebDAVDoneNotification"), [this](const Notification &n) {
                handed << n.object.value<std::shared_ptr<QMDownloadControllerBase>>();
            });
        window = std::make_unique<Window>();
    }
    void TearDown() override
    {
        for (AlertView *alert : AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        person.waitForStillScreen();
        handed.clear();
        window.reset();
        Device::setIdiom(UIUserInterfaceIdiom::Pad);
    }

    // screen at the root of a navigation stack in the window.
    void show(const ViewControllerPtr &screen)
    {
        nav = std::make_shared<NavigationController>(screen);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        person.settle();
    }

    // The download a tapped file went to: handed over on the pad, the pushed viewer's on the phone.
    std::shared_ptr<QMDownloadControllerBase> shownDownload() const
    {
        if (Device::isPad())
            return handed.isEmpty() ? nullptr : handed.last();
        auto *viewer = qobject_cast<WebDAVDounloadViewController *>(nav->topViewController());
        return viewer ? viewer->dounloadController() : nullptr;
    }

    // Phone: the pushed viewer has loaded the downloaded file into its page.
    bool viewerShowsDownload() const
    {
        auto *viewer = qobject_cast<WebDAVDounloadViewController *>(nav->topViewController());
        return viewer && viewer->dounloadController() && viewer->webView() && !viewer->webView()->isLoading()
            && viewer->webView()->url() == QUrl::fromLocalFile(viewer->dounloadController()->contentPath());
    }

    std::unique_ptr<Window> window;
    std::shared_ptr<NavigationController> nav;
    QList<std::shared_ptr<QMDownloadControllerBase>> handed;
    NotificationCenter::Token handOff;
    ClickDriver person;
};

} // namespace tw::test
