// A test program for the port helper's own test (TestMainTest.cpp): two of
// it run at once, as ctest runs test programs, and meet through files in
// the folder PORT_PROBE_DIR names. One holds closed ports while the other
// binds every raw port it can; both take ports many times over. Alone, it
// holds closed ports while it binds every other port itself.
#include "support/TestPorts.h"
#include "support/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

using namespace tw::test;

namespace {

sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    return address;
}

// Connects to port of 127.0.0.1: the connected socket, or -1 with errno set.
int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback(port);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
        return fd;
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
}

QString meeting(const char *name) { return qEnvironmentVariable("PORT_PROBE_DIR") + u'/' + QLatin1String(name); }

void say(const char *name) { writeFile(meeting(name), "1"); }

bool heard(const char *name)
{
    return pollUntil([&] { return QFile::exists(meeting(name)); });
}

bool refused(int port) { return connectTo(port) < 0 && errno == ECONNREFUSED; }

// Whether this program can bind port of 127.0.0.1 and listen on it, as a
// server started by a test would; the socket is closed again.
bool listensOn(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback(port);
    const bool listens = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 && ::listen(fd, 1) == 0;
    ::close(fd);
    return listens;
}

} // namespace

// A port taken, listened on and connected to, many times over: each
// connection reaches this program's own listener, and a closed port taken
// meanwhile refuses.
TEST(PortProbe, EachPortReachesItsOwnListener)
{
    const QByteArray token = QByteArray::number(::getpid());
    for (int i = 0; i < 300; ++i) {
        int port = 0;
        const int listener = listeningSocket(i % 2 ? PortRange::Raw : PortRange::Any, &port);
        ASSERT_GE(listener, 0);
        const int client = connectTo(port);
        ASSERT_GE(client, 0) << port;
        const int served = ::accept(listener, nullptr, nullptr);
        ASSERT_GE(served, 0);
        ASSERT_EQ(::write(client, token.data(), size_t(token.size())), token.size());
        char got[32] = {};
        EXPECT_EQ(::read(served, got, sizeof got), token.size());
        EXPECT_EQ(QByteArray(got), token) << port;
        EXPECT_TRUE(refused(closedPort(PortRange::Raw)));
        for (const int fd : {served, client, listener})
            ::close(fd);
        releaseHeldPorts();
    }
}

// In one program, whose network no other shares: the closed ports it holds
// stay refused while it binds every other raw port it can, and the closed
// port of any range too. A port let go of when it was handed on is bound.
TEST(PortProbe, AClosedPortStaysRefusedWhileItsProgramBindsEveryOtherPort)
{
    const int raw = closedPort(PortRange::Raw), any = closedPort();
    ASSERT_GT(raw, 0);
    ASSERT_GT(any, 0);
    int bound = 0;
    for (int port = 9000; port < 10000; ++port) {
        const bool listens = listensOn(port);
        EXPECT_TRUE(port != raw || !listens) << "the closed port " << raw << " was bound by another socket";
        bound += listens ? 1 : 0;
    }
    EXPECT_GT(bound, 0);
    EXPECT_FALSE(listensOn(any)) << "the closed port " << any << " was bound by another socket";
    EXPECT_TRUE(refused(raw)) << raw;
    EXPECT_TRUE(refused(any)) << any;
}

// Holds a closed port of each range while the other program binds every raw port it can.
TEST(PortProbe, AClosedPortStaysRefused)
{
    const int raw = closedPort(PortRange::Raw), any = closedPort();
    ASSERT_GT(raw, 0);
    ASSERT_GT(any, 0);
    say("closed");
    ASSERT_TRUE(heard("bound"));
    EXPECT_TRUE(refused(raw)) << raw;
    EXPECT_TRUE(refused(any)) << any;
    say("checked");
}

TEST(PortProbe, BindsEveryFreeRawPort)
{
    ASSERT_TRUE(heard("closed"));
    std::vector<int> listeners;
    for (int port = 9000; port < 10000; ++port)
        if (const int fd = listeningSocket(port); fd >= 0)
            listeners.push_back(fd);
    EXPECT_FALSE(listeners.empty());
    say("bound");
    EXPECT_TRUE(heard("checked"));
    for (const int fd : listeners)
        ::close(fd);
}
