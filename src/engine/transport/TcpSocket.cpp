#include "engine/transport/TcpSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace tw {

namespace {

using Clock = std::chrono::steady_clock;

long long msSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

bool cancelled(const std::atomic<bool> *cancel)
{
    return cancel && cancel->load(std::memory_order_relaxed);
}

// > 0 when the socket is ready for the events (or has an error to report),
// 0 on a time-out, < 0 on an error of the wait itself.
int waitFor(int fd, short events, int timeoutMs)
{
    pollfd p{fd, events, 0};
    int r = ::poll(&p, 1, timeoutMs);
    if (r < 0 && errno == EINTR)
        return 0;
    return r;
}

} // namespace

TcpSocket::~TcpSocket()
{
    closeNow();
}

bool TcpSocket::makeSocket()
{
    closeNow();
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    return m_fd >= 0;
}

bool TcpSocket::setBlocking(bool blocking)
{
    const int flags = ::fcntl(m_fd, F_GETFL, 0);
    if (flags < 0)
        return false;
    return ::fcntl(m_fd, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK)) == 0;
}

bool TcpSocket::connect(const QByteArray &address, int port, const std::atomic<bool> *cancel)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(uint16_t(port));
    if (m_fd < 0 || port <= 0 || port > 65535 || ::inet_pton(AF_INET, address.constData(), &sa.sin_addr) != 1) {
        closeNow();
        return false;
    }
    setBlocking(false);
    if (::connect(m_fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
        if (errno != EINPROGRESS) {
            closeNow();
            return false;
        }
        const auto start = Clock::now();
        for (;;) {
            if (waitFor(m_fd, POLLOUT, m_timeouts.connectSliceMs) > 0) {
                // Writable: made, or refused; a refusal is no connection.
                int error = 0;
                socklen_t len = sizeof error;
                if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0) {
                    closeNow();
                    return false;
                }
                break;
            }
            if (msSince(start) > m_timeouts.connectLimitMs || cancelled(cancel)) {
                closeNow();
                return false;
            }
        }
    }
    setBlocking(true);
    if (m_timeouts.receiveTimeoutMs > 0) {
        timeval tv{m_timeouts.receiveTimeoutMs / 1000, (m_timeouts.receiveTimeoutMs % 1000) * 1000};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    return true;
}

long TcpSocket::writeData(const void *bytes, size_t length, const std::atomic<bool> *cancel)
{
    if (m_fd < 0)
        return 0;
    const auto *p = static_cast<const uint8_t *>(bytes);
    size_t sent = 0;
    setBlocking(false);
    long answer = long(length);
    while (sent < length) {
        const auto start = Clock::now();
        bool ready = false;
        while (!ready) {
            if (waitFor(m_fd, POLLOUT, m_timeouts.writeSliceMs) > 0)
                ready = true;
            else if (msSince(start) > m_timeouts.writeStallMs || cancelled(cancel)) {
                answer = 0;
                break;
            }
        }
        if (!ready || cancelled(cancel))
            break;
        const ssize_t n = ::send(m_fd, p + sent, length - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            answer = 0;
            break;
        }
        sent += size_t(n);
    }
    setBlocking(true);
    return answer;
}

bool TcpSocket::waitReadable(const std::atomic<bool> *cancel)
{
    const auto start = Clock::now();
    while (m_fd >= 0 && waitFor(m_fd, POLLIN, m_timeouts.writeSliceMs) <= 0) {
        if (msSince(start) > m_timeouts.writeStallMs || cancelled(cancel))
            return false;
    }
    return m_fd >= 0;
}

long TcpSocket::readSome(void *buffer, size_t capacity)
{
    if (m_fd < 0)
        return -1;
    for (;;) {
        const ssize_t n = ::recv(m_fd, buffer, capacity, 0);
        if (n < 0 && errno == EINTR)
            continue;
        return long(n);
    }
}

bool TcpSocket::readExactly(void *buffer, size_t length)
{
    auto *p = static_cast<uint8_t *>(buffer);
    size_t got = 0;
    while (got < length) {
        const long n = readSome(p + got, length - got);
        if (n <= 0)
            return false;
        got += size_t(n);
    }
    return true;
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
