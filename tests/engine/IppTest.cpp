// The IPP connection: always port 631, a receive time-out on replies, one
// receive per read, a closed or reset connection read as 0, and a look
// whether the printer closed it.
#include "EngineTestSupport.h"
#include "TransportFakes.h"

#include "engine/transport/ipp.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <condition_variable>
#include <sys/socket.h>

using namespace tw;
using namespace tw::test;

namespace {

std::unique_ptr<ipp> ippAt(int port, int receiveTimeoutMs = workWaitMs())
{
    auto t = std::make_unique<ipp>();
    t->setAddress(QStringLiteral("127.0.0.1"));
    t->setPort(9100); // a raw port in the printer record changes nothing
    t->setPortOverride(port);
    SocketTimeouts timeouts;
    timeouts.closeDelayMs = 0;
    t->setTimeouts(timeouts);
    t->setReceiveTimeoutMs(receiveTimeoutMs);
    return t;
}

// A flag the peer script waits on, so that a reply stays whole in the socket.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    void release()
    {
        std::lock_guard l(m);
        open = true;
        cv.notify_all();
    }
    void wait()
    {
        std::unique_lock l(m);
        cv.wait_for(l, std::chrono::milliseconds(workWaitMs()), [this] { return open; });
    }
};

} // namespace

TEST(Ipp, ConnectsToPort631WhateverThePortField)
{
    struct Probe : ipp {
        using ipp::connectPort;
    } t;
    t.setPort(9100);
    EXPECT_EQ(t.connectPort(), 631);
    EXPECT_EQ(t.timeouts().receiveTimeoutMs, 15000);
}

TEST(Ipp, RepliesLargerThanTheBufferComeInTwoReads)
{
    const QByteArray reply = "HTTP/1.1 200 OK\r\n\r\n" + QByteArray(15000, 'r');
    Gate sent;
    ScriptedPeer printer([&](PeerConnection &c) {
        c.read(17);
        c.write(reply);
        sent.release();
        c.readToEnd();
    });
    auto t = ippAt(printer.port());
    ASSERT_TRUE(t->open());
    EXPECT_TRUE(t->prologue());
    EXPECT_EQ(t->send(reinterpret_cast<const uint8_t *>("POST / HTTP/1.1\r\n"), 17), 17);
    sent.wait();
    std::vector<char> buffer(10240);
    QByteArray got;
    // Wait until a buffer-full has arrived, so that the first read fills the buffer.
    ASSERT_EQ(::recv(t->fd(), buffer.data(), buffer.size(), MSG_PEEK | MSG_WAITALL), long(buffer.size()));
    const long n1 = t->readData(buffer.data(), buffer.size());
    EXPECT_EQ(n1, 10240);
    got.append(buffer.data(), n1);
    const long n2 = t->readData(buffer.data(), buffer.size());
    EXPECT_EQ(n2, reply.size() - 10240);
    got.append(buffer.data(), std::max(n2, 0L));
    EXPECT_EQ(got, reply);
    EXPECT_TRUE(t->epilogue());
    t->close();
}

TEST(Ipp, AClosedConnectionReadsZeroASilentOneTimesOut)
{
    ScriptedPeer closing([](PeerConnection &) {});
    auto t = ippAt(closing.port());
    ASSERT_TRUE(t->open());
    char buffer[64];
    closing.join();
    EXPECT_EQ(t->readData(buffer, sizeof buffer), 0);
    t->close();

    Gate done;
    ScriptedPeer silent([&](PeerConnection &) { done.wait(); });
    auto s = ippAt(silent.port(), 200);
    ASSERT_TRUE(s->open());
    EXPECT_LT(s->readData(buffer, sizeof buffer), 0);
    done.release();
    s->close();
}

TEST(Ipp, APrinterThatClosedTheConnectionIsSeenWithoutWaitingOrTakingData)
{
    Gate answered, seen;
    ScriptedPeer closing([&](PeerConnection &c) {
        c.write("HTTP");
        answered.release();
        seen.wait();
    });
    auto t = ippAt(closing.port());
    EXPECT_FALSE(t->peerClosed()); // before anything was opened
    ASSERT_TRUE(t->open());
    answered.wait();
    char buffer[16];
    ASSERT_EQ(::recv(t->fd(), buffer, 4, MSG_PEEK | MSG_WAITALL), 4);
    // Unread data: the connection is open, and the data stays.
    EXPECT_FALSE(t->peerClosed());
    seen.release();
    closing.join();
    EXPECT_EQ(t->readData(buffer, sizeof buffer), 4);
    EXPECT_TRUE(t->peerClosed());
    EXPECT_EQ(t->readData(buffer, sizeof buffer), 0);
    t->close();
}

TEST(Ipp, AConnectionResetWithARequestUnreadReadsAsAReset)
{
    // The printer closes with a byte of the request unread: a reset, which
    // the reply's reader takes as a close and names.
    ScriptedPeer resetting([](PeerConnection &c) { c.read(1); });
    auto t = ippAt(resetting.port());
    ASSERT_TRUE(t->open());
    EXPECT_EQ(t->send(reinterpret_cast<const uint8_t *>("PO"), 2), 2);
    resetting.join();
    EXPECT_TRUE(t->peerClosed());
    char buffer[16];
    EXPECT_LT(t->readData(buffer, sizeof buffer), 0);
    EXPECT_EQ(errno, ECONNRESET);
    t->close();
}
