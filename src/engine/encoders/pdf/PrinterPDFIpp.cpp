// The IPP messages and HTTP framing of PDF printing, the reading of replies,
// and the printer status check.
#include "engine/encoders/pdf/PrinterPDF.h"

#include "engine/job/EngineLogging.h"
#include "engine/job/PrintResult.h"
#include "engine/transport/SocketIo.h"
#include "engine/transport/ipp.h"

#include <thread>

namespace tw {

namespace {

// Builds IPP 1.1 requests byte by byte, puts an HTTP POST head before them and turns the replies
// into an attribute map or a result code. Both message builders start from operationHeader, which
// notes the id it used in m_sentRequestID; replies are judged against that field, so a message
// must be built before its exchange and no other one until the reply is judged. The status path
// runs checkStatus, getStatus, request, parseAttr. A print job starts with postStart, its document
// bytes follow, and printJobResult judges the reply.
enum : uint16_t { OpPrintJob = 0x0002, OpGetPrinterAttributes = 0x000B };
enum : uint8_t {
    TagOperationAttributes = 0x01,
    TagEnd = 0x03,
    TagInteger = 0x21,
    TagEnum = 0x23,
    TagName = 0x42,
    TagKeyword = 0x44,
    TagUri = 0x45,
    TagCharset = 0x47,
    TagNaturalLanguage = 0x48,
    TagMimeMediaType = 0x49,
};
constexpr uint16_t kFirstErrorStatus = 0x0400;
constexpr qsizetype kReplyHeaderSize = 8; // version, status, request id
constexpr int kPrinterStopped = 5;
constexpr char kUserName[] = "oKarun";

// The request id of an IPP reply body of at least kReplyHeaderSize bytes.
int replyRequestID(const QByteArray &body)
{
    return int(socketio::readBigEndian32(reinterpret_cast<const uint8_t *>(body.constData()) + 4));
}

QByteArray bigEndian32(uint32_t v)
{
    QByteArray bytes(4, '\0');
    socketio::writeBigEndian32(reinterpret_cast<uint8_t *>(bytes.data()), v);
    return bytes;
}

void appendBigEndian16(QByteArray &out, qsizetype v)
{
    uint8_t bytes[2];
    socketio::writeBigEndian16(bytes, uint16_t(v));
    out.append(reinterpret_cast<const char *>(bytes), 2);
}

} // namespace

int PrinterPDF::setAttribute(QByteArray &out, uint8_t tag, const QByteArray &name, const QByteArray &value)
{
    // The length fields hold 16 bits. The clamped number is both written and used to cut the
    // bytes, so a text that is too long is shortened and the attributes after it stay readable.
    const qsizetype nameLength = std::min<qsizetype>(name.size(), 0xFFFF);
    const qsizetype valueLength = std::min<qsizetype>(value.size(), 0xFFFF);
    out.append(char(tag));
    appendBigEndian16(out, nameLength);
    out.append(name.constData(), nameLength);
    appendBigEndian16(out, valueLength);
    out.append(value.constData(), valueLength);
    // One tag byte and two lengths of two bytes make the 5: "copies" with its four-byte value adds
    // 5 + 6 + 4 = 15 bytes.
    return int(5 + nameLength + valueLength);
}

// The listed characters stay as they are, so a path keeps its slashes; a space becomes %20 and a
// percent sign %25, so rp has to come in unencoded.
QByteArray PrinterPDF::encodedPath(const QByteArray &rp) { return rp.toPercentEncoding("/!$&'()*+,;=:@"); }

QByteArray PrinterPDF::printerURI() const
{
    return "ipp://" + sender()->printerAddress() + ':' + QByteArray::number(ipp::DefaultPort) + '/' + encodedPath(sender()->rp());
}

// Version 1.1, the operation, the request id, then the operation attributes
// every request starts with.
QByteArray PrinterPDF::operationHeader(uint16_t operation)
{
    QByteArray m;
    m.append("\x01\x01", 2);
    appendBigEndian16(m, operation);
    // The message carries the value before the increment, so the next one built gets another id
    // and a late reply can be told apart.
    m_sentRequestID = m_requestID++;
    m.append(bigEndian32(uint32_t(m_sentRequestID)));
    m.append(char(TagOperationAttributes));
    // IPP wants the charset first and the natural language second in this group, so these two keep
    // their places.
    setAttribute(m, TagCharset, "attributes-charset", "utf-8");
    // A language tag: the daemons refuse "en_us".
    setAttribute(m, TagNaturalLanguage, "attributes-natural-language", "en-us");
    setAttribute(m, TagUri, "printer-uri", printerURI());
    setAttribute(m, TagName, "requesting-user-name", kUserName);
    return m;
}

QByteArray PrinterPDF::printJobMessage()
{
    QByteArray m = operationHeader(OpPrintJob);
    setAttribute(m, TagName, "job-name", "oKarun Job " + QByteArray::number(m_page));
    setAttribute(m, TagKeyword, "media", Printer::paperCommand().toUtf8());
    setAttribute(m, TagKeyword, "com.apple.print.preset.graphicsType", "Photo");
    setAttribute(m, TagKeyword, "com.apple.print.preset.quality", "high");
    setAttribute(m, TagKeyword, "com.apple.print.preset.media-front-coating", "matte");
    setAttribute(m, TagMimeMediaType, "document-format", "application/pdf");
    setAttribute(m, TagEnum, "orientation-requested", bigEndian32(orientation() != 0 ? 4 : 3));
    setAttribute(m, TagInteger, "copies", bigEndian32(1));
    // The document's bytes start right after this tag, so nothing may be appended behind it.
    m.append(char(TagEnd));
    return m;
}

QByteArray PrinterPDF::getPrinterAttributesMessage()
{
    QByteArray m = operationHeader(OpGetPrinterAttributes);
    // Only the two attributes the check reads: a reply of every attribute
    // can be larger than the reply buffer.
    setAttribute(m, TagKeyword, "requested-attributes", "printer-state");
    // An empty name makes this a second value of requested-attributes, so it must directly follow
    // the line that names it.
    setAttribute(m, TagKeyword, QByteArray(), "printer-is-shared");
    m.append(char(TagEnd));
    return m;
}

QByteArray PrinterPDF::httpHead(quint64 bodyLength) const
{
    return "POST /" + encodedPath(sender()->rp()) +
        " HTTP/1.1\r\n"
        "Content-Type: application/ipp\r\n"
        "Host: " +
        sender()->printerAddress() + ':' + QByteArray::number(ipp::DefaultPort) +
        "\r\n"
        "User-Agent: oKarun/2.2\r\n"
        "Accept: */*\r\n"
        "Connection: keep-alive\r\n"
        "Content-Length: " +
        QByteArray::number(bodyLength) + "\r\n\r\n";
}

// Announces the message and the file together but sends just the head and the message: 400 bytes
// of message and a file of 10000 give a Content-Length of 10400, and the caller still owes exactly
// fileSize bytes.
bool PrinterPDF::postStart(quint64 fileSize)
{
    const QByteArray message = printJobMessage();
    return sendText(httpHead(quint64(message.size()) + fileSize)) == 0 && sendText(message) == 0;
}

ipp *PrinterPDF::replyTransport() const { return dynamic_cast<ipp *>(sender()); }

HttpReadResult PrinterPDF::read(qsizetype capacity)
{
    ipp *transport = replyTransport();
    if (!transport)
        return {};
    HttpReplyReader reader(
        [transport](char *buffer, size_t size, int waitMs) { return transport->readData(buffer, size, waitMs); },
        std::chrono::milliseconds(m_waits.replyLimitMs));
    return reader.read(capacity);
}

// Sleeps in slices of at most 100 ms so that a cancel is noticed soon: 250 ms go as 100, 100 and
// 50. False means the job was cancelled.
bool PrinterPDF::pause()
{
    for (int waited = 0; waited < m_waits.pauseMs && !printCancel(); waited += 100)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(100, m_waits.pauseMs - waited)));
    return !printCancel();
}

// Answers how the sending went, not what the printer said: 0 can come with a reply whose outcome
// is Closed, so callers must look at reply as well. At most two attempts are made.
int PrinterPDF::request(const std::function<int()> &sendRequest, qsizetype capacity, HttpReadResult &reply, Repeat repeat)
{
    reply = {};
    ipp *transport = replyTransport();
    if (!transport)
        return sendRequest(); // a sink that cannot answer (the debugging file)
    // A connection closed while idle is replaced before the first attempt, which leaves the one
    // repeat below unspent.
    if (transport->peerClosed() && !transport->reopen())
        return PrintResult::CommunicationError;
    for (int attempt = 1;; ++attempt) {
        const uint64_t before = transport->bytesWritten();
        const int sent = sendRequest();
        if (sent == 0)
            reply = read(capacity);
        // A connection that failed before any byte of the request went out
        // lost nothing of it. Once a byte went, the printer may have acted on
        // it (printed the page, then dropped the connection): only a request
        // that changes nothing is sent again, and only when the printer
        // closed before any byte of a reply came.
        const bool nothingWent = sent == PrintResult::CommunicationError && transport->bytesWritten() == before;
        // After a full send the reader tells whether the printer closed; after a failed one
        // nothing was read, so the transport is asked.
        const bool lostReply = repeat == Repeat::Idempotent &&
            (sent == 0 ? reply.outcome == HttpReadResult::Closed
                       : sent == PrintResult::CommunicationError && transport->peerClosed());
        if ((!nothingWent && !lostReply) || attempt == 2 || printCancel() || !transport->reopen())
            return sent;
    }
}

std::optional<QVariantMap> PrinterPDF::getStatus()
{
    // Built once, outside the lambda: a repeat sends the same bytes, so m_sentRequestID still
    // matches its reply.
    const QByteArray message = getPrinterAttributesMessage();
    HttpReadResult reply;
    if (request(
            [&] {
                return sendEach({httpHead(quint64(message.size())), message});
            },
            MessageCapacity, reply, Repeat::Idempotent) != 0)
        return std::nullopt;
    // Reads on without sending again: with tries at 3, the last read inside request is followed by
    // at most two here.
    for (int attempt = 1;; ++attempt) {
        if (reply.isReply() && reply.body.size() >= kReplyHeaderSize && replyRequestID(reply.body) != m_sentRequestID) {
            qCWarning(lcEngine, "The printer answered request %d, not request %d: its state is not known",
                      replyRequestID(reply.body), m_sentRequestID);
            return std::nullopt;
        }
        if (reply.isReply())
            return parseAttr(reply.body);
        if (reply.outcome == HttpReadResult::Closed || attempt == m_waits.tries || !pause())
            return std::nullopt;
        reply = read(MessageCapacity);
    }
}

std::optional<QVariantMap> PrinterPDF::parseAttr(const QByteArray &body)
{
    if (body.isEmpty() || body[0] == '<')
        return std::nullopt;
    QVariantMap attributes;
    const auto *bytes = reinterpret_cast<const uint8_t *>(body.constData());
    const qsizetype size = body.size();
    qsizetype at = 8; // past version, status and request id
    while (at < size && bytes[at] != TagEnd) {
        if (bytes[at] < 0x11) { // a group tag
            ++at;
            continue;
        }
        if (at + 3 > size)
            break;
        const qsizetype nameLength = socketio::readBigEndian16(bytes + at + 1);
        // Tag, name length, name and value length come before the value: printer-state (13
        // characters) at 100 gives 100 + 3 + 13 + 2 = 118, and its four bytes end at 122. A reply
        // cut short keeps the attributes read so far.
        const qsizetype valueAt = at + 3 + nameLength + 2;
        if (valueAt > size)
            break;
        const qsizetype valueLength = socketio::readBigEndian16(bytes + valueAt - 2);
        if (valueAt + valueLength > size)
            break;
        // A name of length 0 is a further value of the attribute before: the
        // first value stays.
        if (nameLength > 0 && valueLength > 0)
            attributes.insert(QString::fromLatin1(body.constData() + at + 3, nameLength), body.mid(valueAt, valueLength));
        at = valueAt + valueLength;
    }
    return attributes;
}

int PrinterPDF::checkStatus()
{
    const std::optional<QVariantMap> status = getStatus();
    // An unknown state does not hold up printing; only a clear "not shared" or "stopped" does.
    if (!status)
        return 0;
    const QString printer = sender()->destination();
    const QByteArray shared = status->value(QStringLiteral("printer-is-shared")).toByteArray();
    if (!shared.isEmpty() && shared[0] == 0) {
        sender()->setFailureReason(printer + QStringLiteral(" is not shared"));
        return PrintResult::CommunicationError;
    }
    const QByteArray state = status->value(QStringLiteral("printer-state")).toByteArray();
    // The enum arrives as four bytes, most significant first, so 5 is 00 00 00 05 and the last
    // byte decides.
    if (state.size() >= 4 && state[3] == kPrinterStopped) {
        sender()->setFailureReason(printer + QStringLiteral(" is stopped"));
        return PrintResult::PrinterStopped;
    }
    return 0;
}

// Checks from the outside in: a whole reply, HTTP 200, room for the header, the IPP status, then
// the id. The length test has to precede both header reads.
int PrinterPDF::printJobResult(const HttpReadResult &reply)
{
    const auto refused = [this](const QString &why) {
        sender()->setFailureReason(sender()->destination() + QStringLiteral(" did not take page ") + QString::number(m_page) +
                                   QStringLiteral(": ") + why);
        return PrintResult::CommunicationError;
    };
    if (!reply.isReply())
        return refused(reply.failureText(m_waits.replyLimitMs));
    if (reply.status != 200)
        return refused(QStringLiteral("it answered HTTP ") + QString::number(reply.status));
    if (reply.body.size() < kReplyHeaderSize)
        return refused(QStringLiteral("its answer is too short to be an IPP reply"));
    const uint16_t status = socketio::readBigEndian16(reinterpret_cast<const uint8_t *>(reply.body.constData()) + 2);
    if (status >= kFirstErrorStatus)
        return refused(QStringLiteral("it answered IPP status 0x") + QString::number(status, 16).rightJustified(4, u'0'));
    // An answer to another request (a stale or a stray one) says nothing of this one.
    if (const int answered = replyRequestID(reply.body); answered != m_sentRequestID)
        return refused(QStringLiteral("it answered request ") + QString::number(answered) + QStringLiteral(", not request ") +
                       QString::number(m_sentRequestID));
    return 0;
}

} // namespace tw
