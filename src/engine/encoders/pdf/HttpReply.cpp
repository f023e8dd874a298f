#include "engine/encoders/pdf/HttpReply.h"

#include <QList>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tw {

namespace {

constexpr quint64 kLargestLength = quint64(1) << 40;

struct Head {
    int status = 0;
    bool chunked = false;
    bool hasLength = false;
    quint64 length = 0;
};

// "HTTP/1.x NNN ..." and the framing headers; false for anything else.
bool parseHead(const QByteArray &head, Head &out)
{
    const QList<QByteArray> lines = head.split('\n');
    const QByteArray status = lines.value(0).trimmed();
    if (!status.startsWith("HTTP/1.") || status.size() < 12 || status[8] != ' ')
        return false;
    bool ok = false;
    out.status = status.mid(9, 3).toInt(&ok);
    if (!ok || out.status < 100)
        return false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            if (value.isEmpty() || value.size() > 13 ||
                !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return false;
            out.length = value.toULongLong();
            out.hasLength = true;
        } else if (name == "transfer-encoding") {
            out.chunked = value.toLower().contains("chunked");
        }
    }
    return !out.hasLength || out.length <= kLargestLength;
}

// Whether the bytes can begin a status line "HTTP/1.x NNN" ('#' a digit).
bool canBeginStatusLine(QByteArrayView bytes)
{
    static constexpr char kPattern[] = "HTTP/1.# ###";
    const qsizetype n = std::min<qsizetype>(bytes.size(), qsizetype(sizeof kPattern) - 1);
    for (qsizetype i = 0; i < n; ++i) {
        const char want = kPattern[i], c = bytes[i];
        if (want == '#' ? (c < '0' || c > '9') : c != want)
            return false;
    }
    return true;
}

// The size of a chunk-size line ("1a2b;ext"); false when it is not one.
bool parseChunkSize(const QByteArray &line, quint64 &size)
{
    const QByteArray digits = line.left(line.indexOf(';') < 0 ? line.size() : line.indexOf(';')).trimmed();
    if (digits.isEmpty() || digits.size() > 10)
        return false;
    bool ok = false;
    size = digits.toULongLong(&ok, 16);
    return ok;
}

} // namespace

QString HttpReadResult::failureText(int limitMs) const
{
    const QString ended = reset ? QStringLiteral("it reset the connection") : QStringLiteral("it closed the connection");
    if (outcome == Closed)
        return ended + QStringLiteral(" without answering the request");
    switch (failure) {
    case TimedOut:
        return QStringLiteral("no whole HTTP reply came within ") + QString::number(limitMs) + QStringLiteral(" ms");
    case NotHttp:
        return QStringLiteral("it answered with bytes that are not an HTTP reply");
    case Malformed:
        return QStringLiteral("it answered with a malformed HTTP reply");
    case CutShort:
        return ended + QStringLiteral(" before the end of its reply");
    case ReadError:
        return QStringLiteral("reading its reply failed: ") + QString::fromLocal8Bit(std::strerror(error));
    default:
        return QString();
    }
}

HttpReadResult HttpReplyReader::read(qsizetype capacity)
{
    m_start = std::chrono::steady_clock::now();
    m_pending.clear();
    m_failure = HttpReadResult::NoFailure;
    m_error = 0;
    m_reset = false;
    HttpReadResult result;
    const auto failed = [&](Fill) {
        result.failure = m_failure;
        result.error = m_error;
        result.reset = m_reset;
        return result;
    };
    // Interim replies (1xx) come before the final one, asked for or not.
    Head head;
    for (bool first = true; first || head.status < 200; first = false) {
        QByteArray text;
        const Fill f = takeHead(text);
        if (f == Fill::Closed && first) {
            result.outcome = HttpReadResult::Closed;
            result.reset = m_reset;
            return result;
        }
        if (f != Fill::Data)
            return failed(f == Fill::Closed ? fail(HttpReadResult::CutShort) : f);
        head = Head();
        if (!parseHead(text, head))
            return failed(fail(HttpReadResult::Malformed));
    }
    result.status = head.status;
    // A peer that closes inside the body cut the reply short: no reply. A
    // reply framed neither way ends its body with the close (RFC 9112,
    // 6.3), but for 204 and 304, which have none.
    const bool noBody = head.status == 204 || head.status == 304;
    const Fill f = head.chunked ? readChunked(result.body, capacity)
        : head.hasLength        ? takeBody(head.length, result.body, capacity)
        : noBody                ? Fill::Data
                                : takeToClose(result.body, capacity);
    if (f != Fill::Data)
        return failed(f == Fill::Closed ? fail(HttpReadResult::CutShort) : f);
    result.outcome = HttpReadResult::Reply;
    return result;
}

HttpReplyReader::Fill HttpReplyReader::takeHead(QByteArray &head)
{
    qsizetype end = -1;
    for (;;) {
        // Bytes of another protocol end the read at once instead of at the time-out.
        if (!canBeginStatusLine(m_pending))
            return fail(HttpReadResult::NotHttp);
        if ((end = m_pending.indexOf("\r\n\r\n")) >= 0)
            break;
        if (m_pending.size() > HeadLimit)
            return fail(HttpReadResult::Malformed);
        const Fill f = fill();
        if (f == Fill::Closed && !m_pending.isEmpty())
            return fail(HttpReadResult::CutShort);
        if (f != Fill::Data)
            return f;
    }
    head = m_pending.left(end);
    m_pending.remove(0, end + 4);
    return Fill::Data;
}

HttpReplyReader::Fill HttpReplyReader::fail(HttpReadResult::Failure failure, int error)
{
    m_failure = failure;
    m_error = error;
    return Fill::Failed;
}

HttpReplyReader::Fill HttpReplyReader::fill()
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(m_limit - (std::chrono::steady_clock::now() - m_start));
    if (left.count() <= 0)
        return fail(HttpReadResult::TimedOut);
    char buffer[16384];
    const long n = m_readSome(buffer, sizeof buffer, int(std::min<long long>(left.count(), 1 << 30)));
    if (n > 0) {
        m_pending.append(buffer, qsizetype(std::min<long>(n, long(sizeof buffer))));
        return Fill::Data;
    }
    const int error = errno;
    // A peer that closed with data of ours unread reset the connection.
    if (n == 0 || error == ECONNRESET) {
        m_reset = n < 0;
        return Fill::Closed;
    }
    return error == ETIMEDOUT || error == EAGAIN || error == EWOULDBLOCK ? fail(HttpReadResult::TimedOut)
                                                                         : fail(HttpReadResult::ReadError, error);
}

HttpReplyReader::Fill HttpReplyReader::takeLine(QByteArray &line, qsizetype limit)
{
    qsizetype end = -1;
    while ((end = m_pending.indexOf("\r\n")) < 0) {
        if (m_pending.size() > limit)
            return fail(HttpReadResult::Malformed);
        if (const Fill f = fill(); f != Fill::Data)
            return f;
    }
    line = m_pending.left(end);
    m_pending.remove(0, end + 2);
    return Fill::Data;
}

HttpReplyReader::Fill HttpReplyReader::takeBody(quint64 count, QByteArray &body, qsizetype capacity)
{
    while (count > 0) {
        if (m_pending.isEmpty()) {
            if (const Fill f = fill(); f != Fill::Data)
                return f;
        }
        const qsizetype take = qsizetype(std::min<quint64>(count, quint64(m_pending.size())));
        const qsizetype keep = std::clamp<qsizetype>(capacity - body.size(), 0, take);
        body.append(m_pending.constData(), keep);
        m_pending.remove(0, take);
        count -= quint64(take);
    }
    return Fill::Data;
}

HttpReplyReader::Fill HttpReplyReader::takeToClose(QByteArray &body, qsizetype capacity)
{
    for (;;) {
        const qsizetype keep = std::clamp<qsizetype>(capacity - body.size(), 0, m_pending.size());
        body.append(m_pending.constData(), keep);
        m_pending.clear();
        const Fill f = fill();
        // A reset may have lost the body's end: only a close ends it.
        if (f == Fill::Closed)
            return m_reset ? fail(HttpReadResult::CutShort) : Fill::Data;
        if (f != Fill::Data)
            return f;
    }
}

HttpReplyReader::Fill HttpReplyReader::readChunked(QByteArray &body, qsizetype capacity)
{
    for (;;) {
        QByteArray line;
        if (const Fill f = takeLine(line, ChunkLineLimit); f != Fill::Data)
            return f;
        quint64 size = 0;
        if (!parseChunkSize(line, size))
            return fail(HttpReadResult::Malformed);
        if (size == 0)
            break;
        if (const Fill f = takeBody(size, body, capacity); f != Fill::Data)
            return f;
        if (const Fill f = takeLine(line, ChunkLineLimit); f != Fill::Data)
            return f;
        if (!line.isEmpty())
            return fail(HttpReadResult::Malformed);
    }
    // Trailer lines up to the blank line that ends the reply.
    for (;;) {
        QByteArray line;
        const Fill f = takeLine(line, ChunkLineLimit);
        if (f != Fill::Data || line.isEmpty())
            return f == Fill::Failed ? Fill::Failed : Fill::Data;
    }
}

} // namespace tw
