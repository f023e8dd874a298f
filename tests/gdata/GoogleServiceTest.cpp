// The Google service against the fake provider: the password sign-in
// request, sign-in before the first fetch (shared by the fetches that wait
// for it, repeated once when the server refuses the token), captcha and bad
// password replies, and entries inserted, updated, deleted and sent in a
// batch with their ETags.
#include "GDataFake.h"
#include "support/TestSupport.h"
#include "gdata/GDataAuthenticationFetcher.h"
#include "gdata/GDataServiceGoogleDocs.h"
#include "platform/core/UserDefaults.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace tw {
namespace {

// The ampersand, equals sign and space would break a form body if sent raw; the sign-in table
// below expects them as p%26ss%3Dword%201.
const QString kPassword = QStringLiteral("p&ss=word 1"); // the fake's

using Result = test::ServiceResult;
using test::recordInto;

std::shared_ptr<GDataEntryBase> newEntry(const QString &title)
{
    auto entry = GDataEntryBase::entry();
    entry->setTitleWithString(title);
    return entry;
}

// Builds sign-in requests without sending them, and checks the address, headers, body and
// credential of each.
TEST(SignInRequest, FormAndURLTable)
{
    // An empty password or an empty user name gives no fetcher at all, instead of a request with
    // an empty field.
    EXPECT_FALSE(GDataAuthenticationFetcher::authTokenFetcherWithUsername(QStringLiteral("a@b"), {}, "writely", "app", {}, {}));
    EXPECT_FALSE(GDataAuthenticationFetcher::authTokenFetcherWithUsername({}, QStringLiteral("pw"), "writely", "app", {}, {}));

    // A localhost domain is reached over http and another host over https, both keeping their
    // port. The empty domain falls back to the host stored in the user defaults.
    struct Case {
        const char *domain;
        const char *url;
    } cases[] = {
        {"localhost:8080", "http://localhost:8080/accounts/ClientLogin"},
        {"accounts.example:8443", "https://accounts.example:8443/accounts/ClientLogin"},
        {"", "https://signin.example/accounts/ClientLogin"},
    };
    // Has to be set before the loop, since the third case passes an empty domain and expects this
    // host.
    UserDefaults::standard().setObject(QStringLiteral("signin.example"),
                                       QString::fromLatin1(GDataAuthenticationFetcher::kSignInHostKey));
    for (const Case &c : cases) {
        const auto fetcher = GDataAuthenticationFetcher::authTokenFetcherWithUsername(
            QStringLiteral("me+1@example.org"), kPassword, QStringLiteral("writely"), QStringLiteral("Tidewren/1"),
            QString::fromLatin1(c.domain), {}, {{QStringLiteral("logintoken"), QStringLiteral("t=1&x")}}, {{"X-Custom", "yes"}});
        ASSERT_TRUE(fetcher) << c.domain;
        EXPECT_EQ(fetcher->request().url.toString(), QString::fromLatin1(c.url));
        EXPECT_EQ(fetcher->request().value("X-Custom"), "yes");
        EXPECT_TRUE(fetcher->isRetryEnabled());
        // The body is compared byte for byte, so the field order counts: source comes before
        // service, although the call passes them the other way round, and the extra logintoken
        // field comes last. The plus sign in the address must become %2B, because a raw plus in a
        // form stands for a space.
        EXPECT_EQ(fetcher->postData(),
                  "Email=me%2B1%40example.org&Passwd=p%26ss%3Dword%201&source=Tidewren%2F1"
                  "&service=writely&accountType=HOSTED_OR_GOOGLE&logintoken=t%3D1%26x");
        // The credential is kept for the host without its port: localhost for the first case, not
        // localhost:8080.
        ASSERT_TRUE(fetcher->credential());
        EXPECT_EQ(fetcher->credential()->host, QUrl(QString::fromLatin1(c.url)).host());
    }
    // The standard defaults are shared by the whole process, so a later test with an empty domain
    // would otherwise pick up this host.
    UserDefaults::standard().removeObjectForKey(QString::fromLatin1(GDataAuthenticationFetcher::kSignInHostKey));
    // Characters outside ASCII are escaped as their UTF-8 bytes, so é takes two escapes, C3 and
    // A9. The slash is escaped as well.
    EXPECT_EQ(percentEscapedFormValue(QStringLiteral("a b&c=d/é")), "a%20b%26c%3Dd%2F%C3%A9");
}

// Turns raw sign-in replies into errors without a server, then reads the captcha fields and the
// reason back out of userInfo.
TEST(SignInReply, CaptchaURLsAndReasons)
{
    // A relative CaptchaUrl is resolved under /accounts/ on the sign-in host, an absolute one is
    // kept as it is, and a reply without one gives an empty URL.
    struct Case {
        QByteArray reply;
        const char *fullURL;
    } cases[] = {
        {"Error=CaptchaRequired\nCaptchaToken=tok\nCaptchaUrl=Captcha?ctoken=tok\n",
         "https://signin.example/accounts/Captcha?ctoken=tok"},
        {"Error=CaptchaRequired\nCaptchaToken=tok\nCaptchaUrl=https://img.example/c.png\n", "https://img.example/c.png"},
        {"Error=BadAuthentication\nInfo=Wrong password\n", ""},
        {"", ""},
    };
    for (const Case &c : cases) {
        const Error error = GDataServiceGoogle::errorForAuthFetcherStatus(403, c.reply, QStringLiteral("signin.example"));
        EXPECT_EQ(error.domain, GDataServiceBase::serviceErrorDomain());
        EXPECT_EQ(error.code, 403);
        EXPECT_EQ(GDataServiceGoogle::captchaURL(error.userInfo).toString(), QString::fromLatin1(c.fullURL));
        // The key in userInfo and the accessor must agree on the error code. The empty reply has
        // no code to compare, so it is checked for domain, status and URL alone.
        if (!c.reply.isEmpty()) {
            EXPECT_EQ(error.userInfo.value("error").toString(), GDataServiceGoogle::authenticationError(error.userInfo));
        }
    }
    // The Info line of the reply becomes the failure reason that is shown to the user.
    const Error bad = GDataServiceGoogle::errorForAuthFetcherStatus(403, "Error=BadAuthentication\nInfo=Wrong password\n", {});
    EXPECT_EQ(bad.userInfo.value("NSLocalizedFailureReason").toString(), "Wrong password");
    // The captcha token is found even though this reply has no Error line.
    EXPECT_EQ(GDataServiceGoogle::captchaToken(
                  GDataServiceGoogle::errorForAuthFetcherStatus(403, "CaptchaToken=tok\nCaptchaUrl=x\n", {}).userInfo),
              "tok");
}

// Each test gets its own fake and its own service, so the request log starts empty and no token
// carries over. Counts of logged requests in the tests rely on this.
class GoogleServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_fake.started()) << m_fake.error().toStdString();
        m_service = GDataServiceGoogleDocs::create();
        const QUrl root = m_fake.url(QStringLiteral("/"));
        // Signing in at the fake's own host and port puts the sign-ins in the same log as the
        // document requests, where the tests count them by path prefix.
        m_service->setSignInDomain(QStringLiteral("%1:%2").arg(root.host()).arg(root.port()));
    }

    // Runs the event loop until the completion has arrived, then checks that it came exactly once.
    // A null ticket fails the test without waiting for the timeout. The result is handed back so
    // that a caller can wait and inspect in one expression.
    std::shared_ptr<Result> wait(const GDataServiceBase::Ticket &ticket, const std::shared_ptr<Result> &result)
    {
        EXPECT_TRUE(ticket);
        if (ticket) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return result->calls > 0; }, tw::test::workWaitMs()));
        }
        // Gives a wrongly repeated completion a little time to arrive before the calls are
        // counted.
        QTest::qWait(10);
        EXPECT_EQ(result->calls, 1);
        return result;
    }

    // Inserts an entry and waits for the server's copy, which carries the ETag and edit link that
    // later steps need. It answers null when the fetch failed or the reply is not an entry, so
    // callers assert the result before using it.
    std::shared_ptr<GDataEntryBase> insert(const QString &title)
    {
        auto result = std::make_shared<Result>();
        wait(m_service->fetchEntryByInsertingEntry(newEntry(title), m_fake.url(QStringLiteral("/docs/feed")), recordInto(result)),
             result);
        EXPECT_FALSE(result->error) << (result->error ? result->error->description().toStdString() : "");
        return std::dynamic_pointer_cast<GDataEntryBase>(result->object);
    }

    // The lookup is by exact name, case included, and a header that was not sent reads as an empty
    // string.
    QString header(const QJsonObject &request, const char *name) const
    {
        return request.value("headers").toObject().value(QString::fromLatin1(name)).toString();
    }

    test::GDataFake m_fake;
    std::shared_ptr<GDataServiceGoogleDocs> m_service;
};

// Starts two inserts before the event loop runs, so the second finds the first one's sign-in still
// pending and waits for it too.
TEST_F(GoogleServiceTest, TwoFetchesShareOneSignInAndCarryItsToken)
{
    m_service->setUserCredentialsWithUsername(QStringLiteral("me@example.org"), kPassword);
    auto first = std::make_shared<Result>(), second = std::make_shared<Result>();
    const auto t1 =
        m_service->fetchEntryByInsertingEntry(newEntry(QStringLiteral("one")), m_fake.url("/docs/feed"), recordInto(first));
    const auto t2 =
        m_service->fetchEntryByInsertingEntry(newEntry(QStringLiteral("two")), m_fake.url("/docs/feed"), recordInto(second));
    // The sign-in fetcher exists as soon as the calls return and is gone once both fetches have
    // completed.
    EXPECT_TRUE(m_service->pendingAuthFetcher());
    wait(t1, first);
    wait(t2, second);
    ASSERT_FALSE(first->error);
    ASSERT_FALSE(second->error);
    EXPECT_FALSE(m_service->pendingAuthFetcher());

    const auto signIns = m_fake.requests(QStringLiteral("/accounts/ClientLogin"));
    // One logged sign-in for two inserts shows that the second fetch did not start its own.
    ASSERT_EQ(signIns.size(), 1);
    const auto inserts = m_fake.requests(QStringLiteral("/docs/feed"));
    ASSERT_EQ(inserts.size(), 2);
    EXPECT_EQ(header(inserts[0], "Authorization"), "GoogleLogin auth=" + m_service->authToken());
    EXPECT_TRUE(m_service->authToken().startsWith(QStringLiteral("auth-")));
    EXPECT_EQ(header(inserts[1], "Content-Type"), "application/atom+xml; charset=utf-8");
    // Sharing the sign-in must not mix up the replies: the second completion gets the entry titled
    // "two".
    const auto entry = std::dynamic_pointer_cast<GDataEntryBase>(second->object);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->title()->stringValue(), "two");
}

// Covers a token that the server has stopped accepting while the service still holds it.
TEST_F(GoogleServiceTest, ARefusedTokenSignsInOnceMore)
{
    m_service->setUserCredentialsWithUsername(QStringLiteral("me@example.org"), kPassword);
    ASSERT_TRUE(insert(QStringLiteral("first")));
    const QString oldToken = m_service->authToken();
    auto forget = std::make_shared<Result>();
    // A delete on this path makes the fake forget the tokens it gave out. The next insert is then
    // refused, and the service signs in again and repeats it before calling the completion.
    wait(m_service->deleteResourceURL(m_fake.url("/docs/forget-tokens"), {}, recordInto(forget)), forget);
    const auto entry = insert(QStringLiteral("second"));
    ASSERT_TRUE(entry);
    // The first insert and the refused one account for one sign-in each; the new token replaces
    // the old one in the service.
    EXPECT_EQ(m_fake.requests(QStringLiteral("/accounts/ClientLogin")).size(), 2);
    EXPECT_NE(m_service->authToken(), oldToken);
}

// Both fetches wait for one sign-in that fails, and each must receive the server's error with its
// code and reason.
TEST_F(GoogleServiceTest, ABadPasswordReportsTheReplyToEveryWaitingFetch)
{
    m_service->setUserCredentialsWithUsername(QStringLiteral("me@example.org"), QStringLiteral("wrong"));
    auto first = std::make_shared<Result>(), second = std::make_shared<Result>();
    const auto t1 = m_service->fetchFeedWithURL(m_fake.url("/docs/entry/1"), recordInto(first));
    const auto t2 = m_service->fetchFeedWithURL(m_fake.url("/docs/entry/1"), recordInto(second));
    // Both waits have finished before the first check, because the list is built before the loop
    // body runs.
    for (const auto &result : {wait(t1, first), wait(t2, second)}) {
        ASSERT_TRUE(result->error);
        EXPECT_EQ(result->error->domain, GDataServiceBase::serviceErrorDomain());
        EXPECT_EQ(result->error->code, 403);
        EXPECT_EQ(result->error->userInfo.value("error").toString(), "BadAuthentication");
        EXPECT_EQ(result->error->userInfo.value("NSLocalizedFailureReason").toString(), "The password is wrong");
    }
    // Neither document request may leave without a token, so the log holds nothing under /docs.
    EXPECT_EQ(m_fake.requests(QStringLiteral("/docs")).size(), 0);
    EXPECT_TRUE(m_service->authToken().isEmpty());
}

// The fake asks this user name for a captcha. The first insert fails with the captcha's token and
// address in userInfo, and the next one succeeds after both token and answer are set on the
// service.
TEST_F(GoogleServiceTest, ACaptchaIsAnsweredWithItsTokenOnTheNextSignIn)
{
    m_service->setUserCredentialsWithUsername(QStringLiteral("captcha@example.org"), kPassword);
    auto refused = std::make_shared<Result>();
    wait(m_service->fetchEntryByInsertingEntry(newEntry("x"), m_fake.url("/docs/feed"), recordInto(refused)), refused);
    ASSERT_TRUE(refused->error);
    const QVariantMap info = refused->error->userInfo;
    EXPECT_EQ(GDataServiceGoogle::authenticationError(info), "CaptchaRequired");
    const QString token = GDataServiceGoogle::captchaToken(info);
    EXPECT_EQ(token, "ctok-captcha@example.org");
    // The sign-in domain contains the port here, so the resolved captcha address must keep it as
    // well.
    EXPECT_EQ(GDataServiceGoogle::captchaURL(info).toString(),
              QStringLiteral("https://%1/accounts/Captcha?ctoken=ctok-captcha@example.org").arg(m_service->signInDomain()));

    // Must come before the next fetch, whose sign-in sends the token from the refusal together
    // with the answer.
    m_service->setCaptchaToken(token, QStringLiteral("fake answer"));
    ASSERT_TRUE(insert(QStringLiteral("after the captcha")));
    const QByteArray form =
        QByteArray::number(m_fake.requests(QStringLiteral("/accounts/ClientLogin")).last().value("bodyLength").toInt());
    EXPECT_NE(form, "0");
}

// A user name with an empty password is refused locally. The call returns no ticket but has
// already run the completion, so the test checks the result without running the event loop.
TEST_F(GoogleServiceTest, EmptyCredentialsFailAtOnce)
{
    m_service->setUserCredentialsWithUsername(QStringLiteral("me@example.org"), QString());
    auto result = std::make_shared<Result>();
    EXPECT_FALSE(m_service->fetchFeedWithURL(m_fake.url("/docs/entry/1"), recordInto(result)));
    ASSERT_EQ(result->calls, 1);
    ASSERT_TRUE(result->error);
    EXPECT_EQ(result->error->code, GDataServiceGoogle::kEmptyCredentials);
    EXPECT_EQ(result->error->userInfo.value("error").toString(), "empty username/password");

    // authenticate() follows the same rule. Capturing a local by reference works because the
    // handler runs before the call returns.
    std::optional<Error> standalone;
    EXPECT_FALSE(m_service->authenticate([&](const auto &, const std::optional<Error> &e) { standalone = e; }));
    ASSERT_TRUE(standalone);
    EXPECT_EQ(standalone->code, GDataServiceGoogle::kEmptyCredentials);
}

// Signs in without a fetch, then inserts an entry to see that the stored token is used.
TEST_F(GoogleServiceTest, AStandaloneSignInKeepsTheTokenForTheService)
{
    m_service->setUserCredentialsWithUsername(QStringLiteral("me@example.org"), kPassword);
    bool done = false;
    std::optional<Error> error;
    ASSERT_TRUE(m_service->authenticate([&](const auto &ticket, const std::optional<Error> &e) {
        done = true;
        error = e;
        EXPECT_TRUE(ticket);
    }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, tw::test::workWaitMs()));
    EXPECT_FALSE(error);
    EXPECT_FALSE(m_service->authToken().isEmpty());
    ASSERT_TRUE(insert(QStringLiteral("signed")));
    // Still one sign-in after the insert: the fetch took the token that authenticate() had left in
    // the service.
    EXPECT_EQ(m_fake.requests(QStringLiteral("/accounts/ClientLogin")).size(), 1);
}

// A sign-in goes on for the tickets that wait for it, so cancelling the last of them has to stop
// it and clear the pending fetcher.
TEST_F(GoogleServiceTest, CancellingTheOnlyWaitingTicketStopsTheSignIn)
{
    m_service->setUserCredentialsWithUsername(QStringLiteral("me@example.org"), kPassword);
    auto result = std::make_shared<Result>();
    const auto ticket = m_service->fetchFeedWithURL(m_fake.url("/docs/entry/1"), recordInto(result));
    ASSERT_TRUE(ticket);
    // Holding the fetcher here lets the test ask for its state after the service has let go of it.
    const auto signIn = m_service->pendingAuthFetcher();
    ASSERT_TRUE(signIn);
    ticket->cancelTicket();
    EXPECT_FALSE(signIn->isFetching());
    EXPECT_FALSE(m_service->pendingAuthFetcher());
    // Runs the event loop long enough for a stray completion to show; a cancelled ticket must not
    // report.
    QTest::qWait(300);
    EXPECT_EQ(result->calls, 0);
}

// Follows one entry through update, refused update, refused delete and delete. No credentials are
// set in this test, and the requests are still expected to succeed.
TEST_F(GoogleServiceTest, UpdatesAndDeletesCarryTheEntryETag)
{
    const auto entry = insert(QStringLiteral("draft"));
    ASSERT_TRUE(entry);
    ASSERT_TRUE(entry->editLink());
    const QString firstTag = entry->ETag();
    ASSERT_FALSE(firstTag.isEmpty());

    entry->setTitleWithString(QStringLiteral("final"));
    auto updated = std::make_shared<Result>();
    wait(m_service->fetchEntryByUpdatingEntry(entry, recordInto(updated)), updated);
    ASSERT_FALSE(updated->error) << updated->error->description().toStdString();
    // The update answers with a new object that has the new ETag, while entry keeps the old one.
    // The steps below use entry as the stale copy and fresh as the current one.
    const auto fresh = std::dynamic_pointer_cast<GDataEntryBase>(updated->object);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->title()->stringValue(), "final");
    EXPECT_NE(fresh->ETag(), firstTag);
    // The log is read after the wait, so its last line is the update, sent with the ETag the entry
    // had when it was inserted.
    const QJsonObject put = m_fake.requests().last();
    EXPECT_EQ(put.value("method").toString(), "PUT");
    EXPECT_EQ(header(put, "If-Match"), firstTag);

    // The old copy's ETag no longer matches: the server refuses it.
    auto stale = std::make_shared<Result>();
    wait(m_service->fetchEntryByUpdatingEntry(entry, recordInto(stale)), stale);
    ASSERT_TRUE(stale->error);
    EXPECT_EQ(stale->error->code, 412);
    auto staleDelete = std::make_shared<Result>();
    // A delete is guarded by the ETag too, so the stale copy cannot remove the newer version and
    // gets 412 as well.
    wait(m_service->deleteEntry(entry, recordInto(staleDelete)), staleDelete);
    ASSERT_TRUE(staleDelete->error);
    EXPECT_EQ(staleDelete->error->code, 412);

    // With the current ETag the delete goes through; success here means no error and no object.
    auto deleted = std::make_shared<Result>();
    wait(m_service->deleteEntry(fresh, recordInto(deleted)), deleted);
    EXPECT_FALSE(deleted->error);
    EXPECT_FALSE(deleted->object);
    EXPECT_EQ(header(m_fake.requests().last(), "If-Match"), fresh->ETag());
    auto gone = std::make_shared<Result>();
    // Fetching the edit link again shows that the server has removed the entry, not just accepted
    // the request.
    wait(m_service->fetchEntryWithURL(QUrl(fresh->editLink()->href()), nullptr, {}, recordInto(gone)), gone);
    ASSERT_TRUE(gone->error);
    EXPECT_EQ(gone->error->code, 404);
}

// With the override on, an update travels as a POST that names the real method in a header.
TEST_F(GoogleServiceTest, TheMethodOverrideSendsAPutAsPost)
{
    const auto entry = insert(QStringLiteral("draft"));
    ASSERT_TRUE(entry);
    m_service->setShouldUseMethodOverrideHeader(true);
    // Builds a request without sending it: a real POST needs no override, so the header must stay
    // absent.
    const URLRequest post = m_service->requestForURL(QUrl("https://docs.example/x"), {}, "POST");
    EXPECT_EQ(post.httpMethod, "POST");
    EXPECT_TRUE(post.value("X-HTTP-Method-Override").isEmpty());
    entry->setTitleWithString(QStringLiteral("overridden"));
    auto updated = std::make_shared<Result>();
    wait(m_service->fetchEntryByUpdatingEntry(entry, recordInto(updated)), updated);
    ASSERT_FALSE(updated->error);
    // The fake must have seen POST on the wire with PUT in the header.
    const QJsonObject request = m_fake.requests().last();
    EXPECT_EQ(request.value("method").toString(), "POST");
    EXPECT_EQ(header(request, "X-HTTP-Method-Override"), "PUT");
}

// Both calls are turned down before a request is made and return no ticket.
TEST_F(GoogleServiceTest, AnUpdateOfAnEntryThatDroppedUnknownsIsRefused)
{
    auto entry = newEntry(QStringLiteral("partial"));
    // An entry that ignores unknown XML may lack elements the server holds, and a PUT of it could
    // erase them. Unlike the empty password case, this refusal does not run the completion.
    entry->setShouldIgnoreUnknowns(true);
    auto result = std::make_shared<Result>();
    EXPECT_FALSE(m_service->fetchEntryByUpdatingEntry(entry, m_fake.url("/docs/entry/1"), recordInto(result)));
    EXPECT_EQ(result->calls, 0);
    // Without an edit link there is no address to send the delete to.
    EXPECT_FALSE(m_service->deleteEntry(newEntry(QStringLiteral("no edit link")), recordInto(result)));
}

// Sends an insert and a delete in one feed and reads a separate status for each from the reply.
TEST_F(GoogleServiceTest, ABatchFeedIsAnsweredEntryByEntry)
{
    const auto doomed = insert(QStringLiteral("doomed"));
    ASSERT_TRUE(doomed);
    auto batch = GDataFeedBase::feed();
    auto added = newEntry(QStringLiteral("added in a batch"));
    added->setBatchIDWithString(QStringLiteral("b1"));
    added->setBatchOperation(GDataBatch::batchOperationWithType(QStringLiteral("insert")));
    batch->addEntry(added);
    // A new entry with just the identifier of the stored one is enough to name what the batch
    // should delete; neither its ETag nor its edit link is copied.
    auto removed = newEntry(QStringLiteral("doomed"));
    removed->setIdentifier(doomed->identifier());
    removed->setBatchIDWithString(QStringLiteral("b2"));
    removed->setBatchOperation(GDataBatch::batchOperationWithType(QStringLiteral("delete")));
    batch->addEntry(removed);

    auto result = std::make_shared<Result>();
    wait(m_service->fetchFeedWithBatchFeed(batch, m_fake.url("/docs/batch"), recordInto(result)), result);
    // The fetch as a whole reports no error; the outcome of each operation is in the batch status
    // of its entry.
    ASSERT_FALSE(result->error) << result->error->description().toStdString();
    const auto reply = std::dynamic_pointer_cast<GDataFeedBase>(result->object);
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->entries().size(), 2);
    QStringList statuses;
    for (const auto &entry : reply->entries())
        statuses << entry->batchStatus()->stringValueForAttribute(QStringLiteral("code"));
    // The reply keeps the order of the request: 201 for the entry created, then 200 for the one
    // deleted.
    EXPECT_EQ(statuses, QStringList({"201", "200"}));
    EXPECT_EQ(reply->entries().at(0)->title()->stringValue(), "added in a batch");
    // The test does not declare the batch namespace itself, so it must have been added to the feed
    // on the way.
    EXPECT_TRUE(batch->namespaces().contains(QStringLiteral("batch")));
}

} // namespace
} // namespace tw
