// Local notifications reach the session bus as one Notify call, watched by
// dbus-monitor on a private bus.
#include "platform/desktop/LocalNotification.h"
#include "support/SessionBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <gtest/gtest.h>

#include <thread>

using namespace tw;
using tw::test::DBusMonitor;
using tw::test::SessionBusPeer;

TEST(LocalNotification, OneNotifyCallCarriesTheBodyText)
{
    SessionBusPeer bus;
    ASSERT_TRUE(bus.started()) << bus.error().toStdString();
    DBusMonitor monitor;
    ASSERT_TRUE(monitor.started());

    // Posted from another thread, as the print thread reports a job's end.
    const QString body = QStringLiteral("Print job completed. \u2713");
    std::thread poster([&body] { presentLocalNotificationNow({body, QStringLiteral("alarmsound.caf")}); });
    poster.join();
    ASSERT_TRUE(monitor.waitFor("member=Notify"));
    // A signal sent afterwards on the same connection marks the end of what
    // the notification sent.
    QDBusConnection::sessionBus().send(QDBusMessage::createSignal(QStringLiteral("/org/tidewren/test"),
                                                                  QStringLiteral("org.tidewren.Test"), QStringLiteral("Marker")));
    ASSERT_TRUE(monitor.waitFor("member=Marker"));

    QByteArrayList notifies;
    for (const QByteArray &m : monitor.messages())
        if (m.startsWith("method call") && m.contains("member=Notify"))
            notifies.append(m);
    ASSERT_EQ(notifies.size(), 1);
    const QByteArray &call = notifies.first();
    EXPECT_TRUE(call.contains("interface=org.freedesktop.Notifications")) << call.toStdString();
    EXPECT_TRUE(call.contains("string \"" + body.toUtf8() + "\"")) << call.toStdString();
    EXPECT_TRUE(call.contains("string \"sound-name\"")) << call.toStdString();
}

// A bus without a notification server answers the call with an error that
// nobody waits for: the poster goes on, and the connection stays usable.
TEST(LocalNotification, WithoutANotificationServerTheCallIsAnsweredAndIgnored)
{
    SessionBusPeer bus;
    ASSERT_TRUE(bus.started()) << bus.error().toStdString();
    DBusMonitor monitor;
    ASSERT_TRUE(monitor.started());
    presentLocalNotificationNow({QStringLiteral("Communication error."), {}});
    ASSERT_TRUE(monitor.waitFor("member=Notify"));
    ASSERT_TRUE(monitor.waitFor("org.freedesktop.DBus.Error.ServiceUnknown"));
    // A round trip after the refusal: the connection still works.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
}

// With no bus at all the calls, from any thread, return and reach nothing.
TEST(LocalNotification, WithoutASessionBusNothingFails)
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + tw::test::tidewrenHome().toUtf8() + "/no-bus");
    presentLocalNotificationNow({QStringLiteral("Communication error."), {}});
    std::thread poster([] { presentLocalNotificationNow({QStringLiteral("Print job completed."), QStringLiteral("s")}); });
    poster.join();
    // There was no bus to reach: had one been reachable, this test would not show anything.
    EXPECT_FALSE(QDBusConnection::sessionBus().isConnected());
}
