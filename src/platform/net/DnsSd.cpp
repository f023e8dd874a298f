#include "platform/net/DnsSd.h"

#include "platform/core/ThreadCheck.h"

#include <QHash>
#include <QMetaObject>
#include <QObject>

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/thread-watch.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tw {

// ---- TXT record ----------------------------------------------------------

void DnsSdTxtRecord::append(const QByteArray &key, const QByteArray &value)
{
    m_entries.append({key, value});
}

std::optional<QByteArray> DnsSdTxtRecord::value(const QByteArray &key) const
{
    for (const auto &entry : m_entries)
        if (entry.first.compare(key, Qt::CaseInsensitive) == 0)
            return entry.second;
    return std::nullopt;
}

bool DnsSdTxtRecord::contains(const QByteArray &key) const { return value(key).has_value(); }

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

} // namespace

DnsSdTxtRecord dnsSdTxtRecord(AvahiStringList *list)
{
    // Avahi keeps the list in reverse order of the record.
    QList<QByteArray> items;
    for (AvahiStringList *l = list; l; l = avahi_string_list_get_next(l))
        items.prepend(QByteArray(reinterpret_cast<const char *>(avahi_string_list_get_text(l)),
                                 qsizetype(avahi_string_list_get_size(l))));
    DnsSdTxtRecord txt;
    for (const QByteArray &item : items) {
        const qsizetype eq = item.indexOf('=');
        const QByteArray key = eq < 0 ? item : item.left(eq);
        if (key.isEmpty())
            continue;   // an entry without a key carries nothing
        txt.append(key, eq < 0 ? QByteArray() : item.mid(eq + 1));
    }
    return txt;
}

// ---- session: one daemon connection with its own poll thread -------------

class DnsSdSession {
public:
    using FailureHandler = std::function<void(const QString &)>;

    static std::unique_ptr<DnsSdSession> open(FailureHandler onFailure, QString *error)
    {
        std::unique_ptr<DnsSdSession> s(new DnsSdSession);
        s->m_onFailure = std::move(onFailure);
        s->m_poll = avahi_threaded_poll_new();
        if (!s->m_poll) {
            if (error)
                *error = QStringLiteral("cannot create the DNS-SD poll");
            return nullptr;
        }
        int err = 0;
        s->m_client = avahi_client_new(avahi_threaded_poll_get(s->m_poll), AvahiClientFlags(0),
                                       &DnsSdSession::clientEvent, s.get(), &err);
        if (!s->m_client) {
            if (error)
                *error = QString::fromUtf8(avahi_strerror(err));
            return nullptr;
        }
        if (avahi_threaded_poll_start(s->m_poll) < 0) {
            if (error)
                *error = QStringLiteral("cannot start the DNS-SD poll thread");
            return nullptr;
        }
        s->m_started = true;
        return s;
    }

    ~DnsSdSession()
    {
        if (m_started)
            avahi_threaded_poll_stop(m_poll);
        if (m_client)
            avahi_client_free(m_client);   // frees its browsers and resolvers too
        if (m_poll)
            avahi_threaded_poll_free(m_poll);
    }

    AvahiClient *client() const { return m_client; }
    // Held while creating or freeing Avahi objects from outside the poll thread.
    void lock() { avahi_threaded_poll_lock(m_poll); }
    void unlock() { avahi_threaded_poll_unlock(m_poll); }
    QString lastError() const { return QString::fromUtf8(avahi_strerror(avahi_client_errno(m_client))); }

private:
    DnsSdSession() = default;

    static void clientEvent(AvahiClient *client, AvahiClientState state, void *userdata)
    {
        auto *self = static_cast<DnsSdSession *>(userdata);
        if (state == AVAHI_CLIENT_FAILURE && self->m_onFailure)
            self->m_onFailure(QString::fromUtf8(avahi_strerror(avahi_client_errno(client))));
    }

    AvahiThreadedPoll *m_poll = nullptr;
    AvahiClient *m_client = nullptr;
    bool m_started = false;
    FailureHandler m_onFailure;
};

namespace {
struct SessionLock {
    explicit SessionLock(DnsSdSession &s) : session(s) { session.lock(); }
    ~SessionLock() { session.unlock(); }
    DnsSdSession &session;
};
} // namespace

// ---- browser ---------------------------------------------------------------

struct DnsSdBrowser::Impl {
    QString type;
    Handler handler;
    // Lives on the creating thread; events are queued to it. stop() replaces
    // it, and the events still queued to the old one go with it.
    std::unique_ptr<QObject> context;
    std::unique_ptr<DnsSdSession> session;
    AvahiServiceBrowser *browser = nullptr;
    // Poll thread only: how many interface/protocol pairs announce each service.
    QHash<QString, int> seen;
    bool allForNow = false;

    static QString keyOf(const DnsSdService &s) { return s.name + u'\x1f' + s.type + u'\x1f' + s.domain; }

    void deliver(const Event &event)
    {
        QMetaObject::invokeMethod(context.get(), [this, event] { handler(event); }, Qt::QueuedConnection);
    }

    static void browseEvent(AvahiServiceBrowser *, AvahiIfIndex, AvahiProtocol, AvahiBrowserEvent event,
                            const char *name, const char *type, const char *domain, AvahiLookupResultFlags,
                            void *userdata)
    {
        auto *self = static_cast<Impl *>(userdata);
        switch (event) {
        case AVAHI_BROWSER_NEW:
        case AVAHI_BROWSER_REMOVE: {
            const DnsSdService service{QString::fromUtf8(name), dnsSdWithDot(QString::fromUtf8(type)),
                                       dnsSdWithDot(QString::fromUtf8(domain))};
            int &count = self->seen[keyOf(service)];
            if (event == AVAHI_BROWSER_NEW) {
                if (++count == 1)
                    self->deliver({Event::Added, service, !self->allForNow});
            } else if (count > 0 && --count == 0) {
                self->seen.remove(keyOf(service));
                self->deliver({Event::Removed, service, !self->allForNow});
            }
            break;
        }
        case AVAHI_BROWSER_ALL_FOR_NOW:
            if (!self->allForNow) {
                self->allForNow = true;
                self->deliver({Event::AllForNow, {}, false});
            }
            break;
        case AVAHI_BROWSER_CACHE_EXHAUSTED:
        case AVAHI_BROWSER_FAILURE:
            break;
        }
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
    auto session = DnsSdSession::open({}, error);
    if (!session)
        return false;
    d->seen.clear();
    d->allForNow = false;
    {
        SessionLock lock(*session);
        d->browser = avahi_service_browser_new(session->client(), AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                               withoutDot(d->type).constData(), nullptr, AvahiLookupFlags(0),
                                               &Impl::browseEvent, d.get());
        if (!d->browser && error)
            *error = session->lastError();
    }
    if (!d->browser)
        return false;
    d->session = std::move(session);
    return true;
}

void DnsSdBrowser::stop()
{
    TW_ASSERT_THREAD(d->context.get());
    if (!d->session)
        return;
    {
        // Under the poll's lock no event is being delivered: once the
        // browser is freed, the new context receives nothing from the old run.
        SessionLock lock(*d->session);
        avahi_service_browser_free(d->browser);
        d->browser = nullptr;
        d->context = std::make_unique<QObject>();
    }
    d->session.reset();
}

bool DnsSdBrowser::isRunning() const { return d->session != nullptr; }

// ---- resolution ------------------------------------------------------------

namespace {

struct ResolveWait {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::optional<DnsSdResolution> result;
    QString error;

    void finish(std::optional<DnsSdResolution> r, const QString &why)
    {
        std::lock_guard lock(mutex);
        if (finished)
            return;
        finished = true;
        result = std::move(r);
        error = why;
        done.notify_all();
    }
};

void resolveEvent(AvahiServiceResolver *resolver, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                  const char *, const char *, const char *, const char *hostName, const AvahiAddress *address,
                  uint16_t port, AvahiStringList *txt, AvahiLookupResultFlags, void *userdata)
{
    auto *wait = static_cast<ResolveWait *>(userdata);
    if (event != AVAHI_RESOLVER_FOUND) {
        wait->finish(std::nullopt, QString::fromUtf8(
            avahi_strerror(avahi_client_errno(avahi_service_resolver_get_client(resolver)))));
        return;
    }
    if (!address || address->proto != AVAHI_PROTO_INET) {
        wait->finish(std::nullopt, QStringLiteral("the service has no IPv4 address"));
        return;
    }
    char text[AVAHI_ADDRESS_STR_MAX] = {};
    avahi_address_snprint(text, sizeof text, address);
    DnsSdResolution r;
    r.hostName = QString::fromUtf8(hostName ? hostName : "");
    r.address = QString::fromLatin1(text);
    r.port = port;
    r.txt = dnsSdTxtRecord(txt);
    wait->finish(std::move(r), {});
}

} // namespace

std::optional<DnsSdResolution> dnsSdResolve(const DnsSdService &service, double timeoutSeconds, QString *error)
{
    auto wait = std::make_shared<ResolveWait>();
    auto session = DnsSdSession::open([wait](const QString &why) { wait->finish(std::nullopt, why); }, error);
    if (!session)
        return std::nullopt;
    AvahiServiceResolver *resolver = nullptr;
    {
        SessionLock lock(*session);
        const QByteArray name = service.name.toUtf8();
        const QByteArray type = withoutDot(service.type);
        const QByteArray domain = withoutDot(service.domain);
        resolver = avahi_service_resolver_new(session->client(), AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                              name.constData(), type.constData(),
                                              domain.isEmpty() ? nullptr : domain.constData(),
                                              AVAHI_PROTO_INET, AvahiLookupFlags(0), resolveEvent, wait.get());
        if (!resolver)
            wait->finish(std::nullopt, session->lastError());
    }
    // At most a day: a larger (or infinite) wait would overflow the clock's
    // time point; a negative or NaN wait is none.
    const double seconds = timeoutSeconds > 0 ? std::min(timeoutSeconds, 86400.0) : 0.0;
    const auto limit = std::chrono::duration<double>(seconds);
    {
        std::unique_lock lock(wait->mutex);
        wait->done.wait_for(lock, limit, [&] { return wait->finished; });
    }
    if (resolver) {
        SessionLock lock(*session);   // no callback runs after this
        avahi_service_resolver_free(resolver);
    }
    session.reset();
    wait->finish(std::nullopt, QStringLiteral("timed out"));
    if (error && !wait->result)
        *error = wait->error;
    return wait->result;
}

} // namespace tw
