/*
 * Keeps the settings and the download controller it is given, and answers most view, toolbar,
 * page-load and alert calls with empty bodies. What remains is small: loadView forwards to
 * ViewController, every page request is allowed, and rotation depends on the device.
 */
#include "web/ui/WebDAVDounloadViewController.h"

#include "platform/core/Device.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/ui/Controls.h"
#include "platform/ui/NavigationController.h"
#include "web/ui/TWPDFView.h"

namespace tw {

WebDAVDounloadViewController::WebDAVDounloadViewController(UserDefaults &defaults) : m_defaults(defaults) {}

WebDAVDounloadViewController::~WebDAVDounloadViewController() = default;

// Takes a share in the controller's ownership. The one held before is let go here, and a null
// pointer simply clears it.
void WebDAVDounloadViewController::setDounloadController(std::shared_ptr<QMDownloadControllerBase> controller)
{
    m_dounloadController = std::move(controller);
}

void WebDAVDounloadViewController::loadView() { ViewController::loadView(); }
// Unlike loadView, these bodies do not forward to ViewController, so nothing the base class does
// at these points runs through them.
void WebDAVDounloadViewController::viewDidLoad() {}
void WebDAVDounloadViewController::viewWillDisappear(bool) {}
void WebDAVDounloadViewController::requestURL() {}
void WebDAVDounloadViewController::hidePopover() {}
void WebDAVDounloadViewController::hidePopoverFromSplit() {}
void WebDAVDounloadViewController::changeOrientation(UIInterfaceOrientation) {}
void WebDAVDounloadViewController::doStop() {}
void WebDAVDounloadViewController::doFolder() {}
void WebDAVDounloadViewController::doAdd() {}
void WebDAVDounloadViewController::doInteraction() {}
void WebDAVDounloadViewController::printAction() {}
void WebDAVDounloadViewController::doForward() {}
void WebDAVDounloadViewController::doBackword() {}

bool WebDAVDounloadViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation)
{
    // A phone accepts plain Portrait alone, which rules out upside-down as well as both landscape
    // positions.
    return Device::isPad() || orientation == UIInterfaceOrientation::Portrait;
}

bool WebDAVDounloadViewController::shouldStartLoadWithRequest(WebView *, const QUrl &, UIWebViewNavigationType)
{
    // The address and the kind of navigation are both ignored.
    return true;
}
void WebDAVDounloadViewController::webViewDidFinishLoad(WebView *) {}
void WebDAVDounloadViewController::didFailLoadWithError(WebView *, const WebError &) {}
void WebDAVDounloadViewController::clickedButtonAtIndex(AlertView *, int) {}

} // namespace tw
