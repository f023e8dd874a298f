// The plug-in tw_dnssd: DNS-SD browsing and resolving over the Avahi client
// library (see DnsSdDaemon.h).
#include "platform/net/DnsSdAvahiTxt.h"
#include "platform/net/DnsSdDaemon.h"

#include <QHash>

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/thread-watch.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace tw::dnssd {

namespace {

using Event = DnsSdBrowser::Event;

// ---- session: one daemon connection with its own poll thread -------------

class Session {
public:
    using FailureHandler = std::function<void(const QString &)>;

    // Builds a session in steps: poll, client, then the poll thread. A failed step writes its
    // reason to *error if one is given and returns null; the unique_ptr then destroys the
    // half-built session, whose destructor undoes just the steps that were reached.
    static std::unique_ptr<Session> open(FailureHandler onFailure, QString *error)
    {
        std::unique_ptr<Session> s(new Session);
        // Set before the client is made, because avahi_client_new may already call clientEvent
        // before it returns.
        s->m_onFailure = std::move(onFailure);
        s->m_poll = avahi_threaded_poll_new();
        if (!s->m_poll) {
            if (error)
                *error = QStringLiteral("cannot create the DNS-SD poll");
            return nullptr;
        }
        int err = 0;
        // With no flags set, the call fails when the daemon is not running instead of waiting for
        // it to appear. The callback gets the raw Session pointer, so the object must stay at its
        // address; moving the unique_ptr does not change that.
        s->m_client =
            avahi_client_new(avahi_threaded_poll_get(s->m_poll), AvahiClientFlags(0), &Session::clientEvent, s.get(), &err);
        if (!s->m_client) {
            if (error)
                *error = QString::fromUtf8(avahi_strerror(err));
            return nullptr;
        }
        // Until here no other thread exists, so the client was created without the poll's lock.
        // From now on, outside calls on Avahi objects need it.
        if (avahi_threaded_poll_start(s->m_poll) < 0) {
            if (error)
                *error = QStringLiteral("cannot start the DNS-SD poll thread");
            return nullptr;
        }
        s->m_started = true;
        return s;
    }

    ~Session()
    {
        // The thread is stopped first, so the client can be freed without the lock and no callback
        // meets a half-destroyed session. The lock must not be held here, since stopping waits for
        // the poll thread to end. The poll goes last because the client still uses it.
        if (m_started)
            avahi_threaded_poll_stop(m_poll);
        if (m_client)
            avahi_client_free(m_client); // frees its browsers and resolvers too
        if (m_poll)
            avahi_threaded_poll_free(m_poll);
    }

    AvahiClient *client() const { return m_client; }
    // Held while creating or freeing Avahi objects from outside the poll thread.
    void lock() { avahi_threaded_poll_lock(m_poll); }
    void unlock() { avahi_threaded_poll_unlock(m_poll); }
    // Reads the client's latest error, which the poll thread may change; both callers hold the
    // lock, so the text belongs to the call that just failed.
    QString lastError() const { return QString::fromUtf8(avahi_strerror(avahi_client_errno(m_client))); }

private:
    Session() = default;

    static void clientEvent(AvahiClient *client, AvahiClientState state, void *userdata)
    {
        auto *self = static_cast<Session *>(userdata);
        // Takes the client from the argument: during avahi_client_new the state callback may run
        // while m_client is still null. A session opened with an empty handler ignores the
        // failure.
        if (state == AVAHI_CLIENT_FAILURE && self->m_onFailure)
            self->m_onFailure(QString::fromUtf8(avahi_strerror(avahi_client_errno(client))));
    }

    AvahiThreadedPoll *m_poll = nullptr;
    AvahiClient *m_client = nullptr;
    bool m_started = false;
    FailureHandler m_onFailure;
};

// Holds the poll's lock for a scope. It keeps a reference, so it must end before its session does,
// and it must not be used in a callback, which already runs under that lock on the poll thread.
struct SessionLock {
    explicit SessionLock(Session &s) : session(s) { session.lock(); }
    ~SessionLock() { session.unlock(); }
    Session &session;
};

// ---- browse ----------------------------------------------------------------

class AvahiBrowse : public Browse {
public:
    explicit AvahiBrowse(Daemon::EventHandler onEvent) : m_onEvent(std::move(onEvent)) {}

    bool start(std::unique_ptr<Session> session, const QByteArray &type, QString *error)
    {
        // The lock keeps the poll thread from delivering an event until m_browser and m_session
        // are both set. Moving the session below does not disturb the lock, as the Session object
        // itself stays where it is; the lock is released before the function's parameters go.
        SessionLock lock(*session);
        m_browser = avahi_service_browser_new(session->client(), AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type.constData(), nullptr,
                                              AvahiLookupFlags(0), &AvahiBrowse::browseEvent, this);
        if (!m_browser) {
            if (error)
                *error = session->lastError();
            // m_session stays null here, which tells the destructor that there is no browser to
            // free.
            return false;
        }
        m_session = std::move(session);
        return true;
    }

    ~AvahiBrowse() override
    {
        if (!m_session)
            return;
        // Under the poll's lock no event is being delivered; none comes once
        // the browser is freed.
        SessionLock lock(*m_session);
        // The lock ends with this body, before the members are destroyed; m_session then stops the
        // poll thread, which could not end while the lock was held.
        avahi_service_browser_free(m_browser);
    }

private:
    // The separator keeps the three parts apart: without it, name "ab" with type "c" and name "a"
    // with type "bc" would give the same key.
    static QString keyOf(const DnsSdService &s) { return s.name + u'\x1f' + s.type + u'\x1f' + s.domain; }

    static void browseEvent(AvahiServiceBrowser *, AvahiIfIndex, AvahiProtocol, AvahiBrowserEvent event, const char *name,
                            const char *type, const char *domain, AvahiLookupResultFlags, void *userdata)
    {
        auto *self = static_cast<AvahiBrowse *>(userdata);
        switch (event) {
        case AVAHI_BROWSER_NEW:
        case AVAHI_BROWSER_REMOVE: {
            const DnsSdService service{QString::fromUtf8(name), QString::fromUtf8(type), QString::fromUtf8(domain)};
            // An unknown service starts at 0. One announced over IPv4 and IPv6 counts 1, then 2,
            // and is reported as added at 1; two removals count 1, then 0, and it is reported as
            // removed at 0. A removal that was never announced finds 0 and reports nothing.
            int &count = self->m_seen[keyOf(service)];
            if (event == AVAHI_BROWSER_NEW) {
                if (++count == 1)
                    self->m_onEvent({Event::Added, service, !self->m_allForNow});
            } else if (count > 0 && --count == 0) {
                // This ends the life of the count reference, so count must not be used after it.
                self->m_seen.remove(keyOf(service));
                self->m_onEvent({Event::Removed, service, !self->m_allForNow});
            }
            break;
        }
        case AVAHI_BROWSER_ALL_FOR_NOW:
            // The handler hears this at most once per browse. From then on m_allForNow makes later
            // events carry moreComing = false.
            if (!self->m_allForNow) {
                self->m_allForNow = true;
                self->m_onEvent({Event::AllForNow, {}, false});
            }
            break;
        case AVAHI_BROWSER_CACHE_EXHAUSTED:
        case AVAHI_BROWSER_FAILURE:
            break;
        }
    }

    Daemon::EventHandler m_onEvent;
    AvahiServiceBrowser *m_browser = nullptr;
    std::unique_ptr<Session> m_session;
    // Poll thread only: how many interface/protocol pairs announce each service.
    QHash<QString, int> m_seen;
    bool m_allForNow = false;
};

// ---- resolution ------------------------------------------------------------

struct ResolveWait {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::optional<Resolved> result;
    QString error;

    // The first outcome wins and later ones are dropped, so a client failure, a resolver event and
    // the timeout may arrive in any order. The poll thread and the waiting thread both call it,
    // hence the mutex.
    void finish(std::optional<Resolved> r, const QString &why)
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

void resolveEvent(AvahiServiceResolver *resolver, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event, const char *,
                  const char *, const char *, const char *hostName, const AvahiAddress *address, uint16_t port,
                  AvahiStringList *txt, AvahiLookupResultFlags, void *userdata)
{
    auto *wait = static_cast<ResolveWait *>(userdata);
    // Ends the wait with the client's current error text; the callback runs on the poll thread, so
    // it needs no lock to read it.
    if (event != AVAHI_RESOLVER_FOUND) {
        wait->finish(std::nullopt,
                     QString::fromUtf8(avahi_strerror(avahi_client_errno(avahi_service_resolver_get_client(resolver)))));
        return;
    }
    // The resolver asks for IPv4 addresses, but the union in the address may be read as IPv4 only
    // after this test of its family.
    if (!address || address->proto != AVAHI_PROTO_INET) {
        wait->finish(std::nullopt, QStringLiteral("the service has no IPv4 address"));
        return;
    }
    char text[AVAHI_ADDRESS_STR_MAX] = {};
    avahi_address_snprint(text, sizeof text, address);
    Resolved r;
    r.hostName = QString::fromUtf8(hostName ? hostName : "");
    r.address = QString::fromLatin1(text);
    r.port = port;
    r.txt = txtStrings(txt);
    wait->finish(std::move(r), {});
}

// Keeps no state of its own: each call opens its own session, so calls from different threads
// share nothing here.
class AvahiDaemon : public Daemon {
public:
    Browse *browse(const QByteArray &type, EventHandler onEvent, QString *error) const override
    {
        auto session = Session::open({}, error);
        if (!session)
            return nullptr;
        auto browse = std::make_unique<AvahiBrowse>(std::move(onEvent));
        // On success the caller owns the raw pointer and ends the browse by deleting it. On
        // failure the unique_ptr deletes the object.
        return browse->start(std::move(session), type, error) ? browse.release() : nullptr;
    }

    std::optional<Resolved> resolve(const QByteArray &name, const QByteArray &type, const QByteArray &domain,
                                    double timeoutSeconds, QString *error) const override
    {
        // Shared with the session's failure handler, while the resolver gets the plain pointer.
        // This function holds its own reference until after the resolver and the session are gone,
        // so that pointer stays valid for each callback.
        auto wait = std::make_shared<ResolveWait>();
        auto session = Session::open([wait](const QString &why) { wait->finish(std::nullopt, why); }, error);
        if (!session)
            return std::nullopt;
        AvahiServiceResolver *resolver = nullptr;
        {
            // Released before the wait below; the poll thread needs this lock to deliver the
            // answer, so waiting with it held would run into the timeout.
            SessionLock lock(*session);
            resolver = avahi_service_resolver_new(session->client(), AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, name.constData(),
                                                  type.constData(), domain.isEmpty() ? nullptr : domain.constData(),
                                                  AVAHI_PROTO_INET, AvahiLookupFlags(0), resolveEvent, wait.get());
            if (!resolver)
                wait->finish(std::nullopt, session->lastError());
        }
        // At most a day: a larger (or infinite) wait would overflow the
        // clock's time point; a negative or NaN wait is none.
        const double seconds = timeoutSeconds > 0 ? std::min(timeoutSeconds, 86400.0) : 0.0;
        {
            std::unique_lock lock(wait->mutex);
            // The predicate covers spurious wake-ups and an outcome that came before the wait
            // began, such as a resolver that could not be created.
            wait->done.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return wait->finished; });
        }
        if (resolver) {
            SessionLock lock(*session); // no callback runs after this
            avahi_service_resolver_free(resolver);
        }
        // Joins the poll thread, so wait can be read below without its mutex.
        session.reset();
        // Has an effect only if nothing else finished the wait; an earlier result or error stays.
        wait->finish(std::nullopt, QStringLiteral("timed out"));
        if (error && !wait->result)
            *error = wait->error;
        return wait->result;
    }
};

} // namespace

} // namespace tw::dnssd

// C linkage and default visibility keep the symbol findable under the plain name in
// kDaemonEntryName.
extern "C" __attribute__((visibility("default"))) const tw::dnssd::Daemon *twDnsSdDaemon()
{
    // Created on the first call; the caller must not delete it.
    static const tw::dnssd::AvahiDaemon daemon;
    return &daemon;
}
