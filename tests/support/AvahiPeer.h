#pragma once
// A private avahi-daemon (tests/peers/avahi.sh) for the DNS-SD tests, and
// services published on it with avahi-publish. Starting it points this
// process's DNS-SD clients at the daemon's private system bus.
#include "support/TestSupport.h"

#include <QProcess>
#include <QStringList>

#include <memory>

namespace tw::test {

class AvahiPeer {
public:
    // The host name whose address record is 127.0.0.1, so that services
    // published on it resolve to this machine's loopback listeners.
    static QString loopbackHost() { return QStringLiteral("tw-lo.local"); }

    AvahiPeer();
    bool started() const { return m_daemon.started() && m_error.isEmpty(); }
    QString error() const { return m_error.isEmpty() ? m_daemon.error() : m_error; }

    // Publishes a service ("_ipp._tcp") until unpublish() or the peer's end;
    // host empty means the daemon's own host. Returns an id, or -1 on failure.
    int publish(const QString &name, const QString &type, int port, const QStringList &txt = {}, const QString &host = {});
    // Gives the loopback host its address record (done once, on demand).
    bool publishLoopbackHost();
    void unpublish(int id);

private:
    bool startPublisher(const QStringList &args);

    Peer m_daemon;
    QString m_error;
    QProcessEnvironment m_env;
    std::vector<std::unique_ptr<QProcess>> m_publishers;
    bool m_loopbackHost = false;
};

} // namespace tw::test
