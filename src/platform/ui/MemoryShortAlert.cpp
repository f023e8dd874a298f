/*
 * Runs each event's handling inside a guard, so that running out of memory ends that handling and
 * not the event loop. The alert is built only after the handler has returned or been unwound.
 */
#include "platform/ui/MemoryShortAlert.h"

#include "platform/core/LocalizedStrings.h"
#include "platform/core/MemoryShort.h"
#include "platform/ui/AlertView.h"

#include <new>

namespace tw {

bool deliverAlertingMemoryShort(const std::function<bool()> &deliver)
{
    bool handled = false;
    try {
        handled = deliver();
    } catch (const std::bad_alloc &) {
        noteMemoryShort(QStringLiteral("for what the program was doing"));
    }
    // Taken after the catch, so a shortage noted there and one noted inside deliver reach the same
    // alert.
    const QString shortOf = takeMemoryShortNotedHere();
    if (!shortOf.isEmpty()) {
        auto *alert = new AlertView(localizedString(QStringLiteral("Memory ran short")),
                                    shortOf[0].toUpper() + shortOf.mid(1) + u'.', nullptr, localizedString(QStringLiteral("OK")));
        alert->show();
    }
    return handled;
}

bool AlertingApplication::notify(QObject *receiver, QEvent *event)
{
    return deliverAlertingMemoryShort([&] { return QApplication::notify(receiver, event); });
}

} // namespace tw
