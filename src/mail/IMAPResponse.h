#pragma once
// IMAP replies as bytes and values. IMAPReader reads one response at a time
// from a socket: a line and the {n} literals it announces, bounded (a line
// 64 KiB, a literal kept in memory 64 MiB, a reply by its deadline); a
// literal that a LiteralStream takes goes there in pieces instead and stays
// out of the response text.
// IMAPParser turns one response into values: atoms, quoted strings with
// their escapes, literals, NIL and parenthesised lists (depth 32).
#include <QByteArray>
#include <QDeadlineTimer>
#include <QIODevice>
#include <QList>
#include <optional>

namespace tw {

struct IMAPValue {
    enum class Kind { Atom, String, Nil, List };
    Kind kind = Kind::Nil;
    QByteArray text; // atoms and strings
    QList<IMAPValue> items; // lists

    bool isList() const { return kind == Kind::List; }
    bool isNil() const { return kind == Kind::Nil; }
    bool isText() const { return kind == Kind::Atom || kind == Kind::String; }
    // Atom compared without regard to case.
    bool isAtom(const char *word) const;
    // The i-th item, or NIL past the end.
    const IMAPValue &at(qsizetype i) const;
};

class IMAPParser {
public:
    static constexpr int kMaxDepth = 32;
    static constexpr qsizetype kMaxValues = 200000;
    // The values of one response (its final CRLF optional); empty when malformed.
    static std::optional<QList<IMAPValue>> parse(QByteArrayView response);
    // The value that follows the item named `name` inside a FETCH response's list.
    static const IMAPValue *fetchItem(const QList<IMAPValue> &response, const char *name);
};

// Receives a literal that should not be kept in memory (an attachment).
class LiteralStream {
public:
    virtual ~LiteralStream() = default;
    // Whether to take the literal of `size` bytes announced at the end of `prefix`.
    virtual bool wants(QByteArrayView prefix, qint64 size) = 0;
    virtual bool write(QByteArrayView piece) = 0;
};

class IMAPReader {
public:
    static constexpr qsizetype kMaxLine = 64 * 1024;
    static constexpr qint64 kMaxLiteral = 64LL * 1024 * 1024;
    enum class Status { Ok, Silent, Closed, TooLarge, StreamFailed };

    // Each reply must come within the silence limit, counted from its
    // request, and moved on by the limit again for every ReplyCreditBytes
    // that arrive: a reply that flows (a large attachment) keeps going, one
    // that trickles ends at its deadline.
    static constexpr qint64 ReplyCreditBytes = 64 * 1024;

    IMAPReader(QIODevice *device, int timeoutMs) : m_device(device), m_timeoutMs(timeoutMs) { startReply(); }
    void setTimeout(int ms) { m_timeoutMs = ms; }
    // Starts the deadline of the next reply (at its request).
    void startReply();
    // One whole response, CRLF included, literals inline as "{n}\r\n<n bytes>".
    Status readResponse(QByteArray &response, LiteralStream *stream = nullptr);
    // Bytes that arrived but were not read yet (must be none before STARTTLS).
    qsizetype buffered() const { return m_buffer.size() - m_pos; }

private:
    Status fill(); // waits for more bytes, at most until the reply's deadline
    Status readLine(QByteArray &line);

    QIODevice *m_device;
    int m_timeoutMs;
    QDeadlineTimer m_deadline;
    qint64 m_credit = 0; // bytes of this reply not yet turned into more time
    QByteArray m_buffer;
    qsizetype m_pos = 0;
};

// The literal size announced at the end of a line ("{n}" or "{n+}"), or -1.
qint64 announcedLiteral(QByteArrayView line);

} // namespace tw
