// The raw TCP transport on loopback: connection limits, refusals, stalls,
// cancel during a blocked write, the bytes arriving unchanged, and the end of
// a job against printers that read, never read, never accept or never close
// (tests/peers/fault-printer.py) and against socat.
#include "EngineTestSupport.h"
#include "TransportFakes.h"

#include "engine/transport/Port9100.h"
#include "engine/job/PrintResult.h"
#include "engine/job/oKarun.h"
#include "platform/core/NotificationCenter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <poll.h>

using namespace tw;
using namespace tw::test;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::unique_ptr<Port9100> transportTo(int port, SocketTimeouts timeouts = {})
{
    auto t = std::make_unique<Port9100>();
    t->setAddress(QStringLiteral("127.0.0.1"));
    t->setPort(port);
    t->setTimeouts(timeouts);
    return t;
}

} // namespace

TEST(Port9100, SendsTheBytesUnchanged)
{
    LoopbackPrinter printer;
    auto t = transportTo(printer.port(), SocketTimeouts{.closeDelayMs = 0});
    ASSERT_TRUE(t->open());
    EXPECT_TRUE(Sender::networkActivityVisible());
    EXPECT_TRUE(t->prologue());
    QByteArray data;
    for (int i = 0; i < 300000; ++i)
        data.append(char(i * 7));
    EXPECT_EQ(t->send(reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size())), data.size());
    EXPECT_TRUE(t->epilogue());
    t->close();
    EXPECT_EQ(t->fd(), -1);
    EXPECT_FALSE(Sender::networkActivityVisible());
    EXPECT_EQ(printer.waitForData(), data);
}

TEST(Port9100, ARefusedOrInvalidAddressDoesNotOpen)
{
    auto refused = transportTo(closedPort());
    EXPECT_FALSE(refused->open());
    EXPECT_EQ(refused->fd(), -1);
    refused->close(); // touches no socket
    EXPECT_EQ(refused->fd(), -1);

    for (const char *address : {"localhost", "127.0.0.256", ""}) {
        Port9100 t;
        t.setAddress(QString::fromLatin1(address));
        t.setPort(9100);
        EXPECT_FALSE(t.open()) << address;
    }
}

TEST(Port9100, GivesUpConnectingAfterFiveSeconds)
{
    LoopbackPrinter printer(LoopbackPrinter::Mode::NeverAccept);
    auto t = transportTo(printer.port());
    const auto start = Clock::now();
    EXPECT_FALSE(t->open());
    const double took = secondsSince(start);
    EXPECT_GE(took, 5.0);
    EXPECT_LT(took, 6.5);
    EXPECT_EQ(t->fd(), -1);
}

TEST(Port9100, CancelStopsConnecting)
{
    LoopbackPrinter printer(LoopbackPrinter::Mode::NeverAccept);
    auto t = transportTo(printer.port(), SocketTimeouts{.connectSliceMs = 100, .connectLimitMs = 3600000});
    ASSERT_TRUE(t->makeSocket());
    t->setPrintCancel(true);
    EXPECT_FALSE(t->connect());
    EXPECT_EQ(t->fd(), -1);
}

namespace {
// Jobs of `pieces` times 64 KB over a real raw-port connection with short time-outs.
class FloodFactory : public RecordingFactory {
public:
    explicit FloodFactory(int pieces = 4096) : m_pieces(pieces) {}
    std::shared_ptr<Sender> makeTransport(const QString &) override
    {
        auto t = std::make_shared<Port9100>();
        t->setTimeouts(SocketTimeouts{.writeSliceMs = 200, .writeStallMs = 1000, .closeDelayMs = 0});
        return t;
    }
    std::shared_ptr<Printer> makeEncoder(const QString &, Sender *sender) override
    {
        return std::make_shared<FloodPrinter>(sender, m_pieces);
    }

private:
    int m_pieces;
};

int runFlood(int port, int pieces)
{
    oKarun engine;
    engine.setFactory(std::make_shared<FloodFactory>(pieces));
    BlockPageSource source(10, 10, 1, false);
    return runJob(engine,
                  {{oKarunKey::PrinterAddress, QStringLiteral("127.0.0.1")},
                   {oKarunKey::PrinterPort, 1},
                   {oKarunKey::Port9100Number, port}},
                  &source, source.callback());
}
} // namespace

TEST(Port9100, APrinterThatStopsReadingFailsTheJob)
{
    LoopbackPrinter printer(LoopbackPrinter::Mode::NeverRead);
    oKarun engine;
    engine.setFactory(std::make_shared<FloodFactory>());
    std::promise<int> result;
    auto token = NotificationCenter::defaultCenter().addObserver(
        oKarunCompleteNotification, [&](const Notification &n) { result.set_value(n.object.toInt()); }, &engine);
    BlockPageSource source(10, 10, 1, false);
    ASSERT_TRUE(engine.doPrint({{oKarunKey::PrinterAddress, QStringLiteral("127.0.0.1")},
                                {oKarunKey::PrinterPort, 1},
                                {oKarunKey::Port9100Number, printer.port()}},
                               &source, source.callback()));
    auto future = result.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::milliseconds(workWaitMs())), std::future_status::ready);
    EXPECT_EQ(future.get(), -3);
}

// A job that fits the socket buffers (a megabyte) is printed only once the
// printer took it: one that accepts the connection and never reads fails it.
TEST(Port9100, AJobIsPrintedOnlyWhenThePrinterTookEveryByte)
{
    LoopbackPrinter reading;
    EXPECT_EQ(runFlood(reading.port(), 16), 0);
    EXPECT_EQ(reading.waitForData().size(), 16 * 64 * 1024);
    LoopbackPrinter neverReading(LoopbackPrinter::Mode::NeverRead);
    EXPECT_EQ(runFlood(neverReading.port(), 16), PrintResult::CommunicationError);
}

// A job smaller than the printer's buffers (the system's defaults, which
// take it whole whether the printer reads or not) counts as printed only
// once the printer read it to its end and closed the connection. One that
// never reads, never accepts (the kernel's backlog takes the connection and
// the job), or reads and then keeps the connection open (saying its status
// or not) fails it once the stall limit passed; one that reads slowly prints.
TEST(Port9100Peer, AJobSmallerThanThePrintersBuffersCountsOnlyOnceItWasReadToItsEnd)
{
    const struct {
        const char *mode;
        int result;
    } cases[] = {
        {"raw-read-close", 0},
        {"raw-slow-read", 0},
        {"raw-never-read", PrintResult::CommunicationError},
        {"raw-never-accept", PrintResult::CommunicationError},
        {"raw-read-keep-open", PrintResult::CommunicationError},
        // What a printer sends back (its status) holds no job open.
        {"raw-read-chatter", PrintResult::CommunicationError},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        FaultPrinter printer(QString::fromLatin1(c.mode));
        ASSERT_TRUE(printer.started()) << printer.error().toStdString();
        EXPECT_EQ(runFlood(printer.port(), 1), c.result);
        if (c.result == 0) {
            EXPECT_EQ(printer.log(), QStringList{QStringLiteral("read 65536")});
        }
    }
}

// A printer that ended its side of the connection before the job's end
// (here before any of it was sent) and never reads: the job fits its
// buffers, and its end is no close after reading the job.
TEST(Port9100Peer, APrinterThatEndedItsSideBeforeTheJobsEndFailsIt)
{
    FaultPrinter printer(QStringLiteral("raw-half-close"));
    ASSERT_TRUE(printer.started()) << printer.error().toStdString();
    auto t = transportTo(printer.port(), SocketTimeouts{.writeSliceMs = 200, .writeStallMs = 1000, .closeDelayMs = 0});
    ASSERT_TRUE(t->open());
    ASSERT_TRUE(pollUntil([&] {
        pollfd p{t->fd(), POLLRDHUP, 0};
        return ::poll(&p, 1, 0) == 1;
    }));
    const QByteArray job(64 * 1024, 'j');
    EXPECT_EQ(t->send(reinterpret_cast<const uint8_t *>(job.constData()), size_t(job.size())), job.size());
    EXPECT_FALSE(t->epilogue());
    t->close();
    EXPECT_EQ(t->failureReason().toStdString(),
              "the printer at 127.0.0.1:" + std::to_string(printer.port()) +
                  " closed its side of the connection before the end of the job, so nothing shows that it read the job");
}

// socat as the printer: it reads the job to its end and closes.
TEST(Port9100Peer, SocatReadsTheJobAndClosesAndTheJobIsPrinted)
{
    Peer socat(QStringLiteral("socat-raw.sh"));
    ASSERT_TRUE(socat.started()) << socat.error().toStdString();
    EXPECT_EQ(runFlood(socat.lines().value(0).toInt(), 3), 0);
    EXPECT_EQ(readFile(socat.lines().value(1)).size(), 3 * 64 * 1024);
}

TEST(Port9100, APrinterThatPausesShorterThanTheLimitKeepsTheJob)
{
    // The printer stops reading for 1.5 s three times; the stall limit is well
    // above that, so a busy machine cannot turn the pauses into a stall.
    LoopbackPrinter printer(LoopbackPrinter::Mode::SlowRead);
    auto t = transportTo(printer.port(), SocketTimeouts{.writeSliceMs = 100, .writeStallMs = 8000, .closeDelayMs = 0});
    ASSERT_TRUE(t->open());
    const QByteArray data(24 * 1024 * 1024, 'y');
    EXPECT_EQ(t->send(reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size())), data.size());
    t->close();
    EXPECT_EQ(printer.waitForData().size(), data.size());
}

TEST(Port9100, CancelEndsABlockedWrite)
{
    LoopbackPrinter printer(LoopbackPrinter::Mode::NeverRead);
    auto t = transportTo(printer.port(), SocketTimeouts{.writeSliceMs = 200, .writeStallMs = 3600000, .closeDelayMs = 0});
    ASSERT_TRUE(t->open());
    const QByteArray piece(256 * 1024, 'y');
    auto writer = std::async(std::launch::async, [&] {
        long last = 0;
        for (int i = 0; i < 4096; ++i) {
            last = t->send(reinterpret_cast<const uint8_t *>(piece.constData()), size_t(piece.size()));
            if (last != piece.size() || t->printCancel())
                break;
        }
        return last;
    });
    // The socket buffers fill within milliseconds; then the write blocks.
    ASSERT_EQ(writer.wait_for(std::chrono::milliseconds(1500)), std::future_status::timeout);
    t->setPrintCancel(true);
    // Without cancel this write would wait an hour.
    ASSERT_EQ(writer.wait_for(std::chrono::milliseconds(workWaitMs())), std::future_status::ready);
    const long answer = writer.get();
    EXPECT_TRUE(answer == 0 || answer == piece.size());
}
