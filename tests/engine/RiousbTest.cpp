// The USB-sharing transport against a fake device written from the frame
// layout: the opening, data and closing frames, the link identifier, replies
// of any size, a device that never answers, and devices whose replies do not
// answer their frames or trickle (tests/peers/fault-printer.py).
#include "EngineTestSupport.h"
#include "TransportFakes.h"

#include "engine/job/PrintResult.h"
#include "engine/job/oKarun.h"
#include "engine/transport/SocketIo.h"
#include "engine/transport/riousb.h"

#include <gtest/gtest.h>

using namespace tw;
using namespace tw::test;

namespace {

constexpr uint32_t Link = 0x5a17c0de;

std::shared_ptr<riousb> deviceAt(int port, int replyTimeoutMs = workWaitMs())
{
    auto t = std::make_shared<riousb>();
    t->setAddress(QStringLiteral("127.0.0.1"));
    t->setPort(10000);
    t->setPortOverride(port);
    SocketTimeouts timeouts;
    timeouts.closeDelayMs = 0;
    timeouts.writeStallMs = replyTimeoutMs; // also each reply's deadline
    t->setTimeouts(timeouts);
    return t;
}

long sendBytes(riousb &t, const QByteArray &data)
{
    return t.send(reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size()));
}

QByteArray pattern(int size)
{
    QByteArray data;
    for (int i = 0; i < size; ++i)
        data.append(char(i * 31 + i / 251));
    return data;
}

struct DeviceJob {
    int result;
    QString reason;
    int port; // the transport's port field
};

// One job of one page through the engine to the device at port, each reply
// awaited replyMs from its frame.
DeviceJob printToDevice(int port, int replyMs)
{
    auto factory = std::make_shared<TransportFactory>();
    factory->maker = [port, replyMs](const QString &name) {
        EXPECT_EQ(name, QStringLiteral("riousb"));
        return std::static_pointer_cast<Sender>(deviceAt(port, replyMs));
    };
    oKarun engine;
    engine.setFactory(factory);
    BlockPageSource source(64, 64, 1, false);
    const QVariantMap params{{oKarunKey::PrinterAddress, QStringLiteral("127.0.0.1")},
                             {oKarunKey::PrinterPort, 1},
                             {oKarunKey::Port9100Number, 10000}};
    const int result = runJob(engine, params, &source, source.callback());
    return {result, engine.failureReason(), factory->transport ? factory->transport->port() : 0};
}

} // namespace

TEST(Riousb, FramesOfAJob)
{
    FakeUsbDevice device;
    auto t = deviceAt(device.port());
    t->setrp(QStringLiteral("usb/printer-1"));
    ASSERT_TRUE(t->open());
    ASSERT_TRUE(t->prologue());
    const QByteArray data = pattern(70000);
    EXPECT_EQ(sendBytes(*t, data), 70000);
    EXPECT_TRUE(t->epilogue());
    t->close();

    const std::vector<UsbFrame> frames = device.frames();
    ASSERT_EQ(frames.size(), 5u);
    struct Expected {
        uint32_t type, serial, length, link;
    };
    const Expected expected[] = {
        {1, 0, 13, 0}, // opening: the rp text, no link yet
        {4, 1, 32767, Link}, // data frames carry the device's link identifier
        {4, 2, 32767, Link}, {4, 3, 4466, Link}, {2, 4, 24, Link}, // closing
    };
    for (size_t i = 0; i < frames.size(); ++i) {
        const UsbFrame &f = frames[i];
        EXPECT_EQ(f.version, 1u) << i;
        EXPECT_EQ(f.type, expected[i].type) << i;
        EXPECT_EQ(f.serial, expected[i].serial) << i;
        EXPECT_EQ(f.length, expected[i].length) << i;
        EXPECT_EQ(uint32_t(f.payload.size()), f.length) << i;
        EXPECT_EQ(f.reserved, 0u) << i;
        EXPECT_EQ(f.link, expected[i].link) << i;
    }
    EXPECT_EQ(frames[0].payload, QByteArray("usb/printer-1"));
    EXPECT_EQ(frames[1].payload + frames[2].payload + frames[3].payload, data);
    // The closing frame's payload repeats its own header.
    EXPECT_EQ(frames[4].payload, bigEndianHeader(1, 2, 4, 24, 0, Link));
}

TEST(Riousb, WithoutRpTheOpeningFrameIsEmpty)
{
    FakeUsbDevice device;
    auto t = deviceAt(device.port());
    ASSERT_TRUE(t->open());
    EXPECT_TRUE(t->prologue());
    EXPECT_EQ(sendBytes(*t, "x"), 1);
    t->epilogue();
    t->close();
    const std::vector<UsbFrame> frames = device.frames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].type, 1u);
    EXPECT_EQ(frames[0].length, 0u);
    EXPECT_EQ(frames[1].serial, 1u);
}

TEST(Riousb, ReplyPayloadsAreConsumedWhateverTheirSize)
{
    // 300 bytes fit the receive buffer; 20,000 bytes do not and are read in pieces.
    const uint32_t sizes[] = {300, 20000, 300, 0, 20000};
    FakeUsbDevice::Options options;
    options.replySize = [sizes](int index) { return index < 5 ? sizes[index] : 0u; };
    FakeUsbDevice device(options);
    auto t = deviceAt(device.port());
    ASSERT_TRUE(t->open());
    ASSERT_TRUE(t->prologue());
    EXPECT_EQ(socketio::readBigEndian32(t->rcvBuff() + 12), 300u);

    EXPECT_EQ(sendBytes(*t, pattern(1000)), 1000);
    const uint8_t *reply = t->rcvBuff();
    EXPECT_EQ(socketio::readBigEndian32(reply + 8), 1u);
    EXPECT_EQ(socketio::readBigEndian32(reply + 12), 20000u);
    EXPECT_EQ(reply[riousb::HeaderSize], 0xEE);
    EXPECT_EQ(reply[riousb::BufferSize - 1], 0xEE);

    // Each next reply header reads right only when the previous payload was
    // taken whole.
    for (uint32_t serial = 2; serial <= 3; ++serial) {
        EXPECT_EQ(sendBytes(*t, pattern(10)), 10);
        EXPECT_EQ(socketio::readBigEndian32(t->rcvBuff() + 8), serial);
        EXPECT_EQ(socketio::readBigEndian32(t->rcvBuff() + 20), Link);
    }
    EXPECT_TRUE(t->epilogue());
    EXPECT_EQ(socketio::readBigEndian32(t->rcvBuff() + 4), 2u);
    EXPECT_EQ(socketio::readBigEndian32(t->rcvBuff() + 8), 4u);
    t->close();
    EXPECT_EQ(device.frames().size(), 5u);
}

TEST(Riousb, ADeviceThatNeverRepliesFailsTheJob)
{
    FakeUsbDevice::Options options;
    options.silent = true;
    FakeUsbDevice device(options);
    const DeviceJob job = printToDevice(device.port(), 300);
    EXPECT_EQ(job.result, PrintResult::CommunicationError);
    EXPECT_EQ(job.port, 10000);
    const std::vector<UsbFrame> frames = device.frames();
    ASSERT_GE(frames.size(), 1u);
    EXPECT_EQ(frames[0].type, 1u);
}

// A reply must answer its frame (version 1, the frame's type and serial, a
// payload within the frame limit) and come whole by its deadline, counted
// from the frame: a device answering with a length of 4 GB, with another
// serial, or trickling its reply fails the job at once or at the deadline.
TEST(RiousbPeer, AReplyThatDoesNotAnswerItsFrameInTimeFailsTheJob)
{
    for (const char *mode : {"usb-garbage", "usb-wrong-serial", "usb-trickle"}) {
        SCOPED_TRACE(mode);
        FaultPrinter device(QString::fromLatin1(mode));
        ASSERT_TRUE(device.started()) << device.error().toStdString();
        const DeviceJob job = printToDevice(device.port(), 2000);
        EXPECT_EQ(job.result, PrintResult::CommunicationError);
        EXPECT_TRUE(job.reason.startsWith(u"starting the job: the USB-sharing device at 127.0.0.1:")) << job.reason.toStdString();
    }
}

TEST(Riousb, AShortReplyOrAClosedDeviceFailsTheFrame)
{
    ScriptedPeer device([](PeerConnection &c) {
        c.read(24);
        c.write(bigEndianHeader(1, 1, 0, 100, 0, Link) + QByteArray(10, 'x')); // 90 bytes missing
    });
    auto t = deviceAt(device.port());
    ASSERT_TRUE(t->open());
    EXPECT_FALSE(t->prologue());
    EXPECT_LT(sendBytes(*t, pattern(100)), 100);
    t->close();
}

TEST(Riousb, AfterAFailedFrameTheClosingReplyIsNotAwaited)
{
    // The device answers the opening frame, never the data frame, and the
    // closing frame at once: the transport sends the closing frame but,
    // after the failed frame, does not read its reply.
    ScriptedPeer device([](PeerConnection &c) {
        c.read(24 + 3);
        c.write(bigEndianHeader(1, 1, 0, 0, 0, Link));
        c.read(24 + 100);
        const QByteArray closing = c.read(48);
        c.write(bigEndianHeader(1, 2, 2, 0, 0, Link));
        EXPECT_EQ(closing.size(), 48);
        c.readToEnd();
    });
    auto t = deviceAt(device.port(), 300);
    t->setrp(QStringLiteral("lp1"));
    ASSERT_TRUE(t->open());
    ASSERT_TRUE(t->prologue());
    EXPECT_LT(sendBytes(*t, pattern(100)), 100);
    t->epilogue();
    EXPECT_EQ(socketio::readBigEndian32(t->rcvBuff() + 4), 1u) << "the closing frame's reply was read";
    t->close();
    device.join();
}
