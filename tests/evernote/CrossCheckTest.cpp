// Records against an independent Thrift runtime (python3-thrift): it writes
// structs from field lists given here and our records read them; our records
// write and it reads. The peer knows no record declarations, only wire types.
#include "ServiceSupport.h"
#include "WireSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace tw;
using namespace tw::test;

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to sit in the namespace of
// QJsonArray, which the macros supply when Qt is built inside one. A failed comparison of two
// field lists then prints both as compact JSON.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QJsonArray &a, std::ostream *os)
{
    *os << QJsonDocument(a).toJson(QJsonDocument::Compact).toStdString();
}
QT_END_NAMESPACE

namespace {

// The bytes python3-thrift writes for a field list.
QByteArray peerWrites(const QJsonArray &fields)
{
    // The peer answers in hex, and fromHex skips characters that are not hex digits, so a line
    // break after the output does no harm.
    return QByteArray::fromHex(
        runThriftPeer({QStringLiteral("write"), QString::fromUtf8(QJsonDocument(fields).toJson(QJsonDocument::Compact))}));
}

// The field list python3-thrift reads from our bytes.
QJsonArray peerReads(const EDAMRecord &record)
{
    // Output that doesn't parse as a JSON array becomes an empty array. Every field list compared
    // with this result has at least one field, so such a failure can't pass as a match.
    return QJsonDocument::fromJson(runThriftPeer({QStringLiteral("read"), QString::fromLatin1(bytesOf(record).toHex())})).array();
}

// An array of one element (a braced QJsonArray of one array would copy it).
QJsonArray one(const QJsonValue &element)
{
    QJsonArray a;
    a.append(element);
    return a;
}

// Serves lists and sets alike: the element type and items look the same for both, and the type
// name given to f tells them apart.
QJsonObject list(const char *elem, const QJsonArray &items)
{
    return QJsonObject{{QStringLiteral("elem"), QLatin1String(elem)}, {QStringLiteral("items"), items}};
}

// Each item is a [key, value] pair rather than a JSON object member, because JSON member names are
// only strings and a key may be an i32. A map with the single entry a to b therefore has the items
// [["a","b"]], which is why callers wrap the pair in one().
QJsonObject map(const char *key, const char *value, const QJsonArray &items)
{
    return QJsonObject{{QStringLiteral("key"), QLatin1String(key)},
                       {QStringLiteral("value"), QLatin1String(value)},
                       {QStringLiteral("items"), items}};
}

} // namespace

// The field lists are built from the inside out and go through a single result record, so one read
// covers nested structs, containers and unknown fields.
TEST(EvernoteCrossCheck, RecordsReadWhatAnotherRuntimeWrites)
{
    const QJsonArray lazyMap{f(1, "set", list("string", {QStringLiteral("k")})),
                             f(2, "map", map("string", "string", one(QJsonArray{QStringLiteral("a"), QStringLiteral("b")})))};
    // Ids are listed out of order, 5 ahead of 3, because a record has to match fields by id and
    // not by position. The unknown field 10 stands before field 11 on purpose: unless exactly its
    // value is skipped, the latitude checked below is misread. Binary values are given in hex, so
    // 616263 is the body abc.
    const QJsonArray resource{f(1, "string", QStringLiteral("r1")), f(5, "i16", -3),
                              f(3, "struct", QJsonArray{f(2, "i32", 3), f(3, "binary", QStringLiteral("616263"))}),
                              f(10, "i32", 77), // not a field of a resource
                              f(11, "struct", QJsonArray{f(3, "double", 1.5), f(12, "struct", lazyMap)})};
    // The hash ff00 is not valid UTF-8 and holds a zero byte, so it survives only if handled as
    // raw bytes. JSON numbers pass through a double, which holds 2^40 exactly. Skipping the
    // unknown field 99 means walking a map by its key and value types.
    const QJsonArray note{f(1, "string", QStringLiteral("g1")),
                          f(2, "string", QStringLiteral("R\u00e9union \u65e5\u672c")),
                          f(4, "binary", QStringLiteral("ff00")),
                          f(5, "i32", -5),
                          f(6, "i64", double(qint64(1) << 40)),
                          f(9, "bool", true),
                          f(12, "list", list("string", {QStringLiteral("a"), QStringLiteral("b")})),
                          f(13, "list", list("struct", one(resource))),
                          f(14, "struct", QJsonArray{f(1, "i64", 7), f(22, "string", QStringLiteral("cc"))}),
                          f(99, "map", map("i32", "string", one(QJsonArray{1, QStringLiteral("x")})))};
    // The count follows the notes, so a note that reads too few or too many bytes also spoils
    // totalNotes.
    const QJsonArray noteList{f(3, "list", list("struct", one(note))), f(2, "i32", 1)};
    // Success, field 0, and a declared exception, field 1, are both present, so one read checks
    // both; reading the first must not end the record.
    const QJsonArray result{f(0, "struct", noteList), f(1, "struct", QJsonArray{f(1, "i32", 9)})};

    EDAMFindNotes_result found;
    readBytes(found, peerWrites(result));
    // These are assertions because the lines below dereference both pointers; the size checks
    // guard at(0) in the same way.
    ASSERT_TRUE(found.successIsSet());
    ASSERT_TRUE(found.userExceptionIsSet());
    EXPECT_EQ(found.userException()->errorCode(), 9);
    EXPECT_EQ(found.success()->totalNotes(), 1);
    ASSERT_EQ(found.success()->notes()->size(), 1);
    const std::shared_ptr<EDAMNote> n = found.success()->notes()->at(0);
    EXPECT_EQ(n->guid(), QStringLiteral("g1"));
    EXPECT_EQ(n->title(), QStringLiteral("R\u00e9union \u65e5\u672c"));
    // The explicit length keeps the zero byte, where the constructor would otherwise stop and
    // leave only ff.
    EXPECT_EQ(n->contentHash(), QByteArray("\xff\x00", 2));
    EXPECT_EQ(n->contentLength(), -5);
    EXPECT_EQ(n->created(), qint64(1) << 40);
    EXPECT_TRUE(n->active());
    EXPECT_EQ(*n->tagGuids(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(n->attributes()->subjectDate(), 7);
    EXPECT_EQ(n->attributes()->contentClass(), QStringLiteral("cc"));
    ASSERT_EQ(n->resources()->size(), 1);
    const std::shared_ptr<EDAMResource> r = n->resources()->at(0);
    EXPECT_EQ(r->guid(), QStringLiteral("r1"));
    EXPECT_EQ(r->width(), -3);
    EXPECT_EQ(r->data()->size(), 3);
    EXPECT_EQ(r->data()->body(), QByteArray("abc"));
    EXPECT_DOUBLE_EQ(r->attributes()->latitude(), 1.5);
    EXPECT_EQ(*r->attributes()->applicationData()->keysOnly(), QSet<QString>{QStringLiteral("k")});
    EXPECT_EQ(r->attributes()->applicationData()->fullMap()->value(QStringLiteral("a")), QStringLiteral("b"));

    // Field 2 is left out, so the reader must go from id 1 straight to id 3.
    EDAMNoteCollectionCounts counts;
    readBytes(counts, peerWrites({f(1, "map", map("string", "i32", one(QJsonArray{QStringLiteral("nb"), 12}))), f(3, "i32", 4)}));
    EXPECT_EQ(counts.notebookCounts()->value(QStringLiteral("nb")), 12);
    EXPECT_EQ(counts.trashCount(), 4);

    EDAMAuthenticationResult auth;
    readBytes(auth,
              peerWrites({f(2, "string", QStringLiteral("tok")), f(3, "i64", 100),
                          f(4, "struct",
                            QJsonArray{f(14, "string", QStringLiteral("s7")), f(7, "i32", 3),
                                       f(15, "struct", QJsonArray{f(5, "list", list("string", {QStringLiteral("p")}))})})}));
    EXPECT_EQ(auth.authenticationToken(), QStringLiteral("tok"));
    EXPECT_EQ(auth.user()->shardId(), QStringLiteral("s7"));
    EXPECT_EQ(auth.user()->privilege(), 3);
    EXPECT_EQ(*auth.user()->attributes()->viewedPromotions(), QStringList{QStringLiteral("p")});
}

// The comparison is exact and ordered: an unset field, such as the title here, must be absent, and
// the others must come in ascending id order whatever the order of the setter calls. The tag
// names, field 15, are set before the resources, field 13, yet are expected after them.
TEST(EvernoteCrossCheck, AnotherRuntimeReadsWhatRecordsWrite)
{
    auto attributes = std::make_shared<EDAMNoteAttributes>();
    attributes->setLatitude(-2.5);
    auto resource = std::make_shared<EDAMResource>();
    resource->setHeight(-1);
    resource->setData(std::make_shared<EDAMData>(QByteArray("\x01\x02", 2), 2, QByteArray("xy")));
    EDAMNote note;
    note.setGuid(QStringLiteral("g"));
    note.setContent(QStringLiteral("<en-note>\u00e9</en-note>"));
    note.setUpdated(-(qint64(1) << 35));
    // False still has to reach the wire: what counts is that the field was set, not that its value
    // differs from a default.
    note.setActive(false);
    note.setTagNames(QStringList{QStringLiteral("t1"), QStringLiteral("t2")});
    note.setResources(QList<std::shared_ptr<EDAMResource>>{resource});
    note.setAttributes(attributes);
    // Text and binary share one wire type, and the peer has no declarations to tell them apart, so
    // both come back as hex. The text g is therefore expected through hexText, and the hash bytes
    // 1 and 2 as 0102.
    const QJsonArray expectedNote{
        f(1, "string", hexText(QStringLiteral("g"))),
        f(3, "string", hexText(QStringLiteral("<en-note>\u00e9</en-note>"))),
        f(7, "i64", double(-(qint64(1) << 35))),
        f(9, "bool", false),
        f(13, "list",
          list("struct",
               one(QJsonArray{f(3, "struct",
                                QJsonArray{f(1, "string", QJsonObject{{QStringLiteral("hex"), QStringLiteral("0102")}}),
                                           f(2, "i32", 2), f(3, "string", hexText(QStringLiteral("xy")))}),
                              f(6, "i16", -1)}))),
        f(14, "struct", QJsonArray{f(10, "double", -2.5)}),
        f(15, "list", list("string", {hexText(QStringLiteral("t1")), hexText(QStringLiteral("t2"))})),
    };
    EXPECT_EQ(peerReads(note), expectedNote);

    EDAMNotebook notebook;
    notebook.setSharedNotebookIds(QList<qint64>{-7, 9});
    EDAMNoteCollectionCounts counts;
    counts.setTagCounts(QMap<QString, qint32>{{QStringLiteral("a"), -1}});
    EDAMLazyMap lazy;
    // One key only, since a QSet has no fixed iteration order and the arrays are compared in
    // order.
    lazy.setKeysOnly(QSet<QString>{QStringLiteral("k")});
    EXPECT_EQ(peerReads(notebook), (QJsonArray{f(13, "list", list("i64", {-7, 9}))}));
    EXPECT_EQ(peerReads(counts),
              (QJsonArray{f(2, "map", map("string", "i32", one(QJsonArray{hexText(QStringLiteral("a")), -1})))}));
    EXPECT_EQ(peerReads(lazy), (QJsonArray{f(1, "set", list("string", {hexText(QStringLiteral("k"))}))}));

    // The expected version is spelled out below as 1 and 20 instead of being taken from the
    // constants, so changing either constant fails this test.
    const EDAMcheckVersion_args version(QStringLiteral("Tidewren"), EDAMUserStoreConstants::EDAM_VERSION_MAJOR(),
                                        EDAMUserStoreConstants::EDAM_VERSION_MINOR());
    EXPECT_EQ(peerReads(version),
              (QJsonArray{f(1, "string", hexText(QStringLiteral("Tidewren"))), f(2, "i16", 1), f(3, "i16", 20)}));

    // Only the exception is set, so field 0 must not appear at all; an empty success beside it
    // would break the match.
    EDAMGetPublicUserInfo_result info;
    info.setSystemException(std::make_shared<EDAMSystemException>(4, QStringLiteral("m")));
    EXPECT_EQ(peerReads(info),
              (QJsonArray{f(2, "struct", QJsonArray{f(1, "i32", 4), f(2, "string", hexText(QStringLiteral("m")))})}));
}
