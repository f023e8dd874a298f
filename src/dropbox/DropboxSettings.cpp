/*
 * Answers the Dropbox client's configuration values from the standard settings store. Each getter
 * goes through one helper that registers the defaults before it reads, so callers need no set-up
 * call of their own.
 */
#include "dropbox/DropboxSettings.h"

#include "platform/core/UserDefaults.h"

#include <QVariantMap>

namespace tw::DropboxSettings {
namespace {

QString setting(const char *key)
{
    registerDefaults();
    return UserDefaults::standard().stringForKey(QString::fromLatin1(key));
}

} // namespace

void registerDefaults()
{
    // The initializer of a function-local static runs once per process, also when several threads
    // arrive together, so the later calls made by the getters cost next to nothing.
    static const bool registered = [] {
        UserDefaults::standard().registerDefaults(QVariantMap{
            {QString::fromLatin1(kAppKeyKey), QStringLiteral("q7wz3kx9ub2m5ts")},
            {QString::fromLatin1(kAppSecretKey), QStringLiteral("r4c8hn1yd6fv0pe")},
            {QString::fromLatin1(kAPIHostKey), QStringLiteral("api.dropbox.com")},
            {QString::fromLatin1(kContentHostKey), QStringLiteral("api-content.dropbox.com")},
            {QString::fromLatin1(kWebHostKey), QStringLiteral("www.dropbox.com")},
            {QString::fromLatin1(kErrorDomainKey), QStringLiteral("dropbox.com")},
        });
        return true;
    }();
    (void)registered;
}

QString appKey() { return setting(kAppKeyKey); }
QString appSecret() { return setting(kAppSecretKey); }
QString apiHost() { return setting(kAPIHostKey); }
QString contentHost() { return setting(kContentHostKey); }
QString webHost() { return setting(kWebHostKey); }
QString errorDomain() { return setting(kErrorDomainKey); }

} // namespace tw::DropboxSettings
