// The record pattern: flags and values, reading rules, bounds on what the
// wire announces, descriptions, archiving, exceptions and constants.
#include "WireSupport.h"

#include <thrift/protocol/TProtocolException.h>
#include <thrift/transport/TTransportException.h>

#include <gtest/gtest.h>

using namespace tw;
using namespace tw::test;
using apache::thrift::protocol::TProtocolException;
using apache::thrift::transport::TTransportException;

namespace {

// Drops the blanks, so expected bytes can be grouped by field yet compare equal to what hexOf
// returns: "08 0005" becomes "080005".
QString hex(const char *spaced) { return QString::fromLatin1(QByteArray::fromHex(spaced).toHex()); }

} // namespace

// The archive follows the flag alone. The wire needs the flag and, for objects and strings, a
// value that is not null.
TEST(EvernoteRecord, FlagAndValueAreIndependent)
{
    // Setting a null object raises the flag, but the wire still holds just the STOP byte. The
    // archive keeps the key with an invalid QVariant, so presence has to be asked with contains(),
    // not by looking at the value.
    EDAMNotebook notebook;
    notebook.setPublishing(nullptr);
    EXPECT_TRUE(notebook.publishingIsSet());
    EXPECT_EQ(hexOf(notebook), QStringLiteral("00")); // an empty object is never written
    EXPECT_TRUE(archiveOf(notebook).contains(QStringLiteral("publishing")));
    EXPECT_FALSE(archiveOf(notebook).value(QStringLiteral("publishing")).isValid());

    // Unsetting a number lowers the flag and leaves the 5 in place. The description prints values
    // without regard to flags and so still shows userId:5, while the wire and the archive leave
    // the field out.
    EDAMPublicUserInfo info;
    info.setUserId(5);
    info.unsetUserId();
    EXPECT_EQ(info.userId(), 5);
    EXPECT_FALSE(info.userIdIsSet());
    EXPECT_EQ(hexOf(info), QStringLiteral("00"));
    EXPECT_TRUE(archiveOf(info).isEmpty());
    EXPECT_EQ(info.description(), QStringLiteral("PublicUserInfo(userId:5,shardId:\"(null)\",privilege:0,username:\"(null)\")"));

    // A string behaves differently from a number here: unsetting it also drops the text, so the
    // getter answers null again.
    EDAMUser user;
    user.setShardId(QStringLiteral("s1"));
    user.unsetShardId();
    EXPECT_TRUE(user.shardId().isNull());

    // A full initialiser sets every flag, empty objects included.
    const EDAMNotebook full(QString(), QString(), 1, true, 2, 3, nullptr, false, QString(), std::nullopt);
    EXPECT_TRUE(full.guidIsSet());
    EXPECT_TRUE(full.sharedNotebookIdsIsSet());
    // Ten flags are set but five fields are written: i32 1 under id 5, true under 6, i64 2 and 3
    // under 7 and 8, and false under 11. The null strings, the null object and the missing list
    // are left out. False and 0 are ordinary values and do not count as empty.
    EXPECT_EQ(hexOf(full),
              hex("08 0005 00000001 02 0006 01 0a 0007 0000000000000002 "
                  "0a 0008 0000000000000003 02 000b 00 00"));
}

TEST(EvernoteRecord, ReadingSkipsWhatItDoesNotKnow)
{
    // A note whose guid comes as i32, an undeclared id 99 holding a nested
    // struct, and a title: only the title is taken.
    EDAMNote note;
    // The skip has to consume the whole nested struct, its own STOP included. Stopping at the
    // wrong byte would make the title that follows unreadable, so the title also proves that the
    // skip ended in the right place.
    readHex(note, "08 0001 00000007  0c 0063 0b 0001 00000001 78 00  0b 0002 00000001 54  00");
    EXPECT_FALSE(note.guidIsSet());
    EXPECT_EQ(note.title(), QStringLiteral("T"));

    // A list announcing another element type is read as the declared kind.
    EDAMNoteList list;
    // The element type byte says 08 (i32), but the bytes after the count form a struct with title
    // "a". Going by the announced type would take the first four bytes as a number and lose the
    // place in the input.
    readHex(list, "0f 0003 08 00000001 0b 0002 00000001 61 00 00");
    // These two checks are ASSERTs because the lines after them dereference the list and take its
    // first element.
    ASSERT_TRUE(list.notes());
    ASSERT_EQ(list.notes()->size(), 1);
    EXPECT_EQ(list.notes()->at(0)->title(), QStringLiteral("a"));

    // A field sent twice ends with the later value; a list of 0 is present.
    EDAMNotebook notebook;
    // Field 2 arrives as "a" and then as "b". Field 13 is a list of i64 with count 0, which must
    // raise the flag and yield an empty list rather than none.
    readHex(notebook, "0b 0002 00000001 61 0b 0002 00000001 62 0f 000d 0a 00000000 00");
    EXPECT_EQ(notebook.name(), QStringLiteral("b"));
    ASSERT_TRUE(notebook.sharedNotebookIdsIsSet());
    EXPECT_TRUE(notebook.sharedNotebookIds()->isEmpty());

    // Fields arrive in any order.
    EDAMSyncChunkFilter filter;
    readHex(filter, "0b 000b 00000001 63 02 0001 01 02 000d 01 00");
    EXPECT_EQ(filter.requireNoteContentClass(), QStringLiteral("c"));
    EXPECT_TRUE(filter.includeNotes());
    EXPECT_TRUE(filter.includeNoteResourceApplicationDataFullMap());

    // Repeated set members merge; a repeated map key keeps the later value.
    EDAMLazyMap map;
    // The set announces two members, both "a". The map announces two entries under "k", first "1"
    // and then "2".
    readHex(map,
            "0e 0001 0b 00000002 00000001 61 00000001 61 "
            "0d 0002 0b 0b 00000002 00000001 6b 00000001 31 00000001 6b 00000001 32 00");
    EXPECT_EQ(*map.keysOnly(), QSet<QString>{QStringLiteral("a")});
    EXPECT_EQ(map.fullMap()->value(QStringLiteral("k")), QStringLiteral("2"));
    // Written again, both counts are 1. They come from the containers as they stand after reading,
    // not from the counts that were announced, so the output is shorter than the input.
    EXPECT_EQ(hexOf(map), hex("0e 0001 0b 00000001 00000001 61 0d 0002 0b 0b 00000001 00000001 6b 00000001 32 00"));

    // Bytes that are not text pass unchanged; an empty string read is present.
    EDAMAd ad;
    // The image is ff 00, which is not valid UTF-8 and ends in a zero byte. It has to be handled
    // as bytes with a length, which is also why the expected value passes its size of 2.
    readHex(ad, "0b 0009 00000002 ff00 0b 000a 00000000 00");
    EXPECT_EQ(ad.image(), QByteArray("\xff\x00", 2));
    EXPECT_TRUE(ad.imageMime().isEmpty());
    // Empty and null must stay apart: an empty string is written back with length 0, as the last
    // check shows, whereas a null one would vanish from the wire.
    EXPECT_FALSE(ad.imageMime().isNull());
    EXPECT_EQ(hexOf(ad), hex("0b 0009 00000002 ff00 0b 000a 00000000 00"));
}

// The exception type tells the two kinds of bad input apart. A size or type that is refused gives
// TProtocolException; input that ends too early gives TTransportException.
TEST(EvernoteRecord, BadInputFailsCleanly)
{
    // The limits member goes to readBytes and selects whether the protocol's own limits are in
    // force. With false, the refusal has to come without their help.
    struct Case {
        const char *what;
        const char *hex;
        bool limits;
    };
    // None of these inputs carries an element or a character after its count, so the count alone
    // has to be refused. 001e8480 is 2,000,000 and 7fffffff is 2,147,483,647. Read as signed
    // 32-bit numbers, ffffffff is -1, fffffffe is -2 and 80000000 is the lowest value there is.
    const Case protocolErrors[] = {
        {"list announcing 2,000,000 notes", "0f 0003 0c 001e8480", true},
        {"the same without protocol limits", "0f 0003 0c 001e8480", false},
        {"negative list count", "0f 0003 0c ffffffff", false},
        {"negative map count", "0d 0001 0b 08 80000000", false},
        {"negative set count", "0e 0001 0b fffffffe", false},
        {"string of 2 GB", "0b 0001 7fffffff", true},
        {"negative string length", "0b 0001 ffffffff", true},
    };
    for (const Case &c : protocolErrors) {
        SCOPED_TRACE(c.what);
        EDAMNoteCollectionCounts counts; // fields 1 and 2 are maps
        EDAMNoteList list;
        EDAMLazyMap lazy;
        EDAMNote note;
        EDAMRecord *record = &list;
        const QByteArray bytes = QByteArray::fromHex(c.hex);
        // The first byte is the wire type of the only field. It picks a record that declares that
        // field with that type, so the count meets the code that fills a container or string and
        // not the code that skips unknown fields. The list cases keep the default.
        if (bytes[0] == '\x0d')
            record = &counts;
        else if (bytes[0] == '\x0e')
            record = &lazy;
        else if (bytes[0] == '\x0b')
            record = &note;
        EXPECT_THROW(readBytes(*record, bytes, c.limits), TProtocolException);
    }

    // The inputs end, in turn, before the first byte, after a type byte, after a field id, two
    // bytes into a string of five, inside a nested struct, and after the first of two announced
    // list elements.
    const char *truncated[] = {"", "0b", "0b 0001", "0b 0001 00000005 6162", "0c 000e 0b 0001", "0f 0003 0c 00000002 00"};
    for (const char *hex : truncated) {
        SCOPED_TRACE(hex);
        EDAMNote note;
        EXPECT_THROW(readHex(note, hex), TTransportException);
    }

    // A type byte that names no wire type is refused by the protocol itself,
    // before it becomes a type, wherever it stands.
    EDAMUserException failure;
    EXPECT_THROW(readHex(failure, "ff"), TProtocolException);
    // These cases call the protocol's header readers directly, with no record in between, so a
    // refusal can come from nowhere but the protocol.
    struct Header {
        const char *what;
        const char *hex;
        std::function<void(TProtocol &)> read;
    };
    // The lambdas below capture these variables by reference as places to read into. Their
    // contents are not checked, because each call is expected to throw.
    std::string name;
    TType type;
    TType other;
    int16_t id;
    uint32_t size;
    apache::thrift::protocol::TMessageType messageType;
    int32_t seq;
    // The counts and sequence numbers are 0 and the names are whole, which leaves the type byte as
    // the one thing to refuse. In "08 7f" the key type is valid and the value type is not. In the
    // strict header the message type is the low byte of the version word, ff in 800100ff.
    const Header headers[] = {
        {"field", "ff 0001", [&](TProtocol &p) { p.readFieldBegin(name, type, id); }},
        {"field type 1", "01 0001", [&](TProtocol &p) { p.readFieldBegin(name, type, id); }},
        {"list element", "80 00000000", [&](TProtocol &p) { p.readListBegin(type, size); }},
        {"set element", "12 00000000", [&](TProtocol &p) { p.readSetBegin(type, size); }},
        {"map key", "fe 08 00000000", [&](TProtocol &p) { p.readMapBegin(type, other, size); }},
        {"map value", "08 7f 00000000", [&](TProtocol &p) { p.readMapBegin(type, other, size); }},
        {"message type", "00000001 61 ff 00000000", [&](TProtocol &p) { p.readMessageBegin(name, messageType, seq); }},
        {"strict message type", "800100ff 00000001 61 00000000",
         [&](TProtocol &p) { p.readMessageBegin(name, messageType, seq); }},
    };
    for (const Header &h : headers) {
        SCOPED_TRACE(h.what);
        // Each case gets a buffer of its own, so bytes left unread after one refusal cannot be
        // taken for the start of the next header.
        auto buffer = std::make_shared<apache::thrift::transport::TMemoryBuffer>();
        const QByteArray bytes = QByteArray::fromHex(h.hex);
        buffer->write(reinterpret_cast<const uint8_t *>(bytes.constData()), uint32_t(bytes.size()));
        EXPECT_THROW(h.read(*makeBinaryProtocol(buffer)), TProtocolException);
    }

    // Unknown structs nested deeper than the protocol allows are refused.
    QByteArray deep;
    // Each round opens one more struct under the undeclared id 99 (0063).
    for (int i = 0; i < 100; ++i)
        deep += QByteArray::fromHex("0c0063");
    // One STOP for each of the 100 nested structs and one for the note itself. The input is thus
    // complete, and the depth is the only thing wrong with it. With fewer STOPs the read could
    // fail for running out of bytes instead.
    deep += QByteArray(101, '\0');
    EDAMNote note;
    EXPECT_THROW(readBytes(note, deep), TProtocolException);
}

// The frame is the struct name, then name:value pairs in parentheses, separated by commas without
// blanks. Fields that hold nothing are listed too, so the text has the same fields for every
// instance of a class.
TEST(EvernoteRecord, DescriptionsFollowTheRecordFrame)
{
    EDAMGetAccountSize_result size;
    size.setSuccess(1024);
    EXPECT_EQ(size.description(),
              QStringLiteral("GetAccountSize_result(success:1024,userException:(null),systemException:(null))"));

    // In an untouched record a string shows as a quoted "(null)", an object or list as a bare
    // (null), and numbers and flags as 0.
    const EDAMNote note;
    EXPECT_EQ(note.description(),
              QStringLiteral("Note(guid:\"(null)\",title:\"(null)\",content:\"(null)\",contentHash:\"(null)\","
                             "contentLength:0,created:0,updated:0,deleted:0,active:0,updateSequenceNum:0,"
                             "notebookGuid:\"(null)\",tagGuids:(null),resources:(null),attributes:(null),tagNames:(null))"));

    // The nested records are copied into their shared pointers, so each one has to be filled
    // before it is handed over. Later changes to data or attributes would not show in the
    // resource.
    EDAMResource resource;
    resource.setWidth(-2);
    EDAMData data;
    data.setBody(QByteArray("\x01\xab", 2));
    resource.setData(std::make_shared<EDAMData>(data));
    EDAMResourceAttributes attributes;
    attributes.setLatitude(1.5);
    attributes.setApplicationData(std::make_shared<EDAMLazyMap>(
        QSet<QString>{QStringLiteral("k")}, QMap<QString, QString>{{QStringLiteral("a"), QStringLiteral("b")}}));
    resource.setAttributes(std::make_shared<EDAMResourceAttributes>(attributes));
    const QString text = resource.description();
    // The expected text reaches from the comma before data to the name of the next field, so it
    // also pins the closing parenthesis. Binary content appears as hex between angle brackets: the
    // bytes 01 and ab give <01ab>.
    EXPECT_TRUE(text.contains(QStringLiteral(",data:Data(bodyHash:\"(null)\",size:0,body:\"<01ab>\"),mime:")));
    EXPECT_TRUE(text.contains(QStringLiteral(",width:-2,")));
    // Doubles are printed with six decimals, so 1.5 becomes 1.500000.
    EXPECT_TRUE(text.contains(QStringLiteral("latitude:1.500000,")));
    EXPECT_TRUE(text.contains(QStringLiteral("applicationData:LazyMap(keysOnly:{\"k\"},fullMap:{\"a\":\"b\"})")));

    const EDAMFindNotes_result withException(nullptr, std::make_shared<EDAMUserException>(3, QStringLiteral("p")), nullptr,
                                             nullptr);
    // A nested exception keeps its EDAM prefix in the text, whereas nested structs such as Data
    // and LazyMap appear without one.
    EXPECT_TRUE(
        withException.description().contains(QStringLiteral("userException:EDAMUserException(errorCode:3,parameter:\"p\")")));
}

TEST(EvernoteRecord, DescriptionsNeverShowCredentials)
{
    // The whole text is compared, which shows both sides of the rule: password and consumerSecret
    // are replaced, while username and consumerKey stay readable.
    const EDAMauthenticate_args signIn(QStringLiteral("ann"), QStringLiteral("pass-word"), QStringLiteral("key"),
                                       QStringLiteral("secret-value"));
    EXPECT_EQ(signIn.description(),
              QStringLiteral("authenticate_args(username:\"ann\",password:\"<hidden>\","
                             "consumerKey:\"key\",consumerSecret:\"<hidden>\")"));
    EDAMAuthenticationResult result;
    result.setAuthenticationToken(QStringLiteral("S=s1:token"));
    // The search is case-sensitive. The field name authenticationToken has a capital T and does
    // not match, so a hit can come only from the value.
    EXPECT_FALSE(result.description().contains(QStringLiteral("token")));
    EXPECT_FALSE(EDAMgetNote_args(QStringLiteral("S=s1:token"), QStringLiteral("g"), true, false, false, false)
                     .description()
                     .contains(QStringLiteral("token")));
    // shareNote answers the note's key.
    EXPECT_FALSE(EDAMShareNote_result(QStringLiteral("note-key-7"), nullptr, nullptr, nullptr)
                     .description()
                     .contains(QStringLiteral("note-key-7")));
    // The wire and the archive still carry them.
    EXPECT_TRUE(bytesOf(signIn).contains("pass-word"));
    EXPECT_EQ(archiveOf(signIn).value(QStringLiteral("password")).toString(), QStringLiteral("pass-word"));
}

TEST(EvernoteRecord, ArchivesKeepPresenceAndKinds)
{
    // One field is set, and the archive must hold exactly that key. If unset fields were stored
    // with default values, decoding could no longer tell them from fields set to 0.
    EDAMSavedSearch search;
    search.setFormat(2);
    KeyedArchiver coder;
    search.encodeWithCoder(coder);
    EXPECT_EQ(coder.values().keys(), QStringList{QStringLiteral("format")});
    // The archive goes through its byte form and back, so this covers the stored format as well as
    // the map in memory. The decoding constructor takes the flags from the keys it finds.
    const EDAMSavedSearch back(*KeyedUnarchiver::fromData(coder.archivedData()));
    EXPECT_TRUE(back.formatIsSet());
    EXPECT_EQ(back.format(), 2);
    EXPECT_FALSE(back.guidIsSet());

    // An empty object set is archived and restored as set and empty.
    EDAMfindNotes_args args;
    // Both fields are set to null on purpose. After the round trip their flags are up and the
    // values are still null, the string not having turned into an empty one. The offset was not
    // touched and stays unset.
    args.setFilter(nullptr);
    args.setAuthenticationToken(QString());
    KeyedArchiver argsCoder;
    args.encodeWithCoder(argsCoder);
    const EDAMfindNotes_args argsBack(*KeyedUnarchiver::fromData(argsCoder.archivedData()));
    EXPECT_TRUE(argsBack.filterIsSet());
    EXPECT_FALSE(argsBack.filter());
    EXPECT_TRUE(argsBack.authenticationTokenIsSet());
    EXPECT_TRUE(argsBack.authenticationToken().isNull());
    EXPECT_FALSE(argsBack.offsetIsSet());

    // A value of the wrong kind decodes as empty, not as a crash.
    const EDAMNote odd(
        KeyedUnarchiver(QVariantMap{{QStringLiteral("resources"), QStringLiteral("text")}, {QStringLiteral("attributes"), 5}}));
    // The flag depends on the key being there, not on whether its value can be used. A text where
    // a list belongs therefore gives a field that is set but null.
    EXPECT_TRUE(odd.resourcesIsSet());
    EXPECT_FALSE(odd.resources());
    EXPECT_FALSE(odd.attributes());
    // Bytes that cannot be parsed give an empty optional, so callers have to test the result
    // before dereferencing it.
    EXPECT_FALSE(KeyedUnarchiver::fromData("not a property list"));
}

TEST(EvernoteRecord, ExceptionsAreThrowableRecords)
{
    EDAMSystemException read;
    readHex(read, "08 0001 00000009 0b 0002 00000002 6d73 00");
    // The first field is i32 9 under id 1; the second is a string of two bytes, 6d 73, which is
    // "ms".
    EXPECT_EQ(read.errorCode(), 9);
    EXPECT_EQ(read.message(), QStringLiteral("ms"));
    EXPECT_EQ(read.name(), QStringLiteral("EDAMSystemException"));
    // The reason is separate from the message received: it stays "unknown" although the wire
    // brought "ms". what() returns the reason, so the received text has to be taken from message()
    // or the description.
    EXPECT_EQ(read.reason(), QStringLiteral("unknown"));
    try {
        throw read;
    } catch (const EDAMException &e) {
        // Caught by reference to the base class, the exception keeps its own type. The description
        // and the struct name below still come from EDAMSystemException.
        EXPECT_STREQ(e.what(), "unknown");
        EXPECT_EQ(e.description(), QStringLiteral("EDAMSystemException(errorCode:9,message:\"ms\")"));
        EXPECT_EQ(e.structName(), std::string("EDAMSystemException"));
    }
    // The second argument is a null string, yet its key is in the archive, because the constructor
    // sets the flag. The name entry comes on top of the declared fields.
    const QVariantMap archive = archiveOf(EDAMNotFoundException(QStringLiteral("Note.guid"), QString()));
    EXPECT_EQ(archive.value(QStringLiteral("name")).toString(), QStringLiteral("EDAMNotFoundException"));
    EXPECT_EQ(archive.value(QStringLiteral("identifier")).toString(), QStringLiteral("Note.guid"));
    EXPECT_TRUE(archive.contains(QStringLiteral("key")));
}

TEST(EvernoteRecord, ResultsKeepEveryFieldThatArrives)
{
    EDAMGetUser_result result;
    // The reply carries field 1 with error code 2, then field 0 with a user, then an empty struct
    // under id 4. Neither of the first two displaces the other, and id 4 does not set
    // systemException.
    readHex(result, "0c 0001 08 0001 00000002 00  0c 0000 0b 000e 00000002 7331 00  0c 0004 00  00");
    EXPECT_TRUE(result.successIsSet());
    EXPECT_EQ(result.success()->shardId(), QStringLiteral("s1"));
    ASSERT_TRUE(result.userExceptionIsSet());
    EXPECT_EQ(result.userException()->errorCode(), 2);
    EXPECT_FALSE(result.systemExceptionIsSet());
}

TEST(EvernoteConstants, ValuesAndSets)
{
    EXPECT_EQ(EDAMLimitsConstants::EDAM_MIME_TYPES().size(), 9);
    EXPECT_TRUE(EDAMLimitsConstants::EDAM_MIME_TYPES().contains(QStringLiteral("audio/mpeg")));
    EXPECT_TRUE(EDAMLimitsConstants::EDAM_MIME_TYPES().contains(QStringLiteral("video/mp4")));
    EXPECT_FALSE(EDAMLimitsConstants::EDAM_MIME_TYPES().contains(EDAMLimitsConstants::EDAM_MIME_TYPE_DEFAULT()));
    // Comparing addresses shows that both calls return a reference to one and the same set, not a
    // fresh copy.
    EXPECT_EQ(&EDAMLimitsConstants::EDAM_MIME_TYPES(), &EDAMLimitsConstants::EDAM_MIME_TYPES());
    EXPECT_EQ(EDAMLimitsConstants::EDAM_PUBLISHING_URI_PROHIBITED(), QSet<QString>{QStringLiteral("..")});
    EXPECT_EQ(EDAMLimitsConstants::EDAM_APPLICATIONDATA_VALUE_LEN_MAX(), 4092);
    EXPECT_EQ(EDAMLimitsConstants::EDAM_APPLICATIONDATA_ENTRY_LEN_MAX(), 4095);
    EXPECT_EQ(EDAMLimitsConstants::EDAM_ATTRIBUTE_LEN_MAX(), 4096);
    // 1073741824 also fits into 32 bits, so comparing the value would not notice a narrower return
    // type. The assertion checks the type at compile time.
    static_assert(std::is_same_v<decltype(EDAMLimitsConstants::EDAM_USER_UPLOAD_LIMIT_PREMIUM()), qint64>);
    EXPECT_EQ(EDAMLimitsConstants::EDAM_USER_UPLOAD_LIMIT_PREMIUM(), 1073741824);
    EXPECT_EQ(EDAMLimitsConstants::EDAM_USER_NOTES_MAX(), 100000);
    EXPECT_EQ(EDAMLimitsConstants::EDAM_NOTEBOOK_NAME_REGEX(), EDAMLimitsConstants::EDAM_SAVED_SEARCH_NAME_REGEX());
    EXPECT_EQ(EDAMLimitsConstants::EDAM_APPLICATIONDATA_NAME_REGEX(), EDAMLimitsConstants::EDAM_NOTE_CONTENT_CLASS_REGEX());
    // The doubled backslashes are C++ escapes. The pattern accepts 1 to 4096 characters, none of
    // them a control character or a line or paragraph separator, and its upper bound equals
    // EDAM_ATTRIBUTE_LEN_MAX.
    EXPECT_EQ(EDAMLimitsConstants::EDAM_ATTRIBUTE_REGEX(), QStringLiteral("^[^\\p{Cc}\\p{Zl}\\p{Zp}]{1,4096}$"));
    EXPECT_EQ(EDAMLimitsConstants::EDAM_USER_PASSWORD_REGEX(),
              QStringLiteral("^[A-Za-z0-9!#$%&'()*+,./:;<=>?@^_`{|}~\\[\\]\\\\-]{6,64}$"));
    EXPECT_EQ(EDAMLimitsConstants::EDAM_COMMERCE_SERVICE_CYBERSOURCE(), QStringLiteral("CYBERSRC"));
    EXPECT_EQ(EDAMTypesConstants::EDAM_NOTE_SOURCE_MAIL_SMTP_GATEWAY(), QStringLiteral("mail.smtp"));
    // As above, the type needs its own check, since the comparison with 20 would hold for a wider
    // integer too.
    static_assert(std::is_same_v<decltype(EDAMUserStoreConstants::EDAM_VERSION_MINOR()), qint16>);
    EXPECT_EQ(EDAMUserStoreConstants::EDAM_VERSION_MAJOR(), 1);
    EXPECT_EQ(EDAMUserStoreConstants::EDAM_VERSION_MINOR(), 20);
}
