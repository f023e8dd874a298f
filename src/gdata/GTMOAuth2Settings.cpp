/*
 * Reads the OAuth client's hosts, identifier and secret from the settings store, and builds the
 * list of hosts that may receive a bearer token. Each getter registers the defaults before it
 * reads, so callers need no setup call of their own.
 */
#include "gdata/GTMOAuth2Settings.h"

#include "gdata/GDataConfig.h"
#include "gdata/GDataServiceGoogleDocs.h"
#include "platform/core/UserDefaults.h"

#include <QUrl>
#include <QVariantMap>

namespace tw::GTMOAuth2Settings {
namespace {

QString setting(const char *key)
{
    registerDefaults();
    return UserDefaults::standard().stringForKey(QString::fromLatin1(key));
}

// The https prefix lets QUrl split the text, which drops the port: "Example.com:8443" becomes
// "example.com".
QString hostName(const QString &hostAndPort) { return QUrl(QStringLiteral("https://") + hostAndPort).host().toLower(); }

} // namespace

void registerDefaults()
{
    // A function-local static is initialized once, even when several threads arrive together, so
    // later calls skip the registration.
    static const bool registered = [] {
        // Placeholders: a real client identifier and secret come from the
        // installation's settings, never from the source.
        UserDefaults::standard().registerDefaults(QVariantMap{
            {QString::fromLatin1(kAccountsHostKey), QStringLiteral("accounts.google.com")},
            {QString::fromLatin1(kAPIHostKey), QStringLiteral("www.googleapis.com")},
            {QString::fromLatin1(kProviderDomainKey), QStringLiteral("google.com")},
            {QString::fromLatin1(kClientIDKey), QStringLiteral("client-id-placeholder.apps.example")},
            {QString::fromLatin1(kClientSecretKey), QStringLiteral("client-secret-placeholder")},
        });
        return true;
    }();
    (void)registered;
}

QString accountsHost() { return setting(kAccountsHostKey); }
QString apiHost() { return setting(kAPIHostKey); }
QString providerDomain() { return setting(kProviderDomainKey); }
QString clientID() { return setting(kClientIDKey); }
QString clientSecret() { return setting(kClientSecretKey); }

QStringList authorizedHosts()
{
    registerDefaults();
    const QVariant stored = UserDefaults::standard().objectForKey(QString::fromLatin1(kAuthorizedHostsKey));
    QStringList hosts;
    // A stored list replaces the three default hosts and is not merged with them. Even an empty
    // one counts: it yields no hosts, while an absent key yields the defaults.
    if (stored.isValid()) {
        for (const QVariant &host : stored.toList())
            hosts.append(hostName(host.toString()));
        return hosts;
    }
    QString docsHost = UserDefaults::standard().stringForKey(QString::fromLatin1(GDataServiceGoogleDocs::kDocsHostKey));
    if (docsHost.isEmpty())
        docsHost = gdataconfig::docsHost();
    return {hostName(accountsHost()), hostName(apiHost()), hostName(docsHost)};
}

} // namespace tw::GTMOAuth2Settings
