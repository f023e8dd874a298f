/*
 * Sets the default receive time-out and passes reads to the socket.
 */
#include "engine/transport/ipp.h"

namespace tw {

ipp::ipp() { setReceiveTimeoutMs(DefaultReceiveTimeoutMs); }

long ipp::readData(void *buffer, size_t capacity, int waitMs) { return socket().readSome(buffer, capacity, waitMs); }

} // namespace tw
