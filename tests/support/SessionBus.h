#pragma once
// A private D-Bus session bus (tests/peers/session-bus.sh), optionally with
// an unlocked gnome-keyring serving the Secret Service on it or Evolution
// Data Server with an address book filled from a vCard file, and
// dbus-monitor watching it. Starting the bus points this process and the
// programs it runs (secret-tool, dbus-monitor) at it; start it before the
// first D-Bus call of the process.
#include "support/TestSupport.h"

#include <QByteArrayList>
#include <QProcess>

namespace tw::test {

class SessionBusPeer {
public:
    enum class Keyring { None, Unlocked };

    explicit SessionBusPeer(Keyring keyring = Keyring::None);
    // Evolution Data Server on the bus, its built-in address book holding the cards of the file.
    explicit SessionBusPeer(const QString &addressBookCards);
    bool started() const { return m_bus.started() && m_error.isEmpty(); }
    QString error() const { return m_error.isEmpty() ? m_bus.error() : m_error; }

private:
    SessionBusPeer(const QStringList &arguments);
    Peer m_bus;
    QString m_error;
};

// Every message on the session bus, as dbus-monitor prints it: a header line
// ("method call ... member=Notify") followed by indented argument lines.
class DBusMonitor {
public:
    DBusMonitor(); // returns once the monitor sees the bus's traffic
    ~DBusMonitor();
    bool started() const { return m_started; }

    // Waits until the output holds text; false on time-out.
    bool waitFor(const QByteArray &text, int timeoutMs = workWaitMs());
    // The messages printed so far, each its header and argument lines.
    QByteArrayList messages();

private:
    void read();

    QProcess m_process;
    QByteArray m_output;
    bool m_started = false;
};

} // namespace tw::test
