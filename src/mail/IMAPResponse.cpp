/*
 * Collects IMAP replies from a device and parses them into nested values. In IMAPReader,
 * readResponse builds one response from lines and the literals they announce, and fill() supplies
 * the buffer both are read from, under a deadline. startReply sets that deadline and resets the
 * credit that extends it, so it belongs before each reply. IMAPParser works on bytes that are
 * already complete, and fetchItem picks one item out of the values it returns.
 */
#include "mail/IMAPResponse.h"

#include <QAbstractSocket>
#include <QElapsedTimer>

#include <algorithm>

namespace tw {

namespace {

// Recursive descent over one view. The position moves forward only and is shared by all levels, as
// is the value count, so the limit holds for the whole reply and not for each list. The bytes are
// not owned and must outlive the parser.
class Parser {
public:
    explicit Parser(QByteArrayView s) : m_s(s) {}

    bool values(QList<IMAPValue> &out, int depth, bool inList)
    {
        if (depth > IMAPParser::kMaxDepth)
            return false;
        for (;;) {
            while (m_i < m_s.size() && m_s[m_i] == ' ')
                ++m_i;
            // The line end finishes the top level successfully, and what follows it is not parsed.
            // Inside a list it means the closing parenthesis is missing, which is an error.
            if (m_i >= m_s.size() || m_s[m_i] == '\r' || m_s[m_i] == '\n')
                return !inList;
            const char c = m_s[m_i];
            if (c == ')') {
                ++m_i;
                // A closing parenthesis ends a list, but is an error at the top level.
                return inList;
            }
            if (++m_count > IMAPParser::kMaxValues)
                return false;
            IMAPValue v;
            if (c == '(') {
                ++m_i;
                v.kind = IMAPValue::Kind::List;
                if (!values(v.items, depth + 1, true))
                    return false;
            } else if (c == '"') {
                if (!quoted(v))
                    return false;
            } else if (c == '{') {
                if (!literal(v))
                    return false;
            } else {
                // The character here is no space, parenthesis or line end, so atom() takes at
                // least one byte and the loop moves on.
                atom(v);
            }
            out.append(std::move(v));
        }
    }

private:
    bool quoted(IMAPValue &v)
    {
        v.kind = IMAPValue::Kind::String;
        for (++m_i; m_i < m_s.size(); ++m_i) {
            char c = m_s[m_i];
            if (c == '"') {
                ++m_i;
                return true;
            }
            if (c == '\r' || c == '\n')
                return false;
            // The character after a backslash is taken as it stands, so an escaped quote does not
            // end the string.
            if (c == '\\' && m_i + 1 < m_s.size())
                c = m_s[++m_i];
            v.text.append(c);
        }
        return false;
    }

    bool literal(IMAPValue &v)
    {
        const qsizetype close = m_s.indexOf('}', m_i);
        if (close < 0 || close + 2 >= m_s.size() + 1)
            return false;
        bool ok = false;
        QByteArrayView digits = m_s.sliced(m_i + 1, close - m_i - 1);
        if (digits.endsWith('+'))
            digits.chop(1);
        const qint64 n = digits.toLongLong(&ok);
        const qsizetype start = close + 3;
        // The number is compared with the bytes left rather than added to start, so a huge count
        // cannot overflow. For "{5}", CR, LF, "hello" at position 0, close is 2, start is 5 and
        // m_i ends at 10.
        if (!ok || n < 0 || close + 2 >= m_s.size() || m_s[close + 1] != '\r' || m_s[close + 2] != '\n' || n > m_s.size() - start)
            return false;
        v.kind = IMAPValue::Kind::String;
        v.text = m_s.sliced(start, qsizetype(n)).toByteArray();
        m_i = start + qsizetype(n);
        return true;
    }

    void atom(IMAPValue &v)
    {
        const qsizetype start = m_i;
        // Spaces and parentheses inside brackets belong to the atom, so BODY[HEADER.FIELDS (FROM
        // TO)] stays one value. A line end stops it even there.
        int bracket = 0;
        for (; m_i < m_s.size(); ++m_i) {
            const char c = m_s[m_i];
            if (c == '[')
                ++bracket;
            else if (c == ']' && bracket)
                --bracket;
            else if (!bracket && (c == ' ' || c == '(' || c == ')' || c == '\r' || c == '\n'))
                break;
            else if (c == '\r' || c == '\n')
                break;
        }
        v.text = m_s.sliced(start, m_i - start).toByteArray();
        // Unquoted NIL becomes its own kind with no text; a quoted "NIL" goes through quoted() and
        // remains a string.
        v.kind = v.text.compare("NIL", Qt::CaseInsensitive) == 0 ? IMAPValue::Kind::Nil : IMAPValue::Kind::Atom;
        if (v.kind == IMAPValue::Kind::Nil)
            v.text.clear();
    }

    QByteArrayView m_s;
    qsizetype m_i = 0;
    qsizetype m_count = 0;
};

} // namespace

bool IMAPValue::isAtom(const char *word) const { return kind == Kind::Atom && text.compare(word, Qt::CaseInsensitive) == 0; }

const IMAPValue &IMAPValue::at(qsizetype i) const
{
    // An index out of range gives this shared value, so callers can chain at() without checking
    // sizes first.
    static const IMAPValue nil;
    return i >= 0 && i < items.size() ? items[i] : nil;
}

std::optional<QList<IMAPValue>> IMAPParser::parse(QByteArrayView response)
{
    QList<IMAPValue> out;
    Parser p(response);
    if (!p.values(out, 0, false))
        return std::nullopt;
    return out;
}

const IMAPValue *IMAPParser::fetchItem(const QList<IMAPValue> &response, const char *name)
{
    // * <n> FETCH (name value name value ...)
    if (response.size() < 4 || !response[2].isAtom("FETCH") || !response[3].isList())
        return nullptr;
    // Stepping by two compares names alone, so a value that happens to spell the name is not
    // mistaken for it. The pointer returned leads into response and is valid as long as that list
    // is unchanged.
    const QList<IMAPValue> &items = response[3].items;
    for (qsizetype i = 0; i + 1 < items.size(); i += 2)
        if (items[i].isAtom(name))
            return &items[i + 1];
    return nullptr;
}

qint64 announcedLiteral(QByteArrayView line)
{
    if (line.endsWith("\r\n"))
        line.chop(2);
    if (!line.endsWith('}'))
        return -1;
    const qsizetype open = line.lastIndexOf('{');
    if (open < 0)
        return -1;
    // In "{342}" open is 0 and the size 5, so 5 - 0 - 2 leaves the three digits.
    QByteArrayView digits = line.sliced(open + 1, line.size() - open - 2);
    if (digits.endsWith('+'))
        digits.chop(1);
    bool ok = false;
    const qint64 n = digits.toLongLong(&ok);
    // Eighteen digits always fit a qint64. -1 means that the line announces no literal.
    return ok && n >= 0 && !digits.isEmpty() && digits.size() <= 18 ? n : -1;
}

void IMAPReader::startReply()
{
    m_deadline.setRemainingTime(m_timeoutMs);
    m_credit = 0;
}

IMAPReader::Status IMAPReader::fill()
{
    if (m_pos > 0 && m_pos == m_buffer.size()) {
        m_buffer.clear();
        m_pos = 0;
    }
    // What has arrived, at most 256 KB: a read of a fixed size allocates all
    // of it, however little came.
    const auto readArrived = [this] { return m_device->read(std::min<qint64>(m_device->bytesAvailable(), 256 * 1024)); };
    // Bytes that have already arrived are taken before any waiting, and even after the deadline,
    // which is checked only when there is nothing to read.
    QByteArray more = readArrived();
    if (more.isEmpty()) {
        if (m_deadline.hasExpired() && m_timeoutMs > 0)
            return Status::Silent;
        if (!m_device->waitForReadyRead(int(std::min<qint64>(m_deadline.remainingTime(), m_timeoutMs)))) {
            // For a device that is no socket, a failed wait without bytes counts as Silent. A
            // socket is Silent on a timeout and otherwise Closed.
            auto *socket = qobject_cast<QAbstractSocket *>(m_device);
            if (socket && socket->state() != QAbstractSocket::ConnectedState)
                return Status::Closed;
            more = readArrived(); // the wait may return late bytes with an error
            if (more.isEmpty())
                return socket && socket->error() == QAbstractSocket::SocketTimeoutError ? Status::Silent
                    : socket                                                            ? Status::Closed
                                                                                        : Status::Silent;
        } else {
            more = readArrived();
        }
    }
    m_credit += more.size();
    // Each ReplyCreditBytes received buys another m_timeoutMs, and the remainder is carried over.
    // A long reply that keeps flowing may thus outlast the first deadline, while a trickle does
    // not.
    for (; m_credit >= ReplyCreditBytes; m_credit -= ReplyCreditBytes)
        m_deadline.setRemainingTime(m_deadline.remainingTime() + m_timeoutMs);
    if (m_pos > 0) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
    m_buffer.append(more);
    return Status::Ok;
}

IMAPReader::Status IMAPReader::readLine(QByteArray &line)
{
    qsizetype searched = m_pos;
    for (;;) {
        const qsizetype lf = m_buffer.indexOf('\n', searched);
        if (lf >= 0) {
            if (lf + 1 - m_pos > kMaxLine)
                return Status::TooLarge;
            // The line is added to what the caller passed in, line feed included; readResponse
            // relies on this to build up its response.
            line.append(QByteArrayView(m_buffer).sliced(m_pos, lf + 1 - m_pos));
            m_pos = lf + 1;
            return Status::Ok;
        }
        // The limit also holds for a line still without its end, or the buffer would grow for as
        // long as bytes arrive.
        if (m_buffer.size() - m_pos > kMaxLine)
            return Status::TooLarge;
        searched = m_buffer.size();
        const qsizetype before = m_pos;
        if (Status s = fill(); s != Status::Ok)
            return s;
        // With 120 bytes buffered and m_pos at 100, searched drops from 120 to 20, the first new
        // byte, so nothing is scanned twice.
        searched -= before - m_pos; // fill() moves the unread bytes to the front
    }
}

IMAPReader::Status IMAPReader::readResponse(QByteArray &response, LiteralStream *stream)
{
    response.clear();
    for (;;) {
        const qsizetype lineStart = response.size();
        if (Status s = readLine(response); s != Status::Ok)
            return s;
        // Only the newest line is examined, so literal bytes that look like an announcement are
        // not taken for one.
        const qint64 n = announcedLiteral(QByteArrayView(response).sliced(lineStart));
        if (n < 0)
            return Status::Ok;
        const bool streamed = stream && stream->wants(response, n);
        // kMaxLiteral bounds what is held in memory; a literal that the stream wants may be
        // larger.
        if (!streamed && n > kMaxLiteral)
            return Status::TooLarge;
        if (streamed) {
            // The response keeps an empty literal in the place of the streamed one.
            const qsizetype open = response.lastIndexOf('{');
            // "BODY[] {342}" becomes "BODY[] {0}", so the item keeps a value and the name and
            // value pairs stay in step for fetchItem.
            response.truncate(open);
            response.append("{0}\r\n");
        }
        qint64 left = n;
        while (left > 0) {
            if (m_pos == m_buffer.size())
                if (Status s = fill(); s != Status::Ok)
                    return s;
            const qsizetype take = qsizetype(std::min<qint64>(left, m_buffer.size() - m_pos));
            const QByteArrayView piece = QByteArrayView(m_buffer).sliced(m_pos, take);
            if (streamed) {
                // The rest of the literal stays unread after this failure, so the reader is then
                // in the middle of a response.
                if (!stream->write(piece))
                    return Status::StreamFailed;
            } else {
                response.append(piece);
            }
            m_pos += take;
            left -= take;
        }
    }
}

} // namespace tw
