/*
 * Builds, sorts and saves account records, and keeps the settings, the keychain and an in-memory
 * password map in step. The static set functions check the form's fields, settle the URL and end
 * in store, which goes through storeWithPassword and appendRecord to writeRecords. The account URL
 * ties a record to its keychain entry and its session password, so all three must use the same
 * string. Each model holds its own copy of a record, so a change in the store does not reach
 * models that already exist.
 */
#include "webdav/NetworkStrageSupportModel.h"

#include "platform/core/LocalizedStrings.h"
#include "platform/core/UserDefaults.h"
#include "platform/keychain/KeyChainUtility.h"
#include "webdav/WebDAVLogging.h"

#include <QHash>
#include <QUrl>

#include <algorithm>

namespace tw {

namespace {

using Model = NetworkStrageSupportModel;

// Fills in the usual port, so a URL without one equals a URL that spells it out: https with no
// port and https with port 443 both give 443. Schemes other than https fall back to 80.
int portOf(const QUrl &url) { return url.port(url.scheme() == QLatin1String("https") ? 443 : 80); }

QString key(const char *name) { return QString::fromLatin1(name); }

QString text(const QVariantMap &record, const char *name) { return record.value(key(name)).toString(); }

struct Kind {
    const char *nameKey;
    const char *image;
};

// Indexed by StrageType, so the rows must keep the enum's order: type 2 picks the WebDAV row.
const Kind kKinds[] = {
    {"WebDAV_iDisk", "iDisk.png"},   {"WebDAV_iDisk Public", "iDiskPublic.png"}, {"WebDAV_WebDAV", "WebDAV.png"},
    {"WebDAV_BoxNet", "Boxnet.png"}, {"WebDAV_CloudMe", "CloudMe.png"},
};

const Kind *kind(int strageType)
{
    // The number may come from a stored record, so it is checked before the lookup; -1 and 5 both
    // give null, which callers turn into a null string.
    return strageType >= 0 && strageType < int(std::size(kKinds)) ? &kKinds[strageType] : nullptr;
}

QString hostSetting(const char *name)
{
    // The initialiser runs once, at the first call and before the read below, so the fallback
    // hosts are registered in time without a separate start-up step.
    static const bool registered = [] {
        UserDefaults::standard().registerDefaults({
            {key(Model::kIDiskHostKey), QStringLiteral("idisk.me.com")},
            {key(Model::kBoxHostKey), QStringLiteral("dav.box.com")},
            {key(Model::kCloudMeHostKey), QStringLiteral("webdav.cloudme.com")},
        });
        return true;
    }();
    (void)registered;
    return UserDefaults::standard().stringForKey(key(name));
}

// Writes the stored records; on a failed flush the store is left as it was.
bool writeRecords(const QVariantList &records)
{
    UserDefaults &defaults = UserDefaults::standard();
    const QVariant before = defaults.objectForKey(key(Model::kServerInfoKey));
    defaults.setObject(records, key(Model::kServerInfoKey));
    if (defaults.synchronize())
        return true;
    // Without this, later reads would return records whose flush had failed.
    defaults.setObject(before, key(Model::kServerInfoKey));
    return false;
}

QVariantList storedRecords() { return UserDefaults::standard().arrayForKey(key(Model::kServerInfoKey)); }

// Accepted passwords no keyring took, by account URL, for this run only.
QHash<QString, QString> &sessionPasswords()
{
    static QHash<QString, QString> passwords;
    return passwords;
}

// The index of the last stored record with url, or -1.
qsizetype lastIndexOfURL(const QVariantList &records, const QString &url)
{
    // URLs are compared as exact strings, so the same address with and without a trailing slash
    // counts as two accounts.
    for (qsizetype i = records.size() - 1; i >= 0; --i) {
        if (text(records[i].toMap(), Model::kURLKey) == url)
            return i;
    }
    return -1;
}

bool appendRecord(const QVariantMap &record)
{
    QVariantList records = storedRecords();
    const qsizetype at = lastIndexOfURL(records, text(record, Model::kURLKey));
    if (at >= 0)
        records.removeAt(at);
    // The old record is dropped and the new one added in the same list, so a single write covers
    // both and a failed one loses neither. A replaced record moves to the end, which does not
    // matter to the sorted listing.
    records.append(record);
    return writeRecords(records);
}

bool removeRecord(const QString &url)
{
    QVariantList records = storedRecords();
    const qsizetype at = lastIndexOfURL(records, url);
    if (at < 0)
        return false;
    records.removeAt(at);
    return writeRecords(records);
}

// The record of a new account, without its password.
QVariantMap newRecord(const QString &accessName, const QString &userName, const QString &url, int strageType)
{
    QVariantMap record{{key(Model::kURLKey), url}, {key(Model::kStrageTypeKey), strageType}};
    if (!accessName.isEmpty())
        record.insert(key(Model::kAccessNameKey), accessName);
    if (!userName.isEmpty())
        record.insert(key(Model::kUserNameKey), userName);
    return record;
}

// Titles ignoring case, empty titles last; equal titles by URL.
bool listsBefore(const NetworkStrageAccount &a, const NetworkStrageAccount &b)
{
    const QString titleA = a->descriptionTitle();
    const QString titleB = b->descriptionTitle();
    // With an empty title for a and "Box" for b the two differ and b is not empty, so the result
    // is false and a sorts after b.
    if (titleA.isEmpty() != titleB.isEmpty())
        return titleB.isEmpty();
    if (const int order = titleA.compare(titleB, Qt::CaseInsensitive))
        return order < 0;
    return a->serverURL() < b->serverURL();
}

} // namespace

QString NetworkStrageSupportModel::descriptionTitle() const { return text(m_record, kAccessNameKey); }
QString NetworkStrageSupportModel::userName() const { return text(m_record, kUserNameKey); }
QString NetworkStrageSupportModel::serverURL() const { return text(m_record, kURLKey); }
int NetworkStrageSupportModel::strageType() const { return m_record.value(key(kStrageTypeKey)).toInt(); }

QString NetworkStrageSupportModel::password() const
{
    // The session password comes first because the record may still name an older keychain entry,
    // which would otherwise be returned in place of the accepted one.
    if (const auto kept = sessionPasswords().constFind(serverURL()); kept != sessionPasswords().constEnd())
        return *kept;
    const QString identifier = text(m_record, kPasswordIdentifierKey);
    return identifier.isEmpty() ? QString() : KeyChainUtility::password(identifier);
}

bool NetworkStrageSupportModel::isOwnServer(const QUrl &url) const
{
    const QUrl server(serverURL());
    // An account without a usable host matches no URL. Comparing the scheme as well keeps an https
    // account's password from going to plain http on the same host.
    return !server.host().isEmpty() && url.scheme() == server.scheme() &&
        url.host().compare(server.host(), Qt::CaseInsensitive) == 0 && portOf(url) == portOf(server);
}

std::optional<URLCredential> NetworkStrageSupportModel::credentialFor(const URLAuthenticationChallenge &challenge) const
{
    if (!isOwnServer(challenge.url)) {
        qCWarning(lcWebDAV) << "credentials withheld from" << challenge.description();
        return std::nullopt;
    }
    // A failure count above 0 means an answer was already turned down, so the stored one is not
    // offered again.
    if (challenge.previousFailureCount > 0 || userName().isEmpty())
        return std::nullopt;
    const QString secret = password();
    if (secret.isEmpty())
        return std::nullopt;
    return URLCredential{userName(), secret, challenge.url.host(), portOf(challenge.url)};
}

bool NetworkStrageSupportModel::updateUserName(const QString &userName, const QString &password)
{
    QVariantMap record = m_record;
    if (!userName.isEmpty())
        record.insert(key(kUserNameKey), userName);
    // A copy, because storeWithPassword adds the password identifier to it; m_record changes only
    // after a store has succeeded.
    QVariantMap withPassword = record;
    if (storeWithPassword(withPassword, password)) {
        // password() prefers the session entry, which would hide the password just put in the
        // keychain.
        sessionPasswords().remove(serverURL());
        m_record = withPassword;
        return true;
    }
    // With an empty password it was the record that could not be written, so there is nothing to
    // keep for the run. Otherwise the record is stored without the identifier added above.
    if (password.isEmpty() || !appendRecord(record))
        return false;
    qCInfo(lcWebDAV) << "no keyring takes the password: the sign-in for" << QUrl(serverURL()).host()
                     << "is kept until the program ends";
    sessionPasswords().insert(serverURL(), password);
    m_record = record;
    return true;
}

bool NetworkStrageSupportModel::saveToUserDefault() { return appendRecord(m_record); }

bool NetworkStrageSupportModel::removeFromUserDefault()
{
    // The record goes first: if it is not stored or the write fails, both copies of the password
    // stay untouched.
    if (!removeRecord(serverURL()))
        return false;
    sessionPasswords().remove(serverURL());
    const QString identifier = text(m_record, kPasswordIdentifierKey);
    if (!identifier.isEmpty())
        KeyChainUtility::removeFromKeyChain(identifier);
    return true;
}

QList<NetworkStrageAccount> NetworkStrageSupportModel::networkStrageInformationList()
{
    QList<NetworkStrageAccount> accounts;
    for (const QVariant &record : storedRecords())
        accounts.append(std::make_shared<NetworkStrageSupportModel>(record.toMap()));
    std::stable_sort(accounts.begin(), accounts.end(), listsBefore);
    return accounts;
}

bool NetworkStrageSupportModel::storeWithPassword(QVariantMap &record, const QString &password)
{
    const QString url = text(record, kURLKey);
    if (!password.isEmpty())
        record.insert(key(kPasswordIdentifierKey), url);
    // Taken before the append, so that a refusal by the keychain can put back the whole list,
    // including a record with the same URL that the append replaced.
    const QVariantList before = storedRecords();
    if (!appendRecord(record))
        return false;
    // The password follows the record, so a failed record write leaves the keychain as it was.
    if (password.isEmpty() || KeyChainUtility::appendPassword(password, url))
        return true;
    qCWarning(lcWebDAV) << "the keychain refused the password of an account on" << QUrl(url).host();
    writeRecords(before);
    return false;
}

bool NetworkStrageSupportModel::store(QVariantMap record, const QString &passwd, const NetworkStrageSupportModel *replacing)
{
    if (!storeWithPassword(record, passwd))
        return false;
    const QString url = text(record, kURLKey);
    sessionPasswords().remove(url); // what the form holds replaces a password kept for the run
    if (passwd.isEmpty())
        KeyChainUtility::removeFromKeyChain(url); // no stale password under the account's URL
    // With an unchanged URL the append has already replaced the old record, and removing by that
    // URL would delete the new account and its password.
    if (replacing && replacing->serverURL() != url) {
        NetworkStrageSupportModel old(replacing->m_record);
        old.removeFromUserDefault();
    }
    return true;
}

bool NetworkStrageSupportModel::setiDiskData(const QString &accessName, const QString &userName, const QString &passwd,
                                             bool isPublicFolder, const NetworkStrageSupportModel *replacing)
{
    const QString shortName = convertMobileMeUserName(userName);
    // A name such as "@example.com" is not empty but leaves nothing before the "@", so the check
    // is made on the shortened name.
    if (shortName.isEmpty())
        return false;
    const int type = isPublicFolder ? iDisk : iDiskPublic;
    return store(newRecord(accessName, shortName, hostedURL(type, shortName), type), passwd, replacing);
}

bool NetworkStrageSupportModel::setWebDAVData(const QString &accessName, const QString &userName, const QString &passwd,
                                              const QString &url, const NetworkStrageSupportModel *replacing)
{
    if (url.isEmpty() || accessName.isEmpty())
        return false;
    return store(newRecord(accessName, userName, url, WebDAV), passwd, replacing);
}

bool NetworkStrageSupportModel::setWebDAVData(const QString &accessName, const QString &userName, const QString &passwd,
                                              int strageType, const NetworkStrageSupportModel *replacing)
{
    // Other kinds get an empty URL here and are turned down by the next check.
    const QString url = strageType == BoxNet || strageType == CloudMe ? hostedURL(strageType, userName) : QString();
    if (url.isEmpty() || accessName.isEmpty())
        return false;
    return store(newRecord(accessName, userName, url, strageType), passwd, replacing);
}

QString NetworkStrageSupportModel::convertMobileMeUserName(const QString &userName)
{
    if (userName.isEmpty())
        return {};
    return userName.left(userName.indexOf(u'@')); // the whole name when there is no "@"
}

QString NetworkStrageSupportModel::hostedURL(int strageType, const QString &userName)
{
    const QString https = QStringLiteral("https://");
    switch (strageType) {
    case iDisk:
        return https + hostSetting(kIDiskHostKey) + u'/' + userName;
    case iDiskPublic:
        return https + hostSetting(kIDiskHostKey) + u'/' + userName + QStringLiteral("/Public");
    case BoxNet:
        // The user name is not part of this address, so accounts of this kind on the same host
        // share one URL and therefore one record.
        return https + hostSetting(kBoxHostKey) + QStringLiteral("/dav");
    case CloudMe:
        return https + hostSetting(kCloudMeHostKey) + u'/' + userName + QStringLiteral("/xios");
    default:
        return {};
    }
}

QString NetworkStrageSupportModel::strageNameAtIndex(int strageType)
{
    const Kind *k = kind(strageType);
    return k ? localizedString(QString::fromLatin1(k->nameKey)) : QString();
}

QString NetworkStrageSupportModel::imageNameAtIndex(int strageType)
{
    const Kind *k = kind(strageType);
    return k ? QString::fromLatin1(k->image) : QString();
}

} // namespace tw
