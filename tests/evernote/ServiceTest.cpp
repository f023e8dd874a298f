// The Evernote service clients and processors over HTTPS: our client against
// our processor hosted by Thrift's C++ server, and both against python3-thrift
// (requests it decodes, replies it writes, calls it makes).
#include "EDAMScripted.h"
#include "ServiceSupport.h"
#include "WireSupport.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <thrift/protocol/TProtocolException.h>
#include <thrift/transport/TTransportException.h>

#include <gtest/gtest.h>

using namespace tw;
using namespace tw::test;
using apache::thrift::TApplicationException;
using apache::thrift::protocol::TProtocolException;
using apache::thrift::transport::TTransportException;

namespace {

const QString kToken = QStringLiteral("S=s1:U=1:tok-SECRET");

// Sends each operation of a store through client, HTTPS, processor and service, and compares bytes
// at both ends: the result that the client hands back and the arguments that the service received.
// It then repeats the call once for each exception the operation declares. The service is the same
// object that the host's processor calls, which is how the test steers it and looks into it.
template <class Store, class Client> void walk(const QUrl &url, const std::shared_ptr<ScriptedService> &service)
{
    Connection<Client> c(url);
    // The null pointer is passed for its type, which selects the operation list of this store.
    for (const OperationInfo<Store> &op : operationsOf(static_cast<const Store *>(nullptr))) {
        SCOPED_TRACE(op.name);
        // The service object outlives each pass, so a failure chosen for the previous operation
        // has to be replaced before a call that should return normally.
        service->failWith("");
        EXPECT_EQ(op.call(c.client, QString()).toHex(), op.sampleResult().toHex());
        EXPECT_EQ(service->lastArgs().toHex(), op.sampleArgs().toHex());
        for (const char *field : op.exceptions) {
            SCOPED_TRACE(field);
            service->failWith(field);
            // raised() catches the three declared exception types. Anything else, such as a
            // transport error, passes through and ends the test.
            const auto [kind, bytes] = raised([&] { op.call(c.client, QString()); });
            // kind is a std::string, so this compares text and not pointers.
            EXPECT_EQ(kind, field);
            EXPECT_EQ(bytes.toHex(), op.sampleException(field).toHex());
        }
    }
}

// Hands the logged body back to thrift_peer.py to be decoded, so the check on our client's bytes
// does not rest on our own reader. The result has the shape that message() builds and can be
// compared with it directly.
QJsonObject decoded(const QJsonObject &request)
{
    return QJsonDocument::fromJson(runThriftPeer({QStringLiteral("message"), request.value(QStringLiteral("body")).toString()}))
        .object();
}

// The user exception {errorCode: code} as a field list.
QJsonArray userException(int code)
{
    // The field is itself an array, so the list is nested: code 3 gives [[1, "i32", 3]].
    QJsonArray a;
    a.append(f(1, "i32", code));
    return a;
}

} // namespace

// The two checks complement each other: an extra table entry breaks the size, and a misspelt name
// breaks the lookup of the listed operation. The sizes have to be changed along with the set of
// operations.
TEST(EvernoteServices, ProcessorTablesHoldEveryOperationByName)
{
    EDAMNoteStoreProcessor notes(std::make_shared<ScriptedEDAMNoteStore>());
    EDAMUserStoreProcessor users(std::make_shared<ScriptedEDAMUserStore>());
    ASSERT_EQ(notes.methodMap().size(), 74u);
    ASSERT_EQ(users.methodMap().size(), 6u);
    for (const auto &op : operationsOf(static_cast<const EDAMNoteStore *>(nullptr)))
        EXPECT_TRUE(notes.methodMap().count(op.name)) << op.name;
    for (const auto &op : operationsOf(static_cast<const EDAMUserStore *>(nullptr)))
        EXPECT_TRUE(users.methodMap().count(op.name)) << op.name;
}

// Each store gets its own host, and so its own port and server thread. A client call waits for its
// reply, so the service has already handled the request when walk() reads the arguments from the
// test thread.
TEST(EvernoteServices, ClientAndProcessorAgreeOverHttps)
{
    auto notes = std::make_shared<ScriptedEDAMNoteStore>();
    auto users = std::make_shared<ScriptedEDAMUserStore>();
    EdamHost noteHost(std::make_shared<EDAMNoteStoreProcessor>(notes));
    EdamHost userHost(std::make_shared<EDAMUserStoreProcessor>(users));
    walk<EDAMNoteStore, EDAMNoteStoreClient>(noteHost.url(QStringLiteral("/edam/note/s1")), notes);
    walk<EDAMUserStore, EDAMUserStoreClient>(userHost.url(QStringLiteral("/edam/user")), users);
}

// The peer keeps its initial script, so each call fails with status 500 and what counts is the
// request in the log. Both clients talk to the same peer and share that log.
TEST(EvernoteServices, RequestsAsAnotherRuntimeReadsThem)
{
    ScriptedPeer peer;
    ASSERT_TRUE(peer.started()) << peer.error().toStdString();
    THTTPClient::Options options = trustingTestCA();
    options.userAgent = QStringLiteral("Tidewren/4.4;Linux(x86_64)/12");
    Connection<EDAMNoteStoreClient> notes(peer.url(QStringLiteral("/edam/note/s1")), options);
    Connection<EDAMUserStoreClient> users(peer.url(QStringLiteral("/edam/user")), options);
    const QJsonValue token = f(1, "string", hexText(kToken));
    const QJsonValue no = false;
    // The lambdas hold references to the connections above and run later, in the loop of this same
    // test, while those are still alive.
    struct Case {
        const char *what;
        std::function<void()> call;
        QJsonObject expected;
    };
    // The cases fix what counts as absent. A null string, a null filter and a missing list leave
    // their field out, while false, 0 and an empty list are written. So expungeNotes with an empty
    // list has field 2 with no items, and without a list it has the token alone.
    const Case cases[] = {
        {"listNotebooks", [&] { notes.client.listNotebooks(kToken); }, message(QStringLiteral("listNotebooks"), 1, 0, {token})},
        {"listNotebooks without token", [&] { notes.client.listNotebooks(QString()); },
         message(QStringLiteral("listNotebooks"), 1, 0, {})},
        {"findNotes without filter", [&] { notes.client.findNotes(kToken, nullptr, 0, 100); },
         message(QStringLiteral("findNotes"), 1, 0, {token, f(3, "i32", 0), f(4, "i32", 100)})},
        {"getNote with four false flags", [&] { notes.client.getNote(kToken, QStringLiteral("g1"), false, false, false, false); },
         message(QStringLiteral("getNote"), 1, 0,
                 {token, f(2, "string", hexText(QStringLiteral("g1"))), f(3, "bool", no), f(4, "bool", no), f(5, "bool", no),
                  f(6, "bool", no)})},
        {"expungeNotes with an empty list", [&] { notes.client.expungeNotes(kToken, QStringList{}); },
         message(QStringLiteral("expungeNotes"), 1, 0,
                 {token,
                  f(2, "list",
                    QJsonObject{{QStringLiteral("elem"), QStringLiteral("string")}, {QStringLiteral("items"), QJsonArray{}}})})},
        {"expungeNotes without a list", [&] { notes.client.expungeNotes(kToken, std::nullopt); },
         message(QStringLiteral("expungeNotes"), 1, 0, {token})},
        {"checkVersion", [&] { users.client.checkVersion(QStringLiteral("Tidewren"), 1, 20); },
         message(QStringLiteral("checkVersion"), 1, 0,
                 {f(1, "string", hexText(QStringLiteral("Tidewren"))), f(2, "i16", 1), f(3, "i16", 20)})},
        {"checkVersion without client name", [&] { users.client.checkVersion(QString(), 1, 20); },
         message(QStringLiteral("checkVersion"), 1, 0, {f(2, "i16", 1), f(3, "i16", 20)})},
        {"authenticate without password",
         [&] { users.client.authenticate(QStringLiteral("ann"), QString(), QStringLiteral("ck"), QStringLiteral("cs")); },
         message(QStringLiteral("authenticate"), 1, 0,
                 {f(1, "string", hexText(QStringLiteral("ann"))), f(3, "string", hexText(QStringLiteral("ck"))),
                  f(4, "string", hexText(QStringLiteral("cs")))})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The log still holds the requests of earlier cases, so the count is taken before the
        // call. Exactly one more afterwards also shows that the client does not send the request
        // again after a 500.
        const qsizetype before = peer.requests().size();
        EXPECT_THROW(c.call(), TTransportException); // the peer answers 500
        const QList<QJsonObject> requests = peer.requests();
        // This check is fatal because last() must not be called on an empty list.
        ASSERT_EQ(requests.size(), before + 1);
        const QJsonObject request = requests.last();
        EXPECT_EQ(request.value(QStringLiteral("contentType")).toString(), QStringLiteral("application/x-thrift"));
        EXPECT_EQ(request.value(QStringLiteral("userAgent")).toString(), options.userAgent);
        // The expected path follows from the operation name: the two user store operations used
        // here are named, and other names fall to the note store. A case for another user store
        // operation has to be added to this condition.
        EXPECT_EQ(
            request.value(QStringLiteral("path")).toString(),
            QString::fromLatin1(c.expected.value(QStringLiteral("name")).toString() == QStringLiteral("checkVersion") ||
                                        c.expected.value(QStringLiteral("name")).toString() == QStringLiteral("authenticate")
                                    ? "/edam/user"
                                    : "/edam/note/s1"));
        // The whole message is compared, so a field too many, a changed sequence id or another
        // type fails as well as a wrong value.
        EXPECT_EQ(decoded(request), c.expected);
    }
}

// One peer serves the whole test and is given a new script before each call. The replies come in
// three groups: declared exceptions, replies the client must refuse, and plain successes.
TEST(EvernoteServices, RepliesWrittenByAnotherRuntime)
{
    ScriptedPeer peer;
    ASSERT_TRUE(peer.started()) << peer.error().toStdString();
    Connection<EDAMNoteStoreClient> notes(peer.url(QStringLiteral("/edam/note/s1")));
    Connection<EDAMUserStoreClient> users(peer.url(QStringLiteral("/edam/user")));
    const QJsonArray user = userException(3);
    const QJsonArray system{f(1, "i32", 4)};
    const QJsonArray notFound{f(1, "string", QStringLiteral("Note.guid"))};
    // The returned note is dropped, since the cases that use this call expect an exception.
    auto getNote = [&] { notes.client.getNote(kToken, QStringLiteral("g"), true, false, false, false); };

    struct Raising {
        const char *what;
        QJsonObject answer;
        std::function<void()> call;
        std::string expected;
    };
    // Each reply sets two exceptions at once, and the one with the lower field id is expected. The
    // ids differ between operations: in getNote field 2 is the system exception, but in
    // createSharedNotebook field 2 is the not-found one and field 3 the system one, so there
    // not-found wins.
    const Raising raising[] = {
        {"user and system set", reply(QStringLiteral("getNote"), {f(1, "struct", user), f(2, "struct", system)}), getNote,
         "userException"},
        {"system and not-found set, U S N", reply(QStringLiteral("getNote"), {f(2, "struct", system), f(3, "struct", notFound)}),
         getNote, "systemException"},
        {"not-found and system set, U N S",
         reply(QStringLiteral("createSharedNotebook"), {f(2, "struct", notFound), f(3, "struct", system)}),
         [&] { notes.client.createSharedNotebook(kToken, nullptr); }, "notFoundException"},
        {"getPublicNotebook, S N", reply(QStringLiteral("getPublicNotebook"), {f(1, "struct", system), f(2, "struct", notFound)}),
         [&] { notes.client.getPublicNotebook(7, QStringLiteral("uri")); }, "systemException"},
        {"getPublicUserInfo, system and user set",
         reply(QStringLiteral("getPublicUserInfo"), {f(2, "struct", system), f(3, "struct", user)}),
         [&] { users.client.getPublicUserInfo(QStringLiteral("ann")); }, "systemException"},
        {"getPublicUserInfo, not-found and user set",
         reply(QStringLiteral("getPublicUserInfo"), {f(1, "struct", notFound), f(3, "struct", user)}),
         [&] { users.client.getPublicUserInfo(QStringLiteral("ann")); }, "notFoundException"},
    };
    for (const Raising &c : raising) {
        SCOPED_TRACE(c.what);
        peer.answer(c.answer);
        // Only the kind is compared here; walk() compares the bytes of the exceptions.
        EXPECT_EQ(raised(c.call).first, c.expected);
    }

    struct Refused {
        const char *what;
        QJsonObject answer;
        int type;
        // Null when only the exception type is checked and the wording is left open.
        const char *text;
    };
    // The first two replies carry an exception message whose text and type the client passes on: 6
    // stays 6, but 99 is no known type and becomes UNKNOWN. The others are refused by the client
    // itself. For example, it sent sequence id 0, so a reply with 5 raises BAD_SEQUENCE_ID.
    const Refused refused[] = {
        {"type 3",
         QJsonObject{{QStringLiteral("message"),
                      message(QStringLiteral("getNote"), 3, 0, {f(1, "string", QStringLiteral("boom")), f(2, "i32", 6)})}},
         6, "boom"},
        {"type 3 of an unknown exception type",
         QJsonObject{{QStringLiteral("message"),
                      message(QStringLiteral("getNote"), 3, 0, {f(1, "string", QStringLiteral("odd")), f(2, "i32", 99)})}},
         TApplicationException::UNKNOWN, "odd"},
        {"nothing set", reply(QStringLiteral("getNote"), {}), TApplicationException::MISSING_RESULT,
         "getNote failed: unknown result"},
        {"another name", reply(QStringLiteral("getNotebook"), {}), TApplicationException::WRONG_METHOD_NAME, nullptr},
        {"another sequence id", QJsonObject{{QStringLiteral("message"), message(QStringLiteral("getNote"), 2, 5, {})}},
         TApplicationException::BAD_SEQUENCE_ID, nullptr},
        {"a call, not a reply", QJsonObject{{QStringLiteral("message"), message(QStringLiteral("getNote"), 1, 0, {})}},
         TApplicationException::INVALID_MESSAGE_TYPE, nullptr},
    };
    for (const Refused &c : refused) {
        SCOPED_TRACE(c.what);
        peer.answer(c.answer);
        try {
            getNote();
            // This records a failure without leaving the loop, so the remaining replies are still
            // tried.
            ADD_FAILURE() << "no exception";
        } catch (const TApplicationException &e) {
            EXPECT_EQ(e.getType(), c.type);
            if (c.text) {
                EXPECT_STREQ(e.what(), c.text);
            }
        }
    }

    // A void operation has no success field, so an empty result means it worked. The same empty
    // result is MISSING_RESULT for getNote above.
    peer.answer(reply(QStringLiteral("untagAll"), {}));
    EXPECT_NO_THROW(notes.client.untagAll(kToken, QStringLiteral("t")));
    // Field 0 is the success value. A 0 that was sent must be returned as a result and not be
    // taken for a missing one.
    peer.answer(reply(QStringLiteral("expungeNote"), {f(0, "i32", 0)}));
    EXPECT_EQ(notes.client.expungeNote(kToken, QStringLiteral("g")), 0);
    // The value is 1099511627781, too large for 32 bits, so a cut to 32 bits would show. A double
    // holds whole numbers exactly up to 2 to the power of 53, so nothing is lost on the way
    // through JSON.
    peer.answer(reply(QStringLiteral("getAccountSize"), {f(0, "i64", double((qint64(1) << 40) + 5))}));
    EXPECT_EQ(notes.client.getAccountSize(kToken), (qint64(1) << 40) + 5);
    peer.answer(reply(QStringLiteral("checkVersion"), {f(0, "bool", true)}));
    EXPECT_TRUE(users.client.checkVersion(QStringLiteral("Tidewren"), 1, 20));
    // The note in the reply holds field 2 alone, so the client has to accept a record in which the
    // other fields are absent.
    peer.answer(reply(QStringLiteral("getNote"), {f(0, "struct", QJsonArray{f(2, "string", QStringLiteral("Title"))})}));
    EXPECT_EQ(notes.client.getNote(kToken, QStringLiteral("g"), true, false, false, false)->title(), QStringLiteral("Title"));
}

// The roles are reversed here: the Python program is the client and our processor answers. This
// reaches messages that our own client would not send, such as unknown names, odd message types
// and fields of the wrong type.
TEST(EvernoteServices, ProcessorAnswersAnotherRuntime)
{
    auto notes = std::make_shared<ScriptedEDAMNoteStore>();
    EdamHost host(std::make_shared<EDAMNoteStoreProcessor>(notes));
    // Each call runs the program anew with the URL, the CA file and the message as JSON, and
    // returns the decoded reply. If the output is no JSON object, the result is an empty object
    // and the comparisons fail.
    auto call = [&](const QJsonObject &m) {
        return QJsonDocument::fromJson(
                   runThriftPeer({QStringLiteral("call"), host.url(QStringLiteral("/edam/note/s1")).toString(),
                                  testCA(QStringLiteral("ca.pem")),
                                  QString::fromUtf8(QJsonDocument(m).toJson(QJsonDocument::Compact))}))
            .object();
    };
    const QJsonValue token = f(1, "string", kToken);
    // Two of the names differ from findNotes only in case, so the lookup has to be case-sensitive.
    // The refusal keeps the caller's name and sequence id 7 and has message type 3, with code 1
    // for an unknown method.
    for (const char *name : {"getUser", "FindNotes", "findnotes"}) {
        SCOPED_TRACE(name);
        const QString n = QString::fromLatin1(name);
        EXPECT_EQ(
            call(message(n, 1, 7, {token})),
            message(n, 3, 7, {f(1, "string", hexText(QStringLiteral("Invalid method name: '%1'").arg(n))), f(2, "i32", 1)}));
    }
    // What the service should see from the calls below: the token and nothing else. Field 3
    // arrives as a string where a number belongs and field 9 is unknown, so both are skipped and
    // the two numbers stay 0.
    const EDAMfindNotes_args bare(kToken, nullptr, 0, 0);
    // The message type of the request makes no difference: each of the four is answered with a
    // reply of type 2. The sequence id comes back unchanged, also when it is negative.
    for (int type : {1, 2, 3, 4}) {
        for (int seqid : {0, -5, 123456}) {
            SCOPED_TRACE(testing::Message() << "type " << type << ", seqid " << seqid);
            const QJsonObject answer = call(
                message(QStringLiteral("findNotes"), type, seqid, {token, f(3, "string", QStringLiteral("x")), f(9, "i32", 1)}));
            EXPECT_EQ(answer.value(QStringLiteral("name")).toString(), QStringLiteral("findNotes"));
            EXPECT_EQ(answer.value(QStringLiteral("type")).toInt(), 2);
            EXPECT_EQ(answer.value(QStringLiteral("seqid")).toInt(), seqid);
            // The first field of the result has id 0, so the call succeeded in spite of the
            // skipped fields.
            EXPECT_EQ(answer.value(QStringLiteral("fields")).toArray().first().toArray().first().toInt(), 0);
            EXPECT_EQ(notes->lastArgs().toHex(), bytesOf(bare).toHex());
        }
    }
    // A declared exception travels in the result record; any other is an
    // internal error that tells nothing of its cause.
    notes->failWith("notFoundException");
    const QJsonArray fields = call(message(QStringLiteral("getNote"), 1, 0, {token})).value(QStringLiteral("fields")).toArray();
    // Fatal, because the next line takes the first field.
    ASSERT_EQ(fields.size(), 1);
    // The not-found exception is field 3 in the result of getNote.
    EXPECT_EQ(fields.first().toArray().first().toInt(), 3);
    notes->failWith("internal");
    // The whole reply is compared, so a text that went beyond the method's name would fail here.
    // Code 6 is Thrift's internal error.
    EXPECT_EQ(call(message(QStringLiteral("getNote"), 1, 4, {token})),
              message(QStringLiteral("getNote"), 3, 4,
                      {f(1, "string", hexText(QStringLiteral("Internal error processing getNote"))), f(2, "i32", 6)}));
}
