// The Evernote clients when the peer or the network fails, and what they let
// out: failures end the call cleanly with an exception that names them, and
// no credential reaches a log line or an exception's text.
#include "ServiceSupport.h"
#include "evernote/EDAMServices.h"
#include "platform/core/UserDefaults.h"

#include <QElapsedTimer>
#include <QLoggingCategory>

#include <thrift/protocol/TProtocolException.h>
#include <thrift/transport/TTransportException.h>

#include <gtest/gtest.h>

#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace tw;
using namespace tw::test;
using apache::thrift::TApplicationException;
using apache::thrift::protocol::TProtocolException;
using apache::thrift::transport::TTransportException;

namespace {

// The secret values in this file share the fragment SECRET, so the last test can also find a piece
// of one that was cut or reformatted.
const QString kFaultToken = QStringLiteral("S=s1:U=1:tok-SECRET-3");

// The text of the transport failure that call ends with ("" when none).
QString transportFailure(const std::function<void()> &call)
{
    // Only transport failures are turned into text; an exception of another type escapes and fails
    // the test. A call that succeeds gives a null string, which contains none of the expected
    // phrases, so a missing failure is noticed too.
    try {
        call();
    } catch (const TTransportException &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

// The returned function holds a reference to the connection, which therefore has to outlive it.
std::function<void()> checkVersion(Connection<EDAMUserStoreClient> &users)
{
    return [&users] { users.client.checkVersion(QStringLiteral("Tidewren"), 1, 20); };
}

} // namespace

TEST(EvernoteServiceFaults, UntrustedOrWrongCertificatesSendNothing)
{
    ScriptedPeer peer;
    ASSERT_TRUE(peer.started()) << peer.error().toStdString();
    THTTPClient::Options systemTrustOnly = trustingTestCA();
    // Without the extra certificates only the system's trust store is left, and that does not know
    // the test CA.
    systemTrustOnly.extraCaCertificates.clear();
    Connection<EDAMUserStoreClient> untrusted(peer.url(QStringLiteral("/edam/user")), systemTrustOnly);
    EXPECT_TRUE(transportFailure(checkVersion(untrusted)).contains(QStringLiteral("TLS failure")));

    ScriptedPeer other(QStringLiteral("other")); // a certificate of our CA, for another name
    ASSERT_TRUE(other.started()) << other.error().toStdString();
    Connection<EDAMUserStoreClient> wrongHost(other.url(QStringLiteral("/edam/user")));
    // The text is kept because two things are asked of it: that TLS failed, and that the host name
    // was the cause. The certificate's issuer is trusted here, so the name is the only thing left
    // to object to.
    const QString failure = transportFailure(checkVersion(wrongHost));
    EXPECT_TRUE(failure.contains(QStringLiteral("TLS failure"))) << failure.toStdString();
    EXPECT_TRUE(failure.contains(QStringLiteral("host name"))) << failure.toStdString();

    // The calls end in the handshake, before any HTTP request is sent, so both peers must have
    // recorded none.
    EXPECT_TRUE(peer.requests().isEmpty());
    EXPECT_TRUE(other.requests().isEmpty());
}

TEST(EvernoteServiceFaults, BadRepliesFailCleanly)
{
    ScriptedPeer peer;
    ASSERT_TRUE(peer.started()) << peer.error().toStdString();
    Connection<EDAMNoteStoreClient> notes(peer.url(QStringLiteral("/edam/note/s1")));
    auto getNote = [&] { notes.client.getNote(kFaultToken, QStringLiteral("g"), true, false, false, false); };

    peer.answer(QJsonObject{{QStringLiteral("status"), 500}});
    EXPECT_TRUE(transportFailure(getNote).contains(QStringLiteral("HTTP status 500")));

    // The reply is well formed, and the same fields are read without trouble further down. The
    // failure can thus come only from the body ending early.
    QJsonObject cut = reply(QStringLiteral("getNote"), {f(0, "struct", QJsonArray{f(2, "string", QStringLiteral("A title"))})});
    cut.insert(QStringLiteral("cut"), 24);
    peer.answer(cut);
    EXPECT_THROW(getNote(), TTransportException);
    // The client is free again after a failure.
    peer.answer(reply(QStringLiteral("getNote"), {f(0, "struct", QJsonArray{f(2, "string", QStringLiteral("A title"))})}));
    EXPECT_EQ(notes.client.getNote(kFaultToken, QStringLiteral("g"), true, false, false, false)->title(),
              QStringLiteral("A title"));

    // findNotes' reply: a note list (field 0) whose notes (field 3) announce
    // 2,000,000 entries and hold none.
    const QByteArray huge =
        QByteArray::fromHex("00000009") + "findNotes" + QByteArray::fromHex("02 00000000 0c0000 0f0003 0c 001e8480");
    // The message starts with the name length 9, "findNotes", the type 02 for a reply and sequence
    // number 0. The result struct follows, down to the count 001e8480, where the data stops.
    peer.answer(QJsonObject{{QStringLiteral("raw"), QString::fromLatin1(huge.toHex())}});
    try {
        notes.client.findNotes(kFaultToken, nullptr, 0, 100);
        // Reaching this line means the call returned. Without it the test would pass when nothing
        // is thrown.
        ADD_FAILURE() << "no exception";
    } catch (const TProtocolException &e) {
        // The error type matters: the announced size has to be refused as such, and not be noticed
        // later as missing data.
        EXPECT_EQ(e.getType(), TProtocolException::SIZE_LIMIT);
    }
}

// A redirect is not followed, and a reply over the cap ends the call whether
// its length is announced or only counted as it arrives.
TEST(EvernoteServiceFaults, RedirectsAndRepliesOverTheCapFail)
{
    ScriptedPeer peer;
    ASSERT_TRUE(peer.started()) << peer.error().toStdString();
    THTTPClient::Options capped = trustingTestCA();
    capped.maxReplySize = 64;
    Connection<EDAMUserStoreClient> users(peer.url(QStringLiteral("/edam/user")), capped);

    // The target is the same peer, so a client that followed the redirect would add a request to
    // the count checked at the end.
    peer.answer(QJsonObject{{QStringLiteral("status"), 302},
                            {QStringLiteral("location"), peer.url(QStringLiteral("/elsewhere")).toString()}});
    EXPECT_TRUE(transportFailure(checkVersion(users)).contains(QStringLiteral("HTTP status 302")));

    // 65 bytes, one more than the cap of 64, so the test sits right at the boundary.
    const QString overCap = QString::fromLatin1(QByteArray(65, '\x0c').toHex());
    // False sends the reply with its length announced; true sends it in chunks, so the excess
    // shows only while counting.
    for (const bool chunked : {false, true}) {
        peer.answer(QJsonObject{{QStringLiteral("raw"), overCap}, {QStringLiteral("chunked"), chunked}});
        const QString failure = transportFailure(checkVersion(users));
        EXPECT_TRUE(failure.contains(QStringLiteral("reply larger than 64 bytes"))) << chunked << failure.toStdString();
    }
    // The client is free again, and a reply under the cap is read.
    const QJsonObject fits = reply(QStringLiteral("checkVersion"), {f(0, "bool", true)});
    peer.answer(fits);
    EXPECT_TRUE(users.client.checkVersion(QStringLiteral("Tidewren"), 1, 20));
    // One request for the redirect, two for the replies over the cap and one for the reply that
    // fits.
    EXPECT_EQ(peer.requests().size(), 4);
}

TEST(EvernoteServiceFaults, SilentServerTimesOutAndOverlappingCallsAreRefused)
{
    ScriptedPeer peer;
    ASSERT_TRUE(peer.started()) << peer.error().toStdString();
    // The peer takes the request but stays silent, which keeps the first call open until the
    // client's own limit of 400 ms ends it.
    peer.answer(QJsonObject{{QStringLiteral("hang"), 5}});
    THTTPClient::Options shortWait = trustingTestCA();
    shortWait.inactivityTimeoutMs = 400;
    Connection<EDAMNoteStoreClient> notes(peer.url(QStringLiteral("/edam/note/s1")), shortWait);

    QString failure;
    // The call blocks, so it runs on its own thread. That thread writes the failure text, which
    // may be read only after join().
    std::thread first([&] { failure = transportFailure([&] { notes.client.listNotebooks(kFaultToken); }); });
    // The request seen by the peer proves that the first call is under way. Without this wait the
    // second call could get in first, and the wrong one would be refused.
    pollUntil([&] { return !peer.requests().isEmpty(); });
    QElapsedTimer refusal;
    refusal.start();
    try {
        // The call uses the same client while it is still waiting. It must be refused at once with
        // an application exception, not queued behind the first.
        notes.client.listTags(kFaultToken);
        ADD_FAILURE() << "the second call was not refused";
    } catch (const TApplicationException &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("another call"))) << e.what();
    }
    first.join();
    EXPECT_TRUE(failure.contains(QStringLiteral("no data for 400 ms"))) << failure.toStdString();
    EXPECT_EQ(peer.requests().size(), 1); // the refused call sent nothing
}

TEST(EvernoteServiceFaults, PeerThatNeverCompletesTheHandshakeTimesOut)
{
    // The kernel accepts the connection; nobody ever answers the TLS hello.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    // The port stays 0, which lets the kernel pick a free one. getsockname() below reads back
    // which it was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), length), 0);
    // accept() is never called. The kernel completes the TCP connection from the backlog on its
    // own, so connecting succeeds and the handshake gets no answer.
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length), 0);
    THTTPClient::Options options = trustingTestCA();
    // The two limits lie far apart, so the message shows which one fired. The connect limit has to
    // cover the TLS handshake too, since the TCP connection itself is quickly made.
    options.connectTimeoutMs = 300;
    options.inactivityTimeoutMs = 20000;
    Connection<EDAMUserStoreClient> users(QUrl(QStringLiteral("https://127.0.0.1:%1/edam/user").arg(ntohs(address.sin_port))),
                                          options);
    const QString failure = transportFailure(checkVersion(users));
    ::close(listener);
    EXPECT_TRUE(failure.contains(QStringLiteral("no connection within 300 ms"))) << failure.toStdString();
}

TEST(EvernoteServiceFaults, TimeoutsComeFromTheSettings)
{
    UserDefaults &defaults = UserDefaults::standard();
    // One valid and one unusable value: 2500 is taken over, while -1 is replaced by the default of
    // 15000.
    defaults.setInteger(2500, QStringLiteral("Evernote Connect Timeout"));
    defaults.setInteger(-1, QStringLiteral("Evernote Inactivity Timeout"));
    const THTTPClient::Options options = THTTPClient::optionsFromSettings();
    EXPECT_EQ(options.connectTimeoutMs, 2500);
    EXPECT_EQ(options.inactivityTimeoutMs, 15000);
    // The defaults are shared by the whole process, so the entries are removed again for the tests
    // that follow. The last check shows that settings are read anew at each call.
    defaults.removeObjectForKey(QStringLiteral("Evernote Connect Timeout"));
    defaults.removeObjectForKey(QStringLiteral("Evernote Inactivity Timeout"));
    EXPECT_EQ(THTTPClient::optionsFromSettings().connectTimeoutMs, 15000);
}

namespace {

// A Qt message handler is a plain function without captures, so the lines it collects need a place
// at file level.
QStringList g_logged;

// The category is put before the text, so it is searched for secrets as well. It can be null, in
// which case an empty string stands in.
void collectLog(QtMsgType, const QMessageLogContext &context, const QString &text)
{
    g_logged << QString::fromLatin1(context.category ? context.category : "") + QLatin1Char(' ') + text;
}

} // namespace

TEST(EvernoteServiceFaults, SecretsReachNoLogLineAndNoExceptionText)
{
    const QString password = QStringLiteral("pw-SECRET-1");
    const QString consumerSecret = QStringLiteral("cs-SECRET-2");
    ScriptedPeer peer;
    ASSERT_TRUE(peer.started()) << peer.error().toStdString();
    g_logged.clear();
    // Debug lines are often switched off and would then escape the search, so every category is
    // enabled for the duration of the test.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
    const QtMessageHandler previous = qInstallMessageHandler(collectLog);
    QStringList texts;
    // Keeps the text of whatever the call throws. A call that succeeds adds nothing, so the number
    // of texts equals the number of failures.
    auto collect = [&](const std::function<void()> &call) {
        try {
            call();
        } catch (const std::exception &e) {
            texts << QString::fromUtf8(e.what());
        }
    };
    {
        // The inner block ends before the handler is put back, so lines logged while the
        // connections are torn down are collected too.
        Connection<EDAMUserStoreClient> users(peer.url(QStringLiteral("/edam/user")));
        Connection<EDAMNoteStoreClient> notes(peer.url(QStringLiteral("/edam/note/s1")));
        auto signIn = [&] { users.client.authenticate(QStringLiteral("ann"), password, QStringLiteral("ck"), consumerSecret); };
        // Here the secret also arrives in the reply, so logging on the receiving side is covered
        // as well as on the sending side.
        peer.answer(reply(QStringLiteral("authenticate"), {f(0, "struct", QJsonArray{f(2, "string", kFaultToken)})}));
        EXPECT_EQ(users.client.authenticate(QStringLiteral("ann"), password, QStringLiteral("ck"), consumerSecret)
                      ->authenticationToken(),
                  kFaultToken);
        // The server's exception names the parameter with the word "password". That is not the
        // secret value, so the text may contain it.
        peer.answer(reply(QStringLiteral("authenticate"),
                          {f(1, "struct", QJsonArray{f(1, "i32", 2), f(2, "string", QStringLiteral("password"))})}));
        collect(signIn);
        // Message type 3 is Thrift's exception message, which stands in place of a result.
        peer.answer(QJsonObject{
            {QStringLiteral("message"),
             message(QStringLiteral("authenticate"), 3, 0, {f(1, "string", QStringLiteral("refused")), f(2, "i32", 6)})}});
        collect(signIn);
        peer.answer(reply(QStringLiteral("listNotebooks"), {f(1, "struct", QJsonArray{f(1, "i32", 9)})}));
        collect([&] { notes.client.listNotebooks(kFaultToken); });
        peer.answer(
            reply(QStringLiteral("listNotebooks"),
                  {f(0, "list",
                     QJsonObject{{QStringLiteral("elem"), QStringLiteral("struct")}, {QStringLiteral("items"), QJsonArray{}}})}));
        collect([&] { notes.client.listNotebooks(kFaultToken); });
        peer.answer(QJsonObject{{QStringLiteral("status"), 500}});
        collect([&] { notes.client.getNote(kFaultToken, QStringLiteral("g"), true, false, false, false); });
        // A single zero byte is too short even for the first four bytes of a message header.
        peer.answer(QJsonObject{{QStringLiteral("raw"), QStringLiteral("00")}});
        collect([&] { notes.client.getNote(kFaultToken, QStringLiteral("g"), true, false, false, false); });
    }
    // Handler and filter rules are restored before the checks, so nothing printed from here on is
    // added to the list being searched.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());

    // Five of the seven calls fail: two sign-ins, one listNotebooks and both getNote calls. The
    // first sign-in and the empty notebook list succeed.
    EXPECT_EQ(texts.size(), 5);
    // With no lines collected, the search below would pass without having looked at anything.
    EXPECT_FALSE(g_logged.isEmpty());
    for (const QString &secret : {password, consumerSecret, kFaultToken, QStringLiteral("SECRET")}) {
        for (const QString &line : g_logged + texts)
            EXPECT_FALSE(line.contains(secret)) << line.toStdString();
    }
    EXPECT_EQ(peer.requests().size(), 7); // the secrets did go to the peer
}
