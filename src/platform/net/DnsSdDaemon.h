#pragma once
// The calls into the Avahi daemon that DnsSd.cpp makes, behind an interface
// that a plug-in of its own implements (DnsSdAvahiPlugin.cpp, the module
// tw_dnssd). DnsSd loads the plug-in when it first browses or resolves, so
// that a program which may look for printers (printjob) loads Avahi, and the
// D-Bus libraries under it, only when it does. The plug-in uses Qt Core and
// Avahi alone, none of our libraries.
//
// Types and domains go in and come out without their final dot, as Avahi
// writes them; an empty domain is the default one.
#include "platform/net/DnsSd.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tw::dnssd {

// A running browse; destroying it stops it, and no event comes after.
class Browse {
public:
    virtual ~Browse() = default;
};

struct Resolved {
    QString hostName;
    QString address; // dotted IPv4
    int port = 0;
    QList<QByteArray> txt; // the record's strings in their order
};

class Daemon {
public:
    using EventHandler = std::function<void(const DnsSdBrowser::Event &)>;

    // Browses the type in the default domain. Events come on the daemon
    // connection's own thread, a service seen on several interfaces once.
    // Null, with the reason in *error, when the daemon cannot be reached.
    virtual Browse *browse(const QByteArray &type, EventHandler onEvent, QString *error) const = 0;
    // As dnsSdResolve.
    virtual std::optional<Resolved> resolve(const QByteArray &name, const QByteArray &type, const QByteArray &domain,
                                            double timeoutSeconds, QString *error) const = 0;

protected:
    ~Daemon() = default;
};

// The plug-in's one entry point: its daemon, which lives as long as the process.
using DaemonEntry = const Daemon *(*)();
inline constexpr const char *kDaemonEntryName = "twDnsSdDaemon";

} // namespace tw::dnssd
