/*
 * Binds TCP sockets to loopback ports and keeps some of them, bound but not listening, in a map
 * from port to descriptor that a mutex guards. closedPort() adds to the map, listeningSocket()
 * with a port number takes the socket out again or binds a new one when none is held, and
 * releaseHeldPorts() closes the rest. A descriptor has one owner at a time, the map or the caller.
 */
#include "support/TestPorts.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <random>

namespace tw::test {
namespace {

constexpr int kRawFirst = 9000;
constexpr int kRawCount = 1000;

std::mutex g_heldLock;
std::map<int, int> g_held; // port -> bound socket

sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    return address;
}

// A socket bound to port (0: one the kernel chooses) of 127.0.0.1; -1 when taken.
int boundSocket(int port, int receiveBuffer)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    const sockaddr_in address = loopback(port);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int portOf(int fd)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    return ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0 ? ntohs(address.sin_port) : 0;
}

// A bound socket in range, from a random place in it, so that a program's
// ports differ from run to run; its port in *port.
int boundInRange(PortRange range, int *port, int receiveBuffer)
{
    if (range == PortRange::Any) {
        const int fd = boundSocket(0, receiveBuffer);
        *port = fd >= 0 ? portOf(fd) : 0;
        return fd;
    }
    const int first = int(std::random_device()() % kRawCount);
    for (int i = 0; i < kRawCount; ++i) {
        // Wraps round the range so that each port is tried at most once: with first at 998 the
        // candidates run 9998, 9999, 9000 and so on up to 9997.
        const int candidate = kRawFirst + (first + i) % kRawCount;
        if (const int fd = boundSocket(candidate, receiveBuffer); fd >= 0) {
            *port = candidate;
            return fd;
        }
    }
    *port = 0;
    return -1;
}

int heldSocket(int port)
{
    std::lock_guard lock(g_heldLock);
    const auto held = g_held.find(port);
    if (held == g_held.end())
        return -1;
    const int fd = held->second;
    // Taken out under the same lock as the lookup, so that releaseHeldPorts() cannot close a
    // descriptor the caller now owns.
    g_held.erase(held);
    return fd;
}

int listenOrClose(int fd, int backlog, int receiveBuffer)
{
    // A socket from g_held was bound with the default buffer, so the size is set here, before
    // listen(), for accepted connections to inherit.
    if (fd >= 0 && receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    if (fd >= 0 && ::listen(fd, backlog) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

int closedPort(PortRange range)
{
    int port = 0;
    const int fd = boundInRange(range, &port, 0);
    if (fd < 0)
        return 0;
    std::lock_guard lock(g_heldLock);
    g_held[port] = fd;
    return port;
}

int listeningSocket(int port, int backlog, int receiveBuffer)
{
    int fd = heldSocket(port);
    if (fd < 0)
        fd = boundSocket(port, receiveBuffer);
    return listenOrClose(fd, backlog, receiveBuffer);
}

int listeningSocket(PortRange range, int *port, int backlog, int receiveBuffer)
{
    const int fd = listenOrClose(boundInRange(range, port, receiveBuffer), backlog, 0);
    // boundInRange() may have stored a port before listen() failed.
    if (fd < 0)
        *port = 0;
    return fd;
}

void releaseHeldPorts()
{
    std::lock_guard lock(g_heldLock);
    for (const auto &[port, fd] : g_held)
        ::close(fd);
    // The system reuses descriptor numbers, so a later call must not find the closed ones here.
    g_held.clear();
}

} // namespace tw::test
