// PDF printing over IPP without a printer: the page file and what is sent
// for it, the reading of replies, the status check and the PPD fetch,
// against a scripted connection, a scripted loopback printer and printers
// whose replies never come whole (tests/peers/fault-printer.py).
#include "PdfIppTestSupport.h"
#include "TransportFakes.h"

#include "engine/encoders/pdf/PrinterPDF.h"
#include "engine/job/PrinterKind.h"
#include "engine/job/PrintResult.h"
#include "engine/job/oKarun.h"
#include "platform/core/AppHome.h"
#include "platform/pdf/PDFDocument.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace tw;
using namespace tw::test;

namespace {

const IppReplyWaits kShortWaits{3, 10, 2000};

QStringList pageFiles() { return QDir(AppHome::tmp()).entryList(QDir::Files | QDir::NoDotAndDotDot); }

// The document of the Print-Job request that the sends hold: what follows
// the IPP message's end tag, given the head and the message as the first
// two writes.
QByteArray documentOf(const ScriptedIpp &t)
{
    QByteArray doc;
    for (size_t i = 2; i < t.sends.size(); ++i)
        doc += t.sends[i];
    return doc;
}

struct PagePrinter {
    ScriptedIpp transport;
    PrinterPDF printer{&transport};
    ProportionalPageSource source;
    explicit PagePrinter(CGRect content = CGRectMake(0, 0, 200, 300), int pages = 1) : source(content, pages)
    {
        printer.setDraw(&source);
        printer.setReplyWaits(kShortWaits);
    }
    int sendPage() { return printer.printerSendImage(&source, source.callback()); }
};

} // namespace

TEST(PdfIppPage, APageIsOnePdfPageWithItsMarginInOnePrintJob)
{
    PagePrinter p;
    p.transport.replies = {ippReply(0x0000)};
    ASSERT_EQ(p.printer.printerBeginJob(), 0);
    EXPECT_EQ(p.sendPage(), 0);
    EXPECT_EQ(p.source.drawCalls.load(), 1); // the whole page in one call
    EXPECT_FLOAT_EQ(p.printer.progress(), 1.0f);

    ASSERT_GE(p.transport.sends.size(), 3u);
    const QByteArray head = p.transport.sends[0];
    const QByteArray message = p.transport.sends[1];
    const QByteArray doc = documentOf(p.transport);
    EXPECT_TRUE(head.startsWith("POST /printers/tw HTTP/1.1\r\n"));
    EXPECT_TRUE(head.contains("Content-Length: " + QByteArray::number(message.size() + doc.size()) + "\r\n"));
    EXPECT_TRUE(message.contains("oKarun Job 1"));
    EXPECT_TRUE(message.endsWith('\x03'));
    auto pdf = PDFDocument::openData(doc);
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->numberOfPages(), 1);
    const CGRect box = pdf->cropBox(1);
    EXPECT_NEAR(box.size.width, 228.8, 0.01);
    EXPECT_NEAR(box.size.height, 328.8, 0.01);
    EXPECT_LT(differingShare(pdf->renderPage(1, 72), p.source.reference(0, 72, 14.4f), 60), 0.03);
    EXPECT_TRUE(pageFiles().isEmpty());
}

TEST(PdfIppPage, APdfSourceIsDrawnAt200DpiInBandsOf512Rows)
{
    // 144 x 216 points: 400 x 600 pixels at 200 dpi, a band of 512 rows and one of 88.
    PagePrinter p(CGRectMake(0, 0, 144, 216));
    p.printer.setMode(6);
    p.printer.setIsPDF(true);
    p.transport.replies = {ippReply(0x0000)};
    ASSERT_EQ(p.printer.printerBeginJob(), 0);
    EXPECT_EQ(p.sendPage(), 0);
    EXPECT_EQ(p.source.drawCalls.load(), 2);
    for (const CGRect &r : p.source.contentRects) {
        EXPECT_EQ(r.size.width, 400);
        EXPECT_EQ(r.size.height, 600);
    }
    // The page source keeps its own rectangle afterwards.
    EXPECT_EQ(p.source.contentRect().size.width, 144);

    auto pdf = PDFDocument::openData(documentOf(p.transport));
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->numberOfPages(), 1);
    EXPECT_NEAR(pdf->cropBox(1).size.width, 172.8, 0.01);
    EXPECT_NEAR(pdf->cropBox(1).size.height, 244.8, 0.01);
    EXPECT_LT(differingShare(pdf->renderPage(1, 200), p.source.reference(0, 200, 14.4f), 60), 0.03);
    EXPECT_TRUE(pageFiles().isEmpty());
}

TEST(PdfIppPage, APdfMailAttachmentTakesThe200DpiRoadAndAMailDoesNot)
{
    for (const auto &[mode, calls] : {std::pair{8u, 2}, std::pair{7u, 1}}) {
        SCOPED_TRACE(mode);
        PagePrinter p(CGRectMake(0, 0, 144, 216));
        p.printer.setMode(mode);
        p.printer.setIsPDF(true);
        p.transport.replies = {ippReply(0x0000)};
        ASSERT_EQ(p.printer.printerBeginJob(), 0);
        EXPECT_EQ(p.sendPage(), 0);
        EXPECT_EQ(p.source.drawCalls.load(), calls);
    }
}

TEST(PdfIppPage, NoPageFileOutlivesItsPageAndTheUsersFilesStay)
{
    const QString own = AppHome::documents() + QStringLiteral("/oKarun.pdf");
    {
        QFile f(own);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the user's own document");
    }
    struct Case {
        const char *what;
        bool pdfSource;
        std::function<void(PagePrinter &)> setup;
        int result;
    };
    const Case cases[] = {
        {"printed", false, [](PagePrinter &p) { p.transport.replies = {ippReply(0)}; }, 0},
        {"printed from a PDF", true, [](PagePrinter &p) { p.transport.replies = {ippReply(0)}; }, 0},
        {"cancelled while sending", false, [](PagePrinter &p) { p.source.onDraw = [&p] { p.printer.setPrintCancel(true); }; },
         -1},
        {"cancelled between bands", true, [](PagePrinter &p) { p.source.onDraw = [&p] { p.printer.setPrintCancel(true); }; }, -1},
        {"a short write", false, [](PagePrinter &p) { p.transport.acceptBytes = 700; }, -3},
        {"refused", false, [](PagePrinter &p) { p.transport.replies = {ippReply(0x0400)}; }, -3},
    };
    for (const Case &c : cases) {
        PagePrinter p(CGRectMake(0, 0, 200, 800));
        if (c.pdfSource) {
            p.printer.setMode(6);
            p.printer.setIsPDF(true);
        }
        c.setup(p);
        EXPECT_EQ(p.sendPage(), c.result) << c.what;
        EXPECT_EQ(pageFiles(), QStringList()) << c.what;
    }
    QFile f(own);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "the user's own document");
}

namespace {

struct ChunkProbe : PrinterPDF {
    using PrinterPDF::PrinterPDF;
    using PrinterPDF::sendPageFile;
};

} // namespace

TEST(PdfIppPage, FilesGoInChunksOf65536Bytes)
{
    struct Case {
        qint64 size;
        std::vector<qsizetype> chunks;
    };
    const Case cases[] = {
        {65536, {65536}},
        {65537, {65536, 1}},
        {200000, {65536, 65536, 65536, 3392}},
    };
    for (const Case &c : cases) {
        const QString path = AppHome::tmp() + QStringLiteral("/chunks.pdf");
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(c.size, 'c'));
        }
        ScriptedIpp t;
        t.replies = {ippReply(0)};
        ChunkProbe printer(&t);
        EXPECT_EQ(printer.sendPageFile(path, 1.0f), 0) << c.size;
        ASSERT_EQ(t.sends.size(), c.chunks.size() + 2) << c.size;
        for (size_t i = 0; i < c.chunks.size(); ++i)
            EXPECT_EQ(t.sends[i + 2].size(), c.chunks[i]) << c.size;
        EXPECT_TRUE(t.sends[0].contains("Content-Length: " + QByteArray::number(t.sends[1].size() + c.size) + "\r\n"));
        QFile::remove(path);
    }
}

namespace {

// The reply with its Content-Length line left out: its body ends with the close.
QByteArray withoutLength(const QByteArray &reply)
{
    const qsizetype from = reply.indexOf("Content-Length:");
    return reply.left(from) + reply.mid(reply.indexOf("\r\n", from) + 2);
}

} // namespace

// Only an IPP success answering the page's own request prints it; any other
// answer fails the page, the reason saying what the printer did.
TEST(PdfIppPage, EachPrintJobReplyDecidesItsPage)
{
    struct Case {
        const char *what;
        QList<QByteArray> replies;
        long afterReplies;
        int result;
        const char *reason;
    };
    const Case cases[] = {
        {"successful-ok", {ippReply(0x0000)}, 0, 0, ""},
        {"ignored attributes", {ippReply(0x0001)}, 0, 0, ""},
        {"bad request", {ippReply(0x0400)}, 0, -3, "it answered IPP status 0x0400"},
        {"not accepting jobs", {ippReply(0x0506)}, 0, -3, "it answered IPP status 0x0506"},
        {"another request's success", {ippReply(0x0000, {}, 7)}, 0, -3, "it answered request 7, not request 1"},
        {"an HTTP refusal", {"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n"}, 0, -3, "it answered HTTP 403"},
        {"an HTML page", {"HTTP/1.1 200 OK\r\nContent-Length: 13\r\n\r\n<html></html>"}, 0, -3, "IPP status"},
        {"closed without a reply", {}, 0, -3, "it closed the connection without answering the request"},
        {"no reply in time", {}, -1, -3, "no whole HTTP reply came within 2000 ms"},
        {"a reply cut short",
         {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + QByteArray("\x01\x01\x00\x00\x00", 5)},
         0,
         -3,
         "it closed the connection before the end of its reply"},
        {"bytes of another protocol", {"SSH-2.0-OpenSSH_9.2\r\n"}, -1, -3, "it answered with bytes that are not an HTTP reply"},
        {"a malformed length", {"HTTP/1.1 200 OK\r\nContent-Length: x\r\n\r\n"}, -1, -3, "a malformed HTTP reply"},
        // HTTP/1.1 lets a reply's body end with the close.
        {"a reply ended by the close", {withoutLength(ippReply(0x0000))}, 0, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PagePrinter p;
        p.transport.replies = c.replies;
        p.transport.afterReplies = c.afterReplies;
        EXPECT_EQ(p.sendPage(), c.result);
        EXPECT_TRUE(p.transport.failureReason().contains(QString::fromLatin1(c.reason)))
            << p.transport.failureReason().toStdString();
    }
}

// A printer closes a keep-alive connection that stayed idle too long, as it
// may while a page is drawn: a request then goes over a new connection. A
// request is sent again, over a new connection, only when the connection
// failed before any byte of it went out: never once a byte went (a printer
// that read it whole and closed without answering may have printed it).
TEST(PdfIppPage, ARequestIsSentAgainOnlyWhenNoByteOfItWentOut)
{
    struct Case {
        const char *what;
        QList<bool> closedLooks;
        QList<QByteArray> replies;
        long afterReplies;
        size_t acceptBytes;
        int result;
        int reopens;
        int requests;
    };
    const size_t all = std::numeric_limits<size_t>::max();
    const QByteArray ok = ippReply(0x0000);
    const Case cases[] = {
        {"open", {}, {ok}, 0, all, 0, 0, 1},
        {"closed while idle", {true}, {ok}, 0, all, 0, 1, 1},
        {"closed before any reply byte", {}, {"", ok}, 0, all, -3, 0, 1},
        {"closed while idle, then before the reply", {true}, {"", ok}, 0, all, -3, 1, 1},
        {"closed inside the reply head", {}, {"HTTP/1.1 2"}, 0, all, -3, 0, 1},
        {"closed after a whole head", {}, {"HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n"}, 0, all, -3, 0, 1},
        {"no reply in time", {}, {}, -1, all, -3, 0, 1},
        // The request is made again, as request 2.
        {"a connection that took no byte of it", {}, {ippReply(0x0000, {}, 2)}, 0, 0, 0, 1, 1},
        {"a write into a closed connection after some bytes", {false, true}, {ok}, 0, 700, -3, 0, 1},
        {"a write that stalled", {}, {ok}, 0, 700, -3, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PagePrinter p;
        p.transport.closedLooks = c.closedLooks;
        p.transport.replies = c.replies;
        p.transport.afterReplies = c.afterReplies;
        p.transport.acceptBytes = c.acceptBytes;
        EXPECT_EQ(p.sendPage(), c.result);
        EXPECT_EQ(p.transport.reopens, c.reopens);
        const QByteArray sent = p.transport.sent();
        EXPECT_EQ(sent.count("POST /printers/tw HTTP/1.1\r\n"), c.requests);
        if (c.result != 0)
            continue;
        // The request that was answered went whole: its body is as long as
        // its head says.
        const QByteArray last = sent.mid(sent.lastIndexOf("POST "));
        const qsizetype bodyAt = last.indexOf("\r\n\r\n") + 4;
        const qsizetype lengthAt = last.indexOf("Content-Length: ") + 16;
        EXPECT_EQ(last.size() - bodyAt, last.mid(lengthAt, last.indexOf("\r\n", lengthAt) - lengthAt).toLongLong());
        EXPECT_TRUE(last.contains("oKarun Job 1"));
        EXPECT_FLOAT_EQ(p.printer.progress(), 1.0f);
    }
}

namespace {

// One page over a connection to the printer on loopback, with short reply
// waits: the encoder's result, and the connection's failure in reason.
int printOnePageTo(const FaultPrinter &printer, QString &reason)
{
    ipp transport;
    transport.setAddress(QStringLiteral("127.0.0.1"));
    transport.setrp(QStringLiteral("printers/tw"));
    transport.setPortOverride(printer.port());
    transport.setTimeouts(SocketTimeouts{.closeDelayMs = 0});
    PrinterPDF encoder(&transport);
    ProportionalPageSource source(CGRectMake(0, 0, 200, 300), 1);
    encoder.setDraw(&source);
    encoder.setReplyWaits(kShortWaits);
    if (!transport.open()) {
        reason = transport.failureReason();
        return PrintResult::Unreachable;
    }
    const int result = encoder.printerSendImage(&source, source.callback());
    transport.close();
    reason = transport.failureReason();
    return result;
}

} // namespace

// Against printers on loopback: one that reads the request whole and closes
// without a reply, one that cuts its reply short, one that trickles it past
// its deadline. Each page fails, and none of them gets a second request.
TEST(PdfIppPeer, AReplyThatNeverComesWholeFailsThePageWithoutASecondRequest)
{
    for (const char *mode : {"ipp-read-close", "ipp-cut-reply", "ipp-trickle"}) {
        SCOPED_TRACE(mode);
        FaultPrinter printer(QString::fromLatin1(mode));
        ASSERT_TRUE(printer.started()) << printer.error().toStdString();
        QString reason;
        EXPECT_EQ(printOnePageTo(printer, reason), PrintResult::CommunicationError);
        EXPECT_EQ(printer.log(), QStringList{QStringLiteral("requests 1")});
        EXPECT_TRUE(reason.contains(u"did not take page 1")) << reason.toStdString();
    }
}

// A printer may send interim replies (1xx) before its final one, asked for
// or not: the final one decides the page. One that resets the connection
// with the request not read whole fails the page, and the reason says it
// reset the connection, naming the printer's address and port.
TEST(PdfIppPeer, InterimRepliesArePassedOverAndAResetIsNamedSo)
{
    const struct {
        const char *mode;
        int result;
        const char *reason;
    } cases[] = {
        {"ipp-continue", 0, ""},
        {"ipp-reset", PrintResult::CommunicationError, "it reset the connection without answering the request"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        FaultPrinter printer(QString::fromLatin1(c.mode));
        ASSERT_TRUE(printer.started()) << printer.error().toStdString();
        QString reason;
        EXPECT_EQ(printOnePageTo(printer, reason), c.result) << reason.toStdString();
        EXPECT_EQ(printer.log().value(0).toStdString(), "requests 1");
        if (c.result != 0) {
            EXPECT_EQ(reason.toStdString(),
                      "the printer at 127.0.0.1:" + std::to_string(printer.port()) + " did not take page 1: " + c.reason);
        }
    }
}

TEST(PdfIppStatus, ConnectionCheckRefusesStoppedAndUnsharedPrinters)
{
    const QByteArray stopped = ippAttribute(0x23, "printer-state", QByteArray::fromHex("00000005"));
    const QByteArray idle = ippAttribute(0x23, "printer-state", QByteArray::fromHex("00000003"));
    const QByteArray unshared = ippAttribute(0x22, "printer-is-shared", QByteArray::fromHex("00"));
    const QByteArray shared = ippAttribute(0x22, "printer-is-shared", QByteArray::fromHex("01"));
    struct Case {
        const char *what;
        QList<QByteArray> replies;
        long afterReplies;
        int result;
        int reads; // receives made; -1: not counted
        int requests = 1;
    };
    const Case cases[] = {
        {"idle and shared", {ippReply(0, idle + shared)}, 0, 0, -1},
        {"stopped", {ippReply(0, shared + idle.left(4) + stopped.mid(4))}, 0, -5, -1},
        {"not shared", {ippReply(0, unshared + idle)}, 0, -3, -1},
        {"not shared and stopped", {ippReply(0, stopped + unshared)}, 0, -3, -1},
        {"no attributes", {ippReply(0x0400)}, 0, 0, -1},
        // An answer to another request is no answer to the check.
        {"stopped, answering another request", {ippReply(0, shared + stopped, 9)}, 0, 0, -1},
        {"an HTML page", {"HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\n<html>"}, 0, 0, -1},
        // Each try waits for the reply, then pauses.
        {"no reply", {}, -1, 0, kShortWaits.tries},
        // A printer that closes the connection before answering gets the
        // request once more on a new connection, then no further try.
        {"closed", {}, 0, 0, 2, 2},
        {"closed, then answered", {"", ippReply(0, stopped)}, 0, -5, 2, 2},
    };
    for (const Case &c : cases) {
        ScriptedIpp t;
        t.replies = c.replies;
        t.afterReplies = c.afterReplies;
        PrinterPDF printer(&t);
        printer.setReplyWaits(kShortWaits);
        printer.setConnectionCheck(true);
        EXPECT_EQ(printer.printerBeginJob(), c.result) << c.what;
        ASSERT_EQ(t.sends.size(), 2u * size_t(c.requests)) << c.what;
        EXPECT_EQ(t.reopens, c.requests - 1) << c.what;
        EXPECT_TRUE(t.sends[1].contains("requested-attributes")) << c.what;
        if (c.reads >= 0) {
            EXPECT_EQ(t.reads, c.reads) << c.what;
        }
    }
    // Without the check nothing is asked.
    ScriptedIpp t;
    PrinterPDF printer(&t);
    EXPECT_EQ(printer.printerBeginJob(), 0);
    EXPECT_TRUE(t.sends.empty());
}

TEST(PdfIppStatus, AnHtmlAnswerToTheCheckLetsTheJobPrint)
{
    // A loopback printer that answers the status request with a web page and
    // accepts the page's Print-Job.
    QByteArray pageRequest;
    ScriptedPeer printer([&](PeerConnection &c) {
        QByteArray head;
        while (!head.endsWith("\r\n\r\n"))
            head += c.read(1);
        const int length = head.mid(head.indexOf("Content-Length: ") + 16).split('\r').first().toInt();
        c.read(size_t(length));
        c.write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 15\r\n\r\n<html>hi</html>");
        head.clear();
        while (!head.endsWith("\r\n\r\n"))
            head += c.read(1);
        pageRequest = head;
        c.read(size_t(head.mid(head.indexOf("Content-Length: ") + 16).split('\r').first().toInt()));
        c.write(ippReply(0, {}, 2)); // the page's request follows the check's
        c.readToEnd();
    });
    auto shared = std::make_shared<TransportFactory>();
    shared->maker = [&](const QString &) {
        auto t = std::make_shared<ipp>();
        t->setPortOverride(printer.port());
        return t;
    };
    oKarun engine;
    engine.setFactory(shared);
    ProportionalPageSource source(CGRectMake(0, 0, 100, 100), 1);
    const QVariantMap params{{oKarunKey::PrinterKind, int(KindPdf)},
                             {oKarunKey::PrinterAddress, "127.0.0.1"},
                             {oKarunKey::PrinterPort, 1},
                             {oKarunKey::ConnectionCheck, true},
                             {oKarunKey::Resolution, PrinterPDF::PageResolution}};
    EXPECT_EQ(runJob(engine, params, &source, source.callback()), 0);
    printer.join();
    EXPECT_TRUE(pageRequest.startsWith("POST / HTTP/1.1\r\n"));
    EXPECT_TRUE(pageFiles().isEmpty());
}

TEST(PdfIppPpd, ThePpdIsAskedWithHttp11AndReadWhenItComes)
{
    const QByteArray ppd = "*PPD-Adobe: \"4.3\"\n*PageSize A5/A5: \"\"\n*PageSize Legal/Legal: \"\"\n";
    struct Case {
        const char *what;
        QList<QByteArray> replies;
        long afterReplies;
        QList<int> codes;
        int reads;
    };
    const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + QByteArray::number(ppd.size(), 16) +
        "\r\n" + ppd + "\r\n0\r\n\r\n";
    const Case cases[] = {
        {"with a length",
         {"HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(ppd.size()) + "\r\n\r\n" + ppd},
         0,
         {0, 1, 3, 7},
         -1},
        {"chunked", {chunked}, 0, {0, 1, 3, 7}, -1},
        {"not found", {"HTTP/1.1 404 Not Found\r\nContent-Length: 6\r\n\r\n*PageSize A5/A5:"}, 0, {0, 1}, 1},
        // Closing ends the fetch at once: no further try.
        {"closed early", {}, 0, {0, 1}, 1},
        {"no answer", {}, -1, {0, 1}, kShortWaits.tries},
    };
    for (const Case &c : cases) {
        ScriptedIpp t;
        t.setrp(QStringLiteral("printers/Office Laser"));
        t.replies = c.replies;
        t.afterReplies = c.afterReplies;
        PrinterPDF printer(&t);
        printer.setReplyWaits(kShortWaits);
        EXPECT_TRUE(printer.ppdOpen());
        QList<int> codes;
        for (const QVariant &e : printer.paperSizeList())
            codes << e.toMap().value("Code").toInt();
        printer.ppdCloase();
        EXPECT_EQ(codes, c.codes) << c.what;
        EXPECT_EQ(t.sent(), "GET /printers/Office%20Laser.ppd HTTP/1.1\r\nHost: 127.0.0.1:631\r\nConnection: close\r\n\r\n")
            << c.what;
        if (c.reads >= 0) {
            EXPECT_EQ(t.reads, c.reads) << c.what;
        }
    }
}

TEST(PdfIppPpd, AServiceThatDoesNotResolveHasNoPaperList)
{
    FixedResolver nowhere(std::nullopt);
    EXPECT_TRUE(PrinterPDF::sharedPrinterPaperSizes({{"Name", "gone"}}, nowhere, kShortWaits).isEmpty());
}
