// printjob --lpr and --usb-sharing, with --port pointing the transport at a
// scripted daemon or a fake device on loopback, the job's log line, and what
// printjob says on stderr when a job fails.
#include "EngineTestSupport.h"
#include "TransportFakes.h"

#include "engine/transport/Lpr.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tw::test;

TEST(PrintjobTransports, LprQueueUserAndZeroLength)
{
    FakeLpd daemon;
    QByteArray output;
    ASSERT_EQ(run(tw::test::builtProgram(PRINTJOB_BINARY),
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
    ASSERT_EQ(run(tw::test::builtProgram(PRINTJOB_BINARY),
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

// A failed job says on stderr which step failed and what the printer
// answered, so that a refused connection, a refused queue, a printer that
// stopped reading and a device answering garbage read apart.
TEST(PrintjobTransports, AFailedJobSaysWhy)
{
    FaultPrinter neverReads(QStringLiteral("raw-never-read"));
    FaultPrinter lprNeverReads(QStringLiteral("lpr-never-read"));
    FaultPrinter garbage(QStringLiteral("usb-garbage"));
    ASSERT_TRUE(neverReads.started() && lprNeverReads.started() && garbage.started());
    FakeLpd refusing(1);
    const QString closed = QString::number(closedPort());
    const struct {
        QStringList transport;
        int status;
        QString reason;
    } cases[] = {
        {{"--port", closed}, 254, "printjob: cannot connect: the printer at 127.0.0.1:" + closed + " refused the connection"},
        {{"--port", QString::number(neverReads.port())},
         253,
         "printjob: ending the job: the printer at 127.0.0.1:" + QString::number(neverReads.port()) +
             " neither read the job to its end nor closed the connection within 1 s"},
        {{"--lpr", "tw", "--port", QString::number(refusing.port())},
         253,
         "printjob: starting the job: the line printer daemon at 127.0.0.1:" + QString::number(refusing.port()) +
             " refused the queue \"tw\" (answer 1)"},
        {{"--lpr", "tw", "--port", QString::number(lprNeverReads.port())},
         253,
         "printjob: ending the job: the line printer daemon at 127.0.0.1:" + QString::number(lprNeverReads.port()) +
             " neither took the job's data nor acknowledged it within 1 s"},
        {{"--usb-sharing", "--port", QString::number(garbage.port())},
         253,
         "printjob: starting the job: the USB-sharing device at 127.0.0.1:" + QString::number(garbage.port()) +
             " answered frame 0 (type 1) with a reply of version 4294967295, type 0, serial 0 and 4294967295 bytes"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.transport.join(' ').toStdString());
        QByteArray output;
        EXPECT_EQ(
            run(tw::test::builtProgram(PRINTJOB_BINARY),
                QStringList{"--address", "127.0.0.1", "--stall-limit", "1000", "--kind", "4", "--test-pattern"} + c.transport,
                &output),
            c.status);
        EXPECT_TRUE(output.contains(c.reason.toUtf8())) << output.toStdString();
    }
}

// The job's log line names where its bytes really go: the output file, the
// address and port connected to (a raw port outside the raw range, the LPR
// daemon's port given with --port), and the queue.
TEST(PrintjobTransports, TheLogNamesWhereTheJobGoes)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("job.ps");
    LoopbackPrinter raw(LoopbackPrinter::Mode::Capture, false);
    FakeLpd daemon;
    const QString rawPort = QString::number(raw.port()), lpdPort = QString::number(daemon.port());
    const struct {
        QStringList destination;
        QString logged;
    } cases[] = {
        {{"--output", file}, "Job: kind 4 (PS) to the file " + file + "\n"},
        {{"--address", "127.0.0.1", "--port", rawPort}, "Job: kind 4 (PS) to the printer at 127.0.0.1:" + rawPort + "\n"},
        {{"--address", "127.0.0.1", "--lpr", "tw", "--port", lpdPort},
         "Job: kind 4 (PS) to the line printer daemon at 127.0.0.1:" + lpdPort + ", queue \"tw\"\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.destination.join(' ').toStdString());
        QByteArray output;
        EXPECT_EQ(
            run(tw::test::builtProgram(PRINTJOB_BINARY), c.destination + QStringList{"--kind", "4", "--test-pattern"}, &output),
            0);
        EXPECT_TRUE(output.contains(c.logged.toUtf8())) << output.toStdString();
    }
}

// An IPP job counts only once a whole success answering its own request
// came: a failed one says what the printer did, and --stall-limit bounds the
// wait for a reply, however long or short.
TEST(PrintjobTransports, AnIppJobWaitsForItsOwnReplyAsLongAsTheStallLimitSays)
{
    const struct {
        const char *mode;
        const char *stallLimit;
        int status;
        const char *reason;
    } cases[] = {
        {"ipp-wrong-id", "1000", 253, "it answered request 99, not request 1"},
        {"ipp-garbage", "1000", 253, "it answered with bytes that are not an HTTP reply"},
        {"ipp-cut-reply", "1000", 253, "it closed the connection before the end of its reply"},
        {"ipp-trickle", "1000", 253, "no whole HTTP reply came within 1000 ms"},
        {"ipp-reset", "1000", 253, "it reset the connection without answering the request"},
        // Interim replies come before the final one.
        {"ipp-continue", "1000", 0, ""},
        // The reply takes longer than the default's 15 s to trickle in.
        {"ipp-trickle", "120000", 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.mode + QByteArray(" ") + c.stallLimit).toStdString());
        FaultPrinter printer(QString::fromLatin1(c.mode));
        ASSERT_TRUE(printer.started()) << printer.error().toStdString();
        QByteArray output;
        EXPECT_EQ(run(tw::test::builtProgram(PRINTJOB_BINARY),
                      {"--address", "127.0.0.1", "--port", QString::number(printer.port()), "--stall-limit", c.stallLimit,
                       "--kind", "100", "--rp", "printers/tw", "--test-pattern"},
                      &output),
                  c.status);
        if (c.status != 0) {
            EXPECT_TRUE(output.contains("printjob: sending page 1: the printer at 127.0.0.1:" +
                                        QByteArray::number(printer.port()) + " did not take page 1: " + c.reason))
                << output.toStdString();
        }
    }
}
