/*
 * Ends the program, naming the method and the calling thread, when a thread check fails.
 */
#include "platform/core/ThreadCheck.h"

#include <QtGlobal>

namespace tw {

void threadCheckFailed(const char *function)
{
    qFatal("%s called on thread %s, not the one it is bound to", function, qPrintable(QThread::currentThread()->objectName()));
}

} // namespace tw
