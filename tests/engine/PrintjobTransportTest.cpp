// printjob --lpr and --usb-sharing, with --port pointing the transport at a
// scripted daemon or a fake device on loopback.
#include "TransportFakes.h"

#include "engine/transport/Lpr.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace tw::test;

TEST(PrintjobTransports, LprQueueUserAndZeroLength)
{
    FakeLpd daemon;
    QByteArray output;
    ASSERT_EQ(run(QStringLiteral(PRINTJOB_BINARY),
                  {"--address", "127.0.0.1", "--lpr", "tw", "--lpr-user", "anna", "--zero-length", "--port",
                   QString::number(daemon.port()), "--kind", "4", "--test-pattern"},
                  &output),
              0)
        << output.toStdString();
    const LpdJob job = daemon.job();
    EXPECT_EQ(job.receiveJob, QByteArray("\002tw\n"));
    EXPECT_TRUE(job.controlFile.contains("\nPanna\n"));
    EXPECT_TRUE(job.dataCommand.startsWith("\0030 dfA"));
    EXPECT_TRUE(job.data.startsWith("%!PS"));
    EXPECT_TRUE(job.data.trimmed().endsWith("showpage"));
}

TEST(PrintjobTransports, UsbSharingFrames)
{
    FakeUsbDevice device;
    QByteArray output;
    ASSERT_EQ(run(QStringLiteral(PRINTJOB_BINARY),
                  {"--address", "127.0.0.1", "--usb-sharing", "--port", QString::number(device.port()), "--kind", "4",
                   "--test-pattern"},
                  &output),
              0)
        << output.toStdString();
    const std::vector<UsbFrame> frames = device.frames();
    ASSERT_GE(frames.size(), 3u);
    EXPECT_EQ(frames.front().type, 1u);
    EXPECT_EQ(frames.back().type, 2u);
    QByteArray stream;
    for (size_t i = 1; i + 1 < frames.size(); ++i) {
        EXPECT_EQ(frames[i].type, 4u);
        EXPECT_EQ(frames[i].serial, uint32_t(i));
        EXPECT_LE(frames[i].length, 32767u);
        stream += frames[i].payload;
    }
    EXPECT_TRUE(stream.startsWith("%!PS"));
}
