#include "engine/transport/SocketIo.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <algorithm>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>

namespace tw::socketio {

namespace {

using Clock = std::chrono::steady_clock;

long long msSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

bool isCancelled(const CancelCheck &cancelled) { return cancelled && cancelled(); }

} // namespace

int waitFor(int fd, short events, int timeoutMs)
{
    pollfd p{fd, events, 0};
    int r;
    do
        r = ::poll(&p, 1, timeoutMs);
    while (r < 0 && errno == EINTR);
    if (r <= 0)
        return r;
    return (p.revents & (events | POLLHUP | POLLERR)) ? 1 : 0;
}

bool setBlocking(int fd, bool blocking)
{
    const int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0)
        return false;
    return ::fcntl(fd, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK)) == 0;
}

bool connectWithLimit(int fd, const char *address, int port, StallLimit limit, const CancelCheck &cancelled)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(uint16_t(port));
    if (fd < 0 || port <= 0 || port > 65535 || !address || ::inet_pton(AF_INET, address, &sa.sin_addr) != 1)
        return false;
    if (!setBlocking(fd, false))
        return false;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
        if (errno != EINPROGRESS)
            return false;
        const auto start = Clock::now();
        for (;;) {
            const int w = waitFor(fd, POLLOUT, limit.sliceMs);
            if (w < 0)
                return false;
            if (w > 0)
                break;
            if (msSince(start) >= limit.stallMs || isCancelled(cancelled))
                return false;
        }
        // Writable: made, or refused; a refusal is no connection.
        int error = 0;
        socklen_t len = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0)
            return false;
    }
    return setBlocking(fd, true);
}

bool writeAll(int fd, const void *bytes, size_t length, StallLimit limit, const CancelCheck &cancelled)
{
    if (fd < 0 || !setBlocking(fd, false))
        return false;
    const auto *p = static_cast<const uint8_t *>(bytes);
    size_t sent = 0;
    bool written = true;
    auto lastProgress = Clock::now();
    while (sent < length) {
        const int w = waitFor(fd, POLLOUT, limit.sliceMs);
        if (w < 0) {
            written = false;
            break;
        }
        if (w == 0) {
            if (isCancelled(cancelled) || msSince(lastProgress) > limit.stallMs) {
                written = false;
                break;
            }
            continue;
        }
        if (isCancelled(cancelled))
            break;
        const ssize_t n = ::send(fd, p + sent, length - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            written = false;
            break;
        }
        sent += size_t(n);
        lastProgress = Clock::now();
    }
    setBlocking(fd, true);
    return written;
}

bool waitSent(int fd, StallLimit limit, const CancelCheck &cancelled)
{
    if (fd < 0)
        return false;
    int queued = -1;
    auto lastProgress = Clock::now();
    // The queue gives no event when it empties: it is looked at in pauses
    // that grow from 1 ms to 50 ms.
    int pauseMs = 1;
    for (;;) {
        int left = 0;
        if (::ioctl(fd, SIOCOUTQ, &left) != 0)
            return false;
        if (left == 0) {
            int error = 0;
            socklen_t len = sizeof error;
            return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
        }
        if (queued < 0 || left < queued) {
            queued = left;
            lastProgress = Clock::now();
        } else if (msSince(lastProgress) > limit.stallMs || isCancelled(cancelled)) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        pauseMs = std::min(pauseMs * 2, std::min(50, std::max(limit.sliceMs, 1)));
    }
}

bool waitReadable(int fd, StallLimit limit, const CancelCheck &cancelled)
{
    const auto start = Clock::now();
    for (;;) {
        if (fd < 0)
            return false;
        const int w = waitFor(fd, POLLIN, limit.sliceMs);
        if (w > 0)
            return true;
        if (w < 0 || msSince(start) > limit.stallMs || isCancelled(cancelled))
            return false;
    }
}

} // namespace tw::socketio
