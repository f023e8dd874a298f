// The HTTP/1.1 reply read as it comes (framing, fields) and the answers to a
// server's challenges. How the engine's reader stands on the same parser is
// in tests/engine/PdfIppMessageTest.cpp.
#include "platform/net/HttpAuthentication.h"
#include "platform/net/HttpReplyParser.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

using State = HttpReplyParser::State;
using Failure = HttpReplyParser::Failure;

// Feeds the pieces, then closes when asked.
struct Parsed {
    // Keeps its state from piece to piece, so a size line, chunk or head may be split anywhere
    // between two feeds.
    HttpReplyParser parser;
    QByteArray body;
    // bodiless tells the parser that the reply answers a HEAD request, which the reply itself does
    // not show.
    Parsed(const QList<QByteArray> &pieces, bool close, bool bodiless = false) : parser(bodiless)
    {
        // feed adds to body, so after the last piece it holds the whole decoded content, without
        // chunk sizes or line ends.
        for (const QByteArray &piece : pieces)
            parser.feed(piece, body);
        // With no pieces the close is the first thing the parser meets, which gives Closed and not
        // CutShort.
        if (close)
            parser.close();
    }
};

// Only the framing ends a body: the close ends one the framing leaves to
// it, and cuts any other, the chunked one included.
TEST(HttpReplyParser, OnlyTheFramingEndsABody)
{
    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    const struct {
        const char *what;
        QList<QByteArray> pieces;
        // False in rows that must reach their state from the bytes alone; true where the close
        // itself is under test.
        bool close;
        // Body means that the parser still waits: without a length or chunks, only the close can
        // turn it into Done.
        State state;
        // CutShort is a close before the promised end, as with length 4 and only "ok" received.
        // Malformed is a reply that breaks the syntax, and needs no close.
        Failure failure;
        // What was decoded up to the end or the failure. In the first row the size 4 spans two
        // pieces, "ab" and "cd", and the zero chunk with its blank line ends it: "abcd". A failure
        // keeps the bytes already handed out.
        QByteArray body;
    } cases[] = {
        {"chunked, whole",
         {ok + "Transfer-Encoding: chunked\r\n\r\n4\r\nab", "cd\r\n0\r\n\r\n"},
         false,
         State::Done,
         Failure::None,
         "abcd"},
        {"chunked, cut by the close after a whole chunk",
         {ok + "Transfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n"},
         true,
         State::Failed,
         Failure::CutShort,
         "abcd"},
        {"chunked, closed inside the trailer, after the last chunk",
         {ok + "Transfer-Encoding: chunked\r\n\r\n0\r\nX-A: 1\r\n"},
         true,
         State::Done,
         Failure::None,
         ""},
        {"chunked over another coding",
         {ok + "Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nz\r\n0\r\n\r\n"},
         false,
         State::Done,
         Failure::None,
         "z"},
        {"a coding other than chunked runs to the close, whatever the length",
         {ok + "Transfer-Encoding: gzip\r\nContent-Length: 1\r\n\r\nzz"},
         true,
         State::Done,
         Failure::None,
         "zz"},
        {"a status of four digits", {"HTTP/1.1 2000 OK\r\n\r\n"}, false, State::Failed, Failure::Malformed, ""},
        {"a length, whole, with bytes after it left unread",
         {ok + "Content-Length: 2\r\n\r\nokEXTRA"},
         false,
         State::Done,
         Failure::None,
         "ok"},
        {"a length, cut", {ok + "Content-Length: 4\r\n\r\nok"}, true, State::Failed, Failure::CutShort, "ok"},
        {"two lengths that differ",
         {ok + "Content-Length: 2\r\nContent-Length: 3\r\n\r\nok"},
         false,
         State::Failed,
         Failure::Malformed,
         ""},
        {"two lengths that agree",
         {ok + "Content-Length: 2\r\nContent-Length: 2\r\n\r\nok"},
         false,
         State::Done,
         Failure::None,
         "ok"},
        {"ended by the close", {ok + "\r\nto the ", "end"}, true, State::Done, Failure::None, "to the end"},
        {"ended by the close, still open", {ok + "\r\nto the "}, false, State::Body, Failure::None, "to the "},
        {"bare line feeds", {"HTTP/1.1 200 OK\nContent-Length: 2\n\nok"}, false, State::Done, Failure::None, "ok"},
        {"a chunk not followed by its line end",
         {ok + "Transfer-Encoding: chunked\r\n\r\n2\r\nokX\r\n"},
         false,
         State::Failed,
         Failure::Malformed,
         "ok"},
        {"a chunk size that is not hex",
         {ok + "Transfer-Encoding: chunked\r\n\r\n-2\r\n"},
         false,
         State::Failed,
         Failure::Malformed,
         ""},
        {"a chunk line past its limit",
         {ok + "Transfer-Encoding: chunked\r\n\r\n" + QByteArray(2000, '1')},
         false,
         State::Failed,
         Failure::Malformed,
         ""},
        {"closed before any byte", {}, true, State::Failed, Failure::Closed, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A new parser for each row, since one that is Done or Failed cannot be used for the next
        // reply.
        Parsed p(c.pieces, c.close);
        EXPECT_EQ(p.parser.state(), c.state);
        EXPECT_EQ(p.parser.failure(), c.failure);
        EXPECT_EQ(p.body, c.body);
    }
}

// A folded line joins its field; a CR or NUL inside a line is a space, so
// that no field can carry a line break into a request of ours.
TEST(HttpReplyParser, TheFinalHeadsFieldsAreKeptAndAFoldedLineJoinsItsField)
{
    // A 100 reply is a whole head of its own; the parser must go on to the next one and drop
    // X-Interim.
    const QByteArray interim = "HTTP/1.1 100 Continue\r\nX-Interim: 1\r\n\r\n";
    // The NUL is added as a one-byte array because a literal converted to QByteArray ends at its
    // first NUL. It becomes a space at the end of the line and is trimmed: "b=2". The CR in the
    // other cookie turns "a=1\rX: 1" into the single value "a=1 X: 1", not a field X.
    const QByteArray final = "HTTP/1.1 401 No\r\nWWW-Authenticate: Basic\r\n realm=\"a\"\r\nSet-Cookie: a=1\rX: 1\r\n"
                             "Set-Cookie: b=2" +
        QByteArray(1, '\0') + "\r\nContent-Length: 0\r\n\r\n";
    Parsed p({interim, final}, false);
    EXPECT_EQ(p.parser.state(), State::Done);
    EXPECT_EQ(p.parser.status(), 401);
    // A list of pairs, since order matters and a repeated name, here Set-Cookie, keeps both its
    // entries.
    const QList<QPair<QByteArray, QByteArray>> fields{
        {"WWW-Authenticate", "Basic realm=\"a\""}, {"Set-Cookie", "a=1 X: 1"}, {"Set-Cookie", "b=2"}, {"Content-Length", "0"}};
    EXPECT_EQ(p.parser.fields(), fields);
    EXPECT_EQ(p.parser.contentLength(), 0);
}

// The reply to HEAD, a 204 and a 304 have no body, whatever their fields say.
TEST(HttpReplyParser, RepliesWithoutABodyEndWithTheirHead)
{
    // Nine bytes are announced and none follow. Without the bodiless flag the parser would wait
    // for them; Done has to come without a close.
    EXPECT_EQ(Parsed({"HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n"}, false, true).parser.state(), State::Done);
    // Here the status alone decides, as bodiless keeps its default of false.
    EXPECT_EQ(Parsed({"HTTP/1.1 304 Not Modified\r\nContent-Length: 9\r\n\r\n"}, false).parser.state(), State::Done);
    EXPECT_EQ(Parsed({"HTTP/1.1 204 No Content\r\nTransfer-Encoding: chunked\r\n\r\n"}, false).parser.state(), State::Done);
}

TEST(HttpAuthentication, ChallengesAreReadWhateverTheirLayout)
{
    // Two header fields hold four challenges. A comma separates parameters as well as challenges,
    // so a new one is recognised by a scheme name followed by a space, and commas inside quotes
    // separate nothing.
    const QList<HttpChallenge> challenges =
        parseChallenges({"Basic realm=\"simple\", Digest realm=\"a, \\\"quoted\\\" realm\", nonce=abc, qop=\"auth,auth-int\"",
                         "Bearer dGVzdA==, Newauth realm=\"apps\", type=1"});
    ASSERT_EQ(challenges.size(), 4);
    // Schemes are given in lower case, so callers can compare them directly.
    EXPECT_EQ(challenges[0].scheme, "basic");
    EXPECT_EQ(challenges[0].realm(), "simple");
    EXPECT_EQ(challenges[1].scheme, "digest");
    // The quotes around the value and the backslashes inside it are gone.
    EXPECT_EQ(challenges[1].realm(), "a, \"quoted\" realm");
    EXPECT_EQ(challenges[1].params.value("nonce"), "abc");
    EXPECT_EQ(challenges[1].params.value("qop"), "auth,auth-int");
    EXPECT_EQ(challenges[2].scheme, "bearer");
    // The text after Bearer is one token that may end in "=", so it must not be taken for a name
    // and value.
    EXPECT_TRUE(challenges[2].params.isEmpty());
    EXPECT_EQ(challenges[3].scheme, "newauth");
    EXPECT_EQ(challenges[3].params.value("type"), "1");
}

// Digest before Basic, SHA-256 before MD5; a Digest we cannot answer
// (another algorithm, or a qop without "auth") is passed over.
TEST(HttpAuthentication, TheStrongestChallengeWeSpeakIsAnswered)
{
    const struct {
        const char *what;
        QByteArray header;
        QByteArray scheme;
        // Empty means that the row does not check the algorithm.
        QByteArray algorithm;
    } cases[] = {
        {"digest first", "Basic realm=r, Digest realm=r, nonce=n", "digest", ""},
        {"SHA-256 first", "Digest realm=r, nonce=n, algorithm=MD5, Digest realm=r, nonce=n, algorithm=SHA-256", "digest",
         "SHA-256"},
        {"an unknown algorithm", "Digest realm=r, nonce=n, algorithm=SHA-512-256, Basic realm=r", "basic", ""},
        {"no qop auth", "Digest realm=r, nonce=n, qop=auth-int, Basic realm=r", "basic", ""},
        {"none we speak", "Bearer realm=r, Negotiate", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<HttpChallenge> chosen = chosenChallenge(parseChallenges({c.header}));
        // No choice compares as an empty scheme, which is what the last row expects.
        EXPECT_EQ(chosen ? chosen->scheme : QByteArray(), c.scheme);
        if (chosen && !c.algorithm.isEmpty()) {
            EXPECT_EQ(chosen->params.value("algorithm"), c.algorithm);
        }
    }
}

// The examples of RFC 7617 2 and RFC 7616 3.9.1.
TEST(HttpAuthentication, AnswersMatchTheStandardsExamples)
{
    // value(0) gives an empty challenge if parsing found none, so the test fails on the answer
    // instead of reading past the list.
    const HttpChallenge basic = parseChallenges({"Basic realm=\"WallyWorld\""}).value(0);
    // Basic encodes only user and password, so method, path and the empty client nonce have no
    // effect.
    EXPECT_EQ(authorization(basic, "Aladdin", "open sesame", "GET", "/", ""), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");

    // %1 stands for the algorithm of each row. The space after the comma in qop must not keep
    // "auth" from being found.
    const QByteArray digest = "Digest realm=\"http-auth@example.org\", qop=\"auth, auth-int\", algorithm=%1, "
                              "nonce=\"7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v\", "
                              "opaque=\"FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS\"";
    // The client nonce goes into the hash, so the expected responses hold only for this fixed
    // value.
    const QByteArray cnonce = "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ";
    const struct {
        QByteArray algorithm;
        QByteArray response;
    } cases[] = {
        {"MD5", "8ca523f5e9506fed4657c9700eebdbec"},
        {"SHA-256", "753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.algorithm.constData());
        // replace changes the array it is called on, so it works on a copy and leaves %1 in place
        // for the next row.
        const HttpChallenge challenge = parseChallenges({QByteArray(digest).replace("%1", c.algorithm)}).value(0);
        const QByteArray answer = authorization(challenge, "Mufasa", "Circle of Life", "GET", "/dir/index.html", cnonce);
        // The response hashes user, realm, password, nonces, count, qop, method and path together,
        // so a mistake in any of them shows here.
        EXPECT_TRUE(answer.contains("response=\"" + c.response + "\"")) << answer.constData();
        // The count is 1, for the first use of this nonce, as eight hex digits; qop and nc go
        // unquoted, cnonce quoted.
        EXPECT_TRUE(answer.contains("qop=auth, nc=00000001, cnonce=\"" + cnonce + "\"")) << answer.constData();
        // The server's opaque value has to come back unchanged.
        EXPECT_TRUE(answer.contains("opaque=\"FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS\"")) << answer.constData();
        EXPECT_TRUE(answer.startsWith("Digest username=\"Mufasa\", realm=\"http-auth@example.org\"")) << answer.constData();
    }
}

} // namespace
} // namespace tw
