/*
 * Starts a helper script as a private bus, publishes the address it prints in this process's
 * environment, and collects what dbus-monitor prints there. Programs started later inherit that
 * address, so the bus must come before the monitor.
 */
#include "support/SessionBus.h"

#include <QDeadlineTimer>

namespace tw::test {

SessionBusPeer::SessionBusPeer(Keyring keyring)
    : SessionBusPeer(QStringList{keyring == Keyring::Unlocked ? QStringLiteral("keyring") : QStringLiteral("bare")})
{
}

SessionBusPeer::SessionBusPeer(const QString &addressBookCards)
    : SessionBusPeer(QStringList{QStringLiteral("eds"), addressBookCards})
{
}

SessionBusPeer::SessionBusPeer(const QStringList &arguments) : m_bus(QStringLiteral("session-bus.sh"), arguments)
{
    // A script that did not start leaves m_error empty, so error() answers the peer's own reason.
    if (!m_bus.started())
        return;
    const QString address = m_bus.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    if (address.isEmpty())
        m_error = QStringLiteral("session-bus.sh printed no bus address");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
}

DBusMonitor::DBusMonitor()
{
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(QStringLiteral("dbus-monitor"), {QStringLiteral("--session")});
    // Becoming a monitor makes dbus-monitor lose its own name, which it
    // prints; from then on it sees every message.
    m_started = m_process.waitForStarted(workWaitMs()) && waitFor("member=NameLost");
}

DBusMonitor::~DBusMonitor()
{
    m_process.kill();
    m_process.waitForFinished();
}

void DBusMonitor::read() { m_output += m_process.readAllStandardOutput(); }

bool DBusMonitor::waitFor(const QByteArray &text, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    read();
    // The whole output so far is searched, so text printed before the call answers at once; a
    // monitor that has stopped ends the wait early.
    while (!m_output.contains(text)) {
        if (deadline.hasExpired() || m_process.state() != QProcess::Running)
            return false;
        m_process.waitForReadyRead(workWaitMs());
        read();
    }
    return true;
}

QByteArrayList DBusMonitor::messages()
{
    read();
    QByteArrayList result;
    for (const QByteArray &line : m_output.split('\n')) {
        if (line.isEmpty())
            continue;
        // An indented line joins the header above it: a header and two argument lines make one
        // message of three lines.
        if (line.startsWith(' ') && !result.isEmpty())
            result.last() += '\n' + line;
        else
            result.append(line);
    }
    return result;
}

} // namespace tw::test
