#pragma once
// Reads one HTTP/1.x reply from a connection (platform/net/HttpReplyParser.h
// says how it is framed and bounded): the body kept by the caller's capacity
// (the rest is read and dropped), the whole reply by a time limit.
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

// Reads one reply through readSome (the framing is HttpReplyParser's),
// within a time limit counted from the read's start, which no read waits past.
class HttpReplyReader {
public:
    HttpReplyReader(ReadSome readSome, std::chrono::milliseconds limit) : m_readSome(std::move(readSome)), m_limit(limit) {}

    HttpReadResult read(qsizetype capacity);

private:
    ReadSome m_readSome;
    std::chrono::milliseconds m_limit;
};

} // namespace tw
