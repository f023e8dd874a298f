#include "mail/ui/MailScreens.h"

#include "mail/ui/EncodingSelectViewController.h"
#include "mail/ui/ProcessIndicatorView.h"
#include "platform/core/Device.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/ui/NavigationController.h"

namespace tw {

namespace {

ViewControllerPtr inNavigation(ViewControllerPtr screen)
{
    auto nav = std::make_shared<NavigationController>(std::move(screen));
    nav->navigationBar()->setBarStyle(UIBarStyle::Black);
    return nav;
}

// A plain screen with the busy overlay shown over it, as during a login.
class BusyOverlayScreen : public ViewController {
protected:
    void loadView() override
    {
        auto *view = new View(Device::applicationFrame());
        view->setBackgroundColor(Qt::white);
        setView(view);
        auto *overlay = new ProcessIndicatorView;
        overlay->messageSetting(localizedString(QStringLiteral("Verifying...")));
        overlay->showIn(view);
    }
};

// The frame of the mail client: the encoding chooser and the busy overlay.
void registerFrameScreens(ScreenGallery &gallery)
{
    gallery.add(QStringLiteral("mail-encoding-select"),
                [] { return inNavigation(std::make_shared<EncodingSelectViewController>()); });
    gallery.add(QStringLiteral("mail-busy-overlay"), [] {
        auto screen = std::make_shared<BusyOverlayScreen>();
        screen->setTitle(localizedString(QStringLiteral("Mailboxes")));
        return inNavigation(screen);
    });
}

} // namespace

void registerMailScreens(ScreenGallery &gallery)
{
    registerFrameScreens(gallery);
}

} // namespace tw
