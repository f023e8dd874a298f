#pragma once
// A transport for the encoder benchmarks: counts the bytes instead of sending them.
#include "engine/transport/Sender.h"

namespace tw::bench {

class CountingSender : public Sender {
public:
    long send(const uint8_t *, size_t length) override
    {
        bytes += length;
        return long(length);
    }
    size_t bytes = 0;
};

} // namespace tw::bench
