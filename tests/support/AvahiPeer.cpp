/*
 * Starts the daemon script, puts its bus address into this process's environment, then copies that
 * environment for the avahi-publish children. Each name stays published by its own running child,
 * kept in a vector whose index serves as the id. Ending the child withdraws the name.
 */
#include "support/AvahiPeer.h"

#include <QDeadlineTimer>

namespace tw::test {

AvahiPeer::AvahiPeer() : m_daemon(QStringLiteral("avahi.sh"))
{
    if (!m_daemon.started())
        return;
    const QString address = m_daemon.value(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"));
    if (address.isEmpty())
        m_error = QStringLiteral("avahi.sh printed no bus address");
    else
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address.toUtf8());
    m_env = QProcessEnvironment::systemEnvironment();
}

bool AvahiPeer::startPublisher(const QStringList &args)
{
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(m_env);
    p->setProcessChannelMode(QProcess::MergedChannels);
    p->start(QStringLiteral("avahi-publish"), args);
    if (!p->waitForStarted(workWaitMs()))
        return false;
    // avahi-publish says so once the name is established on the network.
    QByteArray said;
    const QDeadlineTimer deadline(workWaitMs());
    while (!said.contains("Established") && !deadline.hasExpired()) {
        if (p->state() != QProcess::Running)
            break;
        p->waitForReadyRead(workWaitMs());
        said += p->readAll();
    }
    if (!said.contains("Established")) {
        m_error = QStringLiteral("avahi-publish %1: %2").arg(args.join(u' '), QString::fromUtf8(said));
        p->kill();
        p->waitForFinished();
        return false;
    }
    m_publishers.push_back(std::move(p));
    return true;
}

bool AvahiPeer::publishLoopbackHost()
{
    // The flag is set only on success, so a failed attempt is made again at the next call.
    if (!m_loopbackHost)
        m_loopbackHost =
            startPublisher({QStringLiteral("-a"), QStringLiteral("-R"), loopbackHost(), QStringLiteral("127.0.0.1")});
    return m_loopbackHost;
}

int AvahiPeer::publish(const QString &name, const QString &type, int port, const QStringList &txt, const QString &host)
{
    QStringList args{QStringLiteral("-s")};
    if (!host.isEmpty()) {
        if (host == loopbackHost() && !publishLoopbackHost())
            return -1;
        args << QStringLiteral("-H") << host;
    }
    args << name << type << QString::number(port) << txt;
    if (!startPublisher(args))
        return -1;
    // The loopback record takes a slot too: if it is made during the first publish(), it gets 0
    // and the service gets 1.
    return int(m_publishers.size()) - 1;
}

void AvahiPeer::unpublish(int id)
{
    if (id < 0 || id >= int(m_publishers.size()) || !m_publishers[id])
        return;
    m_publishers[id]->terminate();
    m_publishers[id]->waitForFinished();
    // The slot is emptied but not erased, so later ids keep their meaning and a second unpublish()
    // of this one does nothing.
    m_publishers[id].reset();
}

} // namespace tw::test
