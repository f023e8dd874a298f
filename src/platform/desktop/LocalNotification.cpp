#include "platform/desktop/LocalNotification.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

namespace tw {

void presentLocalNotificationNow(const UILocalNotification &notification)
{
    static const QString applicationName = QStringLiteral("Tidewren");
    QDBusMessage notify = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // The desktop has no bundle sounds; a notice with a sound plays the
    // sound theme's "operation completed" event instead.
    QVariantMap hints;
    if (!notification.soundName.isEmpty())
        hints.insert(QStringLiteral("sound-name"), QStringLiteral("complete"));
    notify << applicationName << uint(0) << QString() << applicationName << notification.alertBody << QStringList() << hints
           << int(-1);
    QDBusConnection::sessionBus().send(notify);
}

} // namespace tw
