#include "engine/transport/ipp.h"

namespace tw {

ipp::ipp()
{
    setReceiveTimeoutMs(DefaultReceiveTimeoutMs);
}

long ipp::readData(void *buffer, size_t capacity)
{
    return socket().readSome(buffer, capacity);
}

} // namespace tw
