/*
 * Edits the account that was selected when the form was made. The constructor copies the stored
 * entry into m_editDict and remembers its row; prepareFields shows that copy, and save builds a
 * new map from the fields, taking from the copy what the form has no row for. The manager is not
 * changed until the login succeeds and accountChecked replaces the entry at the remembered row.
 * Until then m_editDict stays as it was read, so the server and certificate comparisons are made
 * against the stored values.
 */
#include "mail/ui/EditAccountViewController.h"

#include "mail/MailAccountManager.h"
#include "mail/ui/MailNetworkStep.h"
#include "mail/ui/MailProviders.h"
#include "mail/ui/MailViewController.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/NavigationController.h"

namespace tw {

EditAccountViewController::EditAccountViewController(std::shared_ptr<MailAccountManager> accountManager,
                                                     std::weak_ptr<MailViewController> mailViewController)
{
    setAccountManager(std::move(accountManager));
    setMailViewController(std::move(mailViewController));
    m_row = m_accountManager->selectRow();
    m_editDict = m_accountManager->accountAtIndex(m_row).value_or(QVariantMap());
    // The stored address decides the form's layout: one that matches no provider's preset gets the
    // Other rows. This has to be settled before the table and fields are made.
    setIsOtherAccount(!MailProviders::presetOfAddress(m_editDict.value(MailAddressKey).toString()));
    setTitle(m_editDict.value(MailTitleKey).toString());
}

void EditAccountViewController::prepareFields()
{
    setText(Row::MailAddress, m_editDict.value(MailAddressKey).toString());
    setText(Row::Password, m_editDict.value(MailPasswordKey).toString());
    setText(Row::Title, m_editDict.value(MailTitleKey).toString());
    if (m_isOtherAccount) {
        setText(Row::UserName, m_editDict.value(MailUserNameKey).toString());
        setText(Row::MailServer, m_editDict.value(MailServerKey).toString());
        // Without a stored port the field stays blank instead of showing 0.
        if (m_editDict.contains(MailPortNumberKey))
            setText(Row::Port, QString::number(m_editDict.value(MailPortNumberKey).toInt()));
    }
    setUseSSL(m_editDict.value(MailUseSSLKey).toInt() != 0);
}

void EditAccountViewController::addressEdited()
{
    const QString address = text(Row::MailAddress);
    if (address.isEmpty())
        return;
    // The provider is the one whose server the account was stored with.
    const QString server = m_editDict.value(MailServerKey).toString();
    // The search stops at the first provider with that server. Other is skipped because it stands
    // for no particular provider, and when nothing matches the address stays as typed.
    for (const MailProviders::Provider &p : MailProviders::all()) {
        if (p.preset != MailProviders::Preset::Other && MailProviders::serverName(p.preset) == server) {
            setText(Row::MailAddress, MailProviders::completedAddress(p.preset, address));
            break;
        }
    }
    setText(Row::Title, title());
}

void EditAccountViewController::save()
{
    closeKeyboard();
    const QString address = text(Row::MailAddress);
    if (address.isEmpty() || text(Row::Password).isEmpty() || text(Row::Title).isEmpty()) {
        showMailAlert(localizedString(QStringLiteral("Cannot Save...")),
                      localizedString(QStringLiteral("Please input all entries.")));
        return;
    }
    if (!m_isOtherAccount && !MailProviders::isProviderAddress(address, false)) {
        showMailAlert(
            localizedString(QStringLiteral("MailAlert_CannotGetMail_Title")),
            localizedString(QStringLiteral("MailAlert_CannotGetMail_Message")).arg(m_editDict.value(MailServerKey).toString()));
        return;
    }
    // The account's own row is left out, so saving with an unchanged address is not taken for a
    // duplicate.
    if (isDuplicate(address, m_row)) {
        showMailAlert(localizedString(QStringLiteral("MailAlert_AlreadyConfigured_Title")).arg(address),
                      localizedString(QStringLiteral("MailAlert_AlreadyConfigured_Message")));
        return;
    }
    // The provider form has no switch, so this overrides an SSL setting stored as off.
    if (!m_isOtherAccount)
        setUseSSL(true);
    // User name and server have rows only in the Other form; a provider account carries its stored
    // ones over, along with the icon name.
    QVariantMap account{
        {MailAddressKey, address},
        {MailUserNameKey, m_isOtherAccount ? text(Row::UserName) : m_editDict.value(MailUserNameKey)},
        {MailPasswordKey, text(Row::Password)},
        {MailServerKey, m_isOtherAccount ? text(Row::MailServer) : m_editDict.value(MailServerKey)},
        {MailTitleKey, text(Row::Title)},
        {MailUseSSLKey, useSSL()},
        {MailIconImageNameKey, m_editDict.value(MailIconImageNameKey)},
    };
    // A certificate the user trusted stays trusted for the same server.
    if (account.value(MailServerKey) == m_editDict.value(MailServerKey) && m_editDict.contains(MailPinnedCertificateKey))
        account[MailPinnedCertificateKey] = m_editDict.value(MailPinnedCertificateKey);
    // A provider account falls back on its stored port, which reads as 0 if it has none; Other
    // passes 0, so only the field can supply a number.
    addPortNumber(account, m_isOtherAccount ? 0 : m_editDict.value(MailPortNumberKey).toInt());
    startCheck(account);
}

void EditAccountViewController::accountChecked(const QVariantMap &account)
{
    // The call that replaces the account names no row, and the selection may have moved while the
    // login ran, so the remembered row is selected again first. If storing fails, the form stays
    // open with the entries.
    m_accountManager->setSelectRow(m_row);
    if (!m_accountManager->addAccount(account, MailAccountManager::Replace)) {
        showMailAlert(localizedString(QStringLiteral("Cannot Save...")), m_accountManager->lastError());
        return;
    }
    NotificationCenter::defaultCenter().post(MailAccountClosedNotification);
    EAVCS_DismissModalView();
}

// This form was pushed, so saving and cancelling both end by popping it; cancelling leaves the
// stored account untouched.
void EditAccountViewController::EAVCS_DismissModalView()
{
    if (NavigationController *nav = navigationController())
        nav->popViewControllerAnimated(true);
}

void EditAccountViewController::cancel() { EAVCS_DismissModalView(); }

} // namespace tw
