// The exchange over UDP against a scripted agent on loopback: retries, late
// and foreign answers, request ids and communities.
#include "engine/query/Snmp.h"

#include "platform/core/UserDefaults.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace tw;

namespace {

// Binds to port 0, so the system picks a free port and tests running side by side do not collide.
// portOf() reads the chosen port back.
int udpSocket()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    return fd;
}

quint16 portOf(int fd)
{
    sockaddr_in a{};
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &n);
    return ntohs(a.sin_port);
}

// A UDP agent on 127.0.0.1 whose answers a test scripts: onRequest sees each
// request (with its number, from 1) and may answer through reply().
class ScriptedAgent {
public:
    using Script = std::function<void(ScriptedAgent &, const SnmpPdu &, int)>;

    // Both sockets are bound before the thread starts, so port() is valid at once and a request
    // sent before serve() runs waits in the socket's buffer. The thread starts in the body, when
    // every member it uses has been constructed.
    explicit ScriptedAgent(Script script) : m_script(std::move(script)), m_fd(udpSocket()), m_other(udpSocket())
    {
        m_thread = std::thread([this] { serve(); });
    }
    // serve() sees the flag within one 20 ms poll. The join must come before the closes, or the
    // thread could still be using the descriptors.
    ~ScriptedAgent()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
        ::close(m_other);
    }
    quint16 port() const { return portOf(m_fd); }
    // Returns a copy taken under the lock, because the agent's thread may be appending. A script
    // may call it too, since serve() has released the lock by then.
    std::vector<SnmpPdu> requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    // The raw bytes of the same requests, in the same order, for checks on the encoding that
    // decoding would hide.
    std::vector<QByteArray> datagrams() const
    {
        std::lock_guard lock(m_mutex);
        return m_datagrams;
    }

    // Answers request with one text binding; fromOtherPort sends it from a second socket.
    void reply(const SnmpPdu &request, qint32 requestId, const QByteArray &text, bool fromOtherPort = false)
    {
        // The id is passed separately from the request, so that a script can answer under the id
        // of an earlier try.
        SnmpPdu answer;
        answer.community = request.community;
        answer.type = SnmpGetResponse;
        answer.requestId = requestId;
        // Each binding is copied to keep its OID, and only the value is replaced, so the answer
        // matches whatever was asked.
        for (SnmpVarBind b : request.bindings) {
            b.type = SnmpOctetString;
            b.bytes = text;
            answer.bindings.push_back(b);
        }
        sendRaw(snmpEncode(answer), fromOtherPort);
    }
    // Sends to whoever sent the last datagram. m_client has no lock because serve() writes it and
    // the scripts, which run on the same thread, use it.
    void sendRaw(const QByteArray &datagram, bool fromOtherPort = false)
    {
        ::sendto(fromOtherPort ? m_other : m_fd, datagram.constData(), size_t(datagram.size()), 0,
                 reinterpret_cast<const sockaddr *>(&m_client), sizeof m_client);
    }

private:
    void serve()
    {
        char buffer[10000];
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            // The short wait lets the loop look at m_stop regularly. A blocking receive would
            // leave the destructor's join hanging once requests stop.
            if (::poll(&p, 1, 20) <= 0)
                continue;
            // recvfrom() overwrites the size, so it is set afresh for each datagram.
            socklen_t n = sizeof m_client;
            const ssize_t got = ::recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&m_client), &n);
            SnmpPdu request;
            // Datagrams that do not decode are neither recorded nor counted, so the numbers a
            // script sees cover decoded requests only.
            if (got <= 0 || !snmpDecode(QByteArray(buffer, int(got)), request))
                continue;
            int number;
            {
                // The lock ends before the script runs: the mutex is not recursive, and a script
                // that calls requests() would deadlock. Recording before answering also means that
                // a test holding the answer finds its request in the list.
                std::lock_guard lock(m_mutex);
                m_requests.push_back(request);
                m_datagrams.push_back(QByteArray(buffer, int(got)));
                number = int(m_requests.size());
            }
            m_script(*this, request, number);
        }
    }

    Script m_script;
    int m_fd;
    int m_other;
    sockaddr_in m_client{};
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::vector<SnmpPdu> m_requests;
    std::vector<QByteArray> m_datagrams;
    std::thread m_thread;
};

// An agent that answers does so at once, so a long try costs nothing; it
// leaves room for a busy machine that is slow to run the agent's thread.
SnmpOptions fastOptions(quint16 port, int tryTimeoutMs = 3000)
{
    SnmpOptions o;
    o.port = port;
    o.tryTimeoutMs = tryTimeoutMs;
    return o;
}

// The agent answers for any OID, so the tests need this one only to be well formed.
const SnmpOid kSysName = {1, 3, 6, 1, 2, 1, 1, 5, 0};

} // namespace

// The write community is not an option of the handle but a user setting. "private" is what applies
// while that setting is absent.
TEST(SnmpExchange, DefaultsAreThoseOfPrinters)
{
    const SnmpOptions o;
    EXPECT_EQ(o.port, 161);
    EXPECT_EQ(o.tries, 3);
    EXPECT_EQ(o.tryTimeoutMs, 5000);
    EXPECT_EQ(o.readCommunity, "public");
    EXPECT_EQ(snmpWriteCommunity(), "private");
}

TEST(SnmpExchange, SilentAgentGetsThreeTriesThenTimeOut)
{
    ScriptedAgent agent([](ScriptedAgent &, const SnmpPdu &, int) {});
    auto handle = SnmpHandle::open(QStringLiteral("127.0.0.1"), fastOptions(agent.port(), 150));
    ASSERT_TRUE(handle);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(snmpGet(*handle, kSysName).has_value());
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Three tries of 150 ms make 450 ms. The 10 ms taken off allow for timer rounding.
    EXPECT_GE(elapsed, std::chrono::milliseconds(3 * 150 - 10));
    const auto requests = agent.requests();
    ASSERT_EQ(requests.size(), 3u);
    // Each try goes out under a new id, which is what lets a late answer be told from a current
    // one.
    EXPECT_EQ(requests[0].requestId, 1);
    EXPECT_EQ(requests[1].requestId, 2);
    EXPECT_EQ(requests[2].requestId, 3);
    for (const SnmpPdu &r : requests) {
        EXPECT_EQ(r.type, SnmpGetRequest);
        EXPECT_EQ(r.community, "public");
        EXPECT_EQ(r.version, 0);
    }
    SnmpPdu response;
    // snmpGet() shows a failure only as an empty result. The status that names the timeout comes
    // from exchange() itself.
    EXPECT_EQ(handle->exchange({}, response, SnmpGetRequest), kSnmpStatusTimeout);
}

TEST(SnmpExchange, LateReplyToTheFirstTryIsSkipped)
{
    // Try 1 is answered only once try 2 has been sent, just before try 2's own answer.
    ScriptedAgent agent([](ScriptedAgent &a, const SnmpPdu &request, int number) {
        // The first answer carries id 1 and the second id 2. "late" is sent first, so the client
        // meets it while waiting for id 2 and must go on reading within the same try.
        if (number == 2) {
            a.reply(request, a.requests().front().requestId, "late");
            a.reply(request, request.requestId, "fresh");
        }
    });
    // Try 1 always runs its full time; try 2 is answered at once.
    auto handle = SnmpHandle::open(QStringLiteral("127.0.0.1"), fastOptions(agent.port(), 1000));
    ASSERT_TRUE(handle);
    const auto answer = snmpGet(*handle, kSysName);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->bytes, "fresh");
    // A third request would mean that the late answer had used up try 2.
    EXPECT_EQ(agent.requests().size(), 2u);
}

TEST(SnmpExchange, AnswersFromAnotherPortOrMalformedAreSkipped)
{
    ScriptedAgent agent([](ScriptedAgent &a, const SnmpPdu &request, int) {
        // Id and community are right here, so only the source port tells this answer from the real
        // one.
        a.reply(request, request.requestId, "spoofed", true);
        // The header announces 255 bytes, but only three follow.
        a.sendRaw(QByteArray::fromHex("3081ff020100"));
        SnmpPdu wrongType;
        wrongType.community = "public";
        wrongType.type = SnmpGetRequest;
        wrongType.requestId = request.requestId;
        // Right port, id and community, but a GetRequest is no answer.
        a.sendRaw(snmpEncode(wrongType));
        a.reply(request, request.requestId, "real");
    });
    auto handle = SnmpHandle::open(QStringLiteral("127.0.0.1"), fastOptions(agent.port()));
    ASSERT_TRUE(handle);
    const auto answer = snmpGet(*handle, kSysName);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->bytes, "real");
    // One request means that none of the three skipped datagrams ended the try.
    EXPECT_EQ(agent.requests().size(), 1u);
}

TEST(SnmpExchange, RequestIdsRoundTripWhateverTheirTopBit)
{
    ScriptedAgent agent([](ScriptedAgent &a, const SnmpPdu &request, int) { a.reply(request, request.requestId, "ok"); });
    auto handle = SnmpHandle::open(QStringLiteral("127.0.0.1"), fastOptions(agent.port()));
    ASSERT_TRUE(handle);
    for (qint32 id : {127, 128, 255, 32768, 65535, 65536, INT32_MAX}) {
        // Sets the id that the next request will carry. The values lie around the points where an
        // INTEGER gains a byte: 127 takes one, 128 two and 32768 three.
        handle->requestId = id;
        EXPECT_TRUE(snmpGet(*handle, kSysName).has_value()) << id;
        EXPECT_EQ(agent.requests().back().requestId, id);
    }
    EXPECT_EQ(handle->requestId, 1); // wraps to 1 after the largest id
    // 128 goes out as 02 02 00 80, not as -128.
    handle->requestId = 128;
    snmpGet(*handle, kSysName);
    EXPECT_TRUE(agent.datagrams().back().contains(QByteArray::fromHex("a081")));
    // The id is matched together with what follows it, the zero error status (02 01 00) and the
    // start of the error index, so the bytes cannot match elsewhere by chance.
    EXPECT_TRUE(agent.datagrams().back().contains(QByteArray::fromHex("020200800201000201")));
}

TEST(SnmpExchange, SetRequestCarriesTheWriteCommunitySetting)
{
    ScriptedAgent agent([](ScriptedAgent &a, const SnmpPdu &request, int) { a.reply(request, request.requestId, "ok"); });
    auto handle = SnmpHandle::open(QStringLiteral("127.0.0.1"), fastOptions(agent.port()));
    ASSERT_TRUE(handle);
    SnmpVarBind set;
    set.oid = kSysName;
    set.type = SnmpOctetString;
    set.bytes = "office";
    SnmpPdu response;
    ASSERT_EQ(handle->exchange({set}, response, SnmpSetRequest), 0);
    EXPECT_EQ(agent.requests().back().type, SnmpSetRequest);
    EXPECT_EQ(agent.requests().back().community, "private");
    EXPECT_EQ(agent.requests().back().bindings.front().bytes, "office");

    // The handle was opened before this change, so the next request shows that the setting is read
    // for each exchange and not kept from open().
    UserDefaults::standard().setObject(QStringLiteral("elsewise"), QString::fromLatin1(kSnmpWriteCommunityKey));
    ASSERT_EQ(handle->exchange({set}, response, SnmpSetRequest), 0);
    EXPECT_EQ(agent.requests().back().community, "elsewise");
    // The standard defaults are shared by the whole process, and other tests expect "private"
    // again.
    UserDefaults::standard().removeObjectForKey(QString::fromLatin1(kSnmpWriteCommunityKey));

    // The same binding sent as a GetRequest carries the read community: the request type chooses
    // it, not the content.
    ASSERT_EQ(handle->exchange({set}, response, SnmpGetRequest), 0);
    EXPECT_EQ(agent.requests().back().community, "public");
}

// A null and an empty address are both refused. The other two open with no agent started, so
// opening does not depend on an answer, and host names work as well as numeric addresses.
TEST(SnmpExchange, OpenNeedsAnAddress)
{
    EXPECT_FALSE(SnmpHandle::open(QString()));
    EXPECT_FALSE(SnmpHandle::open(QStringLiteral("")));
    EXPECT_TRUE(SnmpHandle::open(QStringLiteral("127.0.0.1")));
    EXPECT_TRUE(SnmpHandle::open(QStringLiteral("localhost")));
}
