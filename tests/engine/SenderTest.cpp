// The transport base's byte setters: an address, a DNS-SD "rp" value and a
// queue name given as bytes are what the raw and LPR transports and the IPP
// encoder use, as the string setters' UTF-8 texts are; a null array is none.
#include "EngineTestSupport.h"
#include "TransportFakes.h"

#include "engine/encoders/pdf/PrinterPDF.h"
#include "engine/transport/Lpr.h"
#include "engine/transport/Port9100.h"

#include <gtest/gtest.h>

using namespace tw;
using namespace tw::test;

TEST(Sender, TheAddressGivenAsBytesIsTheOneConnectedTo)
{
    LoopbackPrinter printer;
    Port9100 t;
    t.setPrinterAddress("127.0.0.1");
    t.setPort(printer.port());
    t.setTimeouts(SocketTimeouts{.closeDelayMs = 0});
    EXPECT_EQ(t.printerAddress(), QByteArray("127.0.0.1"));
    EXPECT_TRUE(t.destination().contains(QStringLiteral("127.0.0.1:%1").arg(printer.port()))) << t.destination().toStdString();
    EXPECT_TRUE(printThrough(t, "raw bytes"));
    EXPECT_EQ(printer.waitForData(), QByteArray("raw bytes"));

    Port9100 none;
    none.setAddress(QStringLiteral("127.0.0.1"));
    none.setPrinterAddress(QByteArray());
    none.setPort(printer.port());
    EXPECT_TRUE(none.printerAddress().isNull());
    EXPECT_FALSE(none.open());
}

TEST(Sender, TheQueueNameGivenAsBytesIsTheQueueOfTheLprJob)
{
    FakeLpd daemon;
    Lpr t;
    t.setPrinterAddress("127.0.0.1");
    t.setQueueName("raw-queue");
    t.setPortOverride(daemon.port());
    t.setTimeouts(SocketTimeouts{.closeDelayMs = 0});
    EXPECT_TRUE(printThrough(t, "data"));
    const LpdJob job = daemon.job();
    EXPECT_EQ(job.receiveJob, QByteArray("\002raw-queue\n"));
    EXPECT_EQ(job.data, QByteArray("data"));
}

TEST(Sender, TheRpGivenAsBytesIsThePrinterUrisPath)
{
    struct Case {
        QByteArray rp;
        QByteArray uri;
    };
    const Case cases[] = {
        {"printers/tw", "ipp://192.0.2.7:631/printers/tw"},
        {"printers/caf\xc3\xa9", "ipp://192.0.2.7:631/printers/caf%C3%A9"},
    };
    for (const Case &c : cases) {
        Sender sender;
        sender.setPrinterAddress("192.0.2.7");
        sender.setrp(QStringLiteral("printers/other"));
        sender.setRp(c.rp);
        EXPECT_EQ(sender.rp(), c.rp);
        PrinterPDF printer(&sender);
        EXPECT_EQ(printer.printerURI(), c.uri);
    }
}
