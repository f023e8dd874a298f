#pragma once
// The connection of PDF printing over IPP: a TCP connection to port 631 of
// the printer that carries HTTP requests with IPP bodies, built by the
// encoder, and reads their replies. It adds nothing of its own to the stream.
#include "engine/transport/SocketSender.h"

namespace tw {

class ipp : public SocketSender {
public:
    static constexpr int DefaultPort = 631;
    static constexpr int DefaultReceiveTimeoutMs = 15000; // setReceiveTimeoutMs changes it

    ipp();

    bool prologue() override { return true; }
    bool epilogue() override { return true; }
    // One receive of at most capacity bytes: the count, 0 when the printer
    // closed the connection, negative on an error (errno ECONNRESET when it
    // reset the connection, as a printer does that closes with a request
    // unread) or when the receive time-out passed without data.
    long readData(void *buffer, size_t capacity) { return readData(buffer, capacity, timeouts().receiveTimeoutMs); }
    // The same, waiting at most waitMs for data (never longer than the
    // receive time-out): what a reply's deadline leaves.
    virtual long readData(void *buffer, size_t capacity, int waitMs);
    // Whether the printer closed the connection, as it does once the
    // connection stayed idle past its keep-alive time. Neither waits nor
    // takes data.
    virtual bool peerClosed() { return socket().peerClosed(); }

protected:
    // Always 631, whatever the port field holds.
    int connectPort() const override { return DefaultPort; }
};

} // namespace tw
