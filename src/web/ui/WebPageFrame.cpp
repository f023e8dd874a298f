#include "web/ui/WebPageFrame.h"

#include "platform/core/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WebView.h"

namespace tw {

WebPageFrame addWebPageFrame(View *root, WebViewDelegate *delegate)
{
    const bool pad = Device::isPad();
    const float w = root->bounds().size.width;
    const float h = root->bounds().size.height;

    auto *webView = new WebView(CGRectMake(0, pad ? kWebToolbarHeight : 0, w, h - kWebToolbarHeight));
    webView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    webView->setScalesPageToFit(true);
    webView->setDelegate(delegate);
    root->addSubview(webView);

    auto *toolBar = new Toolbar(CGRectMake(0, pad ? 0 : h - kWebToolbarHeight, w, kWebToolbarHeight));
    toolBar->setBarStyle(pad ? UIBarStyle::Default : UIBarStyle::Black);
    toolBar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth
                                 | (pad ? UIViewAutoresizingFlexibleBottomMargin : UIViewAutoresizingFlexibleTopMargin));
    root->addSubview(toolBar);
    return {webView, toolBar};
}

} // namespace tw
