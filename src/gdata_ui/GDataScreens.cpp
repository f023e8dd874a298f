/*
 * Adds two variants of the sign-in screen to the gallery, each inside a navigation controller and
 * ready once pageLoaded sees a finished page. The first shows a fixed HTML page, which the screen
 * loads when its view loads. The second starts the sign-in under a fixed past date, so its request
 * ends in the clock page instead of a network load.
 */
#include "gdata_ui/GDataScreens.h"

#include "gdata_ui/GTMOAuth2ViewControllerTouch.h"
#include "platform/ui/NavigationController.h"

namespace tw {

namespace {

// What the provider's page looks like, drawn without the network.
const char *kStandInPage = "<html><head><title>Sign in</title><meta name=viewport content='width=device-width'></head>"
                           "<body style='font-family: sans-serif; margin: 24px'>"
                           "<h2>Sign in</h2><p>Tidewren would like to read your documents.</p>"
                           "<p><a id=approve href='#'>Approve</a> &nbsp; <a id=deny href='#'>Deny</a></p></body></html>";

std::shared_ptr<GTMOAuth2ViewControllerTouch> signInScreen()
{
    // The typed empty handler selects the completion overload; a bare nullptr would fit the
    // delegate one as well.
    return std::make_shared<GTMOAuth2ViewControllerTouch>(QStringLiteral("https://docs.google.com/feeds/"),
                                                          QStringLiteral("gallery-client"), QString(), QString(),
                                                          GTMOAuth2ViewControllerTouch::CompletionHandler());
}

ViewControllerPtr inNavigation(const std::shared_ptr<GTMOAuth2ViewControllerTouch> &screen)
{
    return std::make_shared<NavigationController>(screen);
}

// Ready when the page shown has loaded.
bool pageLoaded(ViewController &navigation)
{
    auto *nav = static_cast<NavigationController *>(&navigation);
    auto *screen = static_cast<GTMOAuth2ViewControllerTouch *>(nav->topViewController());
    // A web view that has not begun a load is not loading either; its empty address tells it
    // apart.
    return screen->webView() && !screen->webView()->isLoading() && !screen->webView()->url().isEmpty();
}

} // namespace

void registerGDataScreens(ScreenGallery &gallery)
{
    gallery.add(
        QStringLiteral("google-sign-in"),
        [] {
            auto screen = signInScreen();
            screen->setInitialHTMLString(QString::fromLatin1(kStandInPage));
            return inNavigation(screen);
        },
        pageLoaded);
    gallery.add(
        QStringLiteral("google-sign-in-clock"),
        [] {
            auto screen = signInScreen();
            screen->setNetworkLossTimeoutInterval(0);
            // Noon on this day is 1275393600 s, below the 1293840000 that displayRequest requires,
            // so the clock page appears.
            screen->setDateSource([] { return QDateTime(QDate(2010, 6, 1), QTime(12, 0), Qt::UTC); });
            auto navigation = inNavigation(screen);
            screen->loadBegin();
            return navigation;
        },
        pageLoaded);
}

} // namespace tw
