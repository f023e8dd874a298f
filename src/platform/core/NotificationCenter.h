#pragma once
// Named notifications delivered synchronously on the posting thread, with
// observers that may be added and removed from any thread. An observer is
// kept by its token; destroying the token removes it, and once removal has
// returned the observer is never called again, on any thread: removal waits
// for the handler's calls running on other threads. Handlers run with no lock
// held, so they may post, add observers, and remove themselves. A handler
// must not wait for a thread that is removing it.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace tw {

struct Notification {
    QString name;
    const void *sender = nullptr; // the "object" the poster names, compared by identity
    QVariant object; // the payload (a number, a string, a pointer)
    QVariantMap userInfo;
};

class NotificationCenter {
public:
    using Handler = std::function<void(const Notification &)>;
    struct Observer;

    class Token {
    public:
        Token() = default;
        explicit Token(std::shared_ptr<Observer> observer) : m_observer(std::move(observer)) {}
        Token(Token &&) noexcept = default;
        Token &operator=(Token &&other) noexcept;
        ~Token() { reset(); }
        void reset(); // removes the observer now
        explicit operator bool() const { return bool(m_observer); }

    private:
        std::shared_ptr<Observer> m_observer;
    };

    static NotificationCenter &defaultCenter();

    // sender == nullptr observes the name whoever posts it.
    [[nodiscard]] Token addObserver(const QString &name, Handler handler, const void *sender = nullptr);
    void post(const QString &name, const void *sender = nullptr, const QVariant &object = {}, const QVariantMap &userInfo = {});

private:
    std::mutex m_mutex;
    std::vector<std::weak_ptr<Observer>> m_observers;
};

// Queues fn to run on the GUI thread's event loop, unless context is gone by
// then. Take the QPointer where context is sure to live (on its own thread
// before handing work to another, or in a handler its destructor waits for):
// a raw pointer read on another thread may already dangle.
void dispatchToMain(QPointer<QObject> context, std::function<void()> fn);

} // namespace tw
