// The bytes of PDF printing over IPP: attributes, the two requests, the HTTP
// head, the resource path in it, the attributes of a reply and the reading
// of HTTP replies.
#include "PdfIppTestSupport.h"

#include "engine/encoders/pdf/HttpReply.h"
#include "engine/encoders/pdf/PrinterPDF.h"
#include "engine/transport/Sender.h"

#include <gtest/gtest.h>

#include <optional>

using namespace tw;

namespace {

// fromHex skips characters that are not hex digits, so the spaces in the literals only group the
// bytes: "47 0012" is the three bytes 47, 00 and 12.
QByteArray hex(const char *text) { return QByteArray::fromHex(text); }

// The printer is given the sender's address, so sender must be declared first: it is then built
// before the printer and destroyed after it. A copy of a Target would have a printer still
// pointing at the sender of the original, so each test builds its own in place.
struct Target {
    Sender sender;
    PrinterPDF printer{&sender};
    explicit Target(const QString &rp = QStringLiteral("printers/tw"))
    {
        sender.setAddress(QStringLiteral("192.0.2.7"));
        sender.setrp(rp);
    }
};

// The operation attributes every request starts with, for request id id.
QByteArray requestStart(const char *operation, int id)
{
    // The head is the version, the operation and a four-byte request id, so id 1 is padded to
    // 00000001. The 01 after it opens the group of operation attributes. IPP wants the charset and
    // the natural language first in that group, in this order.
    QByteArray m = hex("0101") + hex(operation) + hex(QByteArray::number(id, 16).rightJustified(8, '0'));
    m += hex("01");
    m += hex("47 0012") + "attributes-charset" + hex("0005") + "utf-8";
    m += hex("48 001b") + "attributes-natural-language" + hex("0005") + "en-us";
    // The lengths are written out by hand: 001f is 31, the length of this URI. It fits only the
    // address and the default path of Target, so a change to either needs a new length here.
    m += hex("45 000b") + "printer-uri" + hex("001f") + "ipp://192.0.2.7:631/printers/tw";
    m += hex("42 0014") + "requesting-user-name" + hex("0006") + "oKarun";
    return m;
}

} // namespace

TEST(PdfIppMessage, AttributesAreTagLengthNameLengthValue)
{
    struct Case {
        uint8_t tag;
        QByteArray name, value, bytes;
    };
    const Case cases[] = {
        {0x44, "media", "A4", hex("44 0005") + "media" + hex("0002") + "A4"},
        {0x23, "orientation-requested", hex("00000004"), hex("23 0015") + "orientation-requested" + hex("0004 00000004")},
        {0x44, "", "printer-is-shared", hex("44 0000 0011") + "printer-is-shared"},
        {0x44, "media", "", hex("44 0005") + "media" + hex("0000")},
    };
    for (const Case &c : cases) {
        QByteArray out = "x";
        // The return value is the number of bytes added: one for the tag, two for each of the two
        // length fields, then the name and the value. For media and A4 that is 5 + 5 + 2 = 12. An
        // empty name is allowed and marks a further value of the attribute before it. The "x"
        // already in the buffer shows that the function appends and does not overwrite.
        EXPECT_EQ(PrinterPDF::setAttribute(out, c.tag, c.name, c.value), 5 + c.name.size() + c.value.size());
        EXPECT_EQ(out, "x" + c.bytes) << c.name.constData();
    }
}

TEST(PdfIppMessage, PrintJobNamesThePageAndTheOrientation)
{
    // Each orientation gets a new Target, since building a message moves the request id on and
    // ending a page moves the page number on. Both passes therefore expect request id 1 and page
    // 2.
    for (unsigned orientation : {0u, 1u}) {
        Target t;
        t.printer.setPaperCommand(QStringLiteral("iso_a4_210x297mm"));
        t.printer.setOrientation(orientation);
        ASSERT_EQ(t.printer.printerBeginJob(), 0);
        t.printer.printerEndPage(); // page 2
        QByteArray expected = requestStart("0002", 1);
        expected += hex("42 0008") + "job-name" + hex("000c") + "oKarun Job 2";
        expected += hex("44 0005") + "media" + hex("0010") + "iso_a4_210x297mm";
        expected += hex("44 0023") + "com.apple.print.preset.graphicsType" + hex("0005") + "Photo";
        expected += hex("44 001e") + "com.apple.print.preset.quality" + hex("0004") + "high";
        expected += hex("44 002a") + "com.apple.print.preset.media-front-coating" + hex("0005") + "matte";
        expected += hex("49 000f") + "document-format" + hex("000f") + "application/pdf";
        // The engine's orientation 0 becomes the IPP value 3, portrait, and 1 becomes 4,
        // landscape.
        expected += hex("23 0015") + "orientation-requested" + hex("0004") + hex(orientation ? "00000004" : "00000003");
        // The value stays 1 even when a job asks for more copies, because every copy is sent as
        // jobs of its own.
        expected += hex("21 0006") + "copies" + hex("0004 00000001");
        expected += hex("03");
        // Compared as spaced hex, so that a failure prints readable byte pairs.
        EXPECT_EQ(t.printer.printJobMessage().toHex(' '), expected.toHex(' ')) << orientation;
        // The message carries id 1 and building it advances the counter, so the next request will
        // carry 2.
        EXPECT_EQ(t.printer.requestID(), 2);
    }
}

TEST(PdfIppMessage, StatusRequestAsksForStateAndSharing)
{
    Target t;
    QByteArray expected = requestStart("000b", 1);
    // One attribute with two values: the second is written with a name length of 0000, which ties
    // it to requested-attributes.
    expected += hex("44 0014") + "requested-attributes" + hex("000d") + "printer-state";
    expected += hex("44 0000 0011") + "printer-is-shared";
    expected += hex("03");
    EXPECT_EQ(t.printer.getPrinterAttributesMessage().toHex(' '), expected.toHex(' '));
}

TEST(PdfIppMessage, HttpHeadCarriesTheBodyLength)
{
    Target t;
    // The length is taken from the argument and counts the body alone, not the head. The empty
    // line at the end must be there, as it separates the head from the IPP message that follows.
    EXPECT_EQ(t.printer.httpHead(1234),
              "POST /printers/tw HTTP/1.1\r\n"
              "Content-Type: application/ipp\r\n"
              "Host: 192.0.2.7:631\r\n"
              "User-Agent: oKarun/2.2\r\n"
              "Accept: */*\r\n"
              "Connection: keep-alive\r\n"
              "Content-Length: 1234\r\n\r\n");
}

TEST(PdfIppMessage, ResourcePathIsPercentEncodedOutsidePathCharacters)
{
    struct Case {
        QString rp;
        QByteArray path;
    };
    // The path is taken as plain text, so a percent sign is itself encoded: 100% becomes 100%25,
    // and a path encoded beforehand would be encoded twice. Bytes outside ASCII are encoded one by
    // one, so the é, two bytes in UTF-8, becomes %C3%A9. A carriage return and line feed become
    // %0D%0A and cannot end the request line.
    const Case cases[] = {
        {"printers/tw", "printers/tw"},
        {"printers/Laser Office", "printers/Laser%20Office"},
        {"printers/a\r\nX-Evil: 1", "printers/a%0D%0AX-Evil:%201"},
        {"ipp/print;x=1@h:(a)~_.-", "ipp/print;x=1@h:(a)~_.-"},
        {"p/100%", "p/100%25"},
        {QString::fromUtf8("printers/caf\u00e9"), "printers/caf%C3%A9"},
    };
    for (const Case &c : cases) {
        Target t(c.rp);
        EXPECT_EQ(PrinterPDF::encodedPath(c.rp.toUtf8()), c.path);
        const QByteArray head = t.printer.httpHead(0);
        // One request line, then the fixed header lines.
        EXPECT_TRUE(head.startsWith("POST /" + c.path + " HTTP/1.1\r\nContent-Type:")) << head.constData();
        // The request line, six header lines and the closing empty line make eight line ends. A
        // ninth would mean that the path had broken into the head.
        EXPECT_EQ(head.count("\r\n"), 8);
        EXPECT_EQ(t.printer.printerURI(), "ipp://192.0.2.7:631/" + c.path);
    }
}

TEST(PdfIppMessage, ReplyAttributesKeepTheFirstValueAndStopAtTheBytesReceived)
{
    // Eight bytes of version, status and request id, then 01 to open the first group of
    // attributes.
    const QByteArray header = hex("0101 0000 00000001 01");
    // Builds the test's attributes with the printer's own setAttribute, whose byte layout is
    // checked against literal bytes in an earlier test.
    auto attr = [](const char *tag, const QByteArray &name, const QByteArray &value) {
        QByteArray out;
        PrinterPDF::setAttribute(out, uint8_t(QByteArray::fromHex(tag)[0]), name, value);
        return out;
    };
    const QByteArray state = attr("23", "printer-state", hex("00000005"));
    const QByteArray shared = attr("22", "printer-is-shared", hex("00"));
    struct Case {
        const char *what;
        QByteArray body;
        // No value means the body is not an IPP reply at all; an empty map means that it is one,
        // or the start of one, but holds no attributes.
        std::optional<QVariantMap> expected;
    };
    // Values stay raw bytes, so the state is four bytes and not a number. An attribute with an
    // empty value is left out of the map, and a group tag such as 04 is stepped over. Where the
    // data is cut, what was read before the cut is kept: state.left(size - 2) promises four bytes
    // of value but has two, so only printer-is-shared remains.
    const Case cases[] = {
        {"an HTML page", "<html><body>Not IPP</body></html>", std::nullopt},
        {"nothing", QByteArray(), std::nullopt},
        {"two attributes", header + state + hex("04") + shared + hex("03"),
         QVariantMap{{"printer-state", hex("00000005")}, {"printer-is-shared", hex("00")}}},
        {"an empty value goes on", header + attr("41", "printer-info", "") + state + hex("03"),
         QVariantMap{{"printer-state", hex("00000005")}}},
        {"further values skipped",
         header + attr("44", "printer-state-reasons", "none") + attr("44", "", "paused") + state + hex("03"),
         QVariantMap{{"printer-state-reasons", QByteArray("none")}, {"printer-state", hex("00000005")}}},
        {"a later attribute replaces", header + state + hex("04") + attr("23", "printer-state", hex("00000003")) + hex("03"),
         QVariantMap{{"printer-state", hex("00000003")}}},
        {"nothing after the end tag", header + hex("03") + state, QVariantMap{}},
        {"value length past the end", header + shared + state.left(state.size() - 2),
         QVariantMap{{"printer-is-shared", hex("00")}}},
        {"name length past the end", header + shared + hex("23 00ff") + "printer", QVariantMap{{"printer-is-shared", hex("00")}}},
        {"a cut length field", header + shared + hex("23 00"), QVariantMap{{"printer-is-shared", hex("00")}}},
        {"only a header", header.left(5), QVariantMap{}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PrinterPDF::parseAttr(c.body), c.expected) << c.what;
}

namespace {

// A reader of the scripted connection's replies.
HttpReplyReader readerOf(test::ScriptedIpp &t)
{
    // The reader's callback holds a reference to t, so the connection must outlive the reader. The
    // 10 seconds are the limit for receiving; the scripted connection gives its answers without
    // waiting for them.
    return HttpReplyReader([&t](char *buffer, size_t capacity, int waitMs) { return t.readData(buffer, capacity, waitMs); },
                           std::chrono::seconds(10));
}

} // namespace

TEST(PdfIppReply, RepliesAreFramedByLengthOrChunks)
{
    using O = HttpReadResult::Outcome;
    using F = HttpReadResult::Failure;
    // Ends after a header line and without the empty line, so that each case can add its own
    // framing header and then close the head.
    const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\n";
    struct Case {
        const char *what;
        QList<QByteArray> pieces;
        // What the connection returns once the pieces have run out: 0 for a close by the peer, -1
        // for a time-out.
        long end;
        qsizetype capacity;
        O outcome;
        F failure;
        int status;
        QByteArray body;
    };
    // The pieces set where each read ends, so the cuts inside a header name, a line end and a body
    // show that the reader joins them. Chunk sizes are hexadecimal: A announces ten bytes, and
    // neither the extension ;x=y nor the trailer X-T reaches the body. A body over the capacity is
    // cut to it and is still a Reply, as is a 404.
    const Case cases[] = {
        {"length", {ok + "Content-Length: 5\r\n\r\nhello"}, 0, 100, O::Reply, F::NoFailure, 200, "hello"},
        {"length in pieces",
         {"HTTP/1.1 200 OK\r\nCont", "ent-length:  5\r", "\n\r\nhe", "llo"},
         0,
         100,
         O::Reply,
         F::NoFailure,
         200,
         "hello"},
        {"body cut at the capacity", {ok + "Content-Length: 10\r\n\r\n0123456789"}, 0, 4, O::Reply, F::NoFailure, 200, "0123"},
        {"chunked",
         {ok + "Transfer-Encoding: chunked\r\n\r\n3;x=y\r\nabc\r\n", "A\r\n0123456789\r\n0\r\nX-T: 1\r\n\r\n"},
         0,
         100,
         O::Reply,
         F::NoFailure,
         200,
         "abc0123456789"},
        {"not found",
         {"HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\n<html/>\r\n"},
         0,
         100,
         O::Reply,
         F::NoFailure,
         404,
         "<html/>\r\n"},
        // A body shorter than its length is no reply.
        {"closed inside the body", {ok + "Content-Length: 50\r\n\r\nhalf"}, 0, 100, O::Failed, F::CutShort, 200, "half"},
        {"closed inside a chunk", {ok + "Transfer-Encoding: chunked\r\n\r\nA\r\n01234"}, 0, 100, O::Failed, F::CutShort, 200, ""},
        {"closed before any byte", {}, 0, 100, O::Closed, F::NoFailure, 0, ""},
        // A reply byte came: not a close before the reply.
        {"closed inside the head", {"HTTP/1.1 200 OK\r\n"}, 0, 100, O::Failed, F::CutShort, 0, ""},
        {"a time-out", {}, -1, 100, O::Failed, F::TimedOut, 0, ""},
        {"a time-out inside the body", {ok + "Content-Length: 50\r\n\r\nhalf"}, -1, 100, O::Failed, F::TimedOut, 200, "half"},
        // Framed neither way: the body ends with the close (RFC 9112, 6.3),
        // in pieces or none; 204 and 304 have no body; a time-out before
        // the close is no reply.
        {"no length, ended by the close", {ok + "\r\nhel", "lo"}, 0, 100, O::Reply, F::NoFailure, 200, "hello"},
        {"no length, an empty body", {ok + "\r\n"}, 0, 100, O::Reply, F::NoFailure, 200, ""},
        {"no length, cut at the capacity", {ok + "\r\n0123456789"}, 0, 4, O::Reply, F::NoFailure, 200, "0123"},
        {"no content", {"HTTP/1.1 204 No Content\r\n\r\n"}, -1, 100, O::Reply, F::NoFailure, 204, ""},
        {"no length, a time-out", {ok + "\r\nhello"}, -1, 100, O::Failed, F::TimedOut, 200, ""},
        {"not HTTP", {"<html>\r\n\r\n</html>"}, 0, 100, O::Failed, F::NotHttp, 0, ""},
        {"a bad length", {ok + "Content-Length: -5\r\n\r\nhello"}, 0, 100, O::Failed, F::Malformed, 0, ""},
        {"a bad chunk size", {ok + "Transfer-Encoding: chunked\r\n\r\nzz\r\n"}, 0, 100, O::Failed, F::Malformed, 200, ""},
        {"an endless head", {"HTTP/1.1 200 OK\r\n" + QByteArray(20000, 'h')}, 0, 100, O::Failed, F::Malformed, 0, ""},
        // Interim replies (1xx), asked for or not, come before the final one.
        {"interim replies first",
         {"HTTP/1.1 100 Continue\r\n\r\n", "HTTP/1.1 102 Processing\r\nX-Step: 1\r\n\r\nHTTP/1.1 404 Not",
          " Found\r\nContent-Length: 2\r\n\r\nno"},
         0,
         100,
         O::Reply,
         F::NoFailure,
         404,
         "no"},
        {"an interim reply and the final one in one piece",
         {"HTTP/1.1 100 Continue\r\n\r\n" + ok + "Content-Length: 2\r\n\r\nok"},
         0,
         100,
         O::Reply,
         F::NoFailure,
         200,
         "ok"},
        // An interim reply is a reply byte: not a close before the reply.
        {"closed after an interim reply", {"HTTP/1.1 100 Continue\r\n\r\n"}, 0, 100, O::Failed, F::CutShort, 0, ""},
        {"not HTTP after an interim reply", {"HTTP/1.1 100 Continue\r\n\r\n<html>"}, 0, 100, O::Failed, F::NotHttp, 0, ""},
    };
    for (const Case &c : cases) {
        test::ScriptedIpp t;
        t.replies = c.pieces;
        t.afterReplies = c.end;
        const HttpReadResult r = readerOf(t).read(c.capacity);
        EXPECT_EQ(r.outcome, c.outcome) << c.what;
        EXPECT_EQ(r.failure, c.failure) << c.what;
        // Status and body are compared only for a complete reply. In the rows that fail, those two
        // columns are not checked.
        if (c.outcome == O::Reply) {
            EXPECT_EQ(r.status, c.status) << c.what;
            EXPECT_EQ(r.body, c.body) << c.what;
        }
    }
}

// A printer that closes with a request unread resets the connection: that
// is a close to the reader (no reply byte came, or the reply was cut short),
// and its words say it was reset.
TEST(PdfIppReply, AResetReadsAsACloseAndIsNamedSo)
{
    using O = HttpReadResult::Outcome;
    const struct {
        const char *what;
        QList<QByteArray> pieces;
        O outcome;
        const char *text;
    } cases[] = {
        {"before any byte", {}, O::Closed, "it reset the connection without answering the request"},
        {"inside the body",
         {"HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\nhalf"},
         O::Failed,
         "it reset the connection before the end of its reply"},
        // A body ended by the close may lose its end to a reset.
        {"inside a body ended by the close",
         {"HTTP/1.1 200 OK\r\n\r\nhalf"},
         O::Failed,
         "it reset the connection before the end of its reply"},
    };
    for (const auto &c : cases) {
        test::ScriptedIpp t;
        t.replies = c.pieces;
        // A reset returns the same -1 as a time-out; only the error code set on the next line
        // tells them apart.
        t.afterReplies = -1;
        t.afterError = ECONNRESET;
        const HttpReadResult r = readerOf(t).read(100);
        // The same reset gives Closed when no reply byte has come and Failed after the first one,
        // and the wording of failureText follows that difference.
        EXPECT_EQ(r.outcome, c.outcome) << c.what;
        EXPECT_EQ(r.failureText(1000).toStdString(), c.text) << c.what;
    }
}

// Bytes that cannot begin a status line fail the read as soon as they
// arrive: the reader asks for nothing more (a device speaking another
// protocol would otherwise hold the job for the whole receive time-out).
TEST(PdfIppReply, BytesThatAreNotHTTPFailAtOnce)
{
    const QByteArray reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
    const struct {
        const char *what;
        QByteArray first;
        bool http;
    } cases[] = {
        {"another protocol's greeting", "SSH-2.0-OpenSSH_9.2\r\n", false},
        {"an HTML page", "<html>", false},
        {"HTTP/2", "HTTP/2 200\r\n", false},
        {"a status without its code", "HTTP/1.1 OK\r\n", false},
        {"lower case", "http/1.1 200 OK\r\n", false},
        {"one byte of a reply", "H", true},
        {"a reply cut inside its status", "HTTP/1.1 2", true},
    };
    for (const auto &c : cases) {
        test::ScriptedIpp t;
        // A row marked http must be a true beginning of reply, because the second piece is the
        // rest of it: after "HTTP/1.1 2", ten bytes long, comes "00 OK" and what follows. The
        // other rows have a whole valid reply waiting, which the reader must not fetch.
        t.replies = {c.first, c.http ? reply.mid(c.first.size()) : reply};
        t.afterReplies = -1;
        const HttpReadResult r = readerOf(t).read(100);
        EXPECT_EQ(r.outcome, c.http ? HttpReadResult::Reply : HttpReadResult::Failed) << c.what;
        // A piece leaves the list when it is read, so one piece left proves that the reader
        // stopped after the first.
        EXPECT_EQ(t.replies.size(), c.http ? 0 : 1) << c.what << ": the next piece was asked for";
    }
}

TEST(PdfIppReply, ABodyLargerThanTheCapacityIsReadToItsEnd)
{
    // The body is larger than PpdCapacity, so the reader keeps the first part, then reads the rest
    // and drops it. Stopping at the capacity would leave body bytes on the connection, where the
    // next read would take them for the start of a reply.
    const QByteArray reply = "HTTP/1.1 200 OK\r\nContent-Length: 300000\r\n\r\n" + QByteArray(300000, 'p');
    test::ScriptedIpp t;
    t.replies = {reply, "HTTP/1.1 204"};
    const HttpReadResult r = readerOf(t).read(PrinterPDF::PpdCapacity);
    EXPECT_EQ(r.outcome, HttpReadResult::Reply);
    EXPECT_EQ(r.body.size(), PrinterPDF::PpdCapacity);
    // What follows the reply is left for the next one.
    ASSERT_EQ(t.replies.size(), 1);
    EXPECT_EQ(t.replies.first(), "HTTP/1.1 204");
}
