// Who gets a password: each connection answers its own challenges, and a
// password once accepted by a server is never sent again on its own.
// Against scripted replies of tests/peers/dav-stub.py.
#include "platform/net/URLConnection.h"
#include "webdav/DAVStub.h"

#include <QEventLoop>
#include <QJsonArray>

#include <gtest/gtest.h>

namespace tw {
namespace {

// Answers the first challenge with its credential (or refuses it), refuses
// the next, and waits for the end.
struct Answering : URLConnectionDelegate {
    std::optional<URLCredential> credential;
    int challenges = 0;
    int status = 0;
    std::optional<Error> failure;
    QEventLoop loop;

    void didReceiveResponse(URLConnection &, const URLResponse &response) override { status = response.statusCode; }
    void didFinishLoading(URLConnection &) override { loop.quit(); }
    void didFailWithError(URLConnection &, const Error &error) override
    {
        failure = error;
        loop.quit();
    }
    std::optional<URLCredential> didReceiveAuthenticationChallenge(URLConnection &,
                                                                   const URLAuthenticationChallenge &challenge) override
    {
        ++challenges;
        return challenge.previousFailureCount == 0 ? credential : std::nullopt;
    }
};

// The Authorization fields of the requests logged since from.
QStringList authorizations(const test::DAVStub &stub, qsizetype from)
{
    QStringList out;
    const QList<QJsonObject> requests = stub.requests();
    for (qsizetype i = from; i < requests.size(); ++i)
        for (const QJsonValue header : requests[i]["headers"].toArray())
            if (header.toArray()[0].toString().toLower() == "authorization")
                out << header.toArray()[1].toString();
    return out;
}

TEST(SignIn, EachConnectionAnswersItsOwnChallenges)
{
    test::DAVStub stub;
    ASSERT_TRUE(stub.started()) << stub.error().toStdString();
    stub.route("/private/", 200, {"inside"}, {}, "ann:secret");
    const QUrl url(stub.url("/private/"));
    const URLCredential ann{"ann", "secret", url.host(), url.port()};
    const QString annHeader = "Basic " + QByteArray("ann:secret").toBase64();

    struct Case {
        const char *what;
        std::optional<URLCredential> credential;
        bool accepted;
        QStringList sent;
        int challenges = 1;
    };
    for (const Case &c : {
             Case{"the right password", ann, true, {annHeader}},
             Case{"no password", std::nullopt, false, {}},
             Case{"another password",
                  URLCredential{"bob", "other", url.host(), url.port()},
                  false,
                  {"Basic " + QByteArray("bob:other").toBase64()},
                  2},
             Case{"the right password again", ann, true, {annHeader}},
         }) {
        SCOPED_TRACE(c.what);
        const qsizetype before = stub.requests().size();
        Answering delegate;
        delegate.credential = c.credential;
        URLRequest request;
        request.url = url;
        URLConnection connection(request, &delegate);
        delegate.loop.exec();
        EXPECT_EQ(delegate.challenges, c.challenges);
        EXPECT_EQ(!delegate.failure, c.accepted);
        EXPECT_EQ(authorizations(stub, before), c.sent);
    }
}

} // namespace
} // namespace tw
