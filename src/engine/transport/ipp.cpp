#include "engine/transport/ipp.h"

#include <cerrno>

namespace tw {

ipp::ipp() { setReceiveTimeoutMs(DefaultReceiveTimeoutMs); }

long ipp::readData(void *buffer, size_t capacity, int waitMs)
{
    const long n = socket().readSome(buffer, capacity, waitMs);
    // A printer that closed a connection with a request unread in it resets
    // the connection: for the reader, that is a close.
    return n < 0 && errno == ECONNRESET ? 0 : n;
}

} // namespace tw
