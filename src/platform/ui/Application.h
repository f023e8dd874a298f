#pragma once
// The application object: the key window, opening URLs with the desktop's
// programs, the network-activity indicator (shown in the status bar, and
// following a counter such as the engine's when one is watched), ignoring
// input while a step must not be disturbed, and the phone platform's idle
// timer and badge, which have no desktop meaning and are only kept.
#include "platform/core/Device.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

namespace tw {

class Window;

// Posted on the main thread after the key window has turned (sender: the window).
inline const QString UIApplicationDidChangeStatusBarOrientationNotification =
    QStringLiteral("UIApplicationDidChangeStatusBarOrientationNotification");

class Application : public QObject {
    Q_OBJECT
public:
    static Application &sharedApplication();

    Window *keyWindow() const;
    // Hands the URL to the desktop (QDesktopServices); false when nothing opened it.
    bool openURL(const QUrl &url);
    // Replaces the desktop hand-off (tests).
    void setURLOpener(std::function<bool(const QUrl &)> opener) { m_opener = std::move(opener); }

    bool isNetworkActivityIndicatorVisible() const { return m_networkActivity; }
    void setNetworkActivityIndicatorVisible(bool visible);
    // Polls visible() four times a second and shows the indicator while it
    // answers true (the engine's "any transport connected").
    void watchNetworkActivity(std::function<bool()> visible);

    // Nested: input is taken again after as many ends as begins.
    void beginIgnoringInteractionEvents();
    void endIgnoringInteractionEvents();
    bool isIgnoringInteractionEvents() const { return m_ignoring > 0; }

    bool isIdleTimerDisabled() const { return m_idleTimerDisabled; }
    void setIdleTimerDisabled(bool disabled) { m_idleTimerDisabled = disabled; }
    int applicationIconBadgeNumber() const { return m_badge; }
    void setApplicationIconBadgeNumber(int number) { m_badge = number; }
    UIInterfaceOrientation statusBarOrientation() const { return Device::orientation(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Application() = default;

    std::function<bool(const QUrl &)> m_opener;
    bool m_networkActivity = false;
    class QTimer *m_activityPoll = nullptr;
    int m_ignoring = 0;
    bool m_idleTimerDisabled = false;
    int m_badge = 0;
};

} // namespace tw
