#pragma once
// The account presets of the provider chooser and the address rules that
// go with them. Each provider's IMAP host, port and mail domain are
// settings (registered defaults answer when nothing is stored), so that a
// provider that moves, or a test on loopback, needs no new build.
#include <QList>
#include <QString>
#include <optional>

namespace tw::MailProviders {

enum class Preset { ICloud, Gmail, YahooJapan, Aol, Other };

struct Provider {
    Preset preset;
    QString title; // shown as it stands, also the account's "CheckTitle"
    QString iconImageName; // an image resource
};

// The chooser's rows in order: iCloud, Gmail, Yahoo! JAPAN, Aol., Other.
const QList<Provider> &all();
std::optional<Provider> byTitle(const QString &title);

// Settings of a provider (none for Other): its IMAP host, its port (0: 993
// with SSL, else 143) and its mail domain ("gmail.com").
QString serverName(Preset preset);
int port(Preset preset);
QString domain(Preset preset);
// A sample address at the provider's domain (a generic one for Other).
QString sampleAddress(Preset preset);

// Whether the address belongs to one of the four providers: the iCloud,
// Gmail or Yahoo! JAPAN domain, or the Aol. domain's first word followed by
// ".", each preceded by "@" when withAt is set.
bool isProviderAddress(const QString &address, bool withAt);
// The preset an address belongs to (without "@"), or nullopt for Other.
std::optional<Preset> presetOfAddress(const QString &address);
// A bare local part completed with "@" and the domain of iCloud, Gmail and
// Yahoo! JAPAN; anything else unchanged.
QString completedAddress(Preset preset, const QString &address);

// Registers the defaults in the standard settings store (done by every getter).
void registerDefaults();

} // namespace tw::MailProviders
