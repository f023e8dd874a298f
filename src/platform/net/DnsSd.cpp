#include "platform/net/DnsSd.h"

#include "platform/core/Plugin.h"
#include "platform/core/ThreadCheck.h"
#include "platform/net/DnsSdDaemon.h"

#include <QMetaObject>
#include <QObject>

namespace tw {

// ---- TXT record ----------------------------------------------------------

void DnsSdTxtRecord::append(const QByteArray &key, const QByteArray &value) { m_entries.append({key, value}); }

std::optional<QByteArray> DnsSdTxtRecord::value(const QByteArray &key) const
{
    for (const auto &entry : m_entries)
        if (entry.first.compare(key, Qt::CaseInsensitive) == 0)
            return entry.second;
    return std::nullopt;
}

bool DnsSdTxtRecord::contains(const QByteArray &key) const { return value(key).has_value(); }

DnsSdTxtRecord dnsSdTxtRecord(const QList<QByteArray> &strings)
{
    DnsSdTxtRecord txt;
    for (const QByteArray &item : strings) {
        const qsizetype eq = item.indexOf('=');
        const QByteArray key = eq < 0 ? item : item.left(eq);
        if (key.isEmpty())
            continue; // an entry without a key carries nothing
        txt.append(key, eq < 0 ? QByteArray() : item.mid(eq + 1));
    }
    return txt;
}

QString dnsSdWithDot(const QString &name)
{
    if (name.isEmpty() || name.endsWith(u'.'))
        return name;
    return name + u'.';
}

namespace {

// Avahi takes types and domains without the final dot.
QByteArray withoutDot(const QString &name)
{
    QByteArray bytes = name.toUtf8();
    if (bytes.endsWith('.'))
        bytes.chop(1);
    return bytes;
}

// The daemon, its plug-in loaded on the first call; null, with the reason
// in *error, when the plug-in does not load.
const dnssd::Daemon *dnsSdDaemon(QString *error)
{
    static QString why;
    static const dnssd::Daemon *const loaded = [] {
        const auto entry =
            reinterpret_cast<dnssd::DaemonEntry>(loadPluginEntry(QStringLiteral(TW_DNSSD_PLUGIN), dnssd::kDaemonEntryName, &why));
        return entry ? entry() : nullptr;
    }();
    if (!loaded && error)
        *error = QStringLiteral("cannot load the DNS-SD plug-in: ") + why;
    return loaded;
}

} // namespace

// ---- browser ---------------------------------------------------------------

struct DnsSdBrowser::Impl {
    QString type;
    Handler handler;
    // Lives on the creating thread; events are queued to it. stop() replaces
    // it, and the events still queued to the old one go with it.
    std::unique_ptr<QObject> context;
    std::unique_ptr<dnssd::Browse> browse;

    // On the daemon connection's thread.
    void deliver(Event event)
    {
        event.service.type = dnsSdWithDot(event.service.type);
        event.service.domain = dnsSdWithDot(event.service.domain);
        QMetaObject::invokeMethod(
            context.get(), [this, event] { handler(event); }, Qt::QueuedConnection);
    }
};

DnsSdBrowser::DnsSdBrowser(const QString &type, Handler handler) : d(new Impl)
{
    d->type = dnsSdWithDot(type);
    d->handler = std::move(handler);
    d->context = std::make_unique<QObject>();
}

DnsSdBrowser::~DnsSdBrowser() { stop(); }

bool DnsSdBrowser::start(QString *error)
{
    stop();
    const dnssd::Daemon *daemonNow = dnsSdDaemon(error);
    if (!daemonNow)
        return false;
    Impl *impl = d.get();
    d->browse.reset(daemonNow->browse(
        withoutDot(d->type), [impl](const Event &event) { impl->deliver(event); }, error));
    return d->browse != nullptr;
}

void DnsSdBrowser::stop()
{
    TW_ASSERT_THREAD(d->context.get());
    if (!d->browse)
        return;
    d->browse.reset(); // no event comes after this
    d->context = std::make_unique<QObject>();
}

bool DnsSdBrowser::isRunning() const { return d->browse != nullptr; }

// ---- resolution ------------------------------------------------------------

std::optional<DnsSdResolution> dnsSdResolve(const DnsSdService &service, double timeoutSeconds, QString *error)
{
    const dnssd::Daemon *daemonNow = dnsSdDaemon(error);
    if (!daemonNow)
        return std::nullopt;
    std::optional<dnssd::Resolved> found =
        daemonNow->resolve(service.name.toUtf8(), withoutDot(service.type), withoutDot(service.domain), timeoutSeconds, error);
    if (!found)
        return std::nullopt;
    return DnsSdResolution{found->hostName, found->address, found->port, dnsSdTxtRecord(found->txt)};
}

} // namespace tw
