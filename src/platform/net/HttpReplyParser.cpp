/*
 * Reads a reply as a machine of steps. feed() hands each piece of data either to takeBody(), which
 * copies counted or unbounded body bytes, or to takeLine(), which gathers a line that may span
 * several calls before onLine() passes it to the handler of the current step. endHead() picks the
 * framing from the status and the fields gathered so far. Done and Failed are final: feed() stops
 * there, and close() changes neither.
 */
#include "platform/net/HttpReplyParser.h"

#include <algorithm>
#include <cctype>

namespace tw {

namespace {

// 2^40 is 1099511627776, thirteen digits, which is why a longer Content-Length is refused by its
// size alone.
constexpr quint64 kLargestLength = quint64(1) << 40;

// Whether the bytes can begin a status line "HTTP/1.x NNN" ('#' a digit).
bool canBeginStatusLine(QByteArrayView bytes)
{
    static constexpr char kPattern[] = "HTTP/1.# ###";
    // Only as much as has come is compared: "HTT" passes and waits for more, while "HTTP/2" fails
    // at its sixth byte.
    const qsizetype n = std::min<qsizetype>(bytes.size(), qsizetype(sizeof kPattern) - 1);
    for (qsizetype i = 0; i < n; ++i) {
        const char want = kPattern[i], c = bytes[i];
        if (want == '#' ? (c < '0' || c > '9') : c != want)
            return false;
    }
    return true;
}

bool isDigits(const QByteArray &text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

// The lines between chunks and the trailer count as Body. An interim reply goes back to
// StatusLine, so the state stays Head until the final head ends.
HttpReplyParser::State HttpReplyParser::state() const
{
    switch (m_step) {
    case Step::StatusLine:
    case Step::Field:
        return State::Head;
    case Step::Done:
        return State::Done;
    case Step::Failed:
        return State::Failed;
    default:
        return State::Body;
    }
}

void HttpReplyParser::feed(QByteArrayView data, QByteArray &body)
{
    if (!data.isEmpty())
        m_begun = true;
    qsizetype at = 0;
    // Each turn takes at least one byte, so the loop ends: Length and ChunkData are entered only
    // with m_left above zero.
    while (at < data.size() && m_step != Step::Done && m_step != Step::Failed) {
        const QByteArrayView rest = data.sliced(at);
        if (m_step == Step::Length || m_step == Step::ChunkData || m_step == Step::ToClose) {
            at += takeBody(rest, body);
            continue;
        }
        bool whole = false;
        at += takeLine(rest, whole);
        if (whole)
            onLine();
    }
}

void HttpReplyParser::close(bool reset)
{
    switch (m_step) {
    case Step::Done:
    case Step::Failed:
        return;
    case Step::ToClose:
        if (reset)
            fail(Failure::CutShort);
        else
            m_step = Step::Done;
        return;
    case Step::StatusLine:
        // m_begun stays set after an interim reply, so a close following a 100 is CutShort and not
        // Closed.
        fail(m_begun ? Failure::CutShort : Failure::Closed);
        return;
    case Step::Trailer: // the last chunk came: the body is whole
        m_step = Step::Done;
        return;
    default:
        fail(Failure::CutShort);
    }
}

qsizetype HttpReplyParser::takeLine(QByteArrayView data, bool &whole)
{
    const bool inHead = m_step == Step::StatusLine || m_step == Step::Field;
    // m_headSize counts the finished lines of this head, so the limit holds for the head as a
    // whole; outside it each line has the limit to itself.
    const qsizetype limit = inHead ? HeadLimit - m_headSize : ChunkLineLimit;
    const qsizetype end = data.indexOf('\n');
    whole = end >= 0;
    const qsizetype taken = whole ? end + 1 : data.size();
    m_line.append(data.first(whole ? end : taken));
    // Checked on unfinished lines too, or a peer that never sends a line feed could make m_line
    // grow without end.
    if (m_line.size() > limit) {
        fail(Failure::Malformed);
    } else if (m_step == Step::StatusLine && !canBeginStatusLine(m_line)) {
        fail(Failure::NotHttp);
    } else if (whole && inHead) {
        m_headSize += m_line.size() + 1;
    }
    // Keeps feed() from passing the failed line to onLine().
    if (m_step == Step::Failed)
        whole = false;
    return taken;
}

qsizetype HttpReplyParser::takeBody(QByteArrayView data, QByteArray &body)
{
    // The minimum is taken in 64 unsigned bits, before the narrowing, so a large m_left cannot
    // turn negative.
    const qsizetype taken = m_step == Step::ToClose ? data.size() : qsizetype(std::min<quint64>(m_left, quint64(data.size())));
    body.append(data.first(taken));
    m_bodyRead += quint64(taken);
    if (m_step != Step::ToClose) {
        m_left -= quint64(taken);
        if (m_left == 0)
            m_step = m_step == Step::Length ? Step::Done : Step::ChunkEnd;
    }
    return taken;
}

void HttpReplyParser::onLine()
{
    // takeLine() dropped the line feed only; lines ended by CRLF and by a bare LF are read alike.
    if (m_line.endsWith('\r'))
        m_line.chop(1);
    // A CR or NUL left inside a line could end a line we send with it.
    m_line.replace('\r', ' ').replace('\0', ' ');
    switch (m_step) {
    case Step::StatusLine:
        onStatusLine();
        break;
    case Step::Field:
        onField();
        break;
    case Step::ChunkSize:
        onChunkSize();
        break;
    case Step::ChunkEnd:
        // The line break after a chunk's data must follow at once; anything else means the size
        // and the data disagree.
        if (m_line.isEmpty())
            m_step = Step::ChunkSize;
        else
            fail(Failure::Malformed);
        break;
    case Step::Trailer:
        if (m_line.isEmpty())
            m_step = Step::Done;
        break;
    default:
        break;
    }
    m_line.clear();
}

void HttpReplyParser::onStatusLine()
{
    const QByteArray line = m_line.trimmed();
    bool ok = false;
    // In "HTTP/1.1 200 OK" the code is at 9 to 11, with a space at 8 and at 12; a line may also
    // end right after the code.
    const bool shaped = line.size() >= 12 && line[8] == ' ' && (line.size() == 12 || line[12] == ' ');
    const int status = shaped ? line.mid(9, 3).toInt(&ok) : 0;
    if (!ok || status < 100) {
        fail(Failure::Malformed);
        return;
    }
    m_status = status;
    // What an interim head set is forgotten here, so its fields cannot frame or describe the final
    // reply.
    m_fields.clear();
    m_chunked = false;
    m_transferCoded = false;
    m_hasLength = false;
    m_step = Step::Field;
}

// A field of the head; an empty line ends it. A line folded onto the one
// before (obsolete, RFC 9112 5.2) continues that field's value.
void HttpReplyParser::onField()
{
    if (m_line.isEmpty()) {
        endHead();
        return;
    }
    if ((m_line[0] == ' ' || m_line[0] == '\t') && !m_fields.isEmpty()) {
        m_fields.last().second += ' ' + m_line.trimmed();
        return;
    }
    const qsizetype colon = m_line.indexOf(':');
    if (colon <= 0)
        return;
    const QByteArray name = m_line.left(colon).trimmed();
    const QByteArray value = m_line.mid(colon + 1).trimmed();
    m_fields.append({name, value});
    if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
        const quint64 length = value.toULongLong();
        // A repeated length passes only when equal: 5 and 5 is read as 5, 5 and 6 leaves the
        // body's end in doubt.
        if (!isDigits(value) || value.size() > 13 || length > kLargestLength || (m_hasLength && length != m_length)) {
            fail(Failure::Malformed);
            return;
        }
        m_length = length;
        m_hasLength = true;
    } else if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
        // Codings add up over the fields; the body is chunked when that is the last.
        m_transferCoded = true;
        // "gzip, chunked" is chunked, "chunked, gzip" is not and runs to the close; a later field
        // overrides an earlier one.
        m_chunked = value.toLower().split(',').last().trimmed() == "chunked";
    }
}

void HttpReplyParser::endHead()
{
    m_headSize = 0;
    if (m_status < 200) {
        m_step = Step::StatusLine;
        return;
    }
    // Tested before the framing fields, as a 304 may carry the Content-Length of a body that is
    // not sent.
    if (m_bodiless || m_status == 204 || m_status == 304) {
        m_step = Step::Done;
    } else if (m_chunked) {
        m_step = Step::ChunkSize;
    } else if (m_hasLength && !m_transferCoded) {
        m_left = m_length;
        // An empty body is done at once: takeBody() runs only when more data comes, and none may.
        m_step = m_length == 0 ? Step::Done : Step::Length;
    } else {
        m_step = Step::ToClose;
    }
}

// "1a2b;ext": the size of the next chunk; 0 for the last, which the
// trailer fields and a blank line follow.
void HttpReplyParser::onChunkSize()
{
    const qsizetype semicolon = m_line.indexOf(';');
    const QByteArray digits = m_line.left(semicolon < 0 ? m_line.size() : semicolon).trimmed();
    // Ten hex digits stay below 2^40, so the conversion cannot overflow, and a sign or "0x" is
    // turned away. "1a2b;ext" gives 6699.
    const bool hex = !digits.isEmpty() && digits.size() <= 10 &&
        std::all_of(digits.begin(), digits.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    bool ok = false;
    const quint64 size = hex ? digits.toULongLong(&ok, 16) : 0;
    if (!ok) {
        fail(Failure::Malformed);
        return;
    }
    m_left = size;
    m_step = size == 0 ? Step::Trailer : Step::ChunkData;
}

void HttpReplyParser::fail(Failure failure)
{
    m_failure = failure;
    m_step = Step::Failed;
}

} // namespace tw
