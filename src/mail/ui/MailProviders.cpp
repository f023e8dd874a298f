/*
 * Answers questions about the providers from two tables, one with the default host, port and
 * domain, the other with the chooser's rows. A setting is read through setting(), which registers
 * the defaults, builds the key and asks the user defaults. The address functions take their
 * domains the same way, so a stored domain also changes which addresses match.
 */
#include "mail/ui/MailProviders.h"

#include "platform/core/UserDefaults.h"

#include <QVariantMap>

namespace tw::MailProviders {
namespace {

struct Defaults {
    Preset preset;
    const char *key; // the settings' middle name
    const char *server;
    const char *domain;
};

constexpr Defaults kDefaults[] = {
    {Preset::ICloud, "iCloud", "imap.mail.me.com", "icloud.com"},
    {Preset::Gmail, "Gmail", "imap.gmail.com", "gmail.com"},
    {Preset::YahooJapan, "YahooJapan", "imap.mail.yahoo.co.jp", "yahoo.co.jp"},
    {Preset::Aol, "Aol", "imap.aol.com", "aol.com"},
};

// Null for Other, which has no row in the table; setting() turns that into an invalid QVariant, so
// the getters give "" or 0.
const Defaults *defaultsOf(Preset preset)
{
    for (const Defaults &d : kDefaults)
        if (d.preset == preset)
            return &d;
    return nullptr;
}

// The setting's name comes before the provider's: "Server" for Gmail gives
// "MailProviderServerGmail".
QString key(const Defaults &d, const char *what)
{
    return QStringLiteral("MailProvider%1%2").arg(QLatin1String(what), QLatin1String(d.key));
}

QVariant setting(Preset preset, const char *what)
{
    registerDefaults();
    const Defaults *d = defaultsOf(preset);
    return d ? UserDefaults::standard().objectForKey(key(*d, what)) : QVariant();
}

// The domain's first word: "aol" of "aol.com".
QString firstWord(const QString &domain) { return domain.section(u'.', 0, 0); }

} // namespace

void registerDefaults()
{
    // The initialiser of a function-local static runs once, on the first call, so every getter can
    // call this at little cost.
    static const bool registered = [] {
        QVariantMap defaults;
        for (const Defaults &d : kDefaults) {
            defaults.insert(key(d, "Server"), QString::fromLatin1(d.server));
            defaults.insert(key(d, "Port"), 0);
            defaults.insert(key(d, "Domain"), QString::fromLatin1(d.domain));
        }
        UserDefaults::standard().registerDefaults(defaults);
        return true;
    }();
    (void)registered;
}

const QList<Provider> &all()
{
    static const QList<Provider> providers = {
        {Preset::ICloud, QStringLiteral("iCloud"), QStringLiteral("mailpre_iCloud.png")},
        {Preset::Gmail, QStringLiteral("Gmail"), QStringLiteral("mailpre_gmail.png")},
        {Preset::YahooJapan, QStringLiteral("Yahoo! JAPAN"), QStringLiteral("mailpre_yahoo.png")},
        {Preset::Aol, QStringLiteral("Aol."), QStringLiteral("mailpre_aol.png")},
        {Preset::Other, QStringLiteral("Other"), QStringLiteral("mailpre_other.png")},
    };
    return providers;
}

std::optional<Provider> byTitle(const QString &title)
{
    for (const Provider &p : all())
        if (p.title == title)
            return p;
    return std::nullopt;
}

QString serverName(Preset preset) { return setting(preset, "Server").toString(); }

int port(Preset preset) { return setting(preset, "Port").toInt(); }

QString domain(Preset preset) { return setting(preset, "Domain").toString(); }

QString sampleAddress(Preset preset)
{
    return preset == Preset::Other ? QStringLiteral("name@example.com") : QStringLiteral("name@") + domain(preset);
}

std::optional<Preset> presetOfAddress(const QString &address)
{
    // Everything after the first "@"; empty without one, which the loop below rejects.
    const QString at = address.section(u'@', 1);
    for (Preset p : {Preset::ICloud, Preset::Gmail, Preset::YahooJapan})
        if (!at.isEmpty() && at == domain(p))
            return p;
    // Aol. is matched by its first word, so with the default domain both "aol.com" and "aol.co.uk"
    // give this preset.
    if (at.contains(firstWord(domain(Preset::Aol)) + u'.'))
        return Preset::Aol;
    return std::nullopt;
}

bool isProviderAddress(const QString &address, bool withAt)
{
    const QString prefix = withAt ? QStringLiteral("@") : QString();
    for (Preset p : {Preset::ICloud, Preset::Gmail, Preset::YahooJapan})
        if (address.contains(prefix + domain(p)))
            return true;
    return address.contains(prefix + firstWord(domain(Preset::Aol)) + u'.');
}

QString completedAddress(Preset preset, const QString &address)
{
    if (address.isEmpty() || address.contains(u'@'))
        return address;
    if (preset == Preset::ICloud || preset == Preset::Gmail || preset == Preset::YahooJapan)
        return address + u'@' + domain(preset);
    return address;
}

} // namespace tw::MailProviders
