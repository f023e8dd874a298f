/*
 * Raises and withdraws the busy state around a network step: begin() marks it running, disables
 * the pad's bar items and shows the overlay, and end() undoes this. The pad controllers are held
 * weakly and locked at each use, so where they were never set, or are gone, that part is skipped.
 * Two free functions put up alerts, the login one through the general one.
 */
#include "mail/ui/MailNetworkStep.h"

#include "mail/ui/MailBodyViewController.h"
#include "mail/ui/MailSplitViewController.h"
#include "mail/ui/ProcessIndicatorView.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"

namespace tw {

MailNetworkStep::MailNetworkStep(ViewController &screen) : m_screen(screen), m_overlay(new ProcessIndicatorView) {}

// The QPointer reads null if the overlay was already destroyed elsewhere, and deleting null does
// nothing.
MailNetworkStep::~MailNetworkStep() { delete m_overlay; }

void MailNetworkStep::setPadLinks(std::weak_ptr<MailSplitViewController> split, std::weak_ptr<MailBodyViewController> reader)
{
    m_split = std::move(split);
    m_reader = std::move(reader);
}

void MailNetworkStep::begin(const QString &message)
{
    m_running = true;
    enablePadItems(false);
    if (!m_overlay)
        return;
    // A null message leaves the overlay's present text alone; an empty but non-null one is still
    // passed on.
    if (!message.isNull())
        m_overlay->messageSetting(message);
    NavigationController *nav = m_screen.navigationController();
    m_overlay->showIn(nav ? nav->view() : m_screen.view());
}

void MailNetworkStep::end()
{
    m_running = false;
    if (m_overlay)
        m_overlay->hide();
    enablePadItems(true);
}

void MailNetworkStep::enablePadItems(bool enabled)
{
    const auto reader = m_reader.lock();
    if (const auto split = m_split.lock())
        split->printButton()->setEnabled(enabled && reader && reader->isPrintButton() && reader->canPrint());
    if (reader && reader->encodingButton())
        reader->encodingButton()->setEnabled(enabled);
}

void showMailAlert(const QString &title, const QString &message)
{
    (new AlertView(title, message, nullptr, localizedString(QStringLiteral("OK"))))->show();
}

} // namespace tw

namespace tw {

void showLoginFailedAlert(const QString &reason)
{
    QString message = localizedString(QStringLiteral("MailAlert_InvailedEmailAddress_Message"));
    if (!reason.isEmpty())
        message += QStringLiteral("\n\n") + reason;
    showMailAlert(localizedString(QStringLiteral("MailAlert_InvailedEmailAddress_Title")), message);
}

} // namespace tw
