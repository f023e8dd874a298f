/*
 * Starts a download through the caller's function and, once it has begun, passes it on: by
 * notification on the pad, by a pushed viewer on the phone.
 */
#include "cloud/ui/CloudFileViewer.h"

#include "cloud/CloudDownloadController.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/NotificationNames.h"
#include "platform/ui/NavigationController.h"
#include "web/ui/WebDAVDounloadViewController.h"

namespace tw {

bool openInFileViewer(ViewController &from, const std::shared_ptr<CloudDownloadController> &download,
                      const std::function<bool(WebDAVDounloadViewController *viewer)> &start)
{
    // QVariant::fromValue records the static type, so the pointer is converted to the base class
    // here and a receiver must read it back as exactly that type.
    std::shared_ptr<QMDownloadControllerBase> controller = download;
    if (Device::isPad()) {
        if (!start(nullptr))
            return false;
        NotificationCenter::defaultCenter().post(TidewrenWebDAVDoneNotification, nullptr, QVariant::fromValue(controller));
        return true;
    }
    auto viewer = std::make_shared<WebDAVDounloadViewController>();
    viewer->setDounloadController(controller);
    if (!start(viewer.get()) || !from.navigationController())
        return false;
    from.navigationController()->pushViewController(viewer, true);
    return true;
}

} // namespace tw
