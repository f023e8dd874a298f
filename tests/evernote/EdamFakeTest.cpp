// Our clients against tests/peers/edam-fake.py: a python3-thrift fake of both
// stores whose call table was written from the operation tables by someone
// who has not read EDAM.records or gen_records.py, sharing no code with them.
// Built only when the fake is in the tree (CMake says so when it is not).
//
// What the fake does (its contract):
// - Command line: edam-fake.py --cert CERT.pem --key KEY.pem --log LOG
//   --port-file FILE. It serves HTTPS on 127.0.0.1 on a free port, which it
//   writes to FILE once it listens (FILE.tmp, then renamed). The tests start it
//   with tests/peers/python-https.sh PYTHON edam-fake.py --cert ... --key ...
//   --log ... (the script adds --port-file and prints pid and port).
// - POST /edam/user is the user store; POST /edam/note/<any shard> the note
//   store. Bodies are one Thrift binary-protocol message (strict or not).
// - It checks each call: the name is an operation of that store, the message
//   type is 1, every field of the argument struct has an id and wire type of
//   that operation's parameters, no field comes twice, texts are UTF-8.
// - It logs one JSON line per request to LOG: {"path", "op", "seqid", "ok"
//   (true when every check passed), "problems" (a list of texts)}.
// - A call that fails a check is answered with message type 3: a
//   TApplicationException of type 7 (protocol error) naming the problems.
// - Otherwise the first string parameter decides: "raise:userException",
//   "raise:systemException" or "raise:notFoundException" answers that
//   declared exception in its own result field (errorCode 2 for the user and
//   system exceptions, identifier "fake" for the not-found one); any other
//   value answers success in field 0: true for a boolean, the number of
//   argument fields received for i32, 2^40 plus that number for i64,
//   "fake:<op>" for a string or binary, ["fake:<op>"] for a list of strings,
//   an empty list for a list of structs, an empty struct for a struct; a void
//   operation answers an empty result struct. The reply repeats the call's
//   name and sequence id with message type 2.
#include "EDAMScripted.h"
#include "ServiceSupport.h"

#include <QFile>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace tw;
using namespace tw::test;

namespace {

template <class Store, class Client> void callEveryOperation(const QUrl &url)
{
    Connection<Client> c(url);
    for (const OperationInfo<Store> &op : operationsOf(static_cast<const Store *>(nullptr))) {
        SCOPED_TRACE(op.name);
        QByteArray answer;
        EXPECT_NO_THROW(answer = op.call(c.client, QString()));
        // Something came back in field 0, or nothing at all for a void operation.
        EXPECT_EQ(answer == QByteArray(1, '\0'), !op.hasResult) << answer.toHex().constData();
        for (const char *field : op.exceptions) {
            SCOPED_TRACE(field);
            EXPECT_EQ(raised([&] { op.call(c.client, QStringLiteral("raise:") + QLatin1String(field)); }).first, field);
        }
    }
}

} // namespace

TEST(EvernoteIndependentFake, EveryOperationOfBothStores)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("log"));
    PythonPeer fake({sourceDir() + QStringLiteral("/tests/peers/edam-fake.py"), QStringLiteral("--cert"),
                     testCA(QStringLiteral("server.pem")), QStringLiteral("--key"), testCA(QStringLiteral("server.key")),
                     QStringLiteral("--log"), log});
    ASSERT_TRUE(fake.started()) << fake.error().toStdString();
    callEveryOperation<EDAMNoteStore, EDAMNoteStoreClient>(fake.url(QStringLiteral("/edam/note/s1")));
    callEveryOperation<EDAMUserStore, EDAMUserStoreClient>(fake.url(QStringLiteral("/edam/user")));

    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    int calls = 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        ++calls;
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        EXPECT_TRUE(entry.value(QStringLiteral("ok")).toBool()) << line.constData();
    }
    EXPECT_GT(calls, 80);
}
