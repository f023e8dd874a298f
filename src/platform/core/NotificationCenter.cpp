#include "platform/core/NotificationCenter.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>

namespace tw {

struct NotificationCenter::Observer {
    QString name;
    const void *sender;
    Handler handler;
    // Held while the handler runs, so that removal from another thread waits
    // for a running call; recursive so a handler may remove itself.
    std::recursive_mutex callMutex;
    bool removed = false;
};

NotificationCenter::Token &NotificationCenter::Token::operator=(Token &&other) noexcept
{
    if (this != &other) {
        reset();
        m_observer = std::move(other.m_observer);
    }
    return *this;
}

void NotificationCenter::Token::reset()
{
    if (!m_observer)
        return;
    {
        std::lock_guard lock(m_observer->callMutex);
        m_observer->removed = true;
    }
    m_observer.reset();
}

NotificationCenter &NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(const QString &name, Handler handler, const void *sender)
{
    auto observer = std::make_shared<Observer>();
    observer->name = name;
    observer->sender = sender;
    observer->handler = std::move(handler);
    std::lock_guard lock(m_mutex);
    std::erase_if(m_observers, [](const std::weak_ptr<Observer> &o) { return o.expired(); });
    m_observers.push_back(observer);
    return Token(observer);
}

void NotificationCenter::post(const QString &name, const void *sender, const QVariant &object,
                              const QVariantMap &userInfo)
{
    std::vector<std::shared_ptr<Observer>> targets;
    {
        std::lock_guard lock(m_mutex);
        for (const auto &weak : m_observers) {
            auto o = weak.lock();
            if (o && o->name == name && (!o->sender || o->sender == sender))
                targets.push_back(std::move(o));
        }
    }
    const Notification notification{name, sender, object, userInfo};
    for (const auto &o : targets) {
        std::lock_guard lock(o->callMutex);
        if (!o->removed && o->handler)
            o->handler(notification);
    }
}

void dispatchToMain(std::function<void()> fn)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

} // namespace tw
