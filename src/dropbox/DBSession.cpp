#include "dropbox/DBSession.h"

namespace tw {
namespace {

std::shared_ptr<DBSession> &sharedSlot()
{
    static std::shared_ptr<DBSession> session;
    return session;
}

const QString kUnknownUserId = QStringLiteral("unknown");

} // namespace

DBSession::DBSession(const QString &appKey, const QString &appSecret, const QString &root)
    : m_appKey(appKey), m_appSecret(appSecret), m_root(root)
{
    m_baseCredentials.insert(kMPOAuthCredentialConsumerKey, appKey);
    m_baseCredentials.insert(kMPOAuthCredentialConsumerSecret, appSecret);
    m_baseCredentials.insert(kMPOAuthSignatureMethod, QStringLiteral("PLAINTEXT"));
}

DBSession *DBSession::sharedSession() { return sharedSlot().get(); }
void DBSession::setSharedSession(std::shared_ptr<DBSession> session) { sharedSlot() = std::move(session); }

QStringList DBSession::userIds() const
{
    QStringList ids;
    for (const auto &entry : m_stores)
        ids << entry.first;
    return ids;
}

MPOAuthCredentialConcreteStore *DBSession::storeFor(const QString &userId) const
{
    for (const auto &entry : m_stores)
        if (entry.first == userId)
            return entry.second.get();
    return nullptr;
}

std::shared_ptr<MPOAuthCredentialConcreteStore> DBSession::credentialStoreForUserId(const QString &userId) const
{
    if (userId.isNull())
        return std::make_shared<MPOAuthCredentialConcreteStore>(m_baseCredentials);
    for (const auto &entry : m_stores)
        if (entry.first == userId)
            return entry.second;
    return nullptr;
}

void DBSession::setAccessToken(const QString &token, const QString &secret, const QString &userId)
{
    if (!storeFor(userId))
        m_stores.emplace_back(userId, std::make_shared<MPOAuthCredentialConcreteStore>(m_baseCredentials));
    if (userId != kUnknownUserId)
        std::erase_if(m_stores, [](const auto &entry) { return entry.first == kUnknownUserId; });
    MPOAuthCredentialConcreteStore *store = storeFor(userId);
    store->setAccessToken(token);
    store->setAccessTokenSecret(secret);
}

void DBSession::unlinkUserId(const QString &userId)
{
    std::erase_if(m_stores, [&](const auto &entry) { return entry.first == userId; });
}

} // namespace tw
