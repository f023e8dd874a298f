/*
 * Owns one descriptor and runs the socketio steps on it with the limits from m_timeouts, keeping
 * the errno of a failed step in m_error. A new connection goes through makeSocket, then connect,
 * which starts the byte count afresh. Reads come in layers: readExactly repeats the timed
 * readSome, which waits and then calls the plain one. A descriptor of -1 means no socket, and
 * closeNow restores that state, so closing twice does nothing the second time.
 */
#include "engine/transport/TcpSocket.h"

#include "engine/transport/SocketIo.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace tw {

namespace {

// The engine's cancel flag as the socket steps poll it.
socketio::CancelCheck cancelCheck(const std::atomic<bool> *cancel)
{
    if (!cancel)
        return {};
    // Holds the pointer, not a copy of the value, so a cancel set during a wait is seen; the flag
    // has to outlive the step.
    return [cancel] { return cancel->load(std::memory_order_relaxed); };
}

} // namespace

TcpSocket::~TcpSocket() { closeNow(); }

bool TcpSocket::makeSocket()
{
    closeNow();
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    return m_fd >= 0;
}

bool TcpSocket::failed()
{
    m_error = errno;
    return false;
}

bool TcpSocket::connect(const QByteArray &address, int port, const std::atomic<bool> *cancel)
{
    m_error = 0;
    m_written = 0;
    const socketio::StallLimit limit{m_timeouts.connectSliceMs, m_timeouts.connectLimitMs};
    if (!socketio::connectWithLimit(m_fd, address.constData(), port, limit, cancelCheck(cancel))) {
        // errno is kept first, because closing the descriptor could overwrite it.
        failed();
        closeNow();
        return false;
    }
    if (m_timeouts.receiveTimeoutMs > 0) {
        // 2500 ms becomes 2 s and 500000 microseconds.
        timeval tv{m_timeouts.receiveTimeoutMs / 1000, (m_timeouts.receiveTimeoutMs % 1000) * 1000};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    return true;
}

long TcpSocket::writeData(const void *bytes, size_t length, const std::atomic<bool> *cancel)
{
    const socketio::StallLimit limit{m_timeouts.writeSliceMs, m_timeouts.writeStallMs};
    if (socketio::writeAll(m_fd, bytes, length, limit, cancelCheck(cancel), &m_written))
        return long(length);
    // A partial write answers 0 as well, though m_written has counted the bytes that went out.
    failed();
    return 0;
}

bool TcpSocket::waitReadable(const std::atomic<bool> *cancel)
{
    const socketio::StallLimit limit{m_timeouts.writeSliceMs, m_timeouts.writeStallMs};
    return socketio::waitReadable(m_fd, limit, cancelCheck(cancel)) || failed();
}

socketio::PeerEnd TcpSocket::endSending(bool stopAtAnswer, uint8_t &answer, const std::atomic<bool> *cancel)
{
    const socketio::StallLimit limit{m_timeouts.writeSliceMs, m_timeouts.writeStallMs};
    const socketio::PeerEnd end = socketio::endSending(m_fd, stopAtAnswer, answer, limit, cancelCheck(cancel));
    if (end != socketio::PeerEnd::Closed && end != socketio::PeerEnd::Answered)
        failed();
    return end;
}

long TcpSocket::readSome(void *buffer, size_t capacity)
{
    if (m_fd < 0)
        return -1;
    for (;;) {
        const ssize_t n = ::recv(m_fd, buffer, capacity, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            failed();
        return long(n);
    }
}

long TcpSocket::readSome(void *buffer, size_t capacity, int waitMs)
{
    if (m_fd < 0)
        return -1;
    if (m_timeouts.receiveTimeoutMs > 0)
        waitMs = std::min(waitMs, m_timeouts.receiveTimeoutMs);
    // poll takes a negative timeout as no limit, so a negative wait is raised to 0 and only looks.
    const int ready = socketio::waitFor(m_fd, POLLIN, std::max(waitMs, 0));
    if (ready == 0)
        errno = ETIMEDOUT;
    if (ready <= 0) {
        failed();
        return -1;
    }
    return readSome(buffer, capacity);
}

bool TcpSocket::readExactly(void *buffer, size_t length, std::chrono::steady_clock::time_point deadline)
{
    using namespace std::chrono;
    auto *p = static_cast<uint8_t *>(buffer);
    size_t got = 0;
    while (got < length) {
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        if (left <= 0) {
            errno = ETIMEDOUT;
            return failed();
        }
        // Each round gets only the time left to the one deadline, so a peer sending byte by byte
        // cannot stretch it. The cap keeps the count within an int.
        const long n = readSome(p + got, length - got, int(std::min<long long>(left, 1 << 30)));
        // A close by the peer is no error to recv and sets no errno, so one is given here.
        if (n == 0)
            errno = EPIPE;
        if (n <= 0)
            return failed();
        got += size_t(n);
    }
    return true;
}

bool TcpSocket::peerClosed() const
{
    if (m_fd < 0)
        return false;
    pollfd p{m_fd, POLLIN, 0};
    int ready;
    while ((ready = ::poll(&p, 1, 0)) < 0 && errno == EINTR) {}
    if (ready <= 0)
        return false;
    // A reset: its error stays for the next read to report.
    if (p.revents & POLLERR)
        return true;
    char byte;
    ssize_t n;
    while ((n = ::recv(m_fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT)) < 0 && errno == EINTR) {}
    // Peeking leaves a waiting byte in place for the next read; n is 1 then, so the answer is
    // false.
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

void TcpSocket::close()
{
    if (m_fd < 0)
        return;
    if (m_timeouts.closeDelayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(m_timeouts.closeDelayMs));
    closeNow();
}

void TcpSocket::closeNow()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace tw
