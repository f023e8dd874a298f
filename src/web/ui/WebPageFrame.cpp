/*
 * Builds the page view with its toolbar, and separately limits which addresses a page view may
 * request. The limit is fixed to the address passed in, so showing a different one means calling
 * restrictToPage again before loading it.
 */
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

    // On a pad 1024 points high the page runs from 44 to 1024. On a phone 480 high it runs from 0
    // to 436, with the toolbar below.
    auto *webView = new WebView(CGRectMake(0, pad ? kWebToolbarHeight : 0, w, h - kWebToolbarHeight));
    webView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    webView->setScalesPageToFit(true);
    webView->setDelegate(delegate);
    root->addSubview(webView);

    auto *toolBar = new Toolbar(CGRectMake(0, pad ? 0 : h - kWebToolbarHeight, w, kWebToolbarHeight));
    toolBar->setBarStyle(pad ? UIBarStyle::Default : UIBarStyle::Black);
    // The flexible margin lies on the side away from the bar, which keeps it fixed to its own edge
    // when root changes height.
    toolBar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                 (pad ? UIViewAutoresizingFlexibleBottomMargin : UIViewAutoresizingFlexibleTopMargin));
    root->addSubview(toolBar);
    return {webView, toolBar};
}

void restrictToPage(WebView *webView, const QUrl &url)
{
    webView->setLocalContentCanAccessFileUrls(false);
    webView->setLocalContentCanAccessRemoteUrls(false);
    // The fragment is dropped here and from each request, so a jump to an anchor in the same page
    // still matches.
    const QUrl shown = url.adjusted(QUrl::RemoveFragment);
    // Scheme, host and port are what remain of a network address. A local file leaves this empty,
    // which switches off the same-server rule below.
    const QString origin =
        url.isLocalFile() ? QString() : url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
    webView->setRequestFilter([shown, origin](const QUrl &request) {
        const QString scheme = request.scheme();
        if (scheme == QLatin1String("data") || scheme == QLatin1String("blob") || scheme == QLatin1String("chrome-extension") ||
            scheme == QLatin1String("chrome"))
            return true;
        if (request.adjusted(QUrl::RemoveFragment) == shown)
            return true;
        return !origin.isEmpty() &&
            request.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString() == origin;
    });
}

void loadFileOnly(WebView *webView, const QUrl &url)
{
    // The filter must be in place before the load starts, or the first requests would go out
    // without it.
    restrictToPage(webView, url);
    webView->loadRequest(url);
}

} // namespace tw
