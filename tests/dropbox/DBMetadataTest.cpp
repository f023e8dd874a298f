// File, folder, account and quota records from the service's JSON.
#include "platform/json/DBJson.h"
#include "dropbox/DBMetadata.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

// Turns a literal into the JsonObject that the record constructors take. The check is EXPECT
// because gtest's ASSERT macros need a function that returns void. A literal that does not parse
// gives an empty object, so the test goes on and its field checks fail too.
JsonObject object(const char *json)
{
    const auto value = JSONValue(QByteArray(json));
    EXPECT_TRUE(value && value->isObject()) << json;
    return value ? value->toObject() : JsonObject();
}

TEST(DBMetadata, ReadsEveryField)
{
    // The byte count does not fit in 32 bits, so a narrower field would cut it short. The deleted
    // flag arrives as the number 1 and must still read as true. There is no "contents" key, which
    // has to give an absent list, not an empty one.
    const DBMetadata m(object(R"({"thumb_exists": true, "bytes": 5000000000, "modified": "Sat, 21 Aug 2010 22:31:20 +0000",
        "path": "/Photos/a.jpg", "is_dir": false, "hash": "h1", "size": "4.7 GB", "root": "dropbox",
        "icon": "page_white_picture", "rev": "1f3", "revision": 499, "is_deleted": 1})"));
    EXPECT_TRUE(m.thumbnailExists());
    EXPECT_EQ(m.totalBytes(), 5000000000LL);
    EXPECT_EQ(m.lastModifiedDate(), QDateTime(QDate(2010, 8, 21), QTime(22, 31, 20), Qt::UTC));
    EXPECT_EQ(m.path(), QStringLiteral("/Photos/a.jpg"));
    EXPECT_EQ(m.filename(), QStringLiteral("a.jpg"));
    EXPECT_FALSE(m.isDirectory());
    EXPECT_FALSE(m.contents().has_value());
    EXPECT_EQ(m.hash(), QStringLiteral("h1"));
    EXPECT_EQ(m.humanReadableSize(), QStringLiteral("4.7 GB"));
    EXPECT_EQ(m.root(), QStringLiteral("dropbox"));
    EXPECT_EQ(m.icon(), QStringLiteral("page_white_picture"));
    EXPECT_EQ(m.rev(), QStringLiteral("1f3"));
    EXPECT_EQ(m.revision(), 499);
    EXPECT_TRUE(m.isDeleted());
}

TEST(DBMetadata, MissingAndWrongKindsReadAsDefaults)
{
    // Each value has the wrong kind: text for a number reads as 0, null for a flag as false, and
    // the number 7 for a path as the text "7". A "contents" that is an object still counts as
    // present but gives no children, unlike a missing key.
    const DBMetadata m(object(R"({"bytes": "x", "is_dir": null, "path": 7, "contents": {}})"));
    EXPECT_EQ(m.totalBytes(), 0);
    EXPECT_FALSE(m.isDirectory());
    EXPECT_EQ(m.path(), QStringLiteral("7"));
    ASSERT_TRUE(m.contents().has_value());
    EXPECT_TRUE(m.contents()->empty());
    EXPECT_FALSE(m.lastModifiedDate().isValid());
}

TEST(DBMetadata, FolderContentsInReplyOrder)
{
    // The children are deliberately unsorted. Sorted by name, "A" would be at index 0; finding it
    // at index 1 shows that the order of the reply is kept.
    const DBMetadata folder(object(R"({"path": "/", "is_dir": true, "contents": [
        {"path": "/b.txt"}, {"path": "/A", "is_dir": true}, {"path": "/c d"}]})"));
    ASSERT_TRUE(folder.contents());
    ASSERT_EQ(folder.contents()->size(), 3u);
    EXPECT_EQ((*folder.contents())[1].filename(), QStringLiteral("A"));
    EXPECT_TRUE((*folder.contents())[1].isDirectory());
    // The root has no last path component, so its file name is the slash itself and not empty
    // text.
    EXPECT_EQ(folder.filename(), QStringLiteral("/"));
    const DBMetadata empty(object(R"({"is_dir": true, "contents": []})"));
    ASSERT_TRUE(empty.contents());
    EXPECT_TRUE(empty.contents()->empty());
}

TEST(DBMetadata, Dates)
{
    // Offsets are taken off to reach UTC: 09:00 at +0900 is 00:00, and 10:00 at -0130 is 11:30.
    // The 2038 and 2499 dates lie past the range of a signed 32-bit time. The weekday may be
    // missing but the offset may not. A default QDateTime is invalid and equals another invalid
    // one, so those rows expect a refusal.
    const struct {
        const char *text;
        QDateTime utc;
    } cases[] = {
        {"Sat, 21 Aug 2010 22:31:20 +0000", QDateTime(QDate(2010, 8, 21), QTime(22, 31, 20), Qt::UTC)},
        {"Mon, 1 Feb 2038 09:00:00 +0900", QDateTime(QDate(2038, 2, 1), QTime(0, 0, 0), Qt::UTC)},
        {"Tue, 05 Mar 2499 10:00:00 -0130", QDateTime(QDate(2499, 3, 5), QTime(11, 30, 0), Qt::UTC)},
        {"21 Aug 2010 22:31:20 +0000", QDateTime(QDate(2010, 8, 21), QTime(22, 31, 20), Qt::UTC)},
        {"Sat, 21 Aug 2010 22:31:20", QDateTime()},
        {"Sat, 31 Feb 2010 22:31:20 +0000", QDateTime()},
        {"Sat, 21 Foo 2010 22:31:20 +0000", QDateTime()},
        {"2010-08-21T22:31:20Z", QDateTime()},
        {"", QDateTime()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DBMetadata::parseDate(QString::fromLatin1(c.text)), c.utc) << c.text;
}

TEST(DBMetadata, EqualityByRev)
{
    const DBMetadata a(object(R"({"rev": "r1", "path": "/a"})"));
    const DBMetadata b(object(R"({"rev": "r1", "path": "/b"})"));
    const DBMetadata c(object(R"({"rev": "r2", "path": "/a"})"));
    const DBMetadata noRev1(object(R"({"path": "/a"})"));
    const DBMetadata noRev2(object(R"({"path": "/a"})"));
    // The rev alone decides: the same rev with different paths is equal, and the same path with
    // different revs is not.
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
    // Without a rev, two records are unequal even when their fields agree; a record then equals
    // just itself, as the next check shows.
    EXPECT_FALSE(noRev1 == noRev2);
    EXPECT_TRUE(noRev1 == noRev1);
}

TEST(DBMetadata, ArchiveRoundTrip)
{
    const DBMetadata folder(object(R"({"path": "/Photos", "rev": "9", "is_dir": true, "bytes": 12,
        "modified": "Sat, 21 Aug 2010 22:31:20 +0000", "contents": [{"path": "/Photos/a.jpg", "rev": "8"}]})"));
    KeyedArchiver archiver;
    folder.encodeWithCoder(archiver);
    // Goes through the archived bytes, so the encoding itself is tested and not just the key and
    // value pairs.
    const auto unarchiver = KeyedUnarchiver::fromData(archiver.archivedData());
    ASSERT_TRUE(unarchiver);
    const DBMetadata restored(*unarchiver);
    // Equality compares revs, so this line proves little about the other fields; they are checked
    // one by one below.
    EXPECT_TRUE(restored == folder);
    EXPECT_EQ(restored.filename(), QStringLiteral("Photos"));
    EXPECT_EQ(restored.lastModifiedDate(), folder.lastModifiedDate());
    ASSERT_TRUE(restored.contents());
    EXPECT_EQ((*restored.contents())[0].filename(), QStringLiteral("a.jpg"));
    EXPECT_EQ(restored.totalBytes(), 12);
}

TEST(DBAccountInfo, ReadsUidAsTextAndQuota)
{
    const DBAccountInfo info(object(R"({"country": "JP", "display_name": "A B", "uid": 12345,
        "referral_link": "https://x/r", "quota_info": {"normal": 10, "shared": 5, "quota": 100}})"));
    EXPECT_EQ(info.userId(), QStringLiteral("12345"));
    EXPECT_EQ(info.displayName(), QStringLiteral("A B"));
    ASSERT_TRUE(info.quota());
    // The consumed total is the sum of the normal and shared parts: 10 + 5 = 15.
    EXPECT_EQ(info.quota()->totalConsumedBytes(), 15);
    EXPECT_EQ(info.quota()->totalBytes(), 100);
    EXPECT_FALSE(DBAccountInfo(object("{}")).quota());
    KeyedArchiver archiver;
    info.encodeWithCoder(archiver);
    // Rebuilds from the archiver's values directly, without the step through bytes that the
    // metadata round trip takes.
    const DBAccountInfo restored{KeyedUnarchiver(archiver.values())};
    EXPECT_EQ(restored.userId(), QStringLiteral("12345"));
    EXPECT_EQ(restored.quota()->normalConsumedBytes(), 10);
}

} // namespace
} // namespace tw
