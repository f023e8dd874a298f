#pragma once
// The saved network-storage accounts reached over WebDAV: one account
// record, and (through the static members) the store of all of them under
// the setting "USER_DEFAULT_SERVER_INFO_KEY", one record per server URL.
//
// A password lives only in the keychain, under the account's URL; the
// record names it ("Password identifier") and never holds it. Every change
// is written to disk at once, and an operation answers false, with nothing
// changed, when it cannot be, or when the keychain refuses the password.
// One exception: a sign-in the server accepted (updateUserName) whose
// password no keyring takes is kept in memory, never in a file, for the
// rest of the run or until the account is saved again or deleted.
//
// Replacing an account (an edit, the repair of an old iDisk record) stores
// the new record first; the old record and its password go only once that
// worked, and only when the URL changed.
//
// Accounts are shared (std::shared_ptr) between the screens and the
// clients that sign in with them. Main thread only.
#include "platform/net/URLConnection.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace tw {

class NetworkStrageSupportModel;
using NetworkStrageAccount = std::shared_ptr<NetworkStrageSupportModel>;

class NetworkStrageSupportModel {
public:
    // The kinds of account ("Strage Type").
    enum StrageType { iDisk = 0, iDiskPublic = 1, WebDAV = 2, BoxNet = 3, CloudMe = 4 };

    static constexpr const char *kServerInfoKey = "USER_DEFAULT_SERVER_INFO_KEY";
    static constexpr const char *kAccessNameKey = "Access Name";
    static constexpr const char *kUserNameKey = "User Name";
    static constexpr const char *kURLKey = "URL";
    static constexpr const char *kStrageTypeKey = "Strage Type";
    static constexpr const char *kPasswordIdentifierKey = "Password identifier";
    // Settings holding the hosts of the hosted kinds.
    static constexpr const char *kIDiskHostKey = "WebDAViDiskHost";
    static constexpr const char *kBoxHostKey = "WebDAVBoxHost";
    static constexpr const char *kCloudMeHostKey = "WebDAVCloudMeHost";

    NetworkStrageSupportModel() = default;
    explicit NetworkStrageSupportModel(QVariantMap record) : m_record(std::move(record)) {}

    QString descriptionTitle() const;
    QString userName() const;
    QString serverURL() const;
    int strageType() const;
    // The password kept for this run (see above), else the keychain's;
    // empty when there is none.
    QString password() const;

    const QVariantMap &serverInformationDictionary() const { return m_record; }
    void setServerInformationDictionary(const QVariantMap &record) { m_record = record; }

    // Whether url is on the account's own server: scheme, host and port.
    bool isOwnServer(const QUrl &url) const;
    // The stored sign-in, for a first challenge of the account's own server;
    // none for any other challenge, or when name or password is missing.
    std::optional<URLCredential> credentialFor(const URLAuthenticationChallenge &challenge) const;

    // Stores a sign-in the server accepted: a non-empty user name replaces
    // the stored one, a non-empty password the keychain's (or, when no
    // keyring takes it, is kept for this run). false when the record cannot
    // be stored.
    bool updateUserName(const QString &userName, const QString &password);
    // Stores the record, in place of the one with the same URL.
    bool saveToUserDefault();
    // Deletes the record and its password; false when it is not stored.
    bool removeFromUserDefault();

    // The stored accounts: by title ignoring case, empty titles last, equal
    // titles by URL. Empty when none is stored.
    static QList<NetworkStrageAccount> networkStrageInformationList();

    // Each builds a new account and stores it with its password (which is
    // kept only when non-empty); false, with nothing stored, when the fields
    // make no account. With replacing, the new account takes that one's
    // place (see above).
    // iDisk: isPublicFolder false gives the public folder (type 1), true the
    // user's own (type 0); the user name is cut at its first "@".
    static bool setiDiskData(const QString &accessName, const QString &userName, const QString &passwd, bool isPublicFolder,
                             const NetworkStrageSupportModel *replacing = nullptr);
    // Any WebDAV server: needs an access name and a URL.
    static bool setWebDAVData(const QString &accessName, const QString &userName, const QString &passwd, const QString &url,
                              const NetworkStrageSupportModel *replacing = nullptr);
    // Box (3) or CloudMe (4): needs an access name.
    static bool setWebDAVData(const QString &accessName, const QString &userName, const QString &passwd, int strageType,
                              const NetworkStrageSupportModel *replacing = nullptr);

    // The part before the first "@"; null for an empty name.
    static QString convertMobileMeUserName(const QString &userName);
    // The kind's localized name; null for a number that is no kind.
    static QString strageNameAtIndex(int strageType);
    // The name of the kind's icon resource ("WebDAV.png"); null for a
    // number that is no kind. The screens draw it at most 32 by 32 points.
    static QString imageNameAtIndex(int strageType);

private:
    // Stores record, and password (when non-empty) in the keychain; false,
    // with the store as it was, when either refuses.
    static bool storeWithPassword(QVariantMap &record, const QString &password);
    static bool store(QVariantMap record, const QString &passwd, const NetworkStrageSupportModel *replacing);
    static QString hostedURL(int strageType, const QString &userName);

    QVariantMap m_record;
};

} // namespace tw
