#pragma once
// The printer connection shared by the socket transports: an IPv4 stream
// socket to a dotted address, connected without blocking in short waits, and
// written in waits that give up after a long stall or on cancel. Waits use
// poll(), so any descriptor number works.
#include <QByteArray>

#include <atomic>
#include <cstddef>

namespace tw {

struct SocketTimeouts {
    int connectSliceMs = 1000;    // one wait for the connection
    int connectLimitMs = 5000;    // give up connecting after this
    int writeSliceMs = 3000;      // one wait for room to write
    int writeStallMs = 120000;    // give up when no byte could be written for this long
    int closeDelayMs = 1000;      // let the printer take the last data before closing
    int receiveTimeoutMs = 0;     // 0: receives block without a limit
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
    // One receive of at most capacity bytes: the count, 0 when the peer
    // closed, negative on an error or when receiveTimeoutMs passed without data.
    long readSome(void *buffer, size_t capacity);
    // Waits for data to read in writeSliceMs slices: false once writeStallMs
    // passed without any, or when cancel is set.
    bool waitReadable(const std::atomic<bool> *cancel);
    // Waits until the printer acknowledged every byte written (socketio::
    // waitSent) within the writes' stall limit; false when it did not, or
    // when cancel is set.
    bool waitSent(const std::atomic<bool> *cancel);
    // Receives exactly length bytes; false when the peer closed, on an error
    // or a time-out.
    bool readExactly(void *buffer, size_t length);
    // Whether the peer has closed or reset the connection: a look that
    // neither waits nor takes data. Unread data means it has not. False
    // without a socket.
    bool peerClosed() const;
    // Waits closeDelayMs, then closes; does nothing without a socket.
    void close();

private:
    void closeNow();

    int m_fd = -1;
    SocketTimeouts m_timeouts;
};

} // namespace tw
