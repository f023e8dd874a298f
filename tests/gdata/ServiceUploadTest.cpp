// The services sending objects to the fake provider: an entry with its media
// in one streamed multipart body (read back by python's email parser in the
// fake), media in resumable chunks with progress and resumption after
// dropped connections, the chunk size rules, access-control rules, and
// which replies drop the elements no class declares.
#include "GDataFake.h"
#include "support/TestSupport.h"
#include "GDataTestSupport.h"
#include "gdata/GDataServiceGoogleDocs.h"
#include "gdata/GTMHTTPUploadFetcher.h"
#include "platform/core/Clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <gtest/gtest.h>

namespace tw {
namespace {

using C = GDataClasses;

using Result = test::ServiceResult;
using test::recordInto;

// Builds an entry whose media comes from a temporary file or from memory, the two sources an
// upload can read. The slug holds non-ASCII letters, so each upload also tests its encoding. The
// bytes are only a pattern, whatever the MIME type says.
std::shared_ptr<GDataEntryBase> mediaEntry(const QString &title, const QByteArray &media, bool fromFile)
{
    auto entry = GDataEntryBase::entry();
    entry->setTitleWithString(title);
    if (fromFile)
        entry->setUploadFilePath(test::writeTemporary(title + QStringLiteral(".bin"), media));
    else
        entry->setUploadData(media);
    entry->setUploadMIMEType(QStringLiteral("application/pdf"));
    entry->setUploadSlug(QString::fromUtf8("r\xC3\xA9sum\xC3\xA9 %1.pdf").arg(title));
    return entry;
}

// An access rule that gives one user one role. It has no ETag or edit link until the fake has
// stored it and sent it back.
std::shared_ptr<GDataEntryACL> rule(const QString &role, const QString &user)
{
    return GDataEntryACL::ACLEntryWithScope(GDataACLScope::scopeWithType(QStringLiteral("user"), user),
                                            GDataValueConstruct::valueWithString(C::GDataACLRole(), role));
}

// Inserts objects into the fake and then compares what arrived with what was sent. The fake's URLs
// are passed to each call in full, so no host is overridden here.
class ServiceUploadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_fake.started()) << m_fake.error().toStdString();
        m_service = GDataServiceGoogleDocs::create();
    }

    // Runs the event loop (and the retry waits of a manual clock, when one
    // is given) until the ticket has called back.
    std::shared_ptr<Result> wait(const GDataServiceBase::Ticket &ticket, const std::shared_ptr<Result> &result,
                                 ManualClock *clock = nullptr)
    {
        EXPECT_TRUE(ticket);
        // Two clocks are at work: the network needs the real event loop, while retry waits stand
        // on the manual clock and never end by themselves. Each round waits for either a callback
        // or a pending retry, moves the clock until the retries have started, and goes back to the
        // loop.
        while (ticket && result->calls == 0) {
            const bool moved =
                QTest::qWaitFor([&] { return result->calls > 0 || (clock && clock->hasPendingTasks()); }, tw::test::workWaitMs());
            EXPECT_TRUE(moved);
            // Without this exit, a fetch that neither calls back nor schedules a retry would keep
            // the loop going for ever.
            if (!moved)
                break;
            while (clock && clock->hasPendingTasks())
                clock->advance(100);
        }
        // Leaves a moment for a wrong second callback to arrive before the calls are counted.
        QTest::qWait(10);
        EXPECT_EQ(result->calls, 1);
        return result;
    }

    // Inserts the entry, waits, and returns the one the server sent back. The result is null after
    // an error or when the reply isn't an entry, so callers must check it before use.
    std::shared_ptr<GDataEntryBase> insert(const std::shared_ptr<GDataEntryBase> &entry, const QString &path,
                                           ManualClock *clock = nullptr)
    {
        auto result = std::make_shared<Result>();
        wait(m_service->fetchEntryByInsertingEntry(entry, m_fake.url(path), recordInto(result)), result, clock);
        EXPECT_FALSE(result->error) << (result->error ? result->error->description().toStdString() : "");
        return std::dynamic_pointer_cast<GDataEntryBase>(result->object);
    }

    // Reads back one of the fake's records with a plain fetch that doesn't go through the service
    // being tested. A reply that isn't a JSON object gives an empty one, and the checks on its
    // fields then fail.
    QJsonObject json(const QString &path) const
    {
        const test::FetchOutcome outcome = test::fetch(GTMHTTPFetcher::fetcherWithURL(m_fake.url(path)));
        EXPECT_FALSE(outcome.error);
        return QJsonDocument::fromJson(outcome.data).object();
    }

    // A header that wasn't sent gives an empty string, so a caller can't tell it from one sent
    // empty.
    static QString header(const QJsonObject &request, const char *name)
    {
        return request.value("headers").toObject().value(QString::fromLatin1(name)).toString();
    }

    // The Content-Range of every chunk sent to the fake's /docs uploads.
    QStringList ranges() const
    {
        QStringList result;
        for (const QJsonObject &r : m_fake.requests(QStringLiteral("/docs/upload/")))
            result << header(r, "Content-Range");
        return result;
    }

    test::GDataFake m_fake;
    std::shared_ptr<GDataServiceGoogleDocs> m_service;
};

// Sends media from memory, from a file and without its XML. For each it then fetches the fake's
// record of the request, where a SHA-256 stands for the bytes received.
TEST_F(ServiceUploadTest, MediaGoesAsOneStreamedBody)
{
    QByteArray colliding = test::patternBytes(70000);
    // The usual part boundary is put into the middle of the media. If it were still used for the
    // body, the parser would end the part there, at byte 5000.
    colliding.insert(5000, "\r\n--END_OF_PART\r\n");
    struct Case {
        const char *title;
        QByteArray media;
        bool fromFile;
        bool dataOnly;
    } cases[] = {
        {"memory", test::patternBytes(70000), false, false},
        {"file", colliding, true, false},
        {"alone", test::patternBytes(5000), true, true},
    };
    // A chunk size of zero turns chunked upload off, so entry and media have to go in one request.
    m_service->setServiceUploadChunkSize(0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        auto entry = mediaEntry(QString::fromLatin1(c.title), c.media, c.fromFile);
        entry->setShouldUploadDataOnly(c.dataOnly);
        const auto stored = insert(entry, QStringLiteral("/docs/media"));
        ASSERT_TRUE(stored);
        // The stored entry's summary ends in the name of the fake's record: everything after the
        // first space is taken and added to the path.
        const QString post = stored->summary()->stringValue().section(u' ', 1);
        const QJsonObject record = json(QStringLiteral("/docs/media/") + post);
        EXPECT_EQ(record.value("slug").toString(), entry->uploadSlug());
        const QJsonArray parts = record.value("parts").toArray();
        // Media sent alone isn't wrapped in a multipart body: the request has the media's own type
        // and counts as a single part. The multipart checks below don't apply to it.
        if (c.dataOnly) {
            EXPECT_EQ(record.value("contentType").toString(), "application/pdf");
            ASSERT_EQ(parts.size(), 1);
            EXPECT_EQ(parts[0].toObject().value("sha256").toString(), test::sha256Hex(c.media));
            continue;
        }
        const QString boundary = record.value("boundary").toString();
        EXPECT_EQ(record.value("contentType").toString(), QStringLiteral("multipart/related; boundary=\"%1\"").arg(boundary));
        // Compares two truths: the standard boundary is used exactly when the media doesn't
        // contain it. For "memory" both sides are true, for "file" both are false, as another
        // boundary had to be chosen.
        EXPECT_EQ(boundary == QLatin1String("END_OF_PART"), !c.media.contains("END_OF_PART"));
        EXPECT_TRUE(record.value("defects").toArray().isEmpty());
        ASSERT_EQ(parts.size(), 2);
        EXPECT_EQ(parts[0].toObject().value("headers").toObject().value("Content-Type").toString(),
                  "application/atom+xml; charset=\"UTF-8\"")
            << "as python's parser writes it";
        const QJsonObject mediaHeaders = parts[1].toObject().value("headers").toObject();
        EXPECT_EQ(mediaHeaders.value("Content-Type").toString(), "application/pdf");
        EXPECT_EQ(mediaHeaders.value("Content-Transfer-Encoding").toString(), "binary");
        EXPECT_EQ(parts[1].toObject().value("sha256").toString(), test::sha256Hex(c.media));
        // The title travels only in the XML part, so getting it back shows that this part was read
        // as well as the media.
        EXPECT_EQ(stored->title()->stringValue(), QString::fromLatin1(c.title)) << "the fake read the XML part";
    }
}

// 450,000 bytes in chunks of 100,000 make four full chunks and one of 50,000. The fake drops two
// connections on the way, and the hash of the stored media shows that no bytes were lost, doubled
// or moved.
TEST_F(ServiceUploadTest, ChunkedMediaResumesAfterDroppedConnections)
{
    const QByteArray media = test::patternBytes(450000);
    m_service->setServiceUploadChunkSize(100000);
    // Retrying has to be switched on here, or a dropped connection would end the upload with an
    // error.
    m_service->setIsServiceRetryEnabled(true);
    QList<QPair<quint64, quint64>> progress;
    m_service->setServiceUploadProgressHandler([&](const auto &, quint64 delivered, quint64 total) {
        progress.append({delivered, total});
    });
    // The manual clock is passed on to wait(), which moves it past the pauses between retries, so
    // the test doesn't sit through them.
    ScopedManualClock clock;
    const auto stored =
        insert(mediaEntry(QStringLiteral("chunked"), media, true), QStringLiteral("/docs/upload-create?drops=2"), &clock.clock());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->title()->stringValue(), "chunked");
    EXPECT_EQ(stored->summary()->stringValue(), QStringLiteral("size=450000 sha256=%1").arg(test::sha256Hex(media)));
    // One status request for each dropped connection: the client asks what has arrived before it
    // sends more, and doesn't assume that the broken chunk was lost or kept.
    EXPECT_EQ(ranges().count(QStringLiteral("bytes */450000")), 2);

    const QList<QJsonObject> opening = m_fake.requests(QStringLiteral("/docs/upload-create"));
    // The upload is opened once, however many chunks are retried. That request carries the entry's
    // XML and announces the size and type of the media still to come.
    ASSERT_EQ(opening.size(), 1);
    EXPECT_EQ(header(opening[0], "X-Upload-Content-Length"), "450000");
    EXPECT_EQ(header(opening[0], "X-Upload-Content-Type"), "application/pdf");
    EXPECT_EQ(header(opening[0], "Content-Type"), "application/atom+xml; charset=utf-8");
    EXPECT_FALSE(header(opening[0], "Slug").isEmpty());
    const quint64 xmlLength = quint64(opening[0].value("bodyLength").toInteger());
    EXPECT_GT(xmlLength, 0u);
    ASSERT_FALSE(progress.isEmpty());
    // Progress counts the XML and the media together, so the total is the XML's length plus
    // 450,000. The first report comes when the XML alone has gone, and the last one must reach the
    // total exactly.
    EXPECT_EQ(progress.first(), qMakePair(xmlLength, xmlLength + 450000)) << "the entry's XML opens the upload";
    EXPECT_EQ(progress.last(), qMakePair(xmlLength + 450000, xmlLength + 450000));
}

TEST_F(ServiceUploadTest, MediaAloneGoesInChunksOfAtLeast50000Bytes)
{
    const QByteArray media = test::patternBytes(120000);
    // 10,000 is below the least size an upload will use and is raised to 50,000 when the fetch is
    // made. The 120,000 bytes then go as 50,000, 50,000 and 20,000.
    m_service->setServiceUploadChunkSize(10000);
    auto entry = mediaEntry(QStringLiteral("alone"), media, false);
    entry->setShouldUploadDataOnly(true);
    auto result = std::make_shared<Result>();
    const auto ticket = m_service->fetchEntryByInsertingEntry(entry, m_fake.url("/docs/upload-create"), recordInto(result));
    ASSERT_TRUE(ticket);
    // The fetcher is looked at before the wait, while the upload is under way. The cast works only
    // if the service chose the chunked uploader.
    const auto upload = std::dynamic_pointer_cast<GTMHTTPUploadFetcher>(ticket->objectFetcher());
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->chunkSize(), 50000u);
    wait(ticket, result);
    ASSERT_FALSE(result->error) << result->error->description().toStdString();
    EXPECT_EQ(std::dynamic_pointer_cast<GDataEntryBase>(result->object)->summary()->stringValue(),
              QStringLiteral("size=120000 sha256=%1").arg(test::sha256Hex(media)));
    EXPECT_EQ(ranges(), (QStringList{"bytes 0-49999/120000", "bytes 50000-99999/120000", "bytes 100000-119999/120000"}));
    const QJsonObject opening = m_fake.requests(QStringLiteral("/docs/upload-create")).value(0);
    // With no XML to send, the opening request has an empty body and bears the media's own type.
    // In the test above, where an entry goes along, that type is Atom.
    EXPECT_EQ(opening.value("bodyLength").toInt(), 0);
    EXPECT_EQ(header(opening, "Content-Type"), "application/pdf");
    EXPECT_EQ(header(opening, "MIME-Version"), "1.0");
    EXPECT_EQ(header(opening, "Slug"), entry->uploadSlug());
}

// Pauses an upload at its first progress report, checks that it stays paused, and resumes it. The
// hash at the end shows that the pieces before and after the pause fit together.
TEST_F(ServiceUploadTest, APausedUploadResumesFromWhatTheServerHolds)
{
    const QByteArray media = test::patternBytes(300000);
    m_service->setServiceUploadChunkSize(100000);
    auto result = std::make_shared<Result>();
    const auto ticket = m_service->fetchEntryByInsertingEntry(mediaEntry(QStringLiteral("paused"), media, false),
                                                              m_fake.url("/docs/upload-create"), recordInto(result));
    ASSERT_TRUE(ticket);
    // Asked for after the fetch began, progress still arrives.
    QList<quint64> totals;
    ticket->setUploadProgressHandler([&](const auto &t, quint64 delivered, quint64 total) {
        // The total is recorded after this check, so only the first report pauses the upload.
        // Pausing at later reports too would stop it again after the resume, and it would never
        // finish.
        if (totals.isEmpty())
            t->pauseUpload();
        totals << total;
        EXPECT_LE(delivered, total);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !totals.isEmpty(); }, tw::test::workWaitMs()));
    EXPECT_TRUE(ticket->isUploadPaused());
    // The loop runs on for a while with the upload paused; if it went on regardless, the callback
    // could arrive in this time.
    QTest::qWait(200);
    EXPECT_EQ(result->calls, 0);
    ticket->resumeUpload();
    EXPECT_FALSE(ticket->isUploadPaused());
    wait(ticket, result);
    ASSERT_FALSE(result->error) << result->error->description().toStdString();
    EXPECT_EQ(std::dynamic_pointer_cast<GDataEntryBase>(result->object)->summary()->stringValue(),
              QStringLiteral("size=300000 sha256=%1").arg(test::sha256Hex(media)));
    // After the pause the client asks the server how much of the 300,000 bytes it holds, and
    // doesn't rely on its own count.
    EXPECT_TRUE(ranges().contains(QStringLiteral("bytes */300000")));
}

TEST(ServiceUploadChunkSize, TheMarkerStandsForTheStandardSize)
{
    const auto service = GDataServiceGoogleDocs::create();
    // All cases run on one service, and a size once set stays. The case with no value therefore
    // has to come first, where it reads the size of a service that was never given one.
    const struct {
        std::optional<quint32> set;
        quint32 used;
    } cases[] = {
        {std::nullopt, 1048576},
        {GDataServiceBase::kStandardUploadChunkSizeMarker, 1048576},
        {0, 0},
        {10000, 10000}, // raised to 50,000 only when an upload is made
    };
    for (const auto &c : cases) {
        if (c.set)
            service->setServiceUploadChunkSize(*c.set);
        EXPECT_EQ(service->serviceUploadChunkSize(), c.used);
    }
}

// Takes one rule through insert, update, listing and delete. Each step works on what an earlier
// one returned, so the order matters and a missing object has to stop the test.
TEST_F(ServiceUploadTest, AccessRulesGetTheirNamespacesAndGoThroughTheShortcuts)
{
    auto reader = rule(QStringLiteral("reader"), QStringLiteral("a@example.org"));
    // The namespaces are cleared to show that the service supplies them. It does so on the
    // caller's own entry, which is why reader itself is checked after the insert.
    reader->setNamespaces({});
    auto inserted = std::make_shared<Result>();
    wait(m_service->fetchACLEntryByInsertingEntry(reader, m_fake.url("/docs/acl"), recordInto(inserted)), inserted);
    ASSERT_FALSE(inserted->error) << inserted->error->description().toStdString();
    EXPECT_EQ(reader->namespaces(), GDataEntryACL::ACLNamespaces());
    const auto stored = std::dynamic_pointer_cast<GDataEntryACL>(inserted->object);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->role()->stringValue(), "reader");
    EXPECT_EQ(stored->scope()->value(), "a@example.org");

    // The entry the server returned is updated, not the one that was sent, because it has the
    // ETag. That tag must go out as If-Match, so that the update can't overwrite a change made in
    // between.
    stored->setRole(GDataValueConstruct::valueWithString(C::GDataACLRole(), QStringLiteral("writer")));
    auto updated = std::make_shared<Result>();
    wait(m_service->fetchACLEntryByUpdatingEntry(stored, recordInto(updated)), updated);
    ASSERT_FALSE(updated->error) << updated->error->description().toStdString();
    EXPECT_EQ(header(m_fake.requests().last(), "If-Match"), stored->ETag());
    const auto writer = std::dynamic_pointer_cast<GDataEntryACL>(updated->object);
    ASSERT_TRUE(writer);

    auto listed = std::make_shared<Result>();
    wait(m_service->fetchACLFeedWithURL(m_fake.url("/docs/acl"), recordInto(listed)), listed);
    const auto feed = std::dynamic_pointer_cast<GDataFeedBase>(listed->object);
    ASSERT_TRUE(feed);
    EXPECT_TRUE(feed->isKindOf(C::GDataFeedACL()));
    // Still a single rule, now for a writer: the update replaced the stored rule and did not add a
    // second.
    ASSERT_EQ(feed->entries().size(), 1);
    EXPECT_EQ(std::dynamic_pointer_cast<GDataEntryACL>(feed->entries()[0])->role()->stringValue(), "writer");

    auto deleted = std::make_shared<Result>();
    // The entry returned by the update is the one deleted, as its ETag belongs to the rule as it
    // now stands.
    wait(m_service->deleteACLEntry(writer, recordInto(deleted)), deleted);
    EXPECT_FALSE(deleted->error);
    EXPECT_EQ(m_fake.requests().last().value("method").toString(), "DELETE");
}

TEST_F(ServiceUploadTest, OnlyFeedsDropUnknownElements)
{
    auto inserted = std::make_shared<Result>();
    wait(m_service->fetchACLEntryByInsertingEntry(rule(QStringLiteral("reader"), QStringLiteral("b@example.org")),
                                                  m_fake.url("/docs/acl"), recordInto(inserted)),
         inserted);
    const auto stored = std::dynamic_pointer_cast<GDataEntryACL>(inserted->object);
    ASSERT_TRUE(stored);
    // Unknown elements are dropped only when the service is told to ignore them and a feed is
    // fetched. In the other three cases the one unknown element is kept, which matters for an
    // entry that may be edited and sent back.
    const struct {
        bool serviceIgnores;
        bool fetchFeed;
        int unknownsKept;
    } cases[] = {{true, true, 0}, {false, true, 1}, {true, false, 1}, {false, false, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "ignoring " << c.serviceIgnores << ", feed " << c.fetchFeed);
        m_service->setShouldServiceFeedsIgnoreUnknowns(c.serviceIgnores);
        auto result = std::make_shared<Result>();
        const auto ticket = c.fetchFeed
            ? m_service->fetchACLFeedWithURL(m_fake.url("/docs/acl"), recordInto(result))
            : m_service->fetchEntryWithURL(QUrl(stored->editLink()->href()), nullptr, {}, recordInto(result));
        // The ticket takes over the service's setting even when it fetches an entry. In the third
        // case it says true, yet the entry keeps its unknown element.
        EXPECT_EQ(ticket->shouldFeedsIgnoreUnknowns(), c.serviceIgnores);
        wait(ticket, result);
        ASSERT_TRUE(result->object);
        EXPECT_EQ(result->object->unknownChildren().size(), c.unknownsKept);
        // The setting also reaches the entries inside a feed, which must drop or keep their
        // unknown elements just as the feed does.
        if (const auto feed = std::dynamic_pointer_cast<GDataFeedBase>(result->object)) {
            ASSERT_FALSE(feed->entries().isEmpty());
            EXPECT_EQ(feed->entries()[0]->unknownChildren().size(), c.unknownsKept);
        }
    }

    // A batch reply keeps what it does not know, whatever the service says.
    m_service->setShouldServiceFeedsIgnoreUnknowns(true);
    auto batch = GDataFeedBase::feed();
    auto added = GDataEntryBase::entry();
    added->setTitleWithString(QStringLiteral("batched"));
    // The batch ID and operation belong to the single entry, so each entry in a batch can say what
    // is to be done with it.
    added->setBatchIDWithString(QStringLiteral("b1"));
    added->setBatchOperation(GDataBatch::batchOperationWithType(QStringLiteral("insert")));
    batch->addEntry(added);
    auto result = std::make_shared<Result>();
    const auto ticket = m_service->fetchFeedWithBatchFeed(batch, m_fake.url("/docs/batch"), recordInto(result));
    ASSERT_TRUE(ticket);
    // The ticket is checked first and the parsed feed later, as the exception for batches has to
    // hold both in the request's settings and in the object made from the reply.
    EXPECT_FALSE(ticket->shouldFeedsIgnoreUnknowns());
    wait(ticket, result);
    ASSERT_TRUE(result->object);
    EXPECT_FALSE(result->object->shouldIgnoreUnknowns());
}

} // namespace
} // namespace tw
