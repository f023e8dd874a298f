/*
 * Routes a chosen file to a viewer: by notification on the pad, by a push on the phone. In both
 * routes file.download decides what is shown, a transfer when it is set and a local file by path
 * and title when it is null.
 */
#include "files_ui/FileViewerOpener.h"

#include "files_ui/WebDAVDounloadViewController.h"
#include "platform/core/Device.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/NotificationNames.h"
#include "platform/ui/NavigationController.h"
#include "webdav/FileViewerRoute.h"

namespace tw {

namespace {

void postToHomeViewer(const FileToShow &file)
{
    // The payload differs with the notification: the download itself, or a list with the path
    // first and the title second, an order its observers depend on.
    NotificationCenter &center = NotificationCenter::defaultCenter();
    if (file.download)
        center.post(TidewrenWebDAVDoneNotification, nullptr, QVariant::fromValue(file.download));
    else
        center.post(TidewrenWebDAVBookmarkDoneNotification, nullptr, QVariantList{file.path, file.title});
}

void pushViewer(ViewController &from, const FileToShow &file)
{
    auto viewer = std::make_shared<WebDAVDounloadViewController>();
    viewer->setDounloadController(file.download);
    if (file.download) {
        file.download->setDelegate(viewer.get());
    } else {
        viewer->setUrlString(file.path);
        viewer->setTitleString(file.title);
    }
    if (from.navigationController())
        from.navigationController()->pushViewController(viewer, true);
}

} // namespace

void installFileViewerOpener()
{
    setFileViewerOpener([](ViewController &from, const FileToShow &file) {
        if (Device::isPad())
            postToHomeViewer(file);
        else
            pushViewer(from, file);
    });
}

} // namespace tw
