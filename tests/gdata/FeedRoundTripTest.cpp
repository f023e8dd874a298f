// Feeds parsed into objects and written back, checked by independent
// readers: xml.etree (expat) for the XML, feedparser for the Atom values.
#include "GDataTestSupport.h"
#include "gdata/GDataConfig.h"
#include "gdata/GDataDocs.h"
#include "support/TestSupport.h"

#include <QFile>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <gtest/gtest.h>

using namespace tw;
using C = GDataClasses;

namespace {

// A failed parse is recorded here with its error code, but the test goes on and gets a null
// pointer back, so callers follow with an ASSERT_TRUE before they use the feed. The class decides
// which kind of feed is built; without one the plain feed base is used.
std::shared_ptr<GDataFeedBase> parseFeed(const QByteArray &data, const GDataClass &cls = C::GDataFeedBase())
{
    Error error;
    auto feed = GDataFeedBase::feedWithXMLData(data, cls, QString(), &error);
    EXPECT_TRUE(feed) << error.code;
    return feed;
}

// Writes the feed, checks it against the source with xml.etree and answers the written bytes.
QByteArray writeAndCompare(const GDataFeedBase &feed, const QString &sourcePath, const QString &name)
{
    const QByteArray written = feed.XMLDocument().XMLData();
    const QString writtenPath = test::writeTemporary(name, written);
    // The verdict comes from Python reading both files, so a mistake shared by our parser and our
    // writer cannot hide itself. Being an EXPECT, a mismatch still lets the caller have the
    // written bytes.
    EXPECT_EQ(test::runOracle(QStringLiteral("xml_compare.py"), {sourcePath, writtenPath}).trimmed(), QByteArray("same"))
        << name.toStdString();
    return written;
}

// feedparser's reading of a file must equal our objects' values.
void expectFeedparserAgrees(const GDataFeedBase &feed, const QString &path)
{
    // Output that is not a JSON object gives an empty one here, so every lookup below yields an
    // empty string or list, and a feed with an id or entries fails instead of passing unnoticed.
    const QJsonObject read = QJsonDocument::fromJson(test::runOracle(QStringLiteral("feed_read.py"), {path})).object();
    // An ASSERT in a lambda leaves only the lambda: with unequal counts the loop is skipped, so no
    // index runs past the shorter list, and the comparisons after this call still run.
    auto sameLinks = [](const GDataLink::List &ours, const QJsonArray &theirs) {
        ASSERT_EQ(ours.size(), theirs.size());
        for (qsizetype i = 0; i < ours.size(); ++i) {
            EXPECT_EQ(ours[i]->rel(), theirs[i]["rel"].toString());
            EXPECT_EQ(ours[i]->href(), theirs[i]["href"].toString());
            if (!ours[i]->type().isNull()) { // feedparser reports "text/html" for an absent type
                EXPECT_EQ(ours[i]->type(), theirs[i]["type"].toString());
            }
        }
    };
    // QString treats null and empty as equal, so an absent scheme or label matches whether the
    // script reports an empty string, a JSON null or no key at all.
    auto sameCategories = [](const GDataCategory::List &ours, const QJsonArray &theirs) {
        ASSERT_EQ(ours.size(), theirs.size());
        for (qsizetype i = 0; i < ours.size(); ++i) {
            EXPECT_EQ(ours[i]->scheme(), theirs[i]["scheme"].toString());
            EXPECT_EQ(ours[i]->term(), theirs[i]["term"].toString());
            EXPECT_EQ(ours[i]->label(), theirs[i]["label"].toString());
        }
    };
    // Only name and email are compared; anything else a person holds is left to the XML
    // comparison.
    auto sameAuthors = [](const QList<std::shared_ptr<GDataPerson>> &ours, const QJsonArray &theirs) {
        ASSERT_EQ(ours.size(), theirs.size());
        for (qsizetype i = 0; i < ours.size(); ++i) {
            EXPECT_EQ(ours[i]->name(), theirs[i]["name"].toString());
            EXPECT_EQ(ours[i]->email(), theirs[i]["email"].toString());
        }
    };
    // A feed without a title counts as an empty title, which is also what a missing key on the
    // script's side gives.
    EXPECT_EQ(feed.title() ? feed.title()->stringValue() : QString(), read["title"].toString());
    EXPECT_EQ(feed.identifier(), read["id"].toString());
    sameLinks(feed.links(), read["links"].toArray());
    sameCategories(feed.categories(), read["categories"].toArray());
    sameAuthors(feed.authors(), read["authors"].toArray());
    const QJsonArray entries = read["entries"].toArray();
    // This one leaves the whole function, since the loop below indexes both lists with the same i.
    ASSERT_EQ(feed.entries().size(), entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const auto &entry = feed.entries()[i];
        const QJsonObject e = entries[i].toObject();
        SCOPED_TRACE(entry->identifier().toStdString());
        // Our side is trimmed so that line breaks around an entry's title text do not count as a
        // difference; the feed's own title above is compared as it stands.
        EXPECT_EQ(entry->title() ? entry->title()->stringValue().trimmed() : QString(), e["title"].toString());
        EXPECT_EQ(entry->identifier(), e["id"].toString());
        // Entries without an updated date are passed over. QDateTime compares instants, so
        // 13:00+01:00 on our side equals 12:00Z from the script.
        if (entry->updatedDate()) {
            EXPECT_EQ(entry->updatedDate()->date(), QDateTime::fromString(e["updated"].toString(), Qt::ISODateWithMs));
        }
        sameLinks(entry->links(), e["links"].toArray());
        sameCategories(entry->categories(), e["categories"].toArray());
        sameAuthors(entry->authors(), e["authors"].toArray());
    }
}

} // namespace

// One fixture goes through four checks: the typed values, the written XML against the source,
// feedparser's reading, and at the end a copy and a reparse. The entry indexes used throughout
// follow the order of the fixture, so an entry added or moved there shifts them.
TEST(FeedRoundTrip, DocumentListFixture)
{
    const QByteArray data = test::readFixture(QStringLiteral("doclist.xml"));
    auto feed = parseFeed(data, C::GDataFeedDocList());
    ASSERT_TRUE(feed);
    EXPECT_TRUE(feed->isKindOf(C::GDataFeedDocList()));
    EXPECT_EQ(feed->totalResults(), 7);
    EXPECT_EQ(feed->itemsPerPage(), 1000);
    ASSERT_TRUE(feed->nextLink());
    // In the XML attribute the ampersand has to be written as an entity; the href must come back
    // with it decoded, as a plain character between the two parameters.
    EXPECT_TRUE(feed->nextLink()->href().contains(QStringLiteral("start-key=EAEaFgoSCODG&max-results=1000")));
    // The weak marker W/ and the quotes are part of the ETag's value and must be kept.
    EXPECT_EQ(feed->ETag(), QString("W/\"DUMFR3YyfCt7ImA9WxNTFU0.\""));

    const auto &entries = feed->entries();
    ASSERT_EQ(entries.size(), 7);
    // The expected class of each entry, in document order. The last one is expected to be the
    // general document entry and none of the specific kinds.
    const GDataClass *kinds[] = {&C::GDataEntryFolderDoc(),      &C::GDataEntryPDFDoc(),          &C::GDataEntryStandardDoc(),
                                 &C::GDataEntrySpreadsheetDoc(), &C::GDataEntryPresentationDoc(), &C::GDataEntryFileDoc(),
                                 &C::GDataEntryDocBase()};
    for (int i = 0; i < 7; ++i) {
        // Class descriptors are compared by address, so the class has to be exactly this one; a
        // related class does not pass.
        EXPECT_EQ(&entries[i]->gdataClass(), kinds[i]) << entries[i]->gdataClass().name.toStdString();
        // The back link must be the very feed object that holds the entry, not an equal one.
        EXPECT_EQ(entries[i]->parent(), feed);
    }
    // The feed hands out its entries as the base type, so the document accessors need a downcast,
    // which gives null when the class is wrong; the ASSERT below stops the test in that case.
    auto folder = std::dynamic_pointer_cast<GDataEntryDocBase>(entries[0]);
    auto pdf = std::dynamic_pointer_cast<GDataEntryDocBase>(entries[1]);
    ASSERT_TRUE(folder && pdf);
    EXPECT_EQ(folder->title()->stringValue(), QString("Travel"));
    EXPECT_EQ(folder->resourceID(), QString("folder:0B1"));
    EXPECT_TRUE(folder->isStarred());
    EXPECT_FALSE(folder->isHidden());
    EXPECT_EQ(folder->writersCanInvite(), true);
    EXPECT_EQ(folder->lastModifiedBy()->email(), QString("user@example.com"));
    EXPECT_EQ(folder->editedDate()->RFC3339String(), QString("2011-02-03T04:05:06Z"));
    // The double negative asks for an empty list: the folder itself has no parent links, while the
    // PDF below has one.
    EXPECT_FALSE(folder->parentLinks()->isEmpty() == false);
    EXPECT_EQ(GDataCategory::categoriesWithScheme(gdataconfig::kindScheme(), folder->categories()).first()->label(),
              QString("folder"));
    EXPECT_EQ(folder->content()->sourceURL().toString(),
              QString("https://docs.google.com/feeds/default/private/full/folder%3A0B1/contents"));
    EXPECT_TRUE(pdf->isHidden());
    EXPECT_FALSE(pdf->isStarred());
    // 6442450944 is 6 times 2 to the power 30, above the 4294967295 that 32 bits can hold, so a
    // narrower integer anywhere on the way would show here.
    EXPECT_EQ(pdf->quotaBytesUsed(), 6442450944LL);
    EXPECT_EQ(pdf->kind(), QString("docs#file"));
    EXPECT_EQ(pdf->ETag(), QString("\"AAA\""));
    // Content that only points to a source has a null string, not an empty one; isNull tells the
    // two apart where a comparison would not.
    EXPECT_TRUE(pdf->content()->stringValue().isNull());
    EXPECT_EQ(pdf->content()->sourceURL().host(), QString("doc-0s.example.com"));
    ASSERT_EQ(pdf->parentLinks()->size(), 1);
    EXPECT_EQ(pdf->parentLinks()->first()->title(), QString("Travel"));
    // An element our classes do not model is kept as an unknown child. The XML comparison below
    // relies on that, as the element has to be in the written document too.
    EXPECT_EQ(pdf->unknownChildren().size(), 1);
    EXPECT_EQ(std::dynamic_pointer_cast<GDataEntryDocBase>(entries[3])->worksheetsLink()->href(),
              QString("https://spreadsheets.example.com/feeds/worksheets/1D/private/full"));
    EXPECT_TRUE(entries[4]->isDeleted());
    // The feed itself keeps one unmodelled element and one unmodelled attribute, under the same
    // rule as the PDF entry.
    EXPECT_EQ(feed->unknownChildren().size(), 1);
    EXPECT_EQ(feed->unknownAttributes().size(), 1);
    EXPECT_EQ(feed->entriesWithCategoryKind(GDataDocConstants::kindTerm("#pdf")).size(), 1);

    // The scripts need a path, not bytes. This helper takes the path with the gdata folder in it,
    // while readFixture above took the bare file name.
    const QString source = test::fixture(QStringLiteral("gdata/doclist.xml"));
    const QByteArray written = writeAndCompare(*feed, source, QStringLiteral("doclist-written.xml"));
    // The large quota must be written as plain digits, without an exponent or a loss of precision.
    EXPECT_TRUE(written.contains("6442450944"));
    expectFeedparserAgrees(*feed, source);

    // A copy writes the same document and equals its original.
    auto copy = feed->copyAs<GDataFeedBase>();
    EXPECT_TRUE(copy->isEqual(*feed));
    // Both sides are turned into std::string so that a failure prints the two documents as text.
    EXPECT_EQ(copy->XMLDocument().XMLData().toStdString(), written.toStdString());
    // And a reparse of the written document is equal too.
    auto again = parseFeed(written, C::GDataFeedDocList());
    ASSERT_TRUE(again);
    // Equality after writing and reading covers the values that were not checked one by one above.
    EXPECT_TRUE(again->isEqual(*feed));
}

TEST(FeedRoundTrip, AtomSpecificationExamples)
{
    for (const char *name : {"rfc4287-entry.xml", "rfc4287-extensive.xml"}) {
        SCOPED_TRACE(name);
        const QString source = test::fixture(QStringLiteral("gdata/") + QString::fromLatin1(name));
        // No class is passed, so these plain Atom documents are read as the feed base.
        auto feed = parseFeed(test::readFixture(QString::fromLatin1(name)));
        ASSERT_TRUE(feed);
        writeAndCompare(*feed, source, QStringLiteral("written-") + QString::fromLatin1(name));
        expectFeedparserAgrees(*feed, source);
    }
    // The feeds of the loop are gone by now, so the larger example is parsed once more for its
    // single values.
    auto feed = parseFeed(test::readFixture(QStringLiteral("rfc4287-extensive.xml")));
    ASSERT_TRUE(feed && feed->generator());
    EXPECT_EQ(feed->generator()->version(), QString("1.0"));
    // The generator's text may have line breaks around it in the document; the parser keeps them,
    // so the test trims.
    EXPECT_EQ(feed->generator()->name().trimmed(), QString("Example Toolkit"));
    const auto entry = feed->firstEntry();
    // The entry's own offset must survive parsing: four hours behind UTC is -14400 seconds, and a
    // date turned into UTC would give 0.
    EXPECT_EQ(entry->publishedDate()->offsetSeconds(), -4 * 3600);
    EXPECT_EQ(entry->contributors().size(), 2);
    // The link's length attribute is read as a number, and it belongs to the second link, so the
    // order of the links matters here.
    EXPECT_EQ(entry->links()[1]->resourceLength(), 1337);
    EXPECT_EQ(entry->content()->type(), QString("xhtml"));
}

TEST(FeedRoundTrip, RandomFeedsFromSeveralNamespaces)
{
    // The seed goes to the script and into the trace, so a failure names the feed that caused it.
    for (int seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        // The empty file is written just to get a path; the script then fills it, and the test
        // reads it back from there.
        const QString source = test::writeTemporary(QStringLiteral("random-%1.xml").arg(seed), QByteArray());
        test::runOracle(QStringLiteral("random_feed.py"), {QString::number(seed), source});
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        auto feed = parseFeed(file.readAll());
        ASSERT_TRUE(feed);
        writeAndCompare(*feed, source, QStringLiteral("random-%1-written.xml").arg(seed));
        expectFeedparserAgrees(*feed, source);
    }
}

// One namespace bound to two prefixes (here Atom, as the default namespace
// and as "a"): elements are found by the namespace, whichever prefix names it.
TEST(FeedRoundTrip, ElementsAreFoundByTheirNamespaceNotTheirPrefix)
{
    // The first entry uses the default namespace, the second the prefix bound on the feed, and the
    // third a prefix it binds on its own element. The feed mixes two of these itself: its id has a
    // prefix and its title has none.
    const QByteArray data = "<?xml version='1.0' encoding='UTF-8'?>\n"
                            "<feed xmlns='http://www.w3.org/2005/Atom' xmlns:a='http://www.w3.org/2005/Atom'>"
                            "<a:id>urn:feed</a:id><title>Feed</title>"
                            "<entry><id>urn:one</id><title>One</title></entry>"
                            "<a:entry><a:id>urn:two</a:id><a:title>Two</a:title></a:entry>"
                            "<entry xmlns:b='http://www.w3.org/2005/Atom'><b:id>urn:three</b:id><b:title>Three</b:title></entry>"
                            "</feed>";
    const QString source = test::writeTemporary(QStringLiteral("two-prefixes.xml"), data);
    auto feed = parseFeed(data);
    ASSERT_TRUE(feed);
    // A lookup by prefixed name would miss some of the three and fail here, before the indexes
    // below are used.
    ASSERT_EQ(feed->entries().size(), 3);
    EXPECT_EQ(feed->identifier(), QString("urn:feed"));
    EXPECT_EQ(feed->entries()[1]->identifier(), QString("urn:two"));
    EXPECT_EQ(feed->entries()[2]->title()->stringValue(), QString("Three"));
    // feedparser is given the same bytes, so the expected values do not rest on our own reading
    // alone.
    expectFeedparserAgrees(*feed, source);
}

// An entry of a parsed feed written on its own (an update) names extensions
// whose namespaces only the feed declared: the written entry declares them,
// and expat and our own parser read it back to the same entry.
TEST(FeedRoundTrip, AnEntryWrittenAloneDeclaresItsNamespaces)
{
    auto feed = parseFeed(test::readFixture(QStringLiteral("doclist.xml")), C::GDataFeedDocList());
    ASSERT_TRUE(feed && !feed->entries().isEmpty());
    for (const auto &entry : feed->entries()) {
        SCOPED_TRACE(entry->identifier().toStdString());
        const QByteArray written = entry->XMLDocument().XMLData();
        // A name written out as a namespace in braces would begin with this text; a serialised
        // entry must use declared prefixes instead.
        EXPECT_FALSE(written.contains("{http")) << written.toStdString();
        const QString path = test::writeTemporary(QStringLiteral("entry-alone.xml"), written);
        // The file is compared with itself on purpose: the question is only whether expat can read
        // it. An undeclared prefix is a parse error there, so the answer would not be "same".
        EXPECT_EQ(test::runOracle(QStringLiteral("xml_compare.py"), {path, path}).trimmed(), QByteArray("same"))
            << written.toStdString();
        // Read back inside a feed, as the service reads a reply.
        const QByteArray wrapped =
            "<feed xmlns='http://www.w3.org/2005/Atom'>" + written.mid(written.indexOf("<entry")) + "</feed>";
        // Cutting at the entry element drops the XML declaration, which may not stand inside
        // another element. The wrapper declares just the Atom namespace, so each extension can be
        // resolved only by what the entry declares itself.
        auto again = parseFeed(wrapped, C::GDataFeedDocList());
        ASSERT_TRUE(again && again->entries().size() == 1) << written.toStdString();
        // Equality with the entry inside the original feed shows that moving the declarations onto
        // the entry changed none of its values.
        EXPECT_TRUE(again->entries()[0]->isEqual(*entry)) << written.toStdString();
    }
}

TEST(FeedRoundTrip, HostileDocumentsGiveTheXMLError)
{
    // The documents are built with this listener's port, so one that makes the parser load
    // something from outside would connect here.
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    for (const test::HostileDocument &doc : test::hostileDocuments(listener.serverPort())) {
        // A fresh error for each document, so a code left by the one before cannot satisfy the
        // checks.
        Error error;
        EXPECT_FALSE(GDataFeedBase::feedWithXMLData(doc.bytes, C::GDataFeedDocList(), QString(), &error)) << doc.name;
        EXPECT_EQ(error.code, -1) << doc.name;
        EXPECT_EQ(error.domain, GDataXMLErrorDomain()) << doc.name;
    }
    // A connection made during the parsing would still be waiting in the listener's queue and be
    // reported now; the 200 ms leave time for a late one.
    EXPECT_FALSE(listener.waitForNewConnection(200));
}

// A revision feed written by our objects: its entries in order, each with the
// publish settings it was given and without the one taken away, as feedparser
// and our own parser read the written document.
TEST(FeedRoundTrip, RevisionFeedKeepsItsPublishSettings)
{
    auto feed = GDataObject::make<GDataFeedBase>(C::GDataFeedDocRevision());
    ASSERT_TRUE(feed);
    // The docs prefix must be declared on the feed, as the publish settings are written as docs
    // elements; the text looked for further down depends on that prefix.
    feed->setNamespaces(GDataDocConstants::baseDocumentNamespaces());
    feed->setIdentifier(QStringLiteral("urn:revisions"));
    feed->setTitleWithString(QStringLiteral("Revisions"));
    for (int i = 1; i <= 3; ++i) {
        auto revision = GDataObject::make<GDataEntryDocRevision>(C::GDataEntryDocRevision());
        revision->setIdentifier(QStringLiteral("urn:revision:%1").arg(i));
        revision->setTitleWithString(QStringLiteral("Revision %1").arg(i));
        feed->addEntry(revision);
    }
    // Settings are made through the feed's own entries after they were added, so this also shows
    // that the feed holds them in order.
    auto revision = [&feed](int i) { return std::dynamic_pointer_cast<GDataEntryDocRevision>(feed->entries().at(i)); };
    revision(0)->setPublishAuto(true);
    revision(0)->setPublishOutsideDomain(false);
    revision(1)->setPublishOutsideDomain(true);
    // The third revision gets a value and loses it again. Setting nullopt must remove the element,
    // which is different from writing false.
    revision(2)->setPublishAuto(false);
    revision(2)->setPublishAuto(std::nullopt);

    const QByteArray written = feed->XMLDocument().XMLData();
    EXPECT_TRUE(written.contains("<docs:publishAuto value=\"true\"/>")) << written.toStdString();
    expectFeedparserAgrees(*feed, test::writeTemporary(QStringLiteral("revisions.xml"), written));

    auto again = parseFeed(written, C::GDataFeedDocRevision());
    ASSERT_TRUE(again);
    ASSERT_EQ(again->entries().size(), 3);
    // One row for each revision, in order: the first has both settings, the second only the
    // outside-domain one, the third neither. An unset value has to come back as nullopt, not as
    // false.
    const struct {
        std::optional<bool> publishAuto, publishOutsideDomain;
    } expected[] = {{true, false}, {std::nullopt, true}, {std::nullopt, std::nullopt}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        auto read = std::dynamic_pointer_cast<GDataEntryDocRevision>(again->entries().at(i));
        ASSERT_TRUE(read);
        // Identifiers were given from 1 and entries are indexed from 0: entry 0 must be
        // urn:revision:1.
        EXPECT_EQ(read->identifier(), QStringLiteral("urn:revision:%1").arg(i + 1));
        EXPECT_EQ(read->publishAuto(), expected[i].publishAuto);
        EXPECT_EQ(read->publishOutsideDomain(), expected[i].publishOutsideDomain);
        // This setting was given to none of the revisions, so it must not appear by itself or be
        // mistaken for one of its two neighbours.
        EXPECT_FALSE(read->publish().has_value());
    }
    EXPECT_TRUE(again->isEqual(*feed));
}
