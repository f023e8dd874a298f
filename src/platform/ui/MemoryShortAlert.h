#pragma once
// The desktop program's application object. Work done for an event that
// allocates in proportion to an input (a document opened, a picture
// decoded, a memo or mail read) and meets a memory limit ends that work, not
// the program: a std::bad_alloc thrown while the event is handled is caught
// here, and a shortage noted on the main thread meanwhile (a file that could
// not be read whole, platform/core/MemoryShort.h) is shown in an alert that
// says memory ran short. The program goes on.
#include <QApplication>

#include <functional>

namespace tw {

// Delivers an event through `deliver`, answering what it answered (false
// when it threw std::bad_alloc), and shows the alert when memory ran short
// on this thread meanwhile.
bool deliverAlertingMemoryShort(const std::function<bool()> &deliver);

class AlertingApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace tw
