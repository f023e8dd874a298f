/*
 * Keeps the linked users' OAuth tokens and runs the browser round trip that adds a user.
 * Construction restores the saved links; afterwards m_stores is the working copy, and
 * saveCredentials writes it out, ids to the settings and tokens to the keyring. Linking starts in
 * linkUserId, which arms a deadline and opens the link page, and ends in handleOpenURL, which
 * passes the returned token to updateAccessToken. Setting a token alone changes memory, so a
 * caller that wants it kept has to save as well.
 */
#include "dropbox/DBSession.h"

#include "dropbox/DBLog.h"
#include "dropbox/DropboxSettings.h"

#include "platform/core/UserDefaults.h"
#include "platform/keychain/KeyChainUtility.h"

#include <QCryptographicHash>
#include <QFile>
#include <QtEndian>

namespace tw {
namespace {

// A function-local static is built on first use, so the slot is ready even when another file's
// static initialisation asks for it.
std::shared_ptr<DBSession> &sharedSlot()
{
    static std::shared_ptr<DBSession> session;
    return session;
}

// Stands in for the user id of the oldest layout, which stored none. setAccessToken drops this
// entry as soon as a user with a real id gets a token.
const QString kUnknownUserId = QStringLiteral("unknown");
const QString kSavedCredentialsKey = QStringLiteral("kDBDropboxSavedCredentials");
// Differs from the current key just by the trailing "Key"; this longer name is the older layout,
// which saveCredentials removes.
const QString kOldSavedCredentialsKey = QStringLiteral("kDBDropboxSavedCredentialsKey");
const QString kUserCredentialsKey = QStringLiteral("kDBDropboxUserCredentials");
const QString kUserIdKey = QStringLiteral("kDBDropboxUserId");

// The keyring item's text: the token and its secret as a query string.
QString encodeTokens(const QString &token, const QString &secret)
{
    return urlRepresentation({{QStringLiteral("oauth_token"), token}, {QStringLiteral("oauth_token_secret"), secret}});
}

std::function<void(const QUrl &)> &urlOpener()
{
    static std::function<void(const QUrl &)> opener;
    return opener;
}

} // namespace

DBSession::DBSession(const QString &appKey, const QString &appSecret, const QString &root)
    : m_appKey(appKey), m_appSecret(appSecret), m_root(root)
{
    // These entries seed each new store, so they must be in place before loadSavedCredentials
    // runs, since it creates stores through setAccessToken.
    m_baseCredentials.insert(kMPOAuthCredentialConsumerKey, appKey);
    m_baseCredentials.insert(kMPOAuthCredentialConsumerSecret, appSecret);
    m_baseCredentials.insert(kMPOAuthSignatureMethod, QStringLiteral("PLAINTEXT"));
    loadSavedCredentials();
}

QString DBSession::keyringIdentifier(const QString &appKey, const QString &userId)
{
    return QStringLiteral("DropboxCredentials:%1:%2").arg(appKey, userId);
}

QVariantMap DBSession::savedCredentials() const { return UserDefaults::standard().dictionaryForKey(kSavedCredentialsKey); }

// Rebuilds m_stores from up to three layouts, oldest first. Anything found in an outdated layout
// sets migrate, and the closing saveCredentials then rewrites it in the current one.
void DBSession::loadSavedCredentials()
{
    UserDefaults &defaults = UserDefaults::standard();
    bool migrate = false;
    // The oldest layout: one user, its token and secret in the settings.
    const QVariantMap old = defaults.dictionaryForKey(kOldSavedCredentialsKey);
    if (!old.isEmpty()) {
        if (old.value(kMPOAuthCredentialConsumerKey).toString() == m_appKey)
            setAccessToken(old.value(kMPOAuthCredentialAccessToken).toString(),
                           old.value(kMPOAuthCredentialAccessTokenSecret).toString(), kUnknownUserId);
        // Set even when the old entry belongs to another application key: nothing is taken over
        // then, but the save still removes that entry.
        migrate = true;
    }
    const QVariantMap saved = savedCredentials();
    if (saved.isEmpty()) {
        if (migrate)
            saveCredentials();
        return;
    }
    if (saved.value(kMPOAuthCredentialConsumerKey).toString() != m_appKey) {
        // The saved list is what names the other key's keyring items, so they are removed before
        // the list itself is dropped.
        forgetKeyringItemsOf(saved);
        clearSavedCredentials();
        if (migrate)
            saveCredentials();
        return;
    }
    for (const QVariant &entry : saved.value(kUserCredentialsKey).toList()) {
        const QVariantMap user = entry.toMap();
        const QString userId = user.value(kUserIdKey).toString();
        if (userId.isEmpty())
            continue;
        if (user.contains(kMPOAuthCredentialAccessToken)) {
            // A layout that kept the secrets in the settings: moved to the keyring below.
            setAccessToken(user.value(kMPOAuthCredentialAccessToken).toString(),
                           user.value(kMPOAuthCredentialAccessTokenSecret).toString(), userId);
            migrate = true;
            continue;
        }
        const StringPairs tokens = dictionaryWithQueryString(KeyChainUtility::password(keyringIdentifier(m_appKey, userId)));
        const QString token = valueForKey(tokens, QStringLiteral("oauth_token"));
        const QString secret = valueForKey(tokens, QStringLiteral("oauth_token_secret"));
        // An item that is missing or incomplete skips this user alone; the others are still
        // restored.
        if (token.isEmpty() || secret.isEmpty()) {
            dbLogError(QStringLiteral("DropboxSDK: no saved link for user %@ in the keyring"), {userId});
            continue;
        }
        setAccessToken(token, secret, userId);
    }
    // A saved consumer secret also forces a save: setObject replaces the whole dictionary, and the
    // new one holds just the consumer key and the user ids.
    if (migrate || saved.contains(kMPOAuthCredentialConsumerSecret))
        saveCredentials();
}

void DBSession::forgetKeyringItemsOf(const QVariantMap &saved)
{
    const QString appKey = saved.value(kMPOAuthCredentialConsumerKey).toString();
    for (const QVariant &entry : saved.value(kUserCredentialsKey).toList())
        KeyChainUtility::removeFromKeyChain(keyringIdentifier(appKey, entry.toMap().value(kUserIdKey).toString()));
}

// The keyring is written first and the settings second, so the saved list names just those users
// whose tokens the keyring accepted. With no users left an empty list is written, which loads as
// no links.
bool DBSession::saveCredentials()
{
    bool all = true;
    QVariantList users;
    for (auto it = m_stores.begin(); it != m_stores.end();) {
        const QString &userId = it->first;
        if (!KeyChainUtility::appendPassword(encodeTokens(it->second->accessToken(), it->second->accessTokenSecret()),
                                             keyringIdentifier(m_appKey, userId))) {
            dbLogError(QStringLiteral("DropboxSDK: the keyring refused the link of user %@; the user is not linked"), {userId});
            all = false;
            // erase returns the next entry, so the iterator advances by hand only for users that
            // are kept. The id is a reference into the erased entry and must not be used after
            // this.
            it = m_stores.erase(it);
            continue;
        }
        users << QVariantMap{{kUserIdKey, userId}};
        ++it;
    }
    UserDefaults &defaults = UserDefaults::standard();
    defaults.setObject(QVariantMap{{kMPOAuthCredentialConsumerKey, m_appKey}, {kUserCredentialsKey, users}},
                       kSavedCredentialsKey);
    defaults.removeObjectForKey(kOldSavedCredentialsKey);
    defaults.synchronize();
    return all;
}

void DBSession::clearSavedCredentials()
{
    UserDefaults &defaults = UserDefaults::standard();
    defaults.removeObjectForKey(kSavedCredentialsKey);
    defaults.synchronize();
}

bool DBSession::updateAccessToken(const QString &token, const QString &secret, const QString &userId)
{
    setAccessToken(token, secret, userId);
    return saveCredentials();
}

// The keyring items are found through the ids in m_stores, so they have to go before the list is
// cleared.
void DBSession::unlinkAll()
{
    for (const auto &entry : m_stores)
        KeyChainUtility::removeFromKeyChain(keyringIdentifier(m_appKey, entry.first));
    m_stores.clear();
    clearSavedCredentials();
}

std::shared_ptr<DBSession> DBSession::sharedSession() { return sharedSlot(); }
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

// Null and empty ids differ here: null yields a new unlinked store, while an empty string is
// looked up like any other id. The shared pointer keeps a store usable by its holder after the
// user is unlinked.
std::shared_ptr<MPOAuthCredentialConcreteStore> DBSession::credentialStoreForUserId(const QString &userId) const
{
    if (userId.isNull())
        return std::make_shared<MPOAuthCredentialConcreteStore>(m_baseCredentials);
    for (const auto &entry : m_stores)
        if (entry.first == userId)
            return entry.second;
    return nullptr;
}

// A user who is already linked keeps the same store and place in the order, so holders of that
// store see the new token.
void DBSession::setAccessToken(const QString &token, const QString &secret, const QString &userId)
{
    if (!storeFor(userId))
        m_stores.emplace_back(userId, std::make_shared<MPOAuthCredentialConcreteStore>(m_baseCredentials));
    if (userId != kUnknownUserId)
        std::erase_if(m_stores, [](const auto &entry) { return entry.first == kUnknownUserId; });
    // Cannot be null: the entry was found or added above, and the erase spares it, because it
    // removes the unknown entry only when userId is a different one.
    MPOAuthCredentialConcreteStore *store = storeFor(userId);
    store->setAccessToken(token);
    store->setAccessTokenSecret(secret);
}

// The save rewrites the remaining users too, so one whom the keyring refuses at that moment is
// unlinked as well.
void DBSession::unlinkUserId(const QString &userId)
{
    KeyChainUtility::removeFromKeyChain(keyringIdentifier(m_appKey, userId));
    std::erase_if(m_stores, [&](const auto &entry) { return entry.first == userId; });
    saveCredentials();
}

} // namespace tw

namespace tw {

void DBSession::setURLOpener(std::function<void(const QUrl &)> opener) { urlOpener() = std::move(opener); }
void DBSession::openURL(const QUrl &url)
{
    // Calling an empty std::function would throw std::bad_function_call.
    if (!urlOpener()) {
        dbLogError(QStringLiteral("DropboxSDK: unable to open a page; no browser is set"));
        return;
    }
    urlOpener()(url);
}

bool DBSession::appConformsToScheme() const
{
    QFile entry(QStringLiteral(":/tidewren.desktop"));
    if (!entry.open(QIODevice::ReadOnly))
        return false;
    const QString handler = QStringLiteral("x-scheme-handler/") + appScheme();
    for (const QByteArray &line : entry.readAll().split('\n')) {
        if (!line.startsWith("MimeType="))
            continue;
        // "MimeType=" is nine characters long. The list usually ends in a semicolon, and the empty
        // last item it produces matches nothing.
        for (const QByteArray &type : line.mid(9).trimmed().split(';'))
            if (QString::fromUtf8(type) == handler)
                return true;
    }
    return false;
}

QString DBSession::linkCheckValue() const
{
    const QByteArray digest = QCryptographicHash::hash(m_appSecret.toUtf8(), QCryptographicHash::Sha1);
    // A SHA-1 digest has 20 bytes, so offset 16 starts the last four. Leading zeros are not kept:
    // bytes 00 0a 1b 2c give "a1b2c".
    return QString::number(qFromBigEndian<quint32>(digest.constData() + 16), 16);
}

QUrl DBSession::linkURL(const QString &userId) const
{
    // A user id of "42" appends "&u=42".
    const QString userPart = (userId.isNull() || userId == kUnknownUserId) ? QString() : QStringLiteral("&u=") + userId;
    return QUrl(QStringLiteral("%1://%2/%3/connect?k=%4&s=%5%6")
                    .arg(QLatin1String(kDBProtocol), DropboxSettings::webHost(), QLatin1String(kDBAPIVersion), m_appKey,
                         linkCheckValue(), userPart));
}

void DBSession::linkUserId(const QString &userId)
{
    if (!appConformsToScheme()) {
        dbLogError(QStringLiteral("DropboxSDK: unable to link; app isn't registered for correct URL scheme (%@)"), {appScheme()});
        return;
    }
    // Armed before the page opens, so that an answer arriving while the opener still runs is
    // accepted. Calling again restarts the full window.
    m_linkPending = true;
    m_linkDeadline.setRemainingTime(kLinkWindowMs);
    openURL(linkURL(userId));
}

// Returns whether the URL was addressed to this application, not whether a link was made: ignored,
// incomplete and unrecognised answers also give true.
bool DBSession::handleOpenURL(const QString &url)
{
    const QString prefix = QStringLiteral("%1://%2/").arg(appScheme(), QLatin1String(kDBAPIVersion));
    if (!url.startsWith(prefix))
        return false;
    // The fragment is cut off before the query is split, or it would end up in the last
    // parameter's value.
    QStringView rest = QStringView(url).mid(prefix.size());
    const qsizetype fragment = rest.indexOf(u'#');
    if (fragment >= 0)
        rest = rest.left(fragment);
    const qsizetype queryAt = rest.indexOf(u'?');
    const QStringView query = queryAt >= 0 ? rest.mid(queryAt + 1) : QStringView();
    const QStringView path = queryAt >= 0 ? rest.left(queryAt) : rest;
    const QString action = path.split(u'/').first().toString();
    if (action == QLatin1String("connect")) {
        if (!isLinkPending()) {
            dbLogWarning(QStringLiteral("DropboxSDK: link answer ignored; no link was started"));
            return true;
        }
        const StringPairs params = dictionaryWithQueryString(query.toString());
        const QString token = valueForKey(params, QStringLiteral("oauth_token"));
        const QString secret = valueForKey(params, QStringLiteral("oauth_token_secret"));
        const QString uid = valueForKey(params, QStringLiteral("uid"));
        // The link stays pending here, so a complete answer can still arrive before the deadline.
        if (token.isEmpty() || secret.isEmpty() || uid.isEmpty()) {
            dbLogWarning(QStringLiteral("DropboxSDK: link answer without token, secret or user id"));
            return true;
        }
        // Cleared first, so one started link accepts one complete answer.
        m_linkPending = false;
        updateAccessToken(token, secret, uid);
    } else if (action == QLatin1String("cancelled")) {
        m_linkPending = false;
        dbLogInfo(QStringLiteral("DropboxSDK: user canceled Dropbox link"));
    }
    return true;
}

} // namespace tw
