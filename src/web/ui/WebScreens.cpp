#include "web/ui/WebScreens.h"

#include "platform/core/AppHome.h"
#include "platform/ui/NavigationController.h"
#include "web/ui/TWWebViewController.h"

#include <QFile>

namespace tw {

namespace {

// A page of the browser's gallery, drawn from a file: no network.
const char *kGalleryPage =
    "<html><head><title>Tidewren</title><meta name=viewport content='width=device-width'></head>"
    "<body style='font-family: sans-serif; margin: 24px'>"
    "<h2>Printing from the browser</h2><p>Any page shown here prints with the Print button.</p>"
    "<p><a href='#'>A link</a></p></body></html>";

bool browserPageLoaded(ViewController &navigation)
{
    auto *nav = static_cast<NavigationController *>(&navigation);
    auto *browser = static_cast<TWWebViewController *>(nav->topViewController());
    return browser->webView() && !browser->isLoading() && !browser->webView()->url().isEmpty();
}

void registerBrowser(ScreenGallery &gallery)
{
    gallery.add(
        QStringLiteral("browser"),
        [] {
            const QString path = AppHome::tmp() + QStringLiteral("/gallery-page.html");
            QFile page(path);
            if (page.open(QIODevice::WriteOnly))
                page.write(kGalleryPage);
            page.close();
            auto browser = std::make_shared<TWWebViewController>();
            browser->setClipMode(true);
            browser->setUrlString(QUrl::fromLocalFile(path).toString());
            browser->setTitleString(QStringLiteral("Tidewren"));
            return std::make_shared<NavigationController>(browser);
        },
        browserPageLoaded);
}

} // namespace

void registerWebScreens(ScreenGallery &gallery)
{
    registerBrowser(gallery);
}

} // namespace tw
