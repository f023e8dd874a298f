/*
 * Fills in and submits the add-account form. The chooser's settings arrive through setters before
 * the view loads; prepareFields copies them into the rows, and addressEdited later derives the
 * user name, full address and title from what was typed. On save the entries are gathered into one
 * map and passed to the base class's startCheck, which calls back accountChecked after a good
 * login. Only there is the account appended to the manager, so a refused entry or failed login
 * changes nothing in the list.
 */
#include "mail/ui/AddAccountViewController.h"

#include "mail/MailAccountManager.h"
#include "mail/ui/MailNetworkStep.h"
#include "mail/ui/MailProviders.h"
#include "mail/ui/MailViewController.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/NavigationController.h"

namespace tw {

namespace {

// A title that matches no provider counts as Other, so callers need no separate test for an
// unknown one.
MailProviders::Preset presetOf(const QString &title)
{
    const auto provider = MailProviders::byTitle(title);
    return provider ? provider->preset : MailProviders::Preset::Other;
}

} // namespace

AddAccountViewController::AddAccountViewController() = default;

void AddAccountViewController::viewDidLoad()
{
    AccountFormViewController::viewDidLoad();
    if (NavigationController *nav = navigationController())
        nav->navigationBar()->setBarStyle(UIBarStyle::Black);
}

void AddAccountViewController::prepareFields()
{
    textField(Row::MailAddress)->setPlaceholder(m_placeholderMailAddress);
    if (m_isOtherAccount) {
        setText(Row::UserName, m_userName);
        setText(Row::MailServer, m_serverName);
    }
    setUseSSL(true);
}

void AddAccountViewController::addressEdited()
{
    const QString address = text(Row::MailAddress);
    // The user name is taken from the typed text before the address is completed: "ann@host" and
    // "ann" both give "ann", while an AOL account keeps the text whole. Because this comes before
    // the empty test, clearing the address clears the user name too.
    if (!m_isOtherAccount)
        m_userName = m_isAolAccount ? address : address.section(u'@', 0, 0);
    if (address.isEmpty())
        return;
    setText(Row::MailAddress, MailProviders::completedAddress(presetOf(title()), address));
    setText(Row::Title, title());
}

void AddAccountViewController::save()
{
    closeKeyboard();
    if (m_isOtherAccount) {
        m_serverName = text(Row::MailServer);
        m_userName = text(Row::UserName);
    } else {
        // A provider form has no SSL switch, so the value that goes into the account is forced on
        // here.
        setUseSSL(true);
    }
    const QString address = text(Row::MailAddress);
    if (address.isEmpty() || text(Row::Password).isEmpty() || text(Row::Title).isEmpty())
        return;
    if (!m_isOtherAccount && !MailProviders::isProviderAddress(address, true)) {
        showMailAlert(localizedString(QStringLiteral("MailAlert_CannotGetMail_Title")),
                      localizedString(QStringLiteral("MailAlert_CannotGetMail_Message")).arg(m_serverName));
        return;
    }
    // The new account has no row yet, so -1 compares the address with each stored account.
    if (isDuplicate(address, -1)) {
        showMailAlert(localizedString(QStringLiteral("MailAlert_AlreadyConfigured_Title")).arg(address),
                      localizedString(QStringLiteral("MailAlert_AlreadyConfigured_Message")));
        return;
    }
    // For a provider, m_userName comes from addressEdited alone, so that must have run for the
    // current address before this map is built. The check title keeps the screen's own title apart
    // from the Title row, which the user may change.
    QVariantMap account{
        {MailAddressKey, address},     {MailUserNameKey, m_userName},           {MailPasswordKey, text(Row::Password)},
        {MailServerKey, m_serverName}, {MailTitleKey, text(Row::Title)},        {MailUseSSLKey, useSSL()},
        {MailCheckTitleKey, title()},  {MailIconImageNameKey, m_iconImageName},
    };
    addPortNumber(account, m_isOtherAccount ? 0 : MailProviders::port(presetOf(title())));
    startCheck(account);
}

// When storing fails the form stays open with its entries and nothing is posted, so the user can
// try again.
void AddAccountViewController::accountChecked(const QVariantMap &account)
{
    if (!m_accountManager->addAccount(account, MailAccountManager::Append)) {
        showMailAlert(localizedString(QStringLiteral("Cannot Save...")), m_accountManager->lastError());
        return;
    }
    NotificationCenter::defaultCenter().post(MailAccountClosedNotification);
    AAVCS_DismissModalView();
}

void AddAccountViewController::AAVCS_DismissModalView()
{
    if (const auto list = m_mailViewController.lock())
        list->setIsShowModal(false);
    dismissViewControllerAnimated(true);
}

// Leaves by popping the navigation stack, where a successful save dismisses the modal view; both
// clear the list's modal flag first, if the list still exists.
void AddAccountViewController::cancel()
{
    closeKeyboard();
    if (const auto list = m_mailViewController.lock())
        list->setIsShowModal(false);
    if (NavigationController *nav = navigationController())
        nav->popViewControllerAnimated(true);
}

} // namespace tw
