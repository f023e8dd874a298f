#include "platform/desktop/LocalNotification.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QTimer>
#include <QVariantMap>

namespace tw {

namespace {

// How long a notification server may take to answer before the notice counts as not shown.
constexpr int kAnswerLimitMs = 5000;

QDBusMessage notifyCall(const UILocalNotification &notification)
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
    return notify;
}

} // namespace

void presentLocalNotificationNow(const UILocalNotification &notification)
{
    QDBusConnection::sessionBus().send(notifyCall(notification));
}

void presentLocalNotificationNow(const UILocalNotification &notification, std::function<void(bool delivered)> delivered)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        QTimer::singleShot(0, [delivered = std::move(delivered)] { delivered(false); });
        return;
    }
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(notifyCall(notification), kAnswerLimitMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [delivered = std::move(delivered)](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        delivered(!w->isError());
    });
}

} // namespace tw
