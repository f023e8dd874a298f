#pragma once
// DNS-SD (multicast DNS service discovery) through the Avahi daemon, whose
// client library is in a plug-in loaded on the first browse or resolution
// (DnsSdDaemon.h).
//
// Service types and domains keep their trailing dot ("_ipp._tcp.", "local."),
// the form in which saved services are stored and compared. A browser is
// bound to the thread that created it: it is started and stopped there and
// reports there (its event loop must run); resolving
// blocks the calling thread, needs no event loop and may be called from any
// thread.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tw {

struct DnsSdService {
    QString name; // instance name, raw UTF-8 text
    QString type; // "_ipp._tcp."
    QString domain; // "local."; empty means the default domain

    bool operator==(const DnsSdService &) const = default;
};

// A TXT record in the order the entries came. Keys compare without regard to
// ASCII case, as DNS-SD defines them; the first entry of a key wins. A key
// without "=" is present with an empty value.
class DnsSdTxtRecord {
public:
    void append(const QByteArray &key, const QByteArray &value);
    bool contains(const QByteArray &key) const;
    std::optional<QByteArray> value(const QByteArray &key) const;
    const QList<QPair<QByteArray, QByteArray>> &entries() const { return m_entries; }

private:
    QList<QPair<QByteArray, QByteArray>> m_entries;
};

struct DnsSdResolution {
    QString hostName; // "office-mac.local"
    QString address; // dotted IPv4
    int port = 0;
    DnsSdTxtRecord txt;
};

// The TXT record of a resolution's strings in their order ("key=value", or
// "key" alone for an empty value; strings without a key are dropped).
DnsSdTxtRecord dnsSdTxtRecord(const QList<QByteArray> &strings);

// Adds the trailing dot the stored forms carry ("_ipp._tcp" -> "_ipp._tcp.").
QString dnsSdWithDot(const QString &name);

class DnsSdBrowser {
public:
    struct Event {
        enum Kind { Added, Removed, AllForNow } kind = Added;
        DnsSdService service; // empty for AllForNow
        bool moreComing = false; // true until the daemon has reported what it knows
    };
    using Handler = std::function<void(const Event &)>;

    // Browses one service type ("_ipp._tcp.") in the default domain. The handler
    // runs on the thread that creates the browser, from its event loop. A
    // service seen on several interfaces is reported once.
    DnsSdBrowser(const QString &type, Handler handler);
    ~DnsSdBrowser();
    DnsSdBrowser(const DnsSdBrowser &) = delete;
    DnsSdBrowser &operator=(const DnsSdBrowser &) = delete;

    bool start(QString *error = nullptr); // false when the daemon cannot be reached
    void stop(); // no handler call follows
    bool isRunning() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Resolves a service to its host, first IPv4 address, port and TXT record,
// waiting at most timeoutSeconds (a day at the most). A service that is not
// found, vanishes meanwhile, or has no IPv4 address gives nothing.
std::optional<DnsSdResolution> dnsSdResolve(const DnsSdService &service, double timeoutSeconds, QString *error = nullptr);

} // namespace tw
