#include "shell/HelpViewController.h"

#include "platform/core/Device.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "shell/LinkPolicy.h"

#include <QPointer>

namespace tw {

bool followHelpLink(ViewController &screen, const QUrl &url, const QString &manualAddress, bool onManual)
{
    const LinkAction action = helpLinkAction(url, manualAddress, onManual);
    if (action == LinkAction::Load)
        return true;
    Application::sharedApplication().openURL(url);
    if (!hasPrefixIgnoringCase(url.toString(QUrl::FullyEncoded), kStoreAddressPrefix)) {
        if (NavigationController *nav = screen.navigationController())
            nav->popToRootViewControllerAnimated(true);
    }
    return action == LinkAction::OpenOutsideAndLoad;
}

QUrl HelpViewController::bundlePage(const QString &name)
{
    return QUrl(QStringLiteral("qrc:/help/") + name + QStringLiteral(".html"));
}

WebView *HelpViewController::webView() { return qobject_cast<WebView *>(view()); }

WebView *makeHelpPageView(WebViewDelegate *delegate)
{
    auto *page = new WebView(Device::applicationFrame());
    page->setScalesPageToFit(true);
    page->setDelegate(delegate);
    return page;
}

void HelpViewController::loadView() { setView(makeHelpPageView(this)); }

bool HelpViewController::shouldStartLoadWithRequest(WebView *, const QUrl &url, UIWebViewNavigationType)
{
    return followHelpLink(*this, url, QString(), false);
}

} // namespace tw
