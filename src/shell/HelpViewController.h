#pragma once
// A help page in a web view (the settings screen's bookmarklet page, from
// the bundle). Links follow the help link policy (LinkPolicy.h): store
// pages open outside and load; other plain-HTTP links open in the desktop's
// browser and the navigation goes back to its root screen.
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

namespace tw {

class HelpViewController : public ViewController, private WebViewDelegate {
    Q_OBJECT
public:
    HelpViewController() = default;
    WebView *webView();
    // The bundle's help page of that name (resources/help/<name>.html).
    static QUrl bundlePage(const QString &name);

protected:
    void loadView() override;

private:
    bool shouldStartLoadWithRequest(WebView *, const QUrl &url, UIWebViewNavigationType) override;
};

} // namespace tw
