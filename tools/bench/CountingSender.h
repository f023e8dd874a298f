#pragma once
// A transport for the encoder benchmarks: counts the bytes instead of sending them.
#include "engine/transport/Sender.h"
#include "engine/transport/ipp.h"

#include <algorithm>
#include <cstring>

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

// An IPP connection that counts the bytes and answers every request at once
// with successful-ok.
class CountingIpp : public ipp {
public:
    bool open() override { return true; }
    void close() override {}
    long send(const uint8_t *, size_t length) override
    {
        bytes += length;
        return long(length);
    }
    long readData(void *buffer, size_t capacity, int) override
    {
        static const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n\x01\x01\0\0\0\0\0\x01\x03";
        const size_t n = std::min(capacity, sizeof reply - 1);
        memcpy(buffer, reply, n);
        return long(n);
    }
    size_t bytes = 0;
};

} // namespace tw::bench
