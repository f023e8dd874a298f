/*
 * Drives an HttpReplyParser with bytes from the caller's read function until one reply is whole,
 * has failed or has run out of time. Each turn of the loop first looks at the parser's verdict,
 * then at the time left, and only then reads again. Data and a closed connection both go through
 * the parser, so the exits for them stand in one place.
 */
#include "engine/encoders/pdf/HttpReply.h"

#include "platform/net/HttpReplyParser.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tw {

QString HttpReadResult::failureText(int limitMs) const
{
    // A closed outcome carries no failure value, so it is answered before the switch.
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

namespace {

HttpReadResult::Failure failureOf(HttpReplyParser::Failure failure)
{
    switch (failure) {
    case HttpReplyParser::Failure::NotHttp:
        return HttpReadResult::NotHttp;
    case HttpReplyParser::Failure::Malformed:
        return HttpReadResult::Malformed;
    default:
        return HttpReadResult::CutShort;
    }
}

} // namespace

HttpReadResult HttpReplyReader::read(qsizetype capacity)
{
    // A steady clock keeps the limit unmoved when the system time is changed.
    const auto start = std::chrono::steady_clock::now();
    HttpReplyParser parser;
    HttpReadResult result;
    const auto failed = [&](HttpReadResult::Failure failure, int error = 0) {
        result.failure = failure;
        result.error = error;
        return result;
    };
    for (;;) {
        if (parser.state() != HttpReplyParser::State::Head)
            result.status = parser.status();
        if (parser.state() == HttpReplyParser::State::Done) {
            result.outcome = HttpReadResult::Reply;
            return result;
        }
        // Must stand before the Failed test, because failureOf would turn this case into CutShort.
        if (parser.failure() == HttpReplyParser::Failure::Closed) {
            result.outcome = HttpReadResult::Closed;
            return result;
        }
        if (parser.state() == HttpReplyParser::State::Failed)
            return failed(failureOf(parser.failure()));
        // Rounded down to whole milliseconds, so under 1 ms left counts as timed out. A reply
        // completed by the last read was already returned above, even if it came late.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(m_limit - (std::chrono::steady_clock::now() - start));
        if (left.count() <= 0)
            return failed(HttpReadResult::TimedOut);
        char buffer[16384];
        const long n = m_readSome(buffer, sizeof buffer, int(std::min<long long>(left.count(), 1 << 30)));
        if (n > 0) {
            parser.feed(QByteArrayView(buffer, std::min<long>(n, long(sizeof buffer))), result.body);
            // Cut after every feed, so the body never grows by more than one feed past the
            // capacity; a negative capacity keeps nothing.
            if (result.body.size() > capacity)
                result.body.truncate(std::max<qsizetype>(capacity, 0));
            continue;
        }
        // Read at once, before another call can change errno. It means something only when n is
        // negative.
        const int error = errno;
        // A peer that closed with data of ours unread reset the connection.
        if (n == 0 || error == ECONNRESET) {
            result.reset = n < 0;
            parser.close(result.reset);
            continue;
        }
        return failed(error == ETIMEDOUT || error == EAGAIN || error == EWOULDBLOCK ? HttpReadResult::TimedOut
                                                                                    : HttpReadResult::ReadError,
                      error);
    }
}

} // namespace tw
