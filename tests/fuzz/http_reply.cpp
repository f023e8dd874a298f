// HTTP/1.1 replies as the network brings them to a GET: read in pieces (the
// first byte sets their size and whether the reply is to a HEAD request),
// then closed; the challenges of its WWW-Authenticate fields and our answer
// to the one we choose.
#include "FuzzSupport.h"

#include "platform/net/HttpAuthentication.h"
#include "platform/net/HttpReplyParser.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using tw::fuzz::check;
    using State = tw::HttpReplyParser::State;
    if (size < 1)
        return 0;
    const qsizetype piece = qsizetype(data[0] & 0x7f) * 16 + 1;
    const QByteArray input = tw::fuzz::bytes(data + 1, size - 1);
    tw::HttpReplyParser parser((data[0] & 0x80) != 0);
    QByteArray body;
    for (qsizetype at = 0; at < input.size(); at += piece)
        parser.feed(QByteArrayView(input).sliced(at, std::min(piece, input.size() - at)), body);
    check(quint64(body.size()) == parser.bodyRead());
    const bool whole = parser.state() == State::Done;
    parser.close();
    check(parser.state() == State::Done || parser.state() == State::Failed);
    if (parser.state() == State::Done && parser.contentLength() >= 0 && !whole)
        check(false); // a body with a length never ends by the close
    if (parser.state() == State::Done && parser.contentLength() > 0 && parser.status() >= 200 && parser.status() != 204 &&
        parser.status() != 304 && (data[0] & 0x80) == 0)
        check(quint64(parser.contentLength()) == parser.bodyRead());

    QList<QByteArray> challenges;
    for (const auto &[name, value] : parser.fields())
        if (name.compare("WWW-Authenticate", Qt::CaseInsensitive) == 0)
            challenges << value;
    if (const std::optional<tw::HttpChallenge> chosen = tw::chosenChallenge(tw::parseChallenges(challenges))) {
        const QByteArray answer = tw::authorization(*chosen, QStringLiteral("user"), QStringLiteral("pass"), "GET", "/", "00");
        check(answer.startsWith(chosen->scheme == "digest" ? "Digest username=\"user\"" : "Basic "));
    }
    return 0;
}
