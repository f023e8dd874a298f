#pragma once
// Reads one HTTP/1.x reply from a connection: the status line, the head up
// to its blank line, and a body framed by Content-Length or chunked
// transfer coding, or else ended by the peer's close (RFC 9112, 6.3: the
// connection is then done with). Interim replies (1xx) before it, asked for or not, are
// read past: they have no body. Everything is bounded: each head by
// HeadLimit, the body kept by the caller's capacity (the rest is read and
// dropped), the whole reply by a time limit counted from the read's start,
// which no read waits past. Bytes that cannot begin a status line
// ("HTTP/1.x NNN") fail the read as soon as they arrive.
#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>

namespace tw {

// One receive of at most capacity bytes, waiting at most waitMs for data:
// the count, 0 when the peer closed, negative on an error or a time-out
// (errno ETIMEDOUT for a time-out, ECONNRESET for a reset, which the reader
// takes as a close, else the error's).
using ReadSome = std::function<long(char *buffer, size_t capacity, int waitMs)>;

struct HttpReadResult {
    enum Outcome {
        Reply, // a whole reply
        Closed, // the peer closed (or reset) the connection before any byte of a reply came
        Failed, // no whole reply: `failure` says why
    };
    enum Failure {
        NoFailure,
        TimedOut, // the time limit passed, or a read's time-out
        NotHttp, // bytes that cannot begin an HTTP/1.x status line
        Malformed, // a head or chunk that breaks HTTP's framing
        CutShort, // the peer closed inside the reply (a body shorter than its length)
        ReadError, // a read failed: `error` holds its errno
    };
    Outcome outcome = Failed;
    Failure failure = NoFailure;
    int error = 0;
    bool reset = false; // the peer ended the connection with a reset, not a close
    int status = 0; // the HTTP status code of a reply
    QByteArray body; // at most the capacity asked for

    bool isReply() const { return outcome == Reply; }
    // What happened to a read that brought no reply, in words that follow
    // the peer's name ("it closed the connection before the end of its
    // reply"); limitMs is the time limit the read had.
    QString failureText(int limitMs) const;
};

class HttpReplyReader {
public:
    static constexpr qsizetype HeadLimit = 16384;
    static constexpr qsizetype ChunkLineLimit = 1024;

    HttpReplyReader(ReadSome readSome, std::chrono::milliseconds limit) : m_readSome(std::move(readSome)), m_limit(limit) {}

    HttpReadResult read(qsizetype capacity);

private:
    enum class Fill { Data, Closed, Failed };
    // Reads more into m_pending; a failure keeps why.
    Fill fill();
    // Keeps why the read fails; Fill::Failed.
    Fill fail(HttpReadResult::Failure failure, int error = 0);
    // Takes one reply head, its blank line left out, from m_pending
    // (reading more as needed); Closed only when the peer closed before any
    // byte of it came.
    Fill takeHead(QByteArray &head);
    // Takes a line ending in CR LF from m_pending (reading more as needed).
    Fill takeLine(QByteArray &line, qsizetype limit);
    // Passes count body bytes into body (up to capacity), dropping the rest.
    Fill takeBody(quint64 count, QByteArray &body, qsizetype capacity);
    Fill readChunked(QByteArray &body, qsizetype capacity);
    // Passes what comes until the peer closes into body (up to capacity);
    // a reset cuts the body short.
    Fill takeToClose(QByteArray &body, qsizetype capacity);

    ReadSome m_readSome;
    std::chrono::milliseconds m_limit;
    std::chrono::steady_clock::time_point m_start;
    QByteArray m_pending;
    HttpReadResult::Failure m_failure = HttpReadResult::NoFailure;
    int m_error = 0;
    bool m_reset = false;
};

} // namespace tw
