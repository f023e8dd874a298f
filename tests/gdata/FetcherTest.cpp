// The HTTP fetcher and its service against the fake provider, with curl on
// the same URLs as the reference: ETags and the body cache, back-off retries
// (on an injected clock), the refresh retry after a 401, redirects, cookies,
// downloads to a file, certificate checks, and admission per host; a 308
// resends the method and body to its Location, and a Basic challenge is
// answered only with a credential bound to the challenging host.
#include "GDataFake.h"
#include "support/TestSupport.h"
#include "gdata/GTMCookieStorage.h"
#include "gdata/GTMHTTPFetchHistory.h"
#include "gdata/GTMHTTPFetcher.h"
#include "gdata/GTMHTTPFetcherService.h"
#include "platform/core/AppHome.h"
#include "platform/core/Clock.h"
#include "platform/core/NotificationCenter.h"
#include "support/RecordingClock.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <gtest/gtest.h>
#include <QThread>
#include <atomic>
#include <thread>

namespace tw {
namespace {

using Outcome = test::FetchOutcome;
using test::fetch;

// An unreadable or missing file gives the same empty array as an empty one, so a comparison with
// non-empty contents fails in all these cases.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Lists plain files directly under the app's temporary folder, where an unfinished download keeps
// its partial data; subfolders are not listed.
QStringList tmpEntries() { return QDir(AppHome::tmp()).entryList(QDir::Files | QDir::NoDotAndDotDot); }

// GoogleTest builds a new fixture for each test, so the request log starts empty and tests can
// count requests exactly. Cases looped inside one test share the fake and its log, which is why
// they use different paths.
class FetcherTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs against a server
    // that did not start.
    void SetUp() override { ASSERT_TRUE(m_fake.started()) << m_fake.error().toStdString(); }

    // The empty host prefix matches any host, so this counts requests by path alone.
    QList<QJsonObject> requestsTo(const QString &prefix) const { return requestsToHost(prefix, {}); }
    QList<QJsonObject> requestsToHost(const QString &prefix, const QString &hostPrefix) const
    {
        QList<QJsonObject> result;
        for (const QJsonObject &r : m_fake.requests())
            if (r.value("path").toString().startsWith(prefix) && r.value("host").toString().startsWith(hostPrefix))
                result.append(r);
        return result;
    }

    // Destroyed after the test body has returned, so the server outlives the fetchers and services
    // that are locals of a test.
    test::GDataFake m_fake;
};

TEST_F(FetcherTest, ETagThenNotModifiedFromTheCache)
{
    auto service = GTMHTTPFetcherService::create();
    service->setShouldCacheETaggedData(true);
    const QUrl url = m_fake.url(QStringLiteral("/etag/report"));
    const Outcome first = fetch(service->fetcherWithURL(url));
    ASSERT_FALSE(first.error) << first.error->description().toStdString();
    // curl asks the same fake, so its request lands in the log between the two fetches and shifts
    // the second one to index 2.
    EXPECT_EQ(first.data, m_fake.curl(url));

    auto second = service->fetcherWithURL(url);
    const Outcome again = fetch(second);
    ASSERT_FALSE(again.error) << again.error->description().toStdString();
    // The fetcher keeps the real status of the wire even though the caller sees a success with the
    // body of the first answer.
    EXPECT_EQ(second->statusCode(), 304);
    EXPECT_EQ(again.data, first.data);
    const auto requests = requestsTo(QStringLiteral("/etag/report"));
    ASSERT_EQ(requests.size(), 3); // ours, curl's, ours again
    EXPECT_FALSE(requests[0].value("headers").toObject().contains("If-None-Match"));
    // The quotes belong to the ETag and have to be sent back with it.
    EXPECT_EQ(requests[2].value("headers").toObject().value("If-None-Match").toString(), "\"v1-report\"");
}

// Remembering tags sends the validator, but without a cached body there is nothing to put in place
// of the empty 304. The fetch then ends in an error of the status domain instead of a success with
// no data.
TEST_F(FetcherTest, RememberedETagWithoutBodyReportsTheNotModifiedStatus)
{
    auto service = GTMHTTPFetcherService::create();
    service->setShouldRememberETags(true);
    const QUrl url = m_fake.url(QStringLiteral("/etag/plain"));
    ASSERT_FALSE(fetch(service->fetcherWithURL(url)).error);
    const Outcome again = fetch(service->fetcherWithURL(url));
    ASSERT_TRUE(again.error);
    EXPECT_EQ(again.error->domain, GTMHTTPFetcherErrors::statusDomain());
    EXPECT_EQ(again.error->code, 304);
}

// The first fetch runs in memory and fills the cache; the second has a download path and gets a
// 304, which carries no body. The file can therefore get its contents from nowhere but the cache.
TEST_F(FetcherTest, FileModeNotModifiedWritesTheCachedBody)
{
    auto service = GTMHTTPFetcherService::create();
    service->setShouldCacheETaggedData(true);
    const QUrl url = m_fake.url(QStringLiteral("/etag/file"));
    const Outcome first = fetch(service->fetcherWithURL(url));
    ASSERT_FALSE(first.error);
    auto toFile = service->fetcherWithURL(url);
    const QString path = test::tidewrenHome() + QStringLiteral("/etag-file.bin");
    toFile->setDownloadPath(path);
    const Outcome again = fetch(toFile);
    ASSERT_FALSE(again.error) << again.error->description().toStdString();
    EXPECT_EQ(fileBytes(path), first.data);
}

// One row of the table below: a URL on the fake, and whether the fetch should get past its
// failures.
struct RetryCase {
    const char *path;
    bool retried;
};

// 408, 503, 504 and a dropped connection are retried with a doubling wait; 500 is not.
TEST_F(FetcherTest, RetriesTheRetryableFailuresWithBackOff)
{
    // With times=2 the first two requests fail and a third would succeed, so a retried row ends in
    // success after two retries. Each row has its own path, so failures already counted for one do
    // not shorten another.
    const RetryCase cases[] = {{"/flaky/a?status=503&times=2", true},
                               {"/flaky/b?status=408&times=2", true},
                               {"/flaky/c?status=504&times=2", true},
                               {"/drop/d?times=2", true},
                               {"/flaky/e?status=500&times=2", false}};
    for (const RetryCase &c : cases) {
        SCOPED_TRACE(c.path);
        // Installed before the fetcher exists, so the retry wait is scheduled on this clock. A new
        // one for each row keeps pending tasks and elapsed time from carrying over.
        ScopedManualClock clock;
        auto fetcher = GTMHTTPFetcher::fetcherWithURL(m_fake.url(QString::fromLatin1(c.path)));
        fetcher->setRetryEnabled(true);
        // In seconds, while the waits are recorded in milliseconds: 1.0 gives a first wait of 1000
        // and a doubled second wait of 2000.
        fetcher->setMinRetryInterval(1.0);
        QList<qint64> waits;
        // Shared with the handler, so a completion that arrives after a failed assertion has left
        // the test still writes to live memory.
        auto outcome = std::make_shared<Outcome>();
        fetcher->beginFetchWithCompletionHandler([outcome](const QByteArray &data, const std::optional<Error> &error) {
            outcome->done = true;
            outcome->data = data;
            outcome->error = error;
        });
        while (!outcome->done) {
            // The network runs in real time and the back-off in manual time. This runs the event
            // loop until the fetch ends or a retry is scheduled, the two states in which the
            // manual clock has to be looked at.
            ASSERT_TRUE(QTest::qWaitFor([&] { return outcome->done || clock->hasPendingTasks(); }, tw::test::workWaitMs()));
            if (outcome->done)
                break;
            const qint64 before = clock->nowMs();
            // Steps of 100 ms measure the wait to that precision: ten steps empty the clock for
            // the first retry, twenty for the second. The 700000 ms bound ends the loop if a task
            // stays pending, and the wait then shows up as a wrong number.
            while (clock->hasPendingTasks() && clock->nowMs() - before < 700000)
                clock->advance(100);
            waits << clock->nowMs() - before;
        }
        if (c.retried) {
            ASSERT_FALSE(outcome->error) << outcome->error->description().toStdString();
            EXPECT_EQ(fetcher->retryCount(), 2u);
            EXPECT_EQ(waits, (QList<qint64>{1000, 2000}));
            // Never set here, so this is the default ceiling, far above the two waits and without
            // effect on them.
            EXPECT_EQ(fetcher->maxRetryInterval(), 60.0);
        } else {
            ASSERT_TRUE(outcome->error);
            EXPECT_EQ(outcome->error->code, 500);
            // Retry is enabled for this row too, so an empty list shows that the status alone
            // ruled it out.
            EXPECT_TRUE(waits.isEmpty());
        }
    }
}

// Stopping a fetcher in its wait before a retry cancels the wait on the clock
// it was scheduled on, not on a test's later clock, whose ids name other
// tasks; a clock that is gone by then is let go.
TEST_F(FetcherTest, StopInTheRetryWaitCancelsOnTheClockOfTheWait)
{
    // Both rows stop the fetcher during its wait; they differ in whether the clock that holds the
    // wait still exists.
    struct Case {
        const char *path;
        bool earlierClockGone;
    };
    const Case cases[] = {{"/flaky/held?status=503&times=1", false}, {"/flaky/gone?status=503&times=1", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // Held by pointer so that one row can destroy the clock in the middle of the wait.
        auto earlier = std::make_unique<ScopedManualClock>();
        auto fetcher = GTMHTTPFetcher::fetcherWithURL(m_fake.url(QString::fromLatin1(c.path)));
        fetcher->setRetryEnabled(true);
        fetcher->setMinRetryInterval(1.0);
        auto completed = std::make_shared<bool>(false);
        fetcher->beginFetchWithCompletionHandler(
            [completed](const QByteArray &, const std::optional<Error> &) { *completed = true; });
        // A pending task means that the 503 has arrived and the retry is scheduled; stopping
        // earlier would test a running request instead of a wait.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (*earlier)->hasPendingTasks(); }, tw::test::workWaitMs()));
        if (c.earlierClockGone)
            earlier.reset();
        // Made after the retry was scheduled, so the fetcher has no task on it. It records
        // cancellations, and one sent here would carry an id that belongs to the earlier clock.
        test::RecordingClock later;
        fetcher->stopFetching();
        // Dropping the last reference also runs the fetcher's destructor, so the check below
        // covers cancelling from there as well as from the stop.
        fetcher.reset();
        EXPECT_TRUE(later.cancelled.empty());
        // Moving 120 seconds on, far past the wait of one second, would fire a task that had
        // survived the stop. The checks after it would then see a completion or a second request.
        if (earlier) {
            EXPECT_FALSE((*earlier)->hasPendingTasks());
            (*earlier)->advance(120000);
        }
        EXPECT_FALSE(*completed);
        // Cutting the query off leaves "/flaky/held" or "/flaky/gone", and the single request is
        // the one that got the 503.
        EXPECT_EQ(requestsTo(QString::fromLatin1(c.path).section('?', 0, 0)).size(), 1);
    }
}

// Retry is left at its default, off. With times=1 a second attempt would succeed, so an unasked
// retry would turn the expected error into a success and fail the test. The error is in the URL
// domain because no HTTP status arrived.
TEST_F(FetcherTest, DroppedConnectionWithoutRetryIsConnectionLost)
{
    const Outcome outcome = fetch(GTMHTTPFetcher::fetcherWithURL(m_fake.url(QStringLiteral("/drop/lost?times=1"))));
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->domain, GTMHTTPFetcherErrors::urlErrorDomain());
    EXPECT_EQ(outcome.error->code, GTMHTTPFetcherErrors::kURLNetworkConnectionLost);
}

// Signs with its current token; a refresh swaps in the next one.
class TokenAuthorizer : public GTMFetcherAuthorizationProtocol {
public:
    // The first entry is the current token. The list must not be empty, since signing and checking
    // both read its first entry.
    QStringList tokens;
    int refreshes = 0;
    // Completes before it returns, with no error, so signing adds no asynchronous step to the
    // fetch.
    void authorizeRequest(URLRequest &request, Completion done) override
    {
        request.setValue("Bearer " + tokens.first().toUtf8(), "Authorization");
        done(std::nullopt);
    }
    // Compares with the current token, so a request signed before a refresh no longer counts as
    // authorized once the token has changed.
    bool isAuthorizedRequest(const URLRequest &request) const override
    {
        return request.value("Authorization") == "Bearer " + tokens.first().toUtf8();
    }
    // Reports success even when there is no newer token, so the fetcher is told to try again and
    // has to limit the retries itself.
    bool primeForRefresh() override
    {
        ++refreshes;
        // The last token stays in place, which keeps the list from running empty.
        if (tokens.size() > 1)
            tokens.removeFirst();
        return true;
    }
};

// The first fetcher sends "stale", gets a 401, refreshes to "fresh" and succeeds. The second has
// nothing to refresh to and fails again with the same token, which shows that a repeated 401 ends
// the fetch.
TEST_F(FetcherTest, OneRetryAfterRefreshOnUnauthorized)
{
    auto authorizer = std::make_shared<TokenAuthorizer>();
    authorizer->tokens = {QStringLiteral("stale"), QStringLiteral("fresh")};
    auto fetcher = GTMHTTPFetcher::fetcherWithURL(m_fake.url(QStringLiteral("/bearer/x?token=fresh")));
    fetcher->setAuthorizer(authorizer);
    const Outcome outcome = fetch(fetcher);
    ASSERT_FALSE(outcome.error) << outcome.error->description().toStdString();
    EXPECT_EQ(outcome.data, "ok x");
    EXPECT_EQ(authorizer->refreshes, 1);

    auto still = std::make_shared<TokenAuthorizer>();
    still->tokens = {QStringLiteral("stale")};
    auto second = GTMHTTPFetcher::fetcherWithURL(m_fake.url(QStringLiteral("/bearer/y?token=fresh")));
    second->setAuthorizer(still);
    const Outcome refused = fetch(second);
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->code, 401);
    EXPECT_EQ(still->refreshes, 1);
    // The first attempt and its one retry; a loop on 401 would raise this count.
    EXPECT_EQ(requestsTo(QStringLiteral("/bearer/y")).size(), 2);
}

// The redirect names the fake's own TLS port under the http scheme. Following it literally would
// speak plain HTTP to that port, so the body can arrive only if the fetcher restores https.
TEST_F(FetcherTest, HttpsRedirectedToHttpStaysHttps)
{
    QUrl target = m_fake.url(QStringLiteral("/etag/redirected"));
    target.setScheme(QStringLiteral("http"));
    QUrl start = m_fake.url(QStringLiteral("/redirect"));
    // Encoding the whole target keeps its own punctuation from being read as part of the outer
    // query.
    start.setQuery(QStringLiteral("to=") + QString::fromLatin1(QUrl::toPercentEncoding(target.toString())));
    const Outcome outcome = fetch(GTMHTTPFetcher::fetcherWithURL(start));
    ASSERT_FALSE(outcome.error) << outcome.error->description().toStdString();
    EXPECT_EQ(outcome.data, m_fake.curl(m_fake.url(QStringLiteral("/etag/redirected"))));
}

// The first pass redirects within one host, the second to the fake's other host. A bearer header
// survives the first and is dropped on the second, while a Cookie header set by hand is dropped on
// both.
TEST_F(FetcherTest, AuthorizationAndCookiesStayWithTheirHost)
{
    for (const bool second : {false, true}) {
        SCOPED_TRACE(second ? "other host" : "same host");
        QUrl start = m_fake.url(QStringLiteral("/redirect"));
        start.setQuery(QStringLiteral("to=") +
                       QString::fromLatin1(QUrl::toPercentEncoding(m_fake.url(QStringLiteral("/echo"), second).toString())));
        auto fetcher = GTMHTTPFetcher::fetcherWithURL(start);
        // Without storage no cookies are added by the fetcher, so a Cookie header at the target
        // could only be the one set by hand below.
        fetcher->setCookieStorageMethod(GTMHTTPFetcher::kCookieStorageMethodNone);
        fetcher->mutableRequest().setValue("Bearer secret-token", "Authorization");
        fetcher->mutableRequest().setValue("k=v", "Cookie");
        const Outcome outcome = fetch(fetcher);
        ASSERT_FALSE(outcome.error) << outcome.error->description().toStdString();
        // "/echo" answers with the request headers it received as a JSON object, so the test reads
        // what reached the target after the redirect.
        const QJsonObject headers = QJsonDocument::fromJson(outcome.data).object();
        EXPECT_EQ(headers.contains("Authorization"), !second);
        EXPECT_EQ(headers.contains("Cookie"), false);
    }
}

TEST_F(FetcherTest, CookiesOfTheFetchHistoryGoBackToTheirHost)
{
    auto service = GTMHTTPFetcherService::create();
    QUrl set = m_fake.url(QStringLiteral("/cookie/set"));
    // Decoded, this sets two cookies: "sid=abc; Path=/" and "scoped=1; Path=/echo/sub". The
    // escapes keep the cookies' own "=" and ";" apart from the query's syntax.
    set.setQuery(QStringLiteral("c=sid%3Dabc%3B%20Path%3D%2F&c=scoped%3D1%3B%20Path%3D%2Fecho%2Fsub"));
    ASSERT_FALSE(fetch(service->fetcherWithURL(set)).error);
    const Outcome echo = fetch(service->fetcherWithURL(m_fake.url(QStringLiteral("/echo"))));
    // "/echo" lies under "/" but not under "/echo/sub", so the scoped cookie stays behind.
    EXPECT_EQ(QJsonDocument::fromJson(echo.data).object().value("Cookie").toString(), "sid=abc");
    const Outcome other = fetch(service->fetcherWithURL(m_fake.url(QStringLiteral("/echo"), true)));
    EXPECT_FALSE(QJsonDocument::fromJson(other.data).object().contains("Cookie"));
    // Clearing the history also empties the cookies kept in it; the service itself is still
    // usable, and the next request simply carries none.
    service->clearHistory();
    const Outcome cleared = fetch(service->fetcherWithURL(m_fake.url(QStringLiteral("/echo"))));
    EXPECT_FALSE(QJsonDocument::fromJson(cleared.data).object().contains("Cookie"));
}

// The same path is used for a failing and then a successful download. A 500 must leave the old
// contents and no partial file; a success replaces the contents and also cleans up.
TEST_F(FetcherTest, DownloadReplacesTheFileOnlyOnSuccess)
{
    const QString path = test::tidewrenHome() + QStringLiteral("/export.pdf");
    const QUrl url = m_fake.url(QStringLiteral("/bytes?size=3000000"));
    {
        // The inner scope closes the file, so the old contents are on disk before the download
        // starts.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old contents");
    }
    auto failing = GTMHTTPFetcher::fetcherWithURL(m_fake.url(QStringLiteral("/status/500")));
    failing->setDownloadPath(path);
    const Outcome failed = fetch(failing);
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(fileBytes(path), "old contents");
    EXPECT_TRUE(tmpEntries().isEmpty()) << tmpEntries().join(u' ').toStdString();

    auto fetcher = GTMHTTPFetcher::fetcherWithURL(url);
    fetcher->setDownloadPath(path);
    quint64 lastProgress = 0;
    // In file mode the block gets null data, so progress has to be read from the fetcher.
    // Capturing the pointer by reference also matters: a copy stored in the fetcher's own block
    // would keep the fetcher alive.
    fetcher->setReceivedDataBlock([&](const QByteArray &data) {
        EXPECT_TRUE(data.isNull());
        lastProgress = fetcher->downloadedLength();
    });
    const Outcome outcome = fetch(fetcher);
    ASSERT_FALSE(outcome.error) << outcome.error->description().toStdString();
    // The body went to the file, so the handler gets none; a caller has to read the path it set.
    EXPECT_TRUE(outcome.data.isNull());
    EXPECT_EQ(fetcher->expectedContentLength(), 3000000);
    EXPECT_EQ(lastProgress, 3000000u);
    // Comparing digests checks all 3000000 bytes while keeping a failure message short.
    EXPECT_EQ(QCryptographicHash::hash(fileBytes(path), QCryptographicHash::Sha256),
              QCryptographicHash::hash(m_fake.curl(url), QCryptographicHash::Sha256));
    EXPECT_TRUE(tmpEntries().isEmpty());
}

TEST_F(FetcherTest, StoppedDownloadLeavesNoFile)
{
    const QString path = test::tidewrenHome() + QStringLiteral("/stopped.pdf");
    // A leftover from an earlier run would make the final existence check fail for the wrong
    // reason.
    QFile::remove(path);
    auto fetcher = GTMHTTPFetcher::fetcherWithURL(m_fake.url(QStringLiteral("/bytes?size=4000000&stall=1")));
    fetcher->setDownloadPath(path);
    bool called = false;
    fetcher->beginFetchWithCompletionHandler([&](const QByteArray &, const std::optional<Error> &) { called = true; });
    // Waiting for half of the 4000000 bytes makes sure that the stop comes in the middle of the
    // body, with a partial file already on disk.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fetcher->downloadedLength() >= 2000000; }, tw::test::workWaitMs()));
    EXPECT_EQ(tmpEntries().size(), 1);
    fetcher->stopFetching();
    EXPECT_FALSE(fetcher->isFetching());
    // Runs the event loop for a moment, so a completion that was already queued when the fetch
    // stopped would have the chance to show itself.
    QTest::qWait(50);
    EXPECT_FALSE(called);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(tmpEntries().isEmpty());
}

// A second fake, built with false, presents a certificate the client does not accept. The fetch
// fails in the TLS handshake, before HTTP begins, so the server logs no request.
TEST_F(FetcherTest, UntrustedAuthorityFails)
{
    test::GDataFake untrusted(false);
    ASSERT_TRUE(untrusted.started()) << untrusted.error().toStdString();
    const Outcome outcome = fetch(GTMHTTPFetcher::fetcherWithURL(untrusted.url(QStringLiteral("/echo"))));
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->domain, GTMHTTPFetcherErrors::urlErrorDomain());
    EXPECT_EQ(outcome.error->code, GTMHTTPFetcherErrors::kURLSecureConnectionFailed);
    EXPECT_TRUE(untrusted.requests().isEmpty());
}

// Setting a body is enough to turn the default GET into a POST; no method is set here. The length
// 3 is that of "a=1".
TEST_F(FetcherTest, PostDataMakesAPost)
{
    auto fetcher = GTMHTTPFetcher::fetcherWithURL(m_fake.url(QStringLiteral("/echo")));
    fetcher->setPostData("a=1");
    ASSERT_FALSE(fetch(fetcher).error);
    const auto requests = requestsTo(QStringLiteral("/echo"));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].value("method").toString(), "POST");
    EXPECT_EQ(requests[0].value("bodyLength").toInt(), 3);
}

// A plain std::thread runs no event loop, so the network replies could not be delivered there. The
// fetcher reports this twice, by returning false and by calling the handler before the thread
// ends; the join makes both results readable here.
TEST_F(FetcherTest, AThreadWithoutEventLoopFailsTheFetch)
{
    std::optional<Error> error;
    bool began = true;
    std::thread([&] {
        auto fetcher = GTMHTTPFetcher::fetcherWithURL(m_fake.url(QStringLiteral("/echo")));
        began = fetcher->beginFetchWithCompletionHandler([&](const QByteArray &, const std::optional<Error> &e) { error = e; });
    }).join();
    EXPECT_FALSE(began);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, GTMHTTPFetcherErrors::domain());
    EXPECT_EQ(error->code, GTMHTTPFetcherErrors::kCouldNotBegin);
}

// Ten fetchers hold the host; the next ones wait and start in priority
// order, each as one of the running ones stops.
TEST_F(FetcherTest, TheEleventhFetchToAHostWaitsInPriorityOrder)
{
    auto service = GTMHTTPFetcherService::create();
    QList<std::shared_ptr<GTMHTTPFetcher>> running;
    // Stalled bodies keep their fetches running, so the slots are freed by the stops below and not
    // by downloads that happen to finish.
    const QUrl stall = m_fake.url(QStringLiteral("/bytes?size=4000000&stall=1"));
    for (int i = 0; i < 10; ++i) {
        running << service->fetcherWithURL(stall);
        running.last()->beginFetchWithCompletionHandler([](const QByteArray &, const std::optional<Error> &) {});
    }
    QList<std::shared_ptr<GTMHTTPFetcher>> waiting;
    // Queued out of order on purpose: lower numbers start first, so 1 and 3 must overtake the 5
    // that was queued before them.
    for (const int priority : {5, 1, 3}) {
        waiting << service->fetcherWithURL(stall);
        waiting.last()->setServicePriority(priority);
        waiting.last()->beginFetchWithCompletionHandler([](const QByteArray &, const std::optional<Error> &) {});
    }
    EXPECT_EQ(service->numberOfRunningFetchers(), 10);
    EXPECT_EQ(service->numberOfDelayedFetchers(), 3);
    // A queued fetcher already counts as fetching, so this flag does not tell waiting from
    // running.
    for (const auto &w : waiting)
        EXPECT_TRUE(w->isFetching());

    QList<int> started;
    // Matches the sender by address and records the priority, so the list shows the order of the
    // starts and not just their number.
    auto token = NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(GTMHTTPFetcher::kGTMHTTPFetcherStartedNotification), [&](const Notification &n) {
            for (int i = 0; i < waiting.size(); ++i)
                if (waiting[i].get() == n.sender)
                    started << waiting[i]->servicePriority();
        });
    // The replacement starts inside the stop itself: no event loop runs between these calls and
    // the check of the list.
    running[0]->stopFetching();
    running[1]->stopFetching();
    EXPECT_EQ(started, (QList<int>{1, 3}));
    EXPECT_EQ(service->numberOfDelayedFetchers(), 1);
    waiting[0]->stopFetching(); // a queued fetcher leaves the queue without starting another
    EXPECT_EQ(service->numberOfDelayedFetchers(), 0);
    // Eight of the first ten and the two that were promoted.
    EXPECT_EQ(service->numberOfRunningFetchers(), 10);
    service->stopAllFetchers();
    EXPECT_EQ(service->numberOfFetchers(), 0);
    EXPECT_EQ(started, (QList<int>{1, 3}));
}

// Two threads share one service and one host: twenty fetches, ten slots;
// each waiting fetch starts on the thread that began it.
TEST_F(FetcherTest, FetchersOnTwoThreadsShareTheHostSlots)
{
    auto service = GTMHTTPFetcherService::create();
    // The handlers run on two threads at once, so the counters have to be atomic.
    std::atomic<int> done{0}, wrongThread{0};
    QList<QThread *> threads;
    for (int t = 0; t < 2; ++t) {
        // The loop variable is captured by value because it changes while the thread is already
        // running.
        QThread *thread = QThread::create([&, t] {
            QThread *self = QThread::currentThread();
            QList<std::shared_ptr<GTMHTTPFetcher>> fetchers;
            for (int i = 0; i < 10; ++i) {
                fetchers << service->fetcherWithURL(m_fake.url(QStringLiteral("/etag/t%1-%2").arg(t).arg(i)));
                // Each thread begins ten fetches, so together they ask for twice the slots. Some
                // must wait for a slot that may be freed by the other thread, and their handlers
                // still have to run on the thread that began them.
                fetchers.last()->beginFetchWithCompletionHandler(
                    [&, self](const QByteArray &data, const std::optional<Error> &error) {
                        if (QThread::currentThread() != self)
                            ++wrongThread;
                        if (!error && data.startsWith("body of"))
                            ++done;
                    });
            }
            // The thread has no exec() loop, so its network events are handled here. Queued
            // fetchers count as fetching, so the loop also lasts until the waiting ones have
            // started and finished.
            while (std::any_of(fetchers.cbegin(), fetchers.cend(), [](const auto &f) { return f->isFetching(); }))
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        });
        threads << thread;
        thread->start();
    }
    for (QThread *thread : threads) {
        // This blocks the main thread without running its event loop, so the fetches have to
        // finish without help from it.
        EXPECT_TRUE(thread->wait(tw::test::workWaitMs()));
        delete thread;
    }
    EXPECT_EQ(done, 20);
    EXPECT_EQ(wrongThread, 0);
    EXPECT_EQ(service->numberOfFetchers(), 0);
}

// PUT is set before the body, so this also shows that setting a body leaves an explicit method
// alone, both at the start and across the redirect.
TEST_F(FetcherTest, A308ResendsTheMethodAndBodyToItsLocation)
{
    const QUrl target = m_fake.url(QStringLiteral("/docs/echo"));
    auto fetcher = GTMHTTPFetcher::fetcherWithURL(
        m_fake.url(QStringLiteral("/redirect?status=308&to=") + QString::fromLatin1(QUrl::toPercentEncoding(target.toString()))));
    fetcher->mutableRequest().httpMethod = "PUT";
    fetcher->setPostData("the same body again");
    const Outcome outcome = fetch(fetcher);
    ASSERT_FALSE(outcome.error) << outcome.error->description().toStdString();
    const QJsonObject echo = QJsonDocument::fromJson(outcome.data).object();
    EXPECT_EQ(echo.value("method").toString(), "PUT");
    EXPECT_EQ(echo.value("body").toString(), "the same body again");
    // After the redirect the request describes the final location, not the URL the fetcher was
    // made with.
    EXPECT_EQ(fetcher->request().url, target);
}

// A body goes only to the host it was meant for: a 307 or 308 to another
// host is not followed (its answer is the fetch's), and a 303 drops every
// form of the body, a streamed one too.
TEST_F(FetcherTest, ABodyIsNeverSentToAnotherHost)
{
    // Builds a redirect from the first host to "/docs/echo" on the second one, with the given
    // status.
    const auto via = [this](const char *status) {
        const QUrl target = m_fake.url(QStringLiteral("/docs/echo"), true);
        return m_fake.url(QStringLiteral("/redirect?status=%1&to=").arg(QLatin1String(status)) +
                          QString::fromLatin1(QUrl::toPercentEncoding(target.toString())));
    };
    for (const char *status : {"307", "308"}) {
        SCOPED_TRACE(status);
        auto fetcher = GTMHTTPFetcher::fetcherWithURL(via(status));
        fetcher->setPostData("client_secret=s3cret&refresh_token=r3fresh");
        const Outcome outcome = fetch(fetcher);
        ASSERT_TRUE(outcome.error);
        // The unfollowed redirect surfaces as a status error, so the code is 307 or 308 itself.
        EXPECT_EQ(outcome.error->code, QByteArray(status).toInt());
    }
    auto streamed = GTMHTTPFetcher::fetcherWithURL(via("303"));
    // The stream is given as a function that returns a newly allocated device, already open for
    // reading. A body in this form is held apart from post data, so the 303 has to clear it
    // separately.
    streamed->setPostStream([] {
        auto *buffer = new QBuffer;
        buffer->setData("streamed s3cret");
        buffer->open(QIODevice::ReadOnly);
        return buffer;
    });
    const Outcome outcome = fetch(streamed);
    ASSERT_FALSE(outcome.error) << outcome.error->description().toStdString();
    const QJsonObject echo = QJsonDocument::fromJson(outcome.data).object();
    EXPECT_EQ(echo.value("method").toString(), "GET");
    EXPECT_EQ(echo.value("body").toString(), "");
    // The log covers the whole test, so a 307 or 308 that had been followed would be counted here
    // too.
    const auto second = requestsToHost(QStringLiteral("/docs/echo"), QStringLiteral("127.0.0.2"));
    ASSERT_EQ(second.size(), 1); // the 303's hop alone
    EXPECT_EQ(second[0].value("bodyLength").toInt(), 0);
}

// A body kept in memory stops at its cap: one announced larger is refused
// at its head, one that does not say its length once it passes the cap.
TEST_F(FetcherTest, BodiesKeptInMemoryStopAtTheCap)
{
    // 400 MiB, or 419430400 bytes, which is above the cap for bodies in memory.
    const qint64 size = 400LL * 1024 * 1024;
    for (const bool announced : {true, false}) {
        SCOPED_TRACE(announced);
        const QString path = QStringLiteral("/bytes?size=%1%2").arg(size).arg(announced ? "" : "&unannounced=1");
        const Outcome outcome = fetch(GTMHTTPFetcher::fetcherWithURL(m_fake.url(path)));
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->domain, GTMHTTPFetcherErrors::urlErrorDomain());
        EXPECT_EQ(outcome.error->code, GTMHTTPFetcherErrors::kURLDataLengthExceedsMaximum);
        // What had arrived before the cap was reached is not handed over as a partial result.
        EXPECT_TRUE(outcome.data.isEmpty());
        // The server saw the client leave long before the end of the body.
        QList<QJsonObject> ends;
        // The "sent" count can appear in the log after the client's error has been reported, so
        // the log is polled. The list is cleared on each pass to avoid collecting the same request
        // twice.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                ends.clear();
                for (const QJsonObject &r : m_fake.requests())
                    if (r.value("path").toString() == path && r.contains("sent"))
                        ends << r;
                return !ends.isEmpty();
            },
            tw::test::workWaitMs()));
        // Less than 209715200 bytes sent shows that the connection was really dropped, not read to
        // the end and discarded.
        EXPECT_LT(ends.first().value("sent").toDouble(), double(size) / 2);
    }
}

// The first fetch answers a challenge from the host it was made for. The second is redirected and
// then challenged elsewhere; it must fail without sending the credential, although the other host
// would accept the same name and password.
TEST_F(FetcherTest, TheCredentialAnswersItsOwnHostOnly)
{
    const QString path = QStringLiteral("/docs/basic?user=reader&pass=s3cret");
    auto own = GTMHTTPFetcher::fetcherWithURL(m_fake.url(path));
    own->setCredential(URLCredential{QStringLiteral("reader"), QStringLiteral("s3cret"), {}, -1});
    const Outcome welcome = fetch(own);
    ASSERT_FALSE(welcome.error) << welcome.error->description().toStdString();
    EXPECT_EQ(welcome.data, "welcome");

    // The same credential, bound to 127.0.0.1, meets a challenge from 127.0.0.2 after a redirect.
    const QUrl elsewhere = m_fake.url(path, true);
    auto redirected = GTMHTTPFetcher::fetcherWithURL(
        m_fake.url(QStringLiteral("/redirect?to=") + QString::fromLatin1(QUrl::toPercentEncoding(elsewhere.toString()))));
    redirected->setCredential(URLCredential{QStringLiteral("reader"), QStringLiteral("s3cret"), {}, -1});
    const Outcome refused = fetch(redirected);
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->domain, GTMHTTPFetcherErrors::domain());
    EXPECT_EQ(refused.error->code, GTMHTTPFetcherErrors::kChallengeFailed);
    // The error carries the challenge, so a caller can tell which host asked.
    EXPECT_TRUE(refused.error->userInfo.value("challenge").toString().contains(QStringLiteral("127.0.0.2")));
    const auto second = requestsToHost(QStringLiteral("/docs/basic"), QStringLiteral("127.0.0.2"));
    // Without this check the loop below would pass even if the redirect had never reached the
    // second host.
    ASSERT_FALSE(second.isEmpty());
    for (const QJsonObject &r : second)
        EXPECT_FALSE(r.value("headers").toObject().contains("Authorization"));
}

// A rejected credential and a missing one end in the same error, so callers need one branch for
// both.
TEST_F(FetcherTest, ARefusedAnswerOrNoCredentialFailsTheChallenge)
{
    auto fetcher = GTMHTTPFetcher::fetcherWithURL(m_fake.url(QStringLiteral("/docs/basic?user=writer&pass=right")));
    fetcher->setCredential(URLCredential{QStringLiteral("writer"), QStringLiteral("wrong"), {}, -1});
    const Outcome outcome = fetch(fetcher);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, GTMHTTPFetcherErrors::kChallengeFailed);
    // Bounds the attempts: a wrong password must not be offered again and again. The count is
    // taken before the second fetch, which uses the same path.
    EXPECT_LE(requestsToHost(QStringLiteral("/docs/basic"), QStringLiteral("127.0.0.1")).size(), 4);

    auto none = GTMHTTPFetcher::fetcherWithURL(m_fake.url(QStringLiteral("/docs/basic?user=writer&pass=right")));
    const Outcome withoutCredential = fetch(none);
    ASSERT_TRUE(withoutCredential.error);
    EXPECT_EQ(withoutCredential.error->code, GTMHTTPFetcherErrors::kChallengeFailed);
}

} // namespace
} // namespace tw
