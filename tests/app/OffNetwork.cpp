// The walks reach every screen of the program, and a key or a click there may
// start a request to a service (a sign-in, a folder listed, a mailbox opened,
// the manual fetched). Before the first test of a program here, the address
// of each such service is pointed at loopback where nothing listens, so the
// request fails at once and nothing leaves the machine (the guard of
// support/OutsideLookups.h fails a test whose program still tries). They are
// registered defaults, which a walk's own fake (a stored value) overrides and
// a walk from a fresh settings file keeps; they are stored too where nothing
// is, for the real program that a walk starts on the same home.
#include "cloud/EvernoteManager.h"
#include "dropbox/DropboxSettings.h"
#include "gdata/GDataAuthenticationFetcher.h"
#include "gdata/GDataServiceGoogleDocs.h"
#include "gdata/GTMOAuth2Settings.h"
#include "mail/ui/MailProviders.h"
#include "platform/core/UserDefaults.h"
#include "shell/ManualCache.h"
#include "shell/QPArchive.h"

#include <gtest/gtest.h>

namespace tw::test {
namespace {

// An address on loopback where nothing listens (the discard port).
constexpr char kNowhere[] = "127.0.0.1:9";

QVariantMap offNetworkAddresses()
{
    const QString nowhere = QString::fromLatin1(kNowhere);
    QVariantMap addresses{
        {QString::fromLatin1(EvernoteSettings::kServiceHostKey), nowhere},
        {QString::fromLatin1(DropboxSettings::kAPIHostKey), nowhere},
        {QString::fromLatin1(DropboxSettings::kContentHostKey), nowhere},
        {QString::fromLatin1(DropboxSettings::kWebHostKey), nowhere},
        {QString::fromLatin1(GTMOAuth2Settings::kAccountsHostKey), nowhere},
        {QString::fromLatin1(GTMOAuth2Settings::kAPIHostKey), nowhere},
        {QString::fromLatin1(GDataServiceGoogleDocs::kDocsHostKey), nowhere},
        {QString::fromLatin1(GDataAuthenticationFetcher::kSignInHostKey), nowhere},
        {kInformationServerKey, QStringLiteral("https://%1/info").arg(nowhere)},
        {kManualURLKey, QStringLiteral("https://%1/manual.pdf").arg(nowhere)},
    };
    for (const char *provider : {"iCloud", "Gmail", "YahooJapan", "Aol"}) {
        addresses.insert(QStringLiteral("MailProviderServer%1").arg(QLatin1String(provider)), QStringLiteral("127.0.0.1"));
        addresses.insert(QStringLiteral("MailProviderPort%1").arg(QLatin1String(provider)), 9);
    }
    return addresses;
}

class OffNetwork : public ::testing::Environment {
    void SetUp() override
    {
        // The services register their own defaults once, on first use:
        // first, so that these come after them.
        EvernoteSettings::serviceHost();
        DropboxSettings::registerDefaults();
        GTMOAuth2Settings::registerDefaults();
        MailProviders::registerDefaults();
        UserDefaults &defaults = UserDefaults::standard();
        const QVariantMap addresses = offNetworkAddresses();
        defaults.registerDefaults(addresses);
        for (auto it = addresses.begin(); it != addresses.end(); ++it) {
            if (!defaults.hasKey(it.key()))
                defaults.setObject(it.value(), it.key());
        }
        defaults.synchronize();
    }
};

[[maybe_unused]] const auto *const kOffNetwork = ::testing::AddGlobalTestEnvironment(new OffNetwork);

} // namespace
} // namespace tw::test
