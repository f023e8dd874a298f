#include "mail/ui/MailScreenSupport.h"

#include "mail/ui/MailPrintHost.h"
#include "platform/ui/NavigationController.h"

namespace tw {

QString mailDateText(const QDateTime &date)
{
    return date.isValid() ? date.toLocalTime().toString(QStringLiteral("yy/MM/dd HH:mm")) : QString();
}

MailPrintHost *mailPrintHost(ViewController *screen)
{
    // On pad the mail screens sit in a column of the split container, which
    // is itself on the application's stack: the first stack whose element 0
    // is the home menu.
    for (NavigationController *nav = screen ? screen->navigationController() : nullptr; nav; nav = nav->navigationController()) {
        if (nav->viewControllers().isEmpty())
            continue;
        if (auto *host = dynamic_cast<MailPrintHost *>(nav->viewControllers().first().get()))
            return host;
    }
    return nullptr;
}

} // namespace tw
