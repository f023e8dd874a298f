#pragma once
// The printer connection shared by the socket transports: an IPv4 stream
// socket to a dotted address, connected without blocking in short waits, and
// written in waits that give up after a long stall or on cancel. Waits use
// poll(), so any descriptor number works. A failed step keeps its errno
// (lastError), which says why (see SocketIo.h).
#include "engine/transport/SocketIo.h"

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <cstddef>

namespace tw {

struct SocketTimeouts {
    int connectSliceMs = 1000; // one wait for the connection
    int connectLimitMs = 5000; // give up connecting after this
    int writeSliceMs = 3000; // one wait for room to write
    int writeStallMs = 120000; // give up when the printer took no byte for this long; also
                               // the limit of one reply, counted from its request
    int closeDelayMs = 1000; // let the printer take the last data before closing
    int receiveTimeoutMs = 0; // 0: receives block without a limit
};

class TcpSocket {
public:
    TcpSocket() = default;
    ~TcpSocket();
    TcpSocket(const TcpSocket &) = delete;
    TcpSocket &operator=(const TcpSocket &) = delete;

    int fd() const { return m_fd; }
    SocketTimeouts &timeouts() { return m_timeouts; }
    void setTimeouts(const SocketTimeouts &t) { m_timeouts = t; }

    bool makeSocket();
    // Takes a connected stream descriptor in place of makeSocket and connect
    // (one end of a socket pair, through which fuzzing answers).
    void adopt(int fd)
    {
        closeNow();
        m_fd = fd;
        m_error = 0;
        m_written = 0;
    }
    // Connects to address:port (dotted IPv4 only). Answers false when the
    // address is not one, the printer refuses, no connection is made within
    // the limit, or cancel is set; the socket is then closed.
    bool connect(const QByteArray &address, int port, const std::atomic<bool> *cancel);
    // Writes every byte; answers length, 0 on an error or a stall. When cancel
    // is set while waiting it answers 0 (nothing could be written) or length
    // (room to write: the caller then finds its own cancel flag). A null
    // cancel is never polled.
    long writeData(const void *bytes, size_t length, const std::atomic<bool> *cancel);
    // Bytes the connection took since it was made.
    uint64_t bytesWritten() const { return m_written; }
    // One receive of at most capacity bytes: the count, 0 when the peer
    // closed, negative on an error or when receiveTimeoutMs passed without data.
    long readSome(void *buffer, size_t capacity);
    // The same, waiting at most waitMs (and never longer than
    // receiveTimeoutMs when that is set) for data.
    long readSome(void *buffer, size_t capacity, int waitMs);
    // Waits for data to read in writeSliceMs slices: false once writeStallMs
    // passed without any, or when cancel is set.
    bool waitReadable(const std::atomic<bool> *cancel);
    // Ends the sending side and waits for the printer's end of the
    // connection (socketio::endSending) within the writes' stall limit.
    socketio::PeerEnd endSending(bool stopAtAnswer, uint8_t &answer, const std::atomic<bool> *cancel);
    // Receives exactly length bytes before the deadline; false when the peer
    // closed, on an error, or when the deadline passed (ETIMEDOUT).
    bool readExactly(void *buffer, size_t length, std::chrono::steady_clock::time_point deadline);
    // errno of the last step that failed (0: none since the connection was made).
    int lastError() const { return m_error; }
    // Whether the peer has closed or reset the connection: a look that
    // neither waits nor takes data, nor the error of a reset. Unread data
    // before a close means it has not. False without a socket.
    bool peerClosed() const;
    // Waits closeDelayMs, then closes; does nothing without a socket.
    void close();

private:
    void closeNow();
    bool failed(); // keeps errno as the last error; false

    int m_fd = -1;
    int m_error = 0;
    size_t m_written = 0;
    SocketTimeouts m_timeouts;
};

} // namespace tw
