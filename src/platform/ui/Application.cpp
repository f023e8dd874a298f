/*
 * Gives the program one shared object for opening URLs, showing network activity and holding back
 * input. The indicator's state is kept here and passed to the key window, whether set directly or
 * by a timer that polls a watched function. Input is held back by a nesting count: the first begin
 * puts an event filter on the Qt application, the last end takes it off.
 */
#include "platform/ui/Application.h"

#include "platform/ui/Window.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QTimer>

namespace tw {

Application &Application::sharedApplication()
{
    static Application *app = new Application;
    return *app;
}

Window *Application::keyWindow() const { return Window::keyWindow(); }

bool Application::openURL(const QUrl &url)
{
    if (m_opener)
        return m_opener(url);
    return QDesktopServices::openUrl(url);
}

void Application::setNetworkActivityIndicatorVisible(bool visible)
{
    m_networkActivity = visible;
    if (Window *window = keyWindow())
        window->setNetworkActivityIndicatorVisible(visible);
}

void Application::watchNetworkActivity(std::function<bool()> visible)
{
    // The old poll goes first, so at most one timer runs. An empty function just ends the watching
    // and leaves the indicator as it was.
    delete m_activityPoll;
    m_activityPoll = nullptr;
    if (!visible)
        return;
    m_activityPoll = new QTimer(this);
    QObject::connect(m_activityPoll, &QTimer::timeout, this, [this, visible] {
        const bool now = visible();
        if (now != m_networkActivity)
            setNetworkActivityIndicatorVisible(now);
    });
    m_activityPoll->start(250);
}

void Application::beginIgnoringInteractionEvents()
{
    if (m_ignoring++ == 0 && QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

void Application::endIgnoringInteractionEvents()
{
    // An end without a begin is ignored, so the count can't go below zero. After begin, begin, end
    // it is 1 and the filter stays.
    if (m_ignoring > 0 && --m_ignoring == 0 && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

bool Application::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::Wheel:
        // True ends the event here, before the watched object gets it.
        return true;
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace tw
