/*
 * Speaks IMAP to a mail server over one blocking connection: it connects, logs in, lists and
 * selects mailboxes, and fetches headers, structures, texts and attachments. open() or
 * openDescriptor() makes the socket and its reader, then greet() reads the greeting and settles
 * whether the line must first move to TLS. Commands go through sendCommand(), which writes a
 * tagged line with its literals, and finishReply(), which gathers untagged responses up to the
 * tagged one. fail() leaves the kind and text of a failure in m_failure and m_error, which outlast
 * close(). The fetches and markSeen() work on the mailbox selected last. An attachment's literal
 * is decoded into a temporary file as it arrives and reaches its path only after the checks on
 * completeness.
 */
#include "mail/IMAPEngine.h"

#include "mail/IMAPUtils.h"
#include "mail/MailLogging.h"
#include "mail/TextEncoding.h"
#include "platform/core/AppHome.h"
#include "platform/net/URLConnection.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryFile>

#include <cstdio>

namespace tw {

namespace {

// Bounds the untagged responses finishReply() gathers for one command. Twice the reader's literal
// limit leaves room for one literal of the largest size and the text around it.
constexpr qsizetype kMaxReplyBytes = 2 * IMAPReader::kMaxLiteral;

// Accepts one to 32 numbers joined by dots, each from 1 to 999999 without a leading zero: "2" and
// "1.2.3" pass, while "0", "1..2", "TEXT" and an empty string do not. The fetches put the
// specifier into their command only after this check.
bool validSpecifier(const QString &spec)
{
    static const QRegularExpression re(QStringLiteral("^[1-9][0-9]{0,5}(\\.[1-9][0-9]{0,5}){0,31}$"));
    return re.match(spec).hasMatch();
}

// The FETCH response of `uid` among a reply's responses, parsed.
std::optional<QList<IMAPValue>> fetchOf(const QList<QByteArray> &untagged, int uid)
{
    // A server may slip in FETCH responses for other messages, such as flag changes, so the first
    // one that names this UID is wanted, not simply the first. Responses that do not parse are
    // passed over.
    for (const QByteArray &r : untagged) {
        auto v = IMAPParser::parse(r);
        if (!v)
            continue;
        const IMAPValue *u = IMAPParser::fetchItem(*v, "UID");
        if (u && u->text == QByteArray::number(uid))
            return v;
    }
    return std::nullopt;
}

// Decodes an attachment's literal as it arrives into a file.
class AttachmentSink : public LiteralStream {
public:
    // The item is the name as the reply spells it, such as "BODY[1.2]", without the ".PEEK" of the
    // command. The file is held by reference, so it must outlive the sink.
    AttachmentSink(QByteArray item, int encoding, QFile &file) : m_item(std::move(item)), m_encoding(encoding), m_file(file) {}

    // Takes only the first literal that directly follows the item's name. The prefix ends with the
    // literal's header, so its closing brace must stand three bytes before the end: in "* 5 FETCH
    // (BODY[2] {10}\r\n", 25 bytes long, the brace is at 22. A literal of another item fails this
    // test.
    bool wants(QByteArrayView prefix, qint64 size) override
    {
        const qsizetype at = prefix.lastIndexOf(m_item + " {");
        if (m_taken || at < 0 || prefix.indexOf('}', at) != prefix.size() - 3)
            return false;
        m_taken = true;
        m_left = size;
        return true;
    }

    bool write(QByteArrayView piece) override
    {
        // Counts the bytes as they travelled, before decoding, because the size in the literal's
        // header is that of the encoded text.
        m_left -= piece.size();
        return put(decode(piece));
    }

    // Why the decoded bytes are not the whole attachment, after finish(); empty when they may be.
    QString cut(const QVariantMap &part) const
    {
        // Asked after finish(), which sets m_midGroup. This test comes first because it needs no
        // stated size.
        if (m_midGroup)
            return u"The attachment is cut short: its base64 text stops inside a group of four characters."_qs;
        // A part without a stated size leaves this false and skips the comparison. Only too few
        // decoded bytes count as cut: with 1000 stated, 900 are reported, 1100 are not.
        bool stated = false;
        const qint64 size = part.value(IMAPStructureStatedSizeKey).toLongLong(&stated);
        if (stated && m_written < size)
            return u"The attachment is cut short: the server holds %1 of the %2 bytes its part states."_qs.arg(m_written).arg(
                size);
        return {};
    }

    // Writes what the decoder still holds; false when the literal was cut short.
    bool finish()
    {
        if (m_encoding == int(TransferEncoding::Base64)) {
            // The decoder is asked before its finish() is called. A broken last group does not
            // make this method fail; cut() reports it, so the caller can tell a cut attachment
            // from one that could not be stored.
            m_midGroup = !m_base64.endsWhole();
            return m_left == 0 && put(m_base64.finish());
        }
        if (m_encoding == int(TransferEncoding::QuotedPrintable))
            return m_left == 0 && put(m_qp.finish());
        return m_left == 0;
    }

    // A body sent as a quoted string or NIL instead of a literal.
    bool writeWhole(QByteArrayView bytes)
    {
        m_taken = true;
        m_left = 0;
        return write(bytes) && finish();
    }

    bool taken() const { return m_taken; }

private:
    QByteArray decode(QByteArrayView piece)
    {
        if (m_encoding == int(TransferEncoding::Base64))
            return m_base64.feed(piece);
        if (m_encoding == int(TransferEncoding::QuotedPrintable))
            return m_qp.feed(piece);
        return piece.toByteArray();
    }

    // A short write gives false. As the file buffers, a full disk may show only at the caller's
    // flush().
    bool put(const QByteArray &bytes)
    {
        m_written += bytes.size();
        return m_file.write(bytes) == bytes.size();
    }

    QByteArray m_item;
    int m_encoding;
    QFile &m_file;
    Base64Stream m_base64;
    QuotedPrintableStream m_qp;
    bool m_taken = false;
    // Encoded bytes of the literal still to come; finish() accepts the literal only when this is
    // zero.
    qint64 m_left = 0;
    // Decoded bytes handed to the file, which cut() compares with the stated size.
    qint64 m_written = 0;
    bool m_midGroup = false; // the base64 text stopped inside a group of four
};

// Moves a finished file into place: a rename, or a copy when the folders
// lie on different file systems.
bool moveIntoPlace(const QString &from, const QString &to)
{
    // Any failure of the rename leads to the copy, not only a crossing of file systems. The source
    // stays after a copy; here it is a QTemporaryFile, which removes itself.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    QFile in(from);
    // QSaveFile leaves an existing target as it was until commit(), so an early return below does
    // not leave half a file under the final name.
    QSaveFile out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        // An empty chunk before the end of the file means a read error; without this test the loop
        // would not end.
        if (chunk.isEmpty() || out.write(chunk) != chunk.size())
            return false;
    }
    return out.commit();
}

} // namespace

IMAPEngine::IMAPEngine() = default;

// 993 is the standard port for IMAP inside TLS, 143 the one for plain IMAP, where secure() asks
// for STARTTLS.
IMAPEngine::IMAPEngine(const QString &hostName, bool useSSL) : m_hostName(hostName), m_port(useSSL ? 993 : 143), m_useSSL(useSSL)
{
}

IMAPEngine::~IMAPEngine() { close(); }

// Returns false so that callers can record and return in one statement. It overwrites what an
// earlier step recorded, so callers that must keep a lost connection's failure check isOpen()
// first. A later successful command does not clear the record; makeSocket() does.
bool IMAPEngine::fail(Failure f, const QString &message)
{
    m_failure = f;
    m_error = message;
    qCWarning(lcMail, "IMAP %s: %s", qUtf8Printable(m_hostName), qUtf8Printable(message));
    return false;
}

bool IMAPEngine::isOpen() const { return m_socket && m_socket->state() == QAbstractSocket::ConnectedState; }

// The reader goes first because it works on the socket. abort() drops the connection without a
// LOGOUT. The failure, its text and the certificate's digest are left in place, so that a caller
// can still read why a connection ended.
void IMAPEngine::close()
{
    m_reader.reset();
    if (m_socket) {
        m_socket->abort();
        m_socket.reset();
    }
    m_capabilities.clear();
}

// Sets up all that a connection needs before the first byte: the old failure is cleared, the peer
// must verify against m_hostName, and the reader is tied to the new socket. The name is set
// explicitly, as a socket taken over by descriptor was never connected by name.
void IMAPEngine::makeSocket()
{
    m_failure = Failure::None;
    m_error.clear();
    m_peerSha256.clear();
    m_socket = std::make_unique<QSslSocket>();
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificates(URLConnection::trustedCertificates()); // the application's, as its web requests trust
    config.addCaCertificates(m_cas);
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    m_socket->setSslConfiguration(config);
    m_socket->setPeerVerifyName(m_hostName);
    // With a pin set, a certificate that fails verification is still accepted if its SHA-256
    // equals the pin, which is compared as lower-case hex without separators. ignoreSslErrors()
    // has to be called while the signal is being delivered, so this must stay a direct connection.
    if (!m_pin.isEmpty())
        QObject::connect(m_socket.get(), &QSslSocket::sslErrors, m_socket.get(), [this] {
            const QSslCertificate peer = m_socket->peerCertificate();
            if (!peer.isNull() && peer.digest(QCryptographicHash::Sha256).toHex() == m_pin)
                m_socket->ignoreSslErrors();
        });
    m_reader = std::make_unique<IMAPReader>(m_socket.get(), m_timeout);
}

// A socket that still exists, even a disconnected one, gives false with no failure recorded;
// close() has to come first.
bool IMAPEngine::open()
{
    if (m_socket)
        return false;
    makeSocket();
    bool ok = false;
    if (m_useSSL) {
        m_socket->connectToHostEncrypted(m_hostName, quint16(m_port));
        ok = m_socket->waitForEncrypted(m_timeout);
    } else {
        m_socket->connectToHost(m_hostName, quint16(m_port));
        ok = m_socket->waitForConnected(m_timeout);
    }
    if (!ok) {
        const bool tls =
            !m_socket->sslHandshakeErrors().isEmpty() || m_socket->error() == QAbstractSocket::SslHandshakeFailedError;
        // The message has to be made before close(), which destroys the socket it is read from.
        const QString message = handshakeFailure(tls);
        close();
        return fail(tls ? Failure::TLS : Failure::Connection, message);
    }
    return greet();
}

// Takes over a socket that is already connected, so it starts with the greeting.
bool IMAPEngine::openDescriptor(qintptr descriptor)
{
    if (m_socket)
        return false;
    makeSocket();
    if (!m_socket->setSocketDescriptor(descriptor)) {
        close();
        return fail(Failure::Connection, u"The connection cannot be taken over."_qs);
    }
    return greet();
}

// Tags start again at 1 for each connection. The greeting comes first because secure() decides by
// the capabilities read with it. Any failure closes the connection, and its record remains.
bool IMAPEngine::greet()
{
    m_tagNo = 1;
    m_reader->startReply();
    if (!readGreeting() || !secure()) {
        close();
        return false;
    }
    return true;
}

// Why the handshake failed; on a TLS failure the SHA-256 of the
// certificate the server showed is kept for the user to judge.
QString IMAPEngine::handshakeFailure(bool tls)
{
    const auto errors = m_socket->sslHandshakeErrors();
    QStringList reasons;
    for (const QSslError &e : errors)
        reasons << e.errorString();
    QSslCertificate peer = m_socket->peerCertificate();
    // Without a peer certificate on the socket, the one attached to the first error serves
    // instead.
    if (peer.isNull() && !errors.isEmpty())
        peer = errors.first().certificate();
    // Kept in the same hex form that makeSocket() compares with m_pin.
    if (tls && !peer.isNull())
        m_peerSha256 = peer.digest(QCryptographicHash::Sha256).toHex();
    return reasons.isEmpty() ? m_socket->errorString() : reasons.join(u"; "_qs);
}

bool IMAPEngine::readGreeting()
{
    QByteArray greeting;
    if (m_reader->readResponse(greeting) != IMAPReader::Status::Ok)
        return fail(Failure::Connection, u"The server sent no greeting."_qs);
    // PREAUTH greets a connection that is already authenticated. Anything else, such as "* BYE",
    // is a refusal, and its text goes into the message.
    if (!greeting.startsWith("* OK") && !greeting.startsWith("* PREAUTH"))
        return fail(Failure::Connection, u"The server refused the connection: "_qs + QString::fromUtf8(greeting).trimmed());
    // Many servers put their capabilities into the greeting, which saves this extra command.
    if (!readCapabilities(greeting)) {
        const Reply r = sendCommand("CAPABILITY");
        for (const QByteArray &u : r.untagged)
            readCapabilities(u);
    }
    return true;
}

// Reads the list from a response code, as in "* OK [CAPABILITY IMAP4rev1 LITERAL+] ready", or from
// an untagged CAPABILITY line; 12 and 13 are the lengths of the two openings. A list found
// replaces the old one, in upper case, so later lookups need upper-case names. Other text gives
// false and leaves the old list alone.
bool IMAPEngine::readCapabilities(const QByteArray &text)
{
    qsizetype at = text.indexOf("[CAPABILITY ");
    qsizetype end = at < 0 ? -1 : text.indexOf(']', at);
    if (at >= 0 && end > at) {
        at += 12;
    } else if (text.startsWith("* CAPABILITY ")) {
        at = 13;
        end = text.indexOf('\r');
    } else {
        return false;
    }
    m_capabilities = text.mid(at, end - at).toUpper().split(' ');
    return true;
}

bool IMAPEngine::secure()
{
    if (m_useSSL)
        return true;
    if (!m_capabilities.contains("STARTTLS")) {
        // The permission for plain text counts only when STARTTLS is not offered. If it is offered
        // and then refused, or the handshake fails, the connection is given up all the same.
        if (m_allowPlaintext)
            return true;
        return fail(Failure::TLS, u"The server offers no STARTTLS; the password would travel unencrypted."_qs);
    }
    if (sendCommand("STARTTLS").status != StatusOK)
        return fail(Failure::TLS, u"The server refused STARTTLS."_qs);
    if (m_reader->buffered() > 0) // bytes sent before the handshake must not count as protected
        return fail(Failure::TLS, u"The server sent data before the TLS handshake."_qs);
    m_socket->startClientEncryption();
    if (!m_socket->waitForEncrypted(m_timeout))
        return fail(Failure::TLS, handshakeFailure(true));
    // What the server announced before the handshake came unprotected and may differ from what it
    // offers now, so the list is dropped and asked for again.
    m_capabilities.clear();
    const Reply r = sendCommand("CAPABILITY");
    for (const QByteArray &u : r.untagged)
        readCapabilities(u);
    return true;
}

bool IMAPEngine::writeAll(const QByteArray &bytes)
{
    if (!isOpen() || m_socket->write(bytes) != bytes.size())
        return false;
    // write() only fills the socket's buffer; the loop waits until it has drained. The timeout
    // holds for each wait, not for the whole.
    while (m_socket->bytesToWrite() > 0)
        if (!m_socket->waitForBytesWritten(m_timeout))
            return false;
    return true;
}

// Turns a value into a command argument. Plain ASCII becomes a quoted string, so a"b is sent as
// "a\"b". Other text becomes the marker byte 0x01, and its UTF-8 bytes are appended to the
// literals. sendCommand() matches markers and literals by position, so calls must follow the order
// of the arguments. CR, LF and NUL are refused, since a quoted string cannot carry them.
std::optional<QByteArray> IMAPEngine::quoted(const QString &value, QList<QByteArray> &literals)
{
    const QByteArray bytes = value.toUtf8();
    if (bytes.contains('\r') || bytes.contains('\n') || bytes.contains('\0'))
        return std::nullopt;
    bool ascii = true;
    // A value that itself holds 0x01 also goes as a literal, or sendCommand() would take that byte
    // for a marker.
    for (char c : bytes)
        ascii = ascii && uchar(c) < 0x80 && c != '\x01';
    if (!ascii) {
        literals << bytes;
        return QByteArray("\x01");
    }
    QByteArray out = "\"";
    for (char c : bytes) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

// Waits for the "+" that allows the next literal. A tagged response instead means the command is
// already over; it is stored, so finishReply() does not read on for it. Untagged responses met on
// the way are kept for the caller.
bool IMAPEngine::waitContinuation(const QByteArray &tag, Reply &reply)
{
    for (;;) {
        QByteArray response;
        if (m_reader->readResponse(response) != IMAPReader::Status::Ok)
            return false;
        if (response.startsWith("+"))
            return true;
        if (response.startsWith(tag + ' ')) {
            reply.tagged = response;
            return false;
        }
        reply.untagged << response;
    }
}

// Writes one command, split at its markers. LOGIN "ann" with a marker and a literal of 7 bytes
// goes out as M0001 LOGIN "ann" {7}, then, after the server's "+", the 7 bytes and the line end.
// Only a command's final reply is offered to the stream.
IMAPEngine::Reply IMAPEngine::sendCommand(const QByteArray &command, const QList<QByteArray> &literals, LiteralStream *stream)
{
    Reply reply;
    if (!m_reader || !isOpen()) {
        fail(Failure::Connection, u"The connection is closed."_qs);
        return reply;
    }
    // The counter in hex, padded to four digits: 26 gives M001A.
    const QByteArray tag = QByteArray("M") + QByteArray::number(m_tagNo, 16).toUpper().rightJustified(4, '0');
    const QList<QByteArray> pieces = command.split('\x01');
    // Each marker needs its literal; a mismatch returns before anything is sent.
    if (pieces.size() != literals.size() + 1)
        return reply;
    // With LITERAL+ the size is written as {7+} and the literal follows at once, without a round
    // trip.
    const bool nonSync = m_capabilities.contains("LITERAL+");
    m_reader->startReply();
    QByteArray line = tag + ' ' + pieces[0];
    for (qsizetype i = 0; i < literals.size(); ++i) {
        line += '{' + QByteArray::number(literals[i].size()) + (nonSync ? "+}\r\n" : "}\r\n");
        if (!writeAll(line))
            return reply;
        // A tag is used up once its line is out: here with the first literal, below for a command
        // without literals. Tags thus stay distinct within a connection.
        if (i == 0)
            ++m_tagNo;
        if (!nonSync && !waitContinuation(tag, reply))
            return finishReply(tag, reply, nullptr);
        if (!writeAll(literals[i]))
            return reply;
        line = pieces[i + 1];
    }
    if (!writeAll(line + "\r\n")) {
        fail(Failure::Connection, u"The command could not be written."_qs);
        return reply;
    }
    if (literals.isEmpty())
        ++m_tagNo;
    return finishReply(tag, reply, stream);
}

IMAPEngine::Reply IMAPEngine::finishReply(const QByteArray &tag, Reply reply, LiteralStream *stream)
{
    qsizetype total = 0;
    while (reply.tagged.isEmpty()) {
        QByteArray response;
        const IMAPReader::Status s = m_reader->readResponse(response, stream);
        if (s != IMAPReader::Status::Ok) {
            // The reply's end is unknown: later replies could not be told apart.
            fail(s == IMAPReader::Status::Silent ? Failure::Connection : Failure::Protocol,
                 s == IMAPReader::Status::Silent       ? u"The server's reply did not come in time."_qs
                     : s == IMAPReader::Status::Closed ? u"The server closed the connection."_qs
                                                       : u"The server's reply is too large or could not be stored."_qs);
            close();
            return reply;
        }
        // The space after the tag makes sure the whole tag matches, not just the start of a longer
        // one.
        if (response.startsWith(tag + ' ')) {
            reply.tagged = response;
            break;
        }
        total += response.size();
        if (total > kMaxReplyBytes) {
            fail(Failure::Protocol, u"The server's reply is too large."_qs);
            close();
            return reply;
        }
        reply.untagged << std::move(response);
    }
    const QList<QByteArray> words = reply.tagged.trimmed().split(' ');
    // In "M0001 NO no such mailbox" the second word decides. A missing or unknown word gives
    // NoStatus.
    const QByteArray word = words.value(1).toUpper();
    reply.status = word == "OK" ? StatusOK : word == "NO" ? StatusNO : word == "BAD" ? StatusBAD : NoStatus;
    return reply;
}

// Opens the connection first if need be. The name is quoted before the password because their
// literals must stand in that order.
bool IMAPEngine::loginWithUserID(const QString &user, const QString &password)
{
    if (!isOpen() && !open())
        return false;
    if (m_capabilities.contains("LOGINDISABLED"))
        return fail(Failure::Login, u"The server does not accept LOGIN on this connection."_qs);
    QList<QByteArray> literals;
    const auto u = quoted(user, literals);
    const auto p = quoted(password, literals);
    if (!u || !p)
        return fail(Failure::Login, u"The user name or password holds a line break or NUL."_qs);
    const Reply r = sendCommand("LOGIN " + *u + ' ' + *p, literals);
    // NO or BAD is recorded as a refused login. Without a status, a failure already recorded, such
    // as a lost connection, stays as it is.
    if (r.status != StatusOK)
        return m_failure == Failure::None || r.status != NoStatus
            ? fail(Failure::Login, u"The server refused the user name or password."_qs)
            : false;
    // Capabilities may change with the login. Servers may send the new list as an untagged line or
    // inside the tagged OK, so both are read; if neither holds one, the old list stays.
    for (const QByteArray &line : r.untagged)
        readCapabilities(line);
    readCapabilities(r.tagged);
    return true;
}

// The connection is closed whatever the server answers; false also means that it was no longer
// open.
bool IMAPEngine::logout()
{
    const bool ok = isOpen() && sendCommand("LOGOUT").status == StatusOK;
    close();
    return ok;
}

std::optional<QList<IMAPMailbox>> IMAPEngine::obtainMailboxList()
{
    const Reply r = sendCommand("LIST \"\" *");
    if (r.status != StatusOK)
        return std::nullopt;
    QList<QVariantMap> dicts = IMAPMailboxUtils::parseListResponse(r.untagged);
    // Works on the list in place, so it has to run before the mailboxes are built from it.
    IMAPMailboxUtils::reconstructMailboxList(dicts);
    QList<IMAPMailbox> out;
    for (const QVariantMap &d : dicts)
        out << IMAPMailbox(d);
    return out;
}

std::optional<IMAPSelectInfo> IMAPEngine::selectMailbox(const IMAPMailbox &mailbox)
{
    QList<QByteArray> literals;
    const auto name = quoted(mailbox.internalName(), literals);
    if (!name)
        return std::nullopt;
    const Reply r = sendCommand("SELECT " + *name, literals);
    if (r.status != StatusOK) {
        // Only a NO says something about the mailbox; after a lost connection the failure already
        // recorded stands.
        if (r.status == StatusNO)
            fail(Failure::NotFound, u"The mailbox cannot be selected."_qs);
        return std::nullopt;
    }
    return IMAPSelectInfo(r.untagged);
}

// Works with sequence numbers, not UIDs: first 11 and count 10 ask for 11:20. The count must be at
// least 1, since IMAP reads a reversed range such as 11:10 as 10:11. PEEK keeps the messages
// unread, and the reply names the item without it.
std::optional<QList<IMAPFetchedHeader>> IMAPEngine::fetchMessageHeadersInRange(int first, int count)
{
    const Reply r =
        sendCommand("FETCH " + QByteArray::number(first) + ':' + QByteArray::number(first + count - 1) + " BODY.PEEK[HEADER]");
    if (r.status != StatusOK || r.untagged.isEmpty())
        return std::nullopt;
    QList<IMAPFetchedHeader> out;
    for (const QByteArray &response : r.untagged) {
        const auto v = IMAPParser::parse(response);
        const IMAPValue *header = v ? IMAPParser::fetchItem(*v, "BODY[HEADER]") : nullptr;
        if (!header)
            continue; // EXISTS, FLAGS and other untagged lines
        // The second word of the response is the sequence number, the 5 in "* 5 FETCH".
        out << IMAPFetchedHeader{v->at(1).text.toInt(),
                                 std::make_shared<IMAPMessageHeader>(IMAPMessageHeader::fromHeaderBytes(header->text))};
    }
    return out;
}

// Maps sequence numbers to UIDs for the same kind of range as fetchMessageHeadersInRange().
// Sequence numbers shift when messages are expunged; the UIDs are what the structure, text and
// attachment fetches use.
std::optional<QMap<int, QString>> IMAPEngine::fetchMessageUIDInRange(int first, int count)
{
    const Reply r = sendCommand("FETCH " + QByteArray::number(first) + ':' + QByteArray::number(first + count - 1) + " UID");
    if (r.status != StatusOK || r.untagged.isEmpty())
        return std::nullopt;
    QMap<int, QString> out;
    for (const QByteArray &response : r.untagged) {
        const auto v = IMAPParser::parse(response);
        const IMAPValue *uid = v ? IMAPParser::fetchItem(*v, "UID") : nullptr;
        if (uid && uid->isText())
            out.insert(v->at(1).text.toInt(), QString::fromLatin1(uid->text));
    }
    return out;
}

std::optional<IMAPMessageStructure> IMAPEngine::fetchMessageStructure(int uid)
{
    const Reply r = sendCommand("UID FETCH " + QByteArray::number(uid) + " (BODYSTRUCTURE RFC822.SIZE)");
    if (r.status != StatusOK)
        return std::nullopt;
    const auto v = fetchOf(r.untagged, uid);
    const IMAPValue *body = v ? IMAPParser::fetchItem(*v, "BODYSTRUCTURE") : nullptr;
    // The server answers OK even for a UID that is gone, so a missing item, not the status, tells
    // that the message no longer exists.
    if (!body) {
        fail(Failure::NotFound, u"The message no longer exists."_qs);
        return std::nullopt;
    }
    std::optional<IMAPMessageStructure> s = IMAPMessageStructure::fromValue(*body, uid);
    // The size is optional here: without it the structure is still returned.
    if (const IMAPValue *size = IMAPParser::fetchItem(*v, "RFC822.SIZE"); s && size)
        s->setMessageSize(size->text.toLongLong());
    return s;
}

QString IMAPEngine::fetchMessageTextPlain(const IMAPMessageStructure &s, bool *guessed)
{
    return fetchMessageTextAtIndex(s.index(), s.plainTextDict(), guessed);
}

QString IMAPEngine::fetchMessageTextHTML(const IMAPMessageStructure &s, bool *guessed)
{
    return fetchMessageTextAtIndex(s.index(), s.HTMLTextDict(), guessed);
}

// Fetches one text part and decodes it twice, first from its transfer encoding, then from its
// charset. A part record without a specifier or encoding, as an empty one, fails before anything
// is sent. A failure returns a null string.
QString IMAPEngine::fetchMessageTextAtIndex(int uid, const QVariantMap &part, bool *guessed)
{
    if (guessed)
        *guessed = false;
    const QString spec = part.value(IMAPStructurePartSpecifierKey).toString();
    const int encoding = part.value(IMAPStructureEncodingKey).toInt();
    if (!validSpecifier(spec) || !encoding) {
        fail(Failure::Decoding, u"The text's transfer encoding is unknown."_qs);
        return {};
    }
    const QByteArray item = "BODY[" + spec.toLatin1() + ']';
    const Reply r = sendCommand("UID FETCH " + QByteArray::number(uid) + " BODY.PEEK[" + spec.toLatin1() + ']');
    const auto v = r.status == StatusOK ? fetchOf(r.untagged, uid) : std::nullopt;
    const IMAPValue *body = v ? IMAPParser::fetchItem(*v, item.constData()) : nullptr;
    if (!body) {
        if (isOpen()) // else the connection's failure stands
            fail(Failure::NotFound, u"The message no longer exists."_qs);
        return {};
    }
    // Encodings other than these two, such as 7bit, leave the bytes as they are.
    const QByteArray bytes = encoding == int(TransferEncoding::Base64) ? IMAPUtils::decodeBase64(body->text)
        : encoding == int(TransferEncoding::QuotedPrintable)           ? IMAPUtils::decodeQuotedPrintableBytes(body->text)
                                                                       : body->text;
    // An unknown charset (absent from the record), or bytes that are not
    // valid in the declared one, are read as unlabelled bytes.
    QString text = TextEncoding::fromVariant(part.value(IMAPStructureCharSetKey)).decode(bytes);
    // A null result means the charset could not be applied; an empty text alone does not lead to
    // the guess.
    if (text.isNull()) {
        text = decodeHeaderBytes(bytes);
        if (guessed)
            *guessed = true;
    }
    return text;
}

// The fetches here use PEEK, so a message becomes read only through this call. SILENT spares the
// server's echo of the new flags. A true result does not prove that the message still exists, as
// servers answer OK for an unknown UID.
bool IMAPEngine::markSeen(int uid)
{
    return sendCommand("UID STORE " + QByteArray::number(uid) + " +FLAGS.SILENT (\\Seen)").status == StatusOK;
}

// Whether the message's last bytes hold the closing delimiter of its
// outermost multipart, as a whole message's do (an epilogue may follow it).
bool IMAPEngine::endsWithClosingBoundary(const IMAPMessageStructure &s)
{
    constexpr qint64 kTail = 4096;
    // A message of 10000 bytes is read from 5904 on, a shorter one than 4096 from 0. The reply
    // names only the start, as in BODY[]<5904>.
    const QByteArray start = QByteArray::number(std::max<qint64>(0, s.messageSize() - kTail));
    const Reply r = sendCommand("UID FETCH " + QByteArray::number(s.index()) + " BODY.PEEK[]<" + start + '.' +
                                QByteArray::number(kTail) + '>');
    const auto v = r.status == StatusOK ? fetchOf(r.untagged, s.index()) : std::nullopt;
    const IMAPValue *tail = v ? IMAPParser::fetchItem(*v, ("BODY[]<" + start + '>').constData()) : nullptr;
    // The delimiter must begin a line within these last bytes; a longer epilogue that pushes it
    // out gives false. A failed fetch gives false too, which is why the caller looks at isOpen()
    // before it speaks of a cut attachment.
    return tail && tail->text.contains("\n--" + s.boundary() + "--");
}

// Streams the part into a temporary file, checks that it is whole, and only then moves it to the
// path. Each earlier return leaves the path untouched, and the temporary file removes itself.
bool IMAPEngine::fetchAttachmentAtIndex(int index, const IMAPMessageStructure &s, const QString &path)
{
    if (index < 0 || index >= s.attachmentsList().size())
        return fail(Failure::NotFound, u"There is no such attachment."_qs);
    const QVariantMap &part = s.attachmentsList()[index];
    const QString spec = part.value(IMAPStructurePartSpecifierKey).toString();
    const int encoding = part.value(IMAPStructureEncodingKey).toInt();
    if (!validSpecifier(spec) || !encoding)
        return fail(Failure::Decoding, u"The attachment's transfer encoding is unknown."_qs);
    QTemporaryFile tmp(AppHome::tmp() + u"/attachment-XXXXXX"_qs);
    if (!tmp.open())
        return fail(Failure::Decoding, u"No temporary file can be made."_qs);
    const QByteArray item = "BODY[" + spec.toLatin1() + ']';
    AttachmentSink sink(item, encoding, tmp);
    const Reply r = sendCommand("UID FETCH " + QByteArray::number(s.index()) + " BODY.PEEK[" + spec.toLatin1() + ']', {}, &sink);
    if (r.status != StatusOK)
        return m_failure == Failure::None ? fail(Failure::NotFound, u"The server refused the fetch."_qs) : false;
    bool complete = false;
    if (sink.taken()) {
        complete = sink.finish();
    } else {
        const auto v = fetchOf(r.untagged, s.index());
        const IMAPValue *body = v ? IMAPParser::fetchItem(*v, item.constData()) : nullptr;
        if (!body)
            return fail(Failure::NotFound, u"The message no longer exists."_qs);
        complete = sink.writeWhole(body->text);
    }
    // flush() brings out write errors that buffering has hidden so far.
    if (!complete || !tmp.flush())
        return fail(Failure::Decoding, u"The attachment could not be stored completely."_qs);
    if (const QString cut = sink.cut(part); !cut.isEmpty())
        return fail(Failure::Cut, cut);
    // Base64 text cut exactly between two groups looks whole, and a part may state no size. Only
    // the last part can lose its end when the message itself is cut, so only then is the closing
    // boundary worth one more command. It needs a multipart boundary and a known message size to
    // compute the range.
    if (spec == s.lastPartSpecifier() && !s.boundary().isEmpty() && s.messageSize() > 0 && !endsWithClosingBoundary(s)) {
        // A lost connection's failure stands.
        return isOpen()
            ? fail(Failure::Cut, u"The attachment is cut short: its message ends before the attachment's closing boundary."_qs)
            : false;
    }
    // Closed before the move, so that the file is complete under its temporary name.
    tmp.close();
    if (!moveIntoPlace(tmp.fileName(), path))
        return fail(Failure::Decoding, u"The attachment could not be saved at its place."_qs);
    return true;
}

} // namespace tw
