// What a GET sends and where it goes, against scripted replies of
// tests/peers/dav-stub.py.
#include "platform/net/URLConnection.h"
#include "webdav/DAVStub.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QNetworkReply>

#include <gtest/gtest.h>

#include <utility>

namespace tw {
namespace {

// Records what a connection reports and leaves the event loop on either ending, so a test can
// check the outcome after get returns.
struct Waiting : URLConnectionDelegate {
    std::optional<Error> failure;
    bool finished = false;
    URLResponse response;
    QByteArray body;
    std::optional<URLCredential> credential;
    QEventLoop loop;

    void didReceiveResponse(URLConnection &, const URLResponse &r) override { response = r; }
    void didReceiveData(URLConnection &, const QByteArray &data) override { body += data; }
    std::optional<URLCredential> didReceiveAuthenticationChallenge(URLConnection &, const URLAuthenticationChallenge &) override
    {
        // Hands the credential out once: a second challenge gets nullopt, so a refused password is
        // not offered again and again.
        return std::exchange(credential, std::nullopt);
    }

    void didFinishLoading(URLConnection &) override
    {
        finished = true;
        loop.quit();
    }
    void didFailWithError(URLConnection &, const Error &error) override
    {
        failure = error;
        loop.quit();
    }
};

void get(const URLRequest &request, Waiting &delegate)
{
    // The connection is a local, so it lives exactly as long as the wait and is gone before the
    // caller looks at the delegate.
    URLConnection connection(request, &delegate);
    delegate.loop.exec();
    // Exactly one of the two endings must have been reported, never both or neither.
    EXPECT_NE(delegate.finished, delegate.failure.has_value());
}

// For tests that only need the outcome: nullopt means the request finished.
std::optional<Error> get(const URLRequest &request)
{
    Waiting delegate;
    get(request, delegate);
    return delegate.failure;
}

// A field whose value would end its line and begin another is never sent.
TEST(GetPeer, AFieldWithALineBreakFailsTheRequestUnsent)
{
    test::DAVStub stub;
    ASSERT_TRUE(stub.started()) << stub.error().toStdString();
    stub.route("/file.txt", 200, {"text"});
    // The explicit length 3 keeps the NUL and the "b" after it; without it the QByteArray would
    // stop at "a".
    for (const QByteArray &value : {QByteArray("a\r\nX-Injected: 1"), QByteArray("a\nb"), QByteArray("a\0b", 3)}) {
        URLRequest request;
        request.url = QUrl(stub.url("/file.txt"));
        request.setValue(value, "X-Token");
        const std::optional<Error> failure = get(request);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->code, QNetworkReply::ProtocolInvalidOperationError);
    }
    // The stub's start check opens a connection but sends no request, so an entry here could only
    // come from the loop above.
    EXPECT_TRUE(stub.requests().isEmpty());
}

// Followed without the delegate, a redirect goes to HTTP or HTTPS only.
TEST(GetPeer, ARedirectToAnotherSchemeIsNotFollowed)
{
    test::DAVStub stub;
    ASSERT_TRUE(stub.started()) << stub.error().toStdString();
    stub.route("/away", 302, {}, QJsonArray{QJsonArray{"Location", "ftp://127.0.0.1/file.txt"}});
    // The counterpart that must work: a relative Location, which resolves to HTTP on the stub
    // itself.
    stub.route("/here", 302, {}, QJsonArray{QJsonArray{"Location", "/file.txt"}});
    stub.route("/file.txt", 200, {"text"});
    URLRequest request;
    request.url = QUrl(stub.url("/away"));
    const std::optional<Error> refused = get(request);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, QNetworkReply::ProtocolUnknownError);
    request.url = QUrl(stub.url("/here"));
    EXPECT_FALSE(get(request));
    // A missing failure alone would not show that the redirect was followed; the last logged path
    // does.
    EXPECT_EQ(stub.requests().last()["path"].toString(), "/file.txt");
}

// The reply delivered after an answered challenge carries its own fields
// only, none of the challenge's.
TEST(GetPeer, AnAnsweredChallengesFieldsAreNotTheReplys)
{
    test::DAVStub stub;
    ASSERT_TRUE(stub.started()) << stub.error().toStdString();
    // The final false leaves Content-Length out of the 200 reply, so finding that field below
    // would mean it was carried over from the challenge.
    stub.route("/private.txt", 200, {"to the ", "close"}, {}, "ann:secret", false);
    Waiting delegate;
    const QUrl url(stub.url("/private.txt"));
    // Host and port are taken from the requested URL, so the credential names the same server that
    // sends the challenge.
    delegate.credential = URLCredential{"ann", "secret", url.host(), url.port()};
    URLRequest request;
    request.url = url;
    get(request, delegate);
    EXPECT_FALSE(delegate.failure);
    EXPECT_EQ(delegate.response.statusCode, 200);
    EXPECT_FALSE(delegate.response.hasHeader("Content-Length"));
    EXPECT_FALSE(delegate.response.hasHeader("WWW-Authenticate"));
    // Both chunks joined in order, with nothing from the challenge's body in front.
    EXPECT_EQ(delegate.body, "to the close");
}

} // namespace
} // namespace tw
