#include "shell/HelpViewController.h"

#include "platform/core/Device.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "shell/LinkPolicy.h"

namespace tw {

QUrl HelpViewController::bundlePage(const QString &name)
{
    return QUrl(QStringLiteral("qrc:/help/") + name + QStringLiteral(".html"));
}

WebView *HelpViewController::webView() { return qobject_cast<WebView *>(view()); }

// The screen's whole view, scaled to fit.
void HelpViewController::loadView()
{
    auto *page = new WebView(Device::applicationFrame());
    page->setScalesPageToFit(true);
    page->setDelegate(this);
    setView(page);
}

// A link the policy sends outside opens in the desktop's browser and, unless
// it is a store page, the navigation goes back to its root screen.
bool HelpViewController::shouldStartLoadWithRequest(WebView *, const QUrl &url, UIWebViewNavigationType)
{
    const LinkAction action = helpLinkAction(url, QString(), false);
    if (action == LinkAction::Load)
        return true;
    Application::sharedApplication().openURL(url);
    if (!hasPrefixIgnoringCase(url.toString(QUrl::FullyEncoded), kStoreAddressPrefix)) {
        if (NavigationController *nav = navigationController())
            nav->popToRootViewControllerAnimated(true);
    }
    return action == LinkAction::OpenOutsideAndLoad;
}

} // namespace tw
