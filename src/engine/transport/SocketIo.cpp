/*
 * Puts time limits and cancelling on the blocking steps of a socket, by cutting waits into short
 * poll slices. Connecting and writing switch the descriptor to non-blocking and back; the final
 * step shuts the sending side down and watches the peer's answer together with the count of
 * unacknowledged bytes. nextWaitMs sets the length of the waits in these loops, and its 0 means
 * the limit has passed. Reasons travel in errno, so a call that might change it must not come
 * between a failure and its report.
 */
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

namespace tw::socketio {

namespace {

using Clock = std::chrono::steady_clock;

long long msSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

bool isCancelled(const CancelCheck &cancelled) { return cancelled && cancelled(); }

// The next wait: one slice, or what is left of the limit counted from since
// when that is less; 0 once the limit has passed. A wait never ends later
// than the limit.
int nextWaitMs(StallLimit limit, Clock::time_point since)
{
    const long long left = limit.stallMs - msSince(since);
    // With slices of 3000 and a stall limit of 120000, 118500 ms without progress leave a wait of
    // 1500. The slice counts as at least 1, since a slice of 0 would look like a passed limit.
    return int(std::clamp<long long>(left, 0, std::max(limit.sliceMs, 1)));
}

bool failWith(int error)
{
    errno = error;
    return false;
}

// Bytes written but not yet acknowledged by the peer (our end of the
// connection included, once sent); -1 when it cannot be read.
int unacknowledged(int fd)
{
    int left = 0;
    return ::ioctl(fd, SIOCOUTQ, &left) == 0 ? left : -1;
}

// Whether the peer has ended its sending side (or reset the connection):
// its end has come, whether or not what it sent before was read.
bool peerEnded(int fd)
{
    pollfd p{fd, POLLRDHUP, 0};
    int r;
    do
        r = ::poll(&p, 1, 0);
    while (r < 0 && errno == EINTR);
    return r > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

// The connection's pending error (a reset), 0 when none.
int pendingError(int fd)
{
    int error = 0;
    socklen_t len = sizeof error;
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 ? error : 0;
}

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
    // The cast above turns 70000 into 4464, so the range is checked on the int, before the address
    // is used. inet_pton fills sin_addr as part of this test.
    if (fd < 0 || port <= 0 || port > 65535 || !address || ::inet_pton(AF_INET, address, &sa.sin_addr) != 1) {
        errno = EINVAL;
        return false;
    }
    if (!setBlocking(fd, false))
        return false;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
        if (errno != EINPROGRESS)
            return false;
        const auto start = Clock::now();
        for (;;) {
            const int waitMs = nextWaitMs(limit, start);
            if (waitMs == 0)
                return failWith(ETIMEDOUT);
            const int w = waitFor(fd, POLLOUT, waitMs);
            if (w < 0)
                return false;
            if (w > 0)
                break;
            if (isCancelled(cancelled))
                return failWith(ECANCELED);
        }
        // Writable: made, or refused; a refusal is no connection.
        int error = 0;
        socklen_t len = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0)
            return false;
        if (error != 0)
            return failWith(error);
    }
    // Back to blocking, because TcpSocket::readSome relies on recv waiting for data.
    return setBlocking(fd, true);
}

bool writeAll(int fd, const void *bytes, size_t length, StallLimit limit, const CancelCheck &cancelled, size_t *written)
{
    if (fd < 0)
        return failWith(EBADF);
    if (!setBlocking(fd, false))
        return false;
    const auto *p = static_cast<const uint8_t *>(bytes);
    size_t sent = 0;
    int error = 0;
    // Counts from the last bytes taken, not from the start, so a slow peer can take far longer
    // than stallMs for the whole data.
    auto lastProgress = Clock::now();
    while (sent < length) {
        const int waitMs = nextWaitMs(limit, lastProgress);
        if (waitMs == 0) {
            error = ETIMEDOUT;
            break;
        }
        const int w = waitFor(fd, POLLOUT, waitMs);
        if (w < 0) {
            error = errno;
            break;
        }
        if (w == 0) {
            if (isCancelled(cancelled)) {
                error = ECANCELED;
                break;
            }
            continue;
        }
        if (isCancelled(cancelled))
            break;
        // MSG_NOSIGNAL turns a broken connection into EPIPE instead of a SIGPIPE that could end
        // the process. The kernel may take only part, say 1000 of 4000 bytes; the loop then goes
        // on from sent.
        const ssize_t n = ::send(fd, p + sent, length - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            error = errno;
            break;
        }
        sent += size_t(n);
        lastProgress = Clock::now();
    }
    // Added on failure too, so the caller's total covers what went out before the error.
    if (written)
        *written += sent;
    // fcntl can overwrite errno, which is why the reason was kept in error and is put back last.
    setBlocking(fd, true);
    return error == 0 || failWith(error);
}

PeerEnd endSending(int fd, bool stopAtAnswer, uint8_t &answer, StallLimit limit, const CancelCheck &cancelled)
{
    if (fd < 0) {
        errno = EBADF;
        return PeerEnd::Failed;
    }
    // Looked at before our own end goes out: afterwards, an end from the peer could no longer be
    // told from its reply to ours.
    const bool endedFirst = peerEnded(fd);
    if (::shutdown(fd, SHUT_WR) != 0) {
        // A connection the peer reset is no longer connected: the reset is why.
        if (const int error = pendingError(fd))
            errno = error;
        return PeerEnd::Failed;
    }
    int queued = unacknowledged(fd);
    auto lastProgress = Clock::now();
    // An acknowledgement does not wake a poll for POLLIN, so the count is looked at again about
    // once a second or sooner: a slice of 3000 becomes 1000, while the stall limit stays.
    const StallLimit looks{std::clamp(limit.sliceMs, 1, 1000), limit.stallMs};
    for (;;) {
        if (isCancelled(cancelled)) {
            errno = ECANCELED;
            return PeerEnd::Cancelled;
        }
        const int waitMs = nextWaitMs(looks, lastProgress);
        if (waitMs == 0) {
            errno = ETIMEDOUT;
            return PeerEnd::Stalled;
        }
        const int w = waitFor(fd, POLLIN, waitMs);
        if (w < 0)
            return PeerEnd::Failed;
        if (w > 0) {
            uint8_t bytes[512];
            // Takes one byte when an answer is wanted, so that the rest stays in the socket for
            // later reads. MSG_DONTWAIT keeps a wake-up without data from blocking, as the
            // descriptor itself may be a blocking one.
            const ssize_t n = ::recv(fd, bytes, stopAtAnswer ? 1 : sizeof bytes, MSG_DONTWAIT);
            if (n > 0 && stopAtAnswer) {
                answer = bytes[0];
                return PeerEnd::Answered;
            }
            if (n == 0) {
                // The peer's end acknowledges everything of ours, our end
                // included, when it read the data to its end before ending.
                if (!endedFirst && unacknowledged(fd) == 0)
                    return PeerEnd::Closed;
                errno = EPIPE;
                return PeerEnd::EndedFirst;
            }
            if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
                return PeerEnd::Failed;
        }
        const int left = unacknowledged(fd);
        if (left < 0)
            return PeerEnd::Failed;
        // Only a falling count restarts the limit: from 4000 to 2500 is progress, 2500 again is
        // not, whatever status bytes arrived meanwhile.
        if (left < queued) {
            queued = left;
            lastProgress = Clock::now();
        }
    }
}

bool waitReadable(int fd, StallLimit limit, const CancelCheck &cancelled)
{
    if (fd < 0)
        return failWith(EBADF);
    const auto start = Clock::now();
    for (;;) {
        const int waitMs = nextWaitMs(limit, start);
        if (waitMs == 0)
            return failWith(ETIMEDOUT);
        const int w = waitFor(fd, POLLIN, waitMs);
        if (w > 0)
            return true;
        if (w < 0)
            return false;
        if (isCancelled(cancelled))
            return failWith(ECANCELED);
    }
}

} // namespace tw::socketio
