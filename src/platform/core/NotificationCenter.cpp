#include "platform/core/NotificationCenter.h"

#include "platform/core/ThreadHandOff.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <condition_variable>
#include <thread>

namespace tw {

struct NotificationCenter::Observer {
    QString name;
    const void *sender;
    Handler handler;
    std::mutex mutex;
    std::condition_variable callEnded;
    bool removed = false;
    std::vector<std::thread::id> callers; // threads inside the handler now, one entry a call

    // Registers a call about to start; false once removed.
    bool enter()
    {
        std::lock_guard lock(mutex);
        if (removed)
            return false;
        callers.push_back(std::this_thread::get_id());
        return true;
    }

    void leave()
    {
        std::lock_guard lock(mutex);
        callers.erase(std::find(callers.begin(), callers.end(), std::this_thread::get_id()));
        callEnded.notify_all();
    }

    // No call starts after this; waits for the calls running on other
    // threads. A call on this thread is the handler removing itself.
    void remove()
    {
        std::unique_lock lock(mutex);
        removed = true;
        callEnded.wait(lock, [this] {
            const auto self = std::this_thread::get_id();
            return std::all_of(callers.begin(), callers.end(), [self](std::thread::id id) { return id == self; });
        });
    }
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
    m_observer->remove();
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

void NotificationCenter::post(const QString &name, const void *sender, const QVariant &object, const QVariantMap &userInfo)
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
        if (!o->handler || !o->enter())
            continue;
        struct Leave {
            Observer &o;
            ~Leave() { o.leave(); }
        } leave{*o};
        o->handler(notification);
    }
}

void dispatchToMain(QPointer<QObject> context, std::function<void()> fn)
{
    // Queued on the main thread and checked there: the context is
    // destroyed there, so the check cannot race its destruction.
    postHandOff(mainHandOffReceiver(), [context = std::move(context), fn = std::move(fn)] {
        if (context)
            fn();
    });
}

} // namespace tw
