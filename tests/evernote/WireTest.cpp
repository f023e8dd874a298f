// Byte-exact forms of records in the binary protocol, computed by hand.
#include "EDAMCatalog.h"
#include "WireSupport.h"

#include <gtest/gtest.h>

using namespace tw;
using namespace tw::test;

namespace {

// One record and the bytes it must write. In hex the spaces are for the reader and carry no
// meaning.
struct Vector {
    const char *what;
    std::function<std::shared_ptr<EDAMRecord>()> make;
    const char *hex;
    bool readsBack; // reading the bytes into a new record writes them again
};

// Makes a new record of the same type by looking up its struct name in the catalog. It returns
// null for a type the catalog does not hold, and the test dereferences the result, so a vector
// marked readsBack needs a catalog entry.
std::shared_ptr<EDAMRecord> emptyLike(const EDAMRecord &record)
{
    for (const RecordInfo &info : catalog())
        if (qstrcmp(info.structName, record.structName()) == 0)
            return info.make();
    return nullptr;
}

// Only spaces are removed. The result is compared with the output of toHex(), which uses lower
// case, so the vectors have to be in lower case too.
QString clean(const char *hex) { return QString::fromLatin1(hex).remove(QLatin1Char(' ')); }

// Builds a record with its default constructor and lets fill set fields on it. R has to be named
// by the caller, because a lambda with an auto parameter gives the compiler nothing to deduce it
// from.
template <class R> std::shared_ptr<R> with(const std::function<void(R &)> &fill)
{
    auto r = std::make_shared<R>();
    fill(*r);
    return r;
}

const std::vector<Vector> &vectors()
{
    // The list is built once, on the first call. A field is one byte of type, two bytes of id and
    // then its value, and a 00 byte ends the record. So 08 0002 00000005 00 is a 32-bit number in
    // field 2 with the value 5, then the end.
    static const std::vector<Vector> v{
        {"empty record", [] { return std::make_shared<EDAMNote>(); }, "00", true},
        {"data with only size 5", [] { return with<EDAMData>([](auto &r) { r.setSize(5); }); }, "08 0002 00000005 00", true},
        {"note with only active false", [] { return with<EDAMNote>([](auto &r) { r.setActive(false); }); }, "02 0009 00 00",
         true},
        {"note after unsetActive",
         [] {
             // Whether a field is set is kept apart from its value: the vector before shows that
             // false is written once set, and here unsetting takes the field out again.
             return with<EDAMNote>([](auto &r) {
                 r.setActive(false);
                 r.unsetActive();
             });
         },
         "00", true},
        {"user exception", [] { return std::make_shared<EDAMUserException>(2, QStringLiteral("p")); },
         "08 0001 00000002 0b 0002 00000001 70 00", true},
        {"note filter with only a notebook guid",
         [] { return with<EDAMNoteFilter>([](auto &r) { r.setNotebookGuid(QStringLiteral("nb")); }); },
         "0b 0004 00000002 6e62 00", true},
        {"empty tag count map",
         [] { return with<EDAMNoteCollectionCounts>([](auto &r) { r.setTagCounts(QMap<QString, qint32>{}); }); },
         "0d 0002 0b 08 00000000 00", true},
        {"sync chunk filter writes 11 after 13",
         [] {
             // The record fixes the order of the bytes, not the setters and not the ids. The
             // setters run as 11, 13, 1, while the output has 1, then 13 (000d), then 11 (000b).
             return with<EDAMSyncChunkFilter>([](auto &r) {
                 r.setRequireNoteContentClass(QStringLiteral("c"));
                 r.setIncludeNoteResourceApplicationDataFullMap(true);
                 r.setIncludeNotes(true);
             });
         },
         "02 0001 01 02 000d 01 0b 000b 00000001 63 00", true},
        {"notebook with a 64-bit shared id",
         [] { return with<EDAMNotebook>([](auto &r) { r.setSharedNotebookIds(QList<qint64>{(qint64(1) << 40) + 5}); }); },
         "0f 000d 0a 00000001 0000010000000005 00", true},
        {"ad with display seconds -1", [] { return with<EDAMAd>([](auto &r) { r.setDisplaySeconds(-1); }); }, "06 0007 ffff 00",
         true},
        {"user with only a shard id", [] { return with<EDAMUser>([](auto &r) { r.setShardId(QStringLiteral("s1")); }); },
         "0b 000e 00000002 7331 00", true},
        {"findNotes call body",
         [] {
             // The filter is nested as field 2 and ends with its own 00, after which fields 3 and
             // 4 of the call follow. The last value, 00000064, is 100.
             auto filter = with<EDAMNoteFilter>([](auto &r) { r.setNotebookGuid(QStringLiteral("nb")); });
             return std::make_shared<EDAMfindNotes_args>(QStringLiteral("t"), filter, 0, 100);
         },
         "0b 0001 00000001 74 0c 0002 0b 0004 00000002 6e62 00 08 0003 00000000 08 0004 00000064 00", true},
        {"findNotes call body without a filter",
         [] { return std::make_shared<EDAMfindNotes_args>(QStringLiteral("t"), nullptr, 0, 100); },
         "0b 0001 00000001 74 08 0003 00000000 08 0004 00000064 00", false},
        {"result holding only a not-found exception",
         [] {
             // The two 00 bytes at the end close the exception and then the result. The
             // exception's second string is null and leaves no trace in the bytes.
             return with<EDAMFindNotes_result>([](auto &r) {
                 r.setNotFoundException(std::make_shared<EDAMNotFoundException>(QStringLiteral("i"), QString()));
             });
         },
         "0c 0003 0b 0001 00000001 69 00 00", true},
        {"result with empty success and an exception",
         [] { return std::make_shared<EDAMFindNotes_result>(nullptr, std::make_shared<EDAMUserException>(), nullptr, nullptr); },
         "00", false},
        {"getNote call body with a null guid",
         [] { return std::make_shared<EDAMgetNote_args>(QStringLiteral("t"), QString(), false, false, false, false); },
         "0b 0001 00000001 74 02 0003 00 02 0004 00 02 0005 00 02 0006 00 00", false},
        {"sync state result",
         [] {
             // A result keeps its success value in field 0, here a nested record.
             auto state = with<EDAMSyncState>([](auto &r) { r.setUpdateCount(3); });
             return with<EDAMGetSyncState_result>([&](auto &r) { r.setSuccess(state); });
         },
         "0c 0000 08 0003 00000003 00 00", true},
        {"notebook list result",
         [] {
             // A list gives its element type and count before the items: 0c for records, then 1.
             // The notebook ends with its own 00, and another ends the result.
             auto nb = with<EDAMNotebook>([](auto &r) { r.setName(QStringLiteral("n")); });
             return with<EDAMListNotebooks_result>([&](auto &r) { r.setSuccess(QList<std::shared_ptr<EDAMNotebook>>{nb}); });
         },
         "0f 0000 0c 00000001 0b 0002 00000001 6e 00 00", true},
        {"void result writes its first exception only",
         [] {
             // The system exception is set first, yet only the user exception in field 1 is
             // written. The dropped one cannot come back from these bytes, so the vector is not
             // read back.
             return with<EDAMUntagAll_result>([](auto &r) {
                 r.setSystemException(std::make_shared<EDAMSystemException>());
                 r.setUserException(std::make_shared<EDAMUserException>());
             });
         },
         "0c 0001 00 00", false},
        {"number success 0 beats an exception",
         [] {
             // A success of 0 counts as set once its setter has run, so it is written as field 0
             // and the exception is left out.
             return with<EDAMUpdateSearch_result>([](auto &r) {
                 r.setUserException(std::make_shared<EDAMUserException>());
                 r.setSuccess(0);
             });
         },
         "08 0000 00000000 00", false},
        {"tag names result",
         [] { return with<EDAMGetNoteTagNames_result>([](auto &r) { r.setSuccess(QStringList{QStringLiteral("a")}); }); },
         "0f 0000 0b 00000001 00000001 61 00", true},
        {"expungeNotes call body",
         [] { return with<EDAMexpungeNotes_args>([](auto &r) { r.setNoteGuids(QStringList{QStringLiteral("g")}); }); },
         "0f 0002 0b 00000001 00000001 67 00", true},
        {"note versions result",
         [] {
             auto v = with<EDAMNoteVersionId>([](auto &r) { r.setUpdateSequenceNum(9); });
             return with<EDAMListNoteVersions_result>(
                 [&](auto &r) { r.setSuccess(QList<std::shared_ptr<EDAMNoteVersionId>>{v}); });
         },
         "0f 0000 0c 00000001 08 0001 00000009 00 00", true},
        {"account size 0", [] { return with<EDAMGetAccountSize_result>([](auto &r) { r.setSuccess(0); }); },
         "0a 0000 0000000000000000 00", true},
        {"public notebook result numbers its system exception 1",
         [] {
             // Both exceptions are set, but only the system one is written, here as field 1. Its
             // error code 1 shows in the bytes which of the two was kept.
             return with<EDAMGetPublicNotebook_result>([](auto &r) {
                 r.setNotFoundException(std::make_shared<EDAMNotFoundException>());
                 r.setSystemException(with<EDAMSystemException>([](auto &e) { e.setErrorCode(1); }));
             });
         },
         "0c 0001 08 0001 00000001 00 00", false},
        {"sharing result numbers its not-found exception 2",
         [] {
             // In this result not-found comes before the system exception, so it is the one
             // written, as field 2, although it was set second.
             return with<EDAMCreateSharedNotebook_result>([](auto &r) {
                 r.setSystemException(std::make_shared<EDAMSystemException>());
                 r.setNotFoundException(std::make_shared<EDAMNotFoundException>());
             });
         },
         "0c 0002 00 00", false},
        {"public user info with a null shard id",
         [] { return std::make_shared<EDAMPublicUserInfo>(7, QString(), 3, QStringLiteral("u")); },
         "08 0001 00000007 08 0003 00000003 0b 0004 00000001 75 00", false},
        {"version check call body",
         [] { return std::make_shared<EDAMcheckVersion_args>(QStringLiteral("tw"), qint16(1), qint16(20)); },
         "0b 0001 00000002 7477 06 0002 0001 06 0003 0014 00", true},
        {"version check result false", [] { return with<EDAMCheckVersion_result>([](auto &r) { r.setSuccess(false); }); },
         "02 0000 00 00", true},
        {"sign-in call body without a password",
         [] {
             // The password is set, but to a null string, and that is left out like a field never
             // set: the ids run 1, 3, 4.
             return with<EDAMauthenticate_args>([](auto &r) {
                 r.setUsername(QStringLiteral("u"));
                 r.setPassword(QString());
                 r.setConsumerKey(QStringLiteral("k"));
                 r.setConsumerSecret(QStringLiteral("s"));
             });
         },
         "0b 0001 00000001 75 0b 0003 00000001 6b 0b 0004 00000001 73 00", false},
        {"public user info result numbers its user exception 3",
         [] {
             // The user exception has id 3 here but id 1 in the untagAll result above, so an id
             // cannot be carried over from one operation to another.
             return with<EDAMGetPublicUserInfo_result>(
                 [](auto &r) { r.setUserException(std::make_shared<EDAMUserException>()); });
         },
         "0c 0003 00 00", true},
    };
    return v;
}

} // namespace

// Each record is written and compared with its vector. Where the vector allows it, the bytes are
// also read into a new record, which must write the same bytes again.
TEST(EvernoteWire, RecordsWriteTheirHandComputedBytes)
{
    for (const Vector &v : vectors()) {
        SCOPED_TRACE(v.what);
        const std::shared_ptr<EDAMRecord> record = v.make();
        EXPECT_EQ(hexOf(*record), clean(v.hex));
        if (v.readsBack) {
            const std::shared_ptr<EDAMRecord> fresh = emptyLike(*record);
            readHex(*fresh, v.hex);
            EXPECT_EQ(hexOf(*fresh), clean(v.hex));
            // Equal bytes do not prove equal records, since some values are left out when writing.
            // The descriptions are compared as well for that reason.
            EXPECT_EQ(fresh->description(), record->description());
        }
    }
}

// With strict mode off a message begins directly with the length of its name, without a version
// word before it.
TEST(EvernoteWire, ProtocolWritesMessagesWithStrictModeOff)
{
    auto buffer = std::make_shared<apache::thrift::transport::TMemoryBuffer>();
    makeBinaryProtocol(buffer)->writeMessageBegin("listNotebooks", apache::thrift::protocol::T_CALL, 0);
    // The length 0000000d is 13, the letters in listNotebooks. After the name come one byte 01 for
    // a call and four bytes of sequence id 0.
    EXPECT_EQ(QByteArray::fromStdString(buffer->getBufferAsString()).toHex(),
              QByteArray("0000000d") + QByteArray("listNotebooks").toHex() + "0100000000");
}
