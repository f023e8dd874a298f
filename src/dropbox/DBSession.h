#pragma once
// The application's link with the cloud-storage service: the application
// key and secret (the OAuth consumer credentials), one credential store per
// linked user, and the return URL through which a link completes.
#include "dropbox/MPOAuth.h"

#include <QString>
#include <QStringList>
#include <QUrl>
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

    static DBSession *sharedSession();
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
    void unlinkUserId(const QString &userId);

private:
    MPOAuthCredentialConcreteStore *storeFor(const QString &userId) const;

    QString m_appKey;
    QString m_appSecret;
    QHash<QString, QString> m_baseCredentials;
    // In link order; the first is the user a REST client acts for by default.
    std::vector<std::pair<QString, std::shared_ptr<MPOAuthCredentialConcreteStore>>> m_stores;
    QString m_root;
    DBSessionDelegate *m_delegate = nullptr;
};

} // namespace tw
