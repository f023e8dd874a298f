#include "mail/ui/MailScreenSupport.h"

#include "mail/ui/MailPrintHost.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

namespace tw {

QString mailDateText(const QDateTime &date)
{
    return date.isValid() ? date.toLocalTime().toString(QStringLiteral("yy/MM/dd HH:mm")) : QString();
}

View *showMailBusyOverlay(View *host)
{
    const CGRect bounds = host->bounds();
    auto *overlay = new View(bounds);
    overlay->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    overlay->setBackgroundColor(QColor(0, 0, 0, 100));
    auto *spinner = new ActivityIndicatorView(UIActivityIndicatorViewStyle::WhiteLarge);
    spinner->setCenter(CGPointMake(bounds.size.width / 2, bounds.size.height / 2 - 20));
    overlay->addSubview(spinner);
    spinner->startAnimating();
    auto *label = new Label(CGRectMake(0, bounds.size.height / 2 + 10, bounds.size.width, 24));
    label->setText(localizedString(QStringLiteral("Loading...")));
    label->setTextAlignment(UITextAlignment::Center);
    label->setTextColor(Qt::white);
    label->setBackgroundColor(Qt::transparent);
    overlay->addSubview(label);
    host->addSubview(overlay);
    return overlay;
}

void removeMailBusyOverlay(View *&overlay)
{
    if (!overlay)
        return;
    overlay->removeFromSuperview();
    overlay->deleteLater();
    overlay = nullptr;
}

void showMailFailure(const QString &titleKey, const QString &reason)
{
    (new AlertView(localizedString(titleKey), reason, nullptr, localizedString(QStringLiteral("OK"))))->show();
}

MailPrintHost *mailPrintHost(ViewController *screen)
{
    // On pad the mail screens sit in a column of the split container, which
    // is itself on the application's stack: the first stack whose element 0
    // is the home menu.
    for (NavigationController *nav = screen ? screen->navigationController() : nullptr; nav;
         nav = nav->navigationController()) {
        if (nav->viewControllers().isEmpty())
            continue;
        if (auto *host = dynamic_cast<MailPrintHost *>(nav->viewControllers().first().get()))
            return host;
    }
    return nullptr;
}

} // namespace tw
