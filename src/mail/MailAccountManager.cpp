/*
 * Keeps the list of mail accounts in step with two stores: the records in the settings and the
 * passwords in the keyring. The calls that read or change the list load it first, once, and work
 * on m_accountList from then on; each change writes the whole list back. Failures of addAccount()
 * go through refuse(), which leaves the reason in m_error.
 */
#include "mail/MailAccountManager.h"

#include "platform/keychain/KeyChainUtility.h"

namespace tw {

// Nothing is read here. Only a reference is kept, so the defaults must outlive the manager.
MailAccountManager::MailAccountManager(UserDefaults &defaults) : m_defaults(defaults) {}

bool MailAccountManager::refuse(const QString &message)
{
    m_error = message;
    return false;
}

void MailAccountManager::loadAccounts()
{
    if (m_isLoaded)
        return;
    m_isLoaded = true;
    m_accountList.clear();
    bool migrated = false;
    for (const QVariant &v : m_defaults.arrayForKey(MailAccountListKey)) {
        QVariantMap account = v.toMap();
        const QString password = account.value(MailPasswordKey).toString();
        if (account.contains(MailPasswordKey)) {
            // An older record: the password moves to the keyring, or stays until one exists.
            const QString address = account.value(MailAddressKey).toString();
            // An empty password has nothing to move, so its key is just dropped. When the keyring
            // does not take a password, the record keeps it, as dropping it would lose the only
            // copy.
            if (password.isEmpty() || KeyChainUtility::appendPassword(password, address)) {
                account.remove(MailPasswordKey);
                migrated = true;
            } else {
                m_error = u"No keyring is available; a stored password could not be moved to it."_qs;
            }
        }
        m_accountList << account;
    }
    if (migrated)
        store();
}

bool MailAccountManager::store()
{
    QVariantList list;
    for (const QVariantMap &a : m_accountList)
        list << a;
    m_defaults.setObject(list, MailAccountListKey);
    return m_defaults.synchronize();
}

int MailAccountManager::numberOfAccounts()
{
    loadAccounts();
    return int(m_accountList.size());
}

const QList<QVariantMap> &MailAccountManager::accountList()
{
    loadAccounts();
    return m_accountList;
}

std::optional<QVariantMap> MailAccountManager::accountAtIndex(int index)
{
    loadAccounts();
    if (index < 0 || index >= m_accountList.size())
        return std::nullopt;
    QVariantMap account = m_accountList[index];
    const QString address = account.value(MailAddressKey).toString();
    // The password goes into the returned copy, not into m_accountList, so a later store() does
    // not write it. Without one in the keyring the key is not added.
    const QString password = address.isEmpty() ? QString() : KeyChainUtility::password(address);
    if (!password.isEmpty())
        account[MailPasswordKey] = password;
    return account;
}

bool MailAccountManager::addAccount(const QVariantMap &account, int addType)
{
    loadAccounts();
    m_error.clear();
    const bool replace = addType == Replace;
    if (replace && (m_selectRow < 0 || m_selectRow >= m_accountList.size()))
        return refuse(u"There is no account to replace."_qs);
    const QString address = account.value(MailAddressKey).toString();
    // A replaced account may keep its own address, so its row is left out of the search. The
    // comparison is exact: letter case counts, and two empty addresses are duplicates.
    for (qsizetype i = 0; i < m_accountList.size(); ++i)
        if (!(replace && i == m_selectRow) && m_accountList[i].value(MailAddressKey).toString() == address)
            return refuse(u"An account with this address exists already."_qs);
    const QString password = account.value(MailPasswordKey).toString();
    const bool hasPassword = !address.isEmpty() && !password.isEmpty();
    if (hasPassword && !KeyChainUtility::isAvailable())
        return refuse(u"No keyring is available to keep the password; the account was not saved."_qs);
    // The keyring comes before the list, so a refusal here leaves the list and the settings as
    // they were.
    if (hasPassword && !KeyChainUtility::appendPassword(password, address))
        return refuse(u"The keyring refused the password; the account was not saved."_qs);

    QVariantMap record = account;
    record.remove(MailPasswordKey);
    QString oldAddress;
    if (replace) {
        // Taken before the row is overwritten, as the keyring item can only be found by the old
        // address.
        oldAddress = m_accountList[m_selectRow].value(MailAddressKey).toString();
        m_accountList[m_selectRow] = record;
    } else {
        m_accountList << record;
    }
    const bool stored = store();
    if (replace && !oldAddress.isEmpty() && oldAddress != address) {
        // A new password is already stored under the new address, so the old item can go.
        // Otherwise the old password is copied first, and its item is removed only once the copy
        // succeeded.
        if (hasPassword)
            KeyChainUtility::removeFromKeyChain(oldAddress);
        else if (const QString old = KeyChainUtility::password(oldAddress);
                 !old.isEmpty() && KeyChainUtility::appendPassword(old, address))
            KeyChainUtility::removeFromKeyChain(oldAddress); // the item follows the new address
    }
    if (!stored)
        return refuse(u"The account list could not be written."_qs);
    return hasPassword || refuse(u"The account has no password."_qs);
}

bool MailAccountManager::removeAccountAtIndex(int index)
{
    loadAccounts();
    if (index < 0 || index >= m_accountList.size())
        return false;
    const bool removed = KeyChainUtility::removeFromKeyChain(m_accountList[index].value(MailAddressKey).toString());
    m_accountList.removeAt(index);
    // store() stands first so that the shortened list is written even when the keyring item could
    // not be removed.
    return store() && removed;
}

} // namespace tw
