/*
 * Resets the signal to its default action, unblocks it and raises it.
 */
#include "platform/core/EndBySignal.h"

#include <csignal>

#include <pthread.h>
#include <unistd.h>

namespace tw {

void endBySignal(int signal)
{
    std::signal(signal, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    raise(signal);
    // Reached only if raise() returns, as for a signal whose default is to be ignored.
    _exit(128 + signal);
}

} // namespace tw
