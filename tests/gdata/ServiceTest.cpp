// The feed service against the fake provider: requests and their headers,
// next links gathered into one feed (and cut at the limit with the "next"
// link kept), the ETag cache, error documents, empty replies, and a cancel
// while the reply is parsed.
#include "GDataFake.h"
#include "support/TestSupport.h"
#include "gdata/GDataDocs.h"
#include "gdata/GDataServiceGoogleDocs.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"

#include <QJsonObject>
#include <QTest>
#include <gtest/gtest.h>

namespace tw {
namespace {

using C = GDataClasses;

// What a feed callback has delivered so far. The calls are counted, not just flagged, so that a
// second callback can be seen.
struct Listing {
    int calls = 0;
    std::shared_ptr<GDataFeedBase> feed;
    std::optional<Error> error;
};

// Points the docs host at the local fake and gives each test a new service. The fake is declared
// before the service and so is destroyed after it.
class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_fake.started()) << m_fake.error().toStdString();
        const QUrl root = m_fake.url(QStringLiteral("/"));
        // The override is stored as "host:port", since the port is known only once the fake has
        // started.
        UserDefaults::standard().setObject(QStringLiteral("%1:%2").arg(root.host()).arg(root.port()),
                                           QString::fromLatin1(GDataServiceGoogleDocs::kDocsHostKey));
        m_service = GDataServiceGoogleDocs::create();
        m_service->setServiceShouldFollowNextLinks(true);
    }

    // Fetches one listing and runs the event loop until it calls back. It also checks the rule all
    // its callers rely on: one callback, with either a feed or an error. A test can thus take a
    // missing error to mean that a feed arrived.
    std::shared_ptr<Listing> list(const QString &pathAndQuery, GDataServiceBase::Ticket *ticketOut = nullptr)
    {
        auto listing = std::make_shared<Listing>();
        auto query = GDataQueryDocs::documentQueryWithFeedURL(m_fake.url(pathAndQuery));
        // The callback holds the listing by value through its shared pointer, so one that comes
        // after the wait has timed out still writes to a live object.
        const auto ticket =
            m_service->fetchFeedWithQuery(*query,
                                          [listing](const GDataServiceBase::Ticket &, const std::shared_ptr<GDataObject> &object,
                                                    const std::optional<Error> &error) {
                                              ++listing->calls;
                                              listing->feed = std::dynamic_pointer_cast<GDataFeedBase>(object);
                                              listing->error = error;
                                          });
        if (ticketOut)
            *ticketOut = ticket;
        // EXPECT is used because googletest's ASSERT macros return without a value and can't be
        // used in a function that returns one. The test for null below therefore has to guard the
        // wait itself.
        EXPECT_TRUE(ticket);
        if (ticket) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return listing->calls > 0; }, tw::test::workWaitMs()));
        }
        // The loop runs a little longer after the first callback, to let a wrong second one arrive
        // before the count is checked.
        QTest::qWait(20);
        EXPECT_EQ(listing->calls, 1);
        EXPECT_TRUE(bool(listing->feed) != bool(listing->error)) << "exactly one of feed and error";
        return listing;
    }

    // Counts the requests whose path begins with the prefix; each comparison adds 0 or 1.
    int requestsFor(const QString &prefix) const
    {
        int n = 0;
        for (const QJsonObject &r : m_fake.requests())
            n += r.value("path").toString().startsWith(prefix);
        return n;
    }

    test::GDataFake m_fake;
    std::shared_ptr<GDataServiceGoogleDocs> m_service;
};

TEST_F(ServiceTest, ThreePagesBecomeOneFeed)
{
    // 250 entries at 100 a page make pages of 100, 100 and 50, hence three requests. Entry 120
    // lies on the second page and 249 ends the third, so the two checks show that pages are
    // appended in order.
    const auto listing = list(QStringLiteral("/feeds/pages?total=250&per=100"));
    ASSERT_TRUE(listing->feed) << listing->error->description().toStdString();
    ASSERT_EQ(listing->feed->entries().size(), 250);
    EXPECT_EQ(listing->feed->entries().at(249)->title()->stringValue(), "Document 249");
    EXPECT_EQ(listing->feed->entries().at(120)->resourceID(), "document:120");
    // The gathered feed keeps the first page's self link but has no next link, as nothing is left
    // to fetch.
    EXPECT_FALSE(listing->feed->nextLink());
    EXPECT_TRUE(listing->feed->selfLink()->href().contains(QStringLiteral("page=1")));
    EXPECT_EQ(requestsFor(QStringLiteral("/feeds/pages")), 3);
    for (const QJsonObject &r : m_fake.requests())
        EXPECT_EQ(r.value("headers").toObject().value("GData-Version").toString(), "3.0");
}

// One entry a page makes entries and requests count alike. After 27 pages the service stops and
// returns what it has as a success. The next link still names page 28, so a caller can see that
// the listing is incomplete and where it goes on.
TEST_F(ServiceTest, ThirtyChainedPagesStopAfterTwentySevenKeepingTheNextLink)
{
    const auto listing = list(QStringLiteral("/feeds/pages?total=30&per=1"));
    ASSERT_TRUE(listing->feed);
    EXPECT_EQ(listing->feed->entries().size(), 27);
    EXPECT_EQ(requestsFor(QStringLiteral("/feeds/pages")), 27);
    ASSERT_TRUE(listing->feed->nextLink());
    EXPECT_TRUE(listing->feed->nextLink()->href().endsWith(QStringLiteral("page=28")));
}

TEST_F(ServiceTest, TheSecondListingComesFromTheETagCache)
{
    // Caching has to be on before the first fetch, since that reply supplies both the ETag and the
    // data for the second.
    m_service->setShouldCacheResponseData(true);
    const auto first = list(QStringLiteral("/feeds/pages?total=5&per=10"));
    const auto second = list(QStringLiteral("/feeds/pages?total=5&per=10"));
    ASSERT_TRUE(second->feed);
    EXPECT_EQ(second->feed->entries().size(), 5);
    const auto requests = m_fake.requests();
    // The second request must offer the stored tag back, here for a total of 5, 10 a page, page 1.
    // Checking the five entries alone wouldn't show this, as a plain repeated fetch would give
    // them too.
    EXPECT_EQ(requests.last().value("headers").toObject().value("If-None-Match").toString(), "W/\"page-5-10-1\"");
}

TEST_F(ServiceTest, AFailingPageReportsTheServerErrorOnce)
{
    // Page 1 arrives with 100 entries before page 2 fails. The listing then ends in an error
    // alone: list() checks that no partial feed comes with it, and that the error is reported
    // once.
    const auto listing = list(QStringLiteral("/feeds/pages?total=300&per=100&fail=2"));
    ASSERT_TRUE(listing->error);
    EXPECT_EQ(listing->error->code, 400);
    // The error carries the server's own text as well as the errors parsed from it, under separate
    // keys.
    EXPECT_TRUE(listing->error->userInfo.value("error").toString().contains(QStringLiteral("InvalidRequestUriException")));
    EXPECT_TRUE(listing->error->userInfo.contains("serverErrors"));
}

TEST_F(ServiceTest, AnEmptyFeedReplyIsNoObject)
{
    // An empty body is an error when a feed was asked for. The delete test below gets its empty
    // reply from the same path and must succeed.
    const auto listing = list(QStringLiteral("/feeds/empty"));
    ASSERT_TRUE(listing->error);
    EXPECT_EQ(listing->error->domain, GDataServiceBase::serviceErrorDomain());
    EXPECT_EQ(listing->error->code, GDataServiceBase::kNoObject);
}

// Well-formed XML in a 200 reply that is no Atom feed (a captive portal's
// XHTML page, RSS, an error document, a "feed" of another namespace) is no
// document list, and no empty success either.
TEST_F(ServiceTest, AReplyThatIsNoAtomFeedIsNoObject)
{
    for (const char *kind : {"portal", "rss", "errors", "foreign-feed"}) {
        SCOPED_TRACE(kind);
        const auto listing = list(QStringLiteral("/feeds/not-atom/") + QLatin1String(kind));
        ASSERT_TRUE(listing->error);
        EXPECT_EQ(listing->error->domain, GDataServiceBase::serviceErrorDomain());
        EXPECT_EQ(listing->error->code, GDataServiceBase::kNoObject);
    }
}

// The caller may drop its ticket: the fetch keeps it and calls back, after
// following its next links.
TEST_F(ServiceTest, ADroppedTicketStillCallsBack)
{
    // The fetch is written out here because list() holds its ticket until the callback has come.
    // The inner block ends the life of this test's only ticket while the fetch is still under way.
    auto listing = std::make_shared<Listing>();
    {
        auto query = GDataQueryDocs::documentQueryWithFeedURL(m_fake.url(QStringLiteral("/feeds/pages?total=5&per=2")));
        const auto ticket = m_service->fetchFeedWithQuery(*query, [listing](const auto &, const auto &object, const auto &error) {
            ++listing->calls;
            listing->feed = std::dynamic_pointer_cast<GDataFeedBase>(object);
            listing->error = error;
        });
        ASSERT_TRUE(ticket);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return listing->calls > 0; }, tw::test::workWaitMs()));
    ASSERT_TRUE(listing->feed);
    // Five entries at two a page need three requests, so the fetch must survive without the ticket
    // for two more pages after the first.
    EXPECT_EQ(listing->feed->entries().size(), 5);
    EXPECT_EQ(listing->calls, 1);
}

TEST_F(ServiceTest, AnEmptyDeleteReplySucceeds)
{
    int calls = 0;
    std::optional<Error> error;
    const auto ticket = m_service->deleteResourceURL(m_fake.url(QStringLiteral("/feeds/empty")), QStringLiteral("\"e1\""),
                                                     [&](const auto &, const auto &object, const auto &e) {
                                                         // Success without an object: neither an entry nor an
                                                         // error is passed on, so the call count is the only
                                                         // sign that the delete has finished.
                                                         ++calls;
                                                         EXPECT_FALSE(object);
                                                         error = e;
                                                     });
    ASSERT_TRUE(ticket);
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, tw::test::workWaitMs()));
    EXPECT_FALSE(error);
    // The ETag given to the delete goes out as If-Match, quotes included, so the server can refuse
    // if the resource has changed since.
    EXPECT_EQ(m_fake.requests().last().value("headers").toObject().value("If-Match").toString(), "\"e1\"");
}

TEST_F(ServiceTest, ACancelDuringTheParseNeverCallsBack)
{
    // The ticket is declared ahead of the observer because the observer cancels through it. It is
    // filled in by the fetch below, before the event loop runs and parsing can begin.
    GDataServiceBase::Ticket ticket;
    int calls = 0;
    auto token =
        NotificationCenter::defaultCenter().addObserver(QString::fromLatin1(GDataServiceBase::kParsingStartedNotification),
                                                        [&](const Notification &) { ticket->cancelTicket(); });
    // All 2000 entries come in a single page, which gives the parser enough work for the cancel to
    // fall within it.
    auto query = GDataQueryDocs::documentQueryWithFeedURL(m_fake.url(QStringLiteral("/feeds/pages?total=2000&per=2000")));
    ticket = m_service->fetchFeedWithQuery(*query, [&](const auto &, const auto &, const auto &) { ++calls; });
    ASSERT_TRUE(ticket);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticket->isCancelled(); }, tw::test::workWaitMs()));
    // The parse may still be running when the ticket is cancelled. The long wait gives its result
    // time to arrive, so that zero calls means it was dropped and not merely late.
    QTest::qWait(1000);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(ticket->hasCalledCallback());
}

TEST_F(ServiceTest, RequestsCarryTheProtocolHeaders)
{
    const QUrl plain(QStringLiteral("https://docs.example/feeds/x"));
    EXPECT_EQ(m_service->requestForURL(plain).value("GData-Version"), "3.0");
    // A URL that names the protocol version itself, with v=, gets no version header. The next line
    // shows that the parameter is found in second place too.
    EXPECT_TRUE(m_service->requestForURL(QUrl("https://docs.example/f?v=2")).value("GData-Version").isEmpty());
    EXPECT_TRUE(m_service->requestForURL(QUrl("https://docs.example/f?a=1&v=2")).value("GData-Version").isEmpty());
    // The method decides where the ETag goes: a fetch sends If-None-Match, a PUT sends If-Match,
    // and a POST sends neither. A weak tag (W/) is left out of If-Match, which needs a strong
    // comparison.
    EXPECT_EQ(m_service->requestForURL(plain, QStringLiteral("\"x\"")).value("If-None-Match"), "\"x\"");
    EXPECT_TRUE(m_service->requestForURL(plain, QStringLiteral("W/\"x\""), "PUT").value("If-Match").isEmpty());
    EXPECT_EQ(m_service->requestForURL(plain, QStringLiteral("\"x\""), "PUT").value("If-Match"), "\"x\"");
    const URLRequest post = m_service->requestForURL(plain, QStringLiteral("\"x\""), "POST");
    EXPECT_TRUE(post.value("If-Match").isEmpty() && post.value("If-None-Match").isEmpty());
    // The flag alone changes the content type: PATCH is used both times, with plain XML for true
    // and Atom for false.
    EXPECT_EQ(m_service->objectRequestForURL(plain, true, {}, "PATCH").value("Content-Type"), "application/xml; charset=utf-8");
    EXPECT_EQ(m_service->objectRequestForURL(plain, false, {}, "PATCH").value("Content-Type"),
              "application/atom+xml; charset=utf-8");
    // An ordinary user agent is worked into a longer string that names the library and does not
    // begin with the given text. An exact one is sent just as it was given.
    m_service->setUserAgent(QStringLiteral("MyCompany-App"));
    EXPECT_TRUE(m_service->requestUserAgent().contains(QStringLiteral("GData-ObjectiveC/1.12")));
    EXPECT_FALSE(m_service->requestUserAgent().startsWith(QStringLiteral("MyCompany")));
    m_service->setExactUserAgent(QStringLiteral("Tidewren/1 GData-ObjectiveC/1.12"));
    EXPECT_EQ(m_service->requestUserAgent(), "Tidewren/1 GData-ObjectiveC/1.12");

    // The expected URLs are built on the root in force, since SetUp has overridden the docs host.
    // The colon in a folder ID is escaped to %3A when it becomes part of the path.
    const QString root = GDataServiceGoogleDocs::serviceRootURLString();
    EXPECT_EQ(GDataServiceGoogleDocs::docsFeedURL().toString(), root + "default/private/full");
    EXPECT_EQ(GDataServiceGoogleDocs::folderContentsFeedURLForFolderID(QStringLiteral("folder:abc")).toString(QUrl::FullyEncoded),
              root + "default/private/full/folder%3Aabc/contents");
}

} // namespace
} // namespace tw
