#pragma once
// Work handed to another thread through its Qt event queue, with the
// hand-over announced to ThreadSanitizer. Qt is not built with it, so the
// locks of its queues are invisible to the tool: what the posting thread
// wrote before it posted looks raced when the receiving thread reads it.
// postHandOff() builds the event that carries the work, releases it, then
// posts it; the receiver acquires it before running the work. Writes made
// after the post stay unordered and are still reported. In other builds the
// announcements compile to nothing.
#include <QObject>

class QThreadPool;
#include <functional>

namespace tw {

// Runs the work handed to it on the thread it lives in.
class HandOffReceiver : public QObject {
public:
    bool event(QEvent *event) override;
};

// Queues fn to run on receiver's thread; with no receiver fn is dropped.
void postHandOff(HandOffReceiver *receiver, std::function<void()> fn);
// The receiver on the GUI thread (made on first use, from any thread); null
// when there is no application.
HandOffReceiver *mainHandOffReceiver();
// The calling thread's receiver, made on first use; it goes as the thread
// ends, so another thread keeps it in a QPointer.
HandOffReceiver *threadHandOffReceiver();
// Runs fn on one of the pool's threads, the hand-over announced the same way.
void startHandOff(QThreadPool &pool, std::function<void()> fn);

} // namespace tw
