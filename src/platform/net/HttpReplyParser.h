#pragma once
// One HTTP/1.x reply read from the bytes of its connection as they come
// (RFC 9112): the status line, the head up to its blank line, and a body
// framed by Content-Length or chunked transfer coding, or else ended by the
// peer's close (6.3). Interim replies (1xx) before it, asked for or not, are
// read past: they have no body. A close inside the head or inside a framed
// body cuts the reply short, whatever the framing, so a body is whole only
// when its framing says it ended. Heads are bounded by HeadLimit, chunk and
// trailer lines by ChunkLineLimit; bytes that cannot begin a status line
// ("HTTP/1.x NNN") fail the reply as soon as they arrive.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>

namespace tw {

class HttpReplyParser {
public:
    static constexpr qsizetype HeadLimit = 16384;
    static constexpr qsizetype ChunkLineLimit = 1024;

    enum class State { Head, Body, Done, Failed };
    enum class Failure {
        None,
        Closed, // the peer closed before any byte of a reply came
        NotHttp, // bytes that cannot begin an HTTP/1.x status line
        Malformed, // a head or chunk that breaks HTTP's framing
        CutShort, // the peer closed inside the reply, or reset it inside a body ended by the close
    };

    // bodiless: the reply to a HEAD request, whose fields describe a body
    // that is not sent.
    explicit HttpReplyParser(bool bodiless = false) : m_bodiless(bodiless) {}

    // Reads what came; the body's bytes among them are appended to body.
    // Bytes past the reply's end are left unread.
    void feed(QByteArrayView data, QByteArray &body);
    // The peer closed the connection, with a reset when reset is set: a body
    // that runs to the close ends, unless a reset may have lost its end.
    void close(bool reset = false);

    State state() const;
    Failure failure() const { return m_failure; }
    // Of the final reply, once its head is read.
    int status() const { return m_status; }
    const QList<QPair<QByteArray, QByteArray>> &fields() const { return m_fields; }
    bool isChunked() const { return m_chunked; }
    // The Content-Length, or -1 when none frames the body.
    qint64 contentLength() const { return m_hasLength && !m_transferCoded ? qint64(m_length) : -1; }
    quint64 bodyRead() const { return m_bodyRead; }

private:
    enum class Step { StatusLine, Field, ChunkSize, ChunkData, ChunkEnd, Trailer, Length, ToClose, Done, Failed };

    // Gathers a line into m_line; the count of data taken, and whether the
    // line's end came.
    qsizetype takeLine(QByteArrayView data, bool &whole);
    qsizetype takeBody(QByteArrayView data, QByteArray &body);
    void onLine();
    void onStatusLine();
    void onField();
    void endHead();
    void onChunkSize();
    void fail(Failure failure);

    bool m_bodiless;
    Step m_step = Step::StatusLine;
    Failure m_failure = Failure::None;
    bool m_begun = false; // a byte of a reply came
    QByteArray m_line;
    qsizetype m_headSize = 0;
    int m_status = 0;
    QList<QPair<QByteArray, QByteArray>> m_fields;
    bool m_chunked = false;
    bool m_transferCoded = false; // a Transfer-Encoding came: its codings frame the body, not a length
    bool m_hasLength = false;
    quint64 m_length = 0;
    quint64 m_left = 0; // of the framed body or the current chunk
    quint64 m_bodyRead = 0;
};

} // namespace tw
