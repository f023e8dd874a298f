#pragma once
// The user's IMAP accounts: an ordered list of account dictionaries in the
// settings under "AccountList". Passwords live only in the keyring, one item
// per account under its "MailAddress"; records read back carry the keyring's
// password in "MailPassword", and records stored never do. Records of an
// older layout that still hold a password are moved to the keyring when the
// list is first read.
//
// Without a keyring no account is added or changed (lastError() says why).
// An address is unique in the list; editing an account's address moves its
// keyring item. Call from one thread at a time (the screens' main thread).
#include "platform/core/UserDefaults.h"

#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace tw {

inline const QString MailAccountListKey = QStringLiteral("AccountList");
inline const QString MailAddressKey = QStringLiteral("MailAddress");
inline const QString MailUserNameKey = QStringLiteral("UserName");
inline const QString MailPasswordKey = QStringLiteral("MailPassword");
inline const QString MailServerKey = QStringLiteral("MailServer");
inline const QString MailPortNumberKey = QStringLiteral("PortNumber");
inline const QString MailUseSSLKey = QStringLiteral("UseSSL");
inline const QString MailTitleKey = QStringLiteral("Title");
inline const QString MailCheckTitleKey = QStringLiteral("CheckTitle");
inline const QString MailIconImageNameKey = QStringLiteral("IconImageName");
// The user's explicit choice to log in without encryption where the server offers none.
inline const QString MailNoEncryptionKey = QStringLiteral("NoEncryption");
// SHA-256 (hex) of a server certificate the user chose to trust.
inline const QString MailPinnedCertificateKey = QStringLiteral("PinnedCertificateSHA256");

class MailAccountManager {
public:
    enum AddType { Append = 0, Replace = 1 };

    explicit MailAccountManager(UserDefaults &defaults = UserDefaults::standard());

    int numberOfAccounts();
    // A copy of the account with its password from the keyring; nullopt past the end.
    std::optional<QVariantMap> accountAtIndex(int index);
    // Appends, or replaces the account at selectRow(). False (nothing
    // changed) for a duplicate address or without a keyring; false with the
    // account stored when its password is empty.
    bool addAccount(const QVariantMap &account, int addType);
    bool removeAccountAtIndex(int index);

    int selectRow() const { return m_selectRow; }
    void setSelectRow(int row) { m_selectRow = row; }
    const QList<QVariantMap> &accountList(); // as stored: no passwords
    bool isLoaded() const { return m_isLoaded; }
    const QString &lastError() const { return m_error; }

private:
    void loadAccounts();
    bool store();
    bool refuse(const QString &message);

    UserDefaults &m_defaults;
    QList<QVariantMap> m_accountList;
    bool m_isLoaded = false;
    int m_selectRow = 0;
    QString m_error;
};

} // namespace tw
