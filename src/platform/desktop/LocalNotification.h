#pragma once
// Local notifications: a notice shown to the user at once by the desktop's
// notification server (org.freedesktop.Notifications on the session bus),
// such as the end of a print job that ran while the window was inactive.
#include <QString>

#include <functional>

namespace tw {

struct UILocalNotification {
    QString alertBody;
    QString soundName; // the bundle's alert sound; empty for a silent notice
};

// Hands the notification to the notification server and returns without
// waiting for its answer. Safe from any thread (the print thread reports a
// job's end). Without a session bus or a notification server nothing is
// shown and nothing fails.
void presentLocalNotificationNow(const UILocalNotification &notification);
// The same, then tells delivered, on the calling thread's event loop, whether
// a notification server took it: false without a session bus or a server,
// or when the server did not answer within a few seconds.
void presentLocalNotificationNow(const UILocalNotification &notification, std::function<void(bool delivered)> delivered);

} // namespace tw
