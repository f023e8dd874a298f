#include "platform/core/ThreadHandOff.h"

#include <QCoreApplication>
#include <QEvent>
#include <QRunnable>
#include <QThreadPool>
#include <QThreadStorage>
#include <mutex>

#if defined(__SANITIZE_THREAD__)
#define TW_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TW_THREAD_SANITIZER 1
#endif
#endif

#ifdef TW_THREAD_SANITIZER
extern "C" void __tsan_acquire(void *address);
extern "C" void __tsan_release(void *address);
#endif

namespace tw {

namespace {

void handOffRelease([[maybe_unused]] void *address)
{
#ifdef TW_THREAD_SANITIZER
    __tsan_release(address);
#endif
}

void handOffAcquire([[maybe_unused]] void *address)
{
#ifdef TW_THREAD_SANITIZER
    __tsan_acquire(address);
#endif
}

QEvent::Type handOffType()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

struct HandOffEvent : QEvent {
    explicit HandOffEvent(std::function<void()> work) : QEvent(handOffType()), fn(std::move(work)) {}
    std::function<void()> fn;
};

struct HandOffJob : QRunnable {
    explicit HandOffJob(std::function<void()> work) : fn(std::move(work)) {}
    void run() override
    {
        handOffAcquire(this);
        fn();
    }
    std::function<void()> fn;
};

} // namespace

bool HandOffReceiver::event(QEvent *event)
{
    // Before the event is read at all: it was built on the posting thread.
    handOffAcquire(event);
    if (event->type() != handOffType())
        return QObject::event(event);
    static_cast<HandOffEvent *>(event)->fn();
    return true;
}

void postHandOff(HandOffReceiver *receiver, std::function<void()> fn)
{
    if (!receiver)
        return;
    auto *event = new HandOffEvent(std::move(fn));
    handOffRelease(event);
    QCoreApplication::postEvent(receiver, event);
}

HandOffReceiver *mainHandOffReceiver()
{
    // Made once and kept for the process: work may be handed to it until the
    // very end. With no application (a worker finishing after it has gone)
    // there is no main thread to run the work.
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return nullptr;
    static std::once_flag made;
    static HandOffReceiver *receiver = nullptr;
    std::call_once(made, [app] {
        receiver = new HandOffReceiver;
        receiver->moveToThread(app->thread());
    });
    return receiver;
}

HandOffReceiver *threadHandOffReceiver()
{
    static QThreadStorage<HandOffReceiver *> receivers;
    if (!receivers.hasLocalData())
        receivers.setLocalData(new HandOffReceiver);
    return receivers.localData();
}

void startHandOff(QThreadPool &pool, std::function<void()> fn)
{
    auto *job = new HandOffJob(std::move(fn));
    handOffRelease(job);
    pool.start(job);
}

} // namespace tw
