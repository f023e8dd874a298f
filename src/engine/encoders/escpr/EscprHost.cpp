/*
 * Implements the two operation tables through which the print library reaches the system, using
 * POSIX calls and the socketio helpers. The two factory functions at the end fill the tables with
 * the small functions above them, and escprInitialise copies both into the library's state, so a
 * caller may pass temporaries. Job traffic runs through socket, connect, write, shutdown and
 * close, while the datagram calls wait for readiness before they transfer. The mutex and the
 * socket timeouts are process-wide.
 */
#include "engine/encoders/escpr/EscprHost.h"

#include "engine/transport/SocketIo.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <netinet/in.h>
#include <algorithm>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tw {

namespace {

std::mutex g_mutex;

// Reads the steady clock, so setting the wall clock cannot stretch or shorten a measured interval.
int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void *heapAllocate(std::size_t bytes) { return std::malloc(bytes); }
void heapFree(void *memory) { std::free(memory); }
void sleepMicroseconds(uint32_t us) { ::usleep(us); }
// Wraps after 2^32 ms, about 49.7 days; subtract two readings as uint32_t to get the right
// interval across the wrap.
uint32_t milliseconds() { return uint32_t(nowMs()); }
// The mutex is not recursive: a thread that holds it must not lock again, and the same thread must
// unlock it.
void lockMutex() { g_mutex.lock(); }
void unlockMutex() { g_mutex.unlock(); }

int localTime(EscprLocalTime *t)
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    // tm counts years from 1900 and months from 0, so 125 and 0 become 2025 and 1. On failure *t
    // stays untouched.
    if (!localtime_r(&now, &tm))
        return -1;
    *t = EscprLocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
    return 0;
}

bool socketAddress(const char *address, int port, sockaddr_in *out)
{
    *out = sockaddr_in{};
    out->sin_family = AF_INET;
    out->sin_port = htons(uint16_t(port));
    // The range check covers the narrowing above, where port 70000 would become 4464. inet_pton
    // takes dotted IPv4 text only, so a host name fails.
    return port > 0 && port <= 65535 && address && ::inet_pton(AF_INET, address, &out->sin_addr) == 1;
}

int openSocket(int kind, int protocol)
{
    const int type = kind == 1 ? SOCK_STREAM : kind == 2 ? SOCK_DGRAM : -1;
    const int proto = protocol == 1 ? IPPROTO_TCP : protocol == 2 ? IPPROTO_UDP : -1;
    if (type < 0 || proto < 0)
        return -1;
    // SOCK_CLOEXEC keeps the descriptor out of programs this process executes.
    return ::socket(AF_INET, type | SOCK_CLOEXEC, proto);
}

int closeSocket(int fd) { return ::close(fd) == 0 ? 0 : -1; }

// Non-blocking connect, waiting in slices; a refused or unanswered
// connection fails.
int connectSocket(int fd, const char *address, int port)
{
    const EscprSocketTimeouts &t = escprSocketTimeouts();
    return socketio::connectWithLimit(fd, address, port, {t.connectSliceMs, t.connectLimitMs}, {}) ? 0
                                                                                                   : EscprError::PrinterNotFound;
}

int shutdownSocket(int fd, int how)
{
    // These codes differ from the system's SHUT_ constants, so how must be translated: 2 ends
    // reading here, but is SHUT_RDWR on Linux.
    const int h = how == 1 ? SHUT_WR : how == 2 ? SHUT_RD : how == 3 ? SHUT_RDWR : -1;
    if (h < 0)
        return -1;
    return ::shutdown(fd, h) == 0 ? 0 : -1;
}

// Sends everything: slices of writeSliceMs; fails after writeStallMs without
// room to write, or when cancel is set while waiting; once there is room, a
// set cancel flag ends the write as if all had been sent.
int writeSocket(int fd, const uint8_t *bytes, int length, int)
{
    const EscprSocketTimeouts &t = escprSocketTimeouts();
    // Clamping keeps a negative length from turning into a huge size_t.
    return socketio::writeAll(fd, bytes, std::size_t(std::max(length, 0)), {t.writeSliceMs, t.writeStallMs}, escprCancelRequested)
        ? length
        : -1;
}

// Waits up to timeoutMs for the event: 0 ready, -2 time-out, -1 error.
int waitOrTimeout(int fd, short events, int timeoutMs)
{
    const int w = socketio::waitFor(fd, events, timeoutMs);
    return w > 0 ? 0 : w == 0 ? -2 : -1;
}

int sendDatagram(int fd, const uint8_t *bytes, int length, const char *address, int port, int timeoutMs)
{
    sockaddr_in sa;
    if (!socketAddress(address, port, &sa))
        return -1;
    if (int w = waitOrTimeout(fd, POLLOUT, timeoutMs))
        return w;
    const ssize_t n = ::sendto(fd, bytes, std::size_t(length), MSG_NOSIGNAL, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
    return n < 0 ? -1 : int(n);
}

int receive(int fd, uint8_t *buffer, int size, int timeoutMs)
{
    // A zero from the wait means ready and falls through; -2 and -1 go straight back to the
    // caller.
    if (int w = waitOrTimeout(fd, POLLIN, timeoutMs))
        return w;
    const ssize_t n = ::recv(fd, buffer, std::size_t(size), 0);
    // On a stream, 0 means the peer has closed its side, which stays distinct from the -2 of a
    // time-out.
    return n < 0 ? -1 : int(n);
}

int receiveFrom(int fd, uint8_t *buffer, int size, char *address, int addressSize, int *port, int timeoutMs)
{
    if (int w = waitOrTimeout(fd, POLLIN, timeoutMs))
        return w;
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    const ssize_t n = ::recvfrom(fd, buffer, std::size_t(size), 0, reinterpret_cast<sockaddr *>(&sa), &len);
    if (n < 0)
        return -1;
    // A full dotted address needs up to 16 bytes with its terminator. If it does not fit, the text
    // becomes empty but the datagram is still delivered.
    if (address && addressSize > 0 && !::inet_ntop(AF_INET, &sa.sin_addr, address, socklen_t(addressSize)))
        address[0] = '\0';
    if (port)
        *port = ntohs(sa.sin_port);
    return int(n);
}

int setMulticastTtl(int fd, int ttl)
{
    const unsigned char value = static_cast<unsigned char>(ttl);
    return ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &value, sizeof value) == 0 ? 0 : -1;
}

int enableBroadcast(int fd)
{
    const int on = 1;
    return ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0 ? 0 : -1;
}

} // namespace

EscprSocketTimeouts &escprSocketTimeouts()
{
    // Connects and writes read these values afresh on each call, so a change applies from the next
    // one.
    static EscprSocketTimeouts t;
    return t;
}

EscprSystemOperations escprHostSystemOperations(int (*printerFound)(EscprPrinter))
{
    EscprSystemOperations ops;
    ops.version = 1;
    // A null callback makes escprInitialise answer NoPrinterFound.
    ops.printerFound = printerFound;
    ops.allocate = heapAllocate;
    ops.release = heapFree;
    ops.sleepMicroseconds = sleepMicroseconds;
    ops.milliseconds = milliseconds;
    ops.localTime = localTime;
    ops.lock = lockMutex;
    ops.unlock = unlockMutex;
    return ops;
}

EscprPortOperations escprHostPortOperations()
{
    EscprPortOperations ops;
    ops.version = 1;
    ops.socket = openSocket;
    ops.close = closeSocket;
    ops.connect = connectSocket;
    ops.shutdown = shutdownSocket;
    ops.write = writeSocket;
    ops.sendto = sendDatagram;
    ops.recv = receive;
    ops.recvfrom = receiveFrom;
    ops.setMulticastTtl = setMulticastTtl;
    ops.enableBroadcast = enableBroadcast;
    return ops;
}

} // namespace tw
