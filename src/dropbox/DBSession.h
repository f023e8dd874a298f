#pragma once
// The application's link with the cloud-storage service: the application
// key and secret (the OAuth consumer credentials), one credential store per
// linked user, and the return URL through which a link completes.
//
// Saved links: the settings key "kDBDropboxSavedCredentials" keeps the
// application key and the linked user ids only; each user's access token
// and secret live in the keyring under keyringIdentifier(). Without a
// keyring nothing is saved and the user is not linked (an ERROR log line);
// secrets are never written anywhere else. Layouts of earlier versions that
// held secrets in the settings are moved to the keyring once and removed.
#include "dropbox/MPOAuth.h"

#include <QDeadlineTimer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <vector>

namespace tw {

class DBSession;

class DBSessionDelegate {
public:
    virtual ~DBSessionDelegate() = default;
    virtual void sessionDidReceiveAuthorizationFailure(DBSession &session, const QString &userId) = 0;
};

class DBSession {
public:
    DBSession(const QString &appKey, const QString &appSecret, const QString &root);

    // A client made on the shared session keeps it alive: replacing it here
    // leaves running clients on the session they were made with.
    static std::shared_ptr<DBSession> sharedSession();
    static void setSharedSession(std::shared_ptr<DBSession> session);

    DBSessionDelegate *delegate() const { return m_delegate; }
    void setDelegate(DBSessionDelegate *delegate) { m_delegate = delegate; }
    const QString &root() const { return m_root; }
    const QString &appKey() const { return m_appKey; }

    bool isLinked() const { return !m_stores.empty(); }
    QStringList userIds() const;
    // The user's store, or none; for a null user id, a fresh store of the
    // consumer credentials without a token.
    std::shared_ptr<MPOAuthCredentialConcreteStore> credentialStoreForUserId(const QString &userId) const;

    void setAccessToken(const QString &token, const QString &secret, const QString &userId);
    // setAccessToken, then saveCredentials; false when the keyring refused
    // (the user is then not linked).
    bool updateAccessToken(const QString &token, const QString &secret, const QString &userId);
    void unlinkUserId(const QString &userId);
    void unlinkAll();

    QVariantMap savedCredentials() const;
    // Writes the user ids to the settings and the tokens to the keyring;
    // users the keyring refuses are unlinked. False when any was refused.
    bool saveCredentials();
    void clearSavedCredentials();
    // The keyring item of one user's access token and secret.
    static QString keyringIdentifier(const QString &appKey, const QString &userId);

    // Opens the service's link page in the browser (the service's own
    // application is never probed) and waits up to kLinkWindowMs for the
    // return URL. Refused, with an ERROR log line, when the application's
    // desktop entry does not handle appScheme().
    void link() { linkUserId(QString()); }
    void linkUserId(const QString &userId);
    bool isLinkPending() const { return m_linkPending && !m_linkDeadline.hasExpired(); }
    static constexpr int kLinkWindowMs = 10 * 60 * 1000;

    // YES for "db-<key>://1/..." URLs. "connect" links the account of its
    // "oauth_token", "oauth_token_secret" and "uid" only while a link started
    // here is pending and only when all three are present; "cancelled" ends
    // the pending link. Taken as text: a parsed URL would turn the host "1"
    // into an IPv4 address.
    bool handleOpenURL(const QString &url);

    QString appScheme() const { return QStringLiteral("db-") + m_appKey; }
    // Whether the desktop entry (resource ":/tidewren.desktop") lists
    // "x-scheme-handler/<appScheme>" among its MIME types.
    bool appConformsToScheme() const;
    // The link page's URL for a user (none or "unknown": no "u" parameter).
    QUrl linkURL(const QString &userId) const;
    // The last four bytes of the SHA-1 of the application secret, as "%x".
    QString linkCheckValue() const;

    // How URLs are opened: the application hands in the desktop's browser
    // (this library has no screens). Without an opener nothing opens and an
    // ERROR line is logged.
    static void setURLOpener(std::function<void(const QUrl &)> opener);
    static void openURL(const QUrl &url);

private:
    MPOAuthCredentialConcreteStore *storeFor(const QString &userId) const;
    void loadSavedCredentials();
    void forgetKeyringItemsOf(const QVariantMap &saved);

    QString m_appKey;
    QString m_appSecret;
    QHash<QString, QString> m_baseCredentials;
    // In link order; the first is the user a REST client acts for by default.
    std::vector<std::pair<QString, std::shared_ptr<MPOAuthCredentialConcreteStore>>> m_stores;
    QString m_root;
    DBSessionDelegate *m_delegate = nullptr;
    bool m_linkPending = false;
    QDeadlineTimer m_linkDeadline;
};

} // namespace tw
