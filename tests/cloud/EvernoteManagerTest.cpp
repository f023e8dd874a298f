// The notes manager against two fakes of the service: the python fake of
// both stores with one account (tests/peers/edam-fake.py), and a user store
// served by our own processor base under Thrift's C++ server, scripted per
// case. The keyring is a real gnome-keyring on a private session bus, read
// back with secret-tool; the settings file is read back with python's
// plistlib.
#include "EvernoteFakeAccount.h"
#include "ServiceSupport.h"

#include "cloud/EvernoteManager.h"
#include "evernote/EDAMServices.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/net/URLConnection.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonObject>
#include <QSslCertificate>

#include <gtest/gtest.h>

#include <vector>

using namespace tw;
using namespace tw::test;

namespace {

// The key is spelled out here, so a change of the stored name makes these tests fail.
const QString kUserNameKey = QStringLiteral("EvernoteManager_UserDefault_UserNameKey");

// Every notification of one name that manager posts, in order.
class Answers {
public:
    // Passing the manager as sender keeps out answers of other managers. The callback holds this,
    // so the object must stay where it was built.
    Answers(const EvernoteManager &manager, const char *name)
        : m_token(NotificationCenter::defaultCenter().addObserver(
              QString::fromLatin1(name), [this](const Notification &n) { m_infos.append(n.userInfo); }, &manager))
    {
    }
    // The next answer; fails the test when none comes within the fake's own limits.
    QVariantMap next()
    {
        // m_taken counts the answers already handed out, so one that arrived earlier is returned
        // at once and none is returned twice. An empty map can also be a real answer; only the
        // added failure marks a timeout.
        if (!runEventsUntil([this] { return m_infos.size() > m_taken; })) {
            ADD_FAILURE() << "no answer came";
            return {};
        }
        return m_infos.at(m_taken++);
    }
    qsizetype count() const { return m_infos.size(); }

private:
    NotificationCenter::Token m_token;
    QList<QVariantMap> m_infos;
    qsizetype m_taken = 0;
};

// The default of -1000 keeps an answer without a code apart from 0, which means success.
int codeIn(const QVariantMap &info) { return info.value(QString::fromLatin1(kEvernoteErrorCodeKey), -1000).toInt(); }

// Signs in and waits for the outcome, returning its code. The observer is in place before the
// request goes out, and the manager keeps the name and password afterwards, even when the sign-in
// failed.
int signIn(EvernoteManager &manager, const QString &user, const QString &password)
{
    Answers answers(manager, kEvernoteAuthenticationDidEnd);
    manager.setUserName(user);
    manager.setPassword(password);
    manager.connectRequest();
    return codeIn(answers.next());
}

// Returns what the search prints for the user's keyring item; the tests read empty output as no
// stored item.
QString secretToolSearch(const QString &userName)
{
    QByteArray out;
    run(QStringLiteral("secret-tool"),
        {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("service"),
         QStringLiteral("EvernoteManager_KeyChainPassKey_") + userName},
        &out);
    return QString::fromUtf8(out);
}

// Unlike the search, a lookup prints just the secret, so the result can be compared with the
// password itself.
QString secretToolLookup(const QString &userName)
{
    QByteArray out;
    run(QStringLiteral("secret-tool"),
        {QStringLiteral("lookup"), QStringLiteral("service"), QStringLiteral("EvernoteManager_KeyChainPassKey_") + userName},
        &out);
    return QString::fromUtf8(out);
}

// The settings file as python's plistlib reads it.
QString settingsAsPython()
{
    // Pending changes must reach the file before another process reads it. Python prints a
    // dictionary, which is why the tests look for text such as 'key': 'value' in single quotes.
    UserDefaults::standard().synchronize();
    QByteArray out;
    run(QStringLiteral("python3"),
        {QStringLiteral("-c"), QStringLiteral("import plistlib,sys; print(plistlib.load(open(sys.argv[1],'rb')))"),
         UserDefaults::standard().path()},
        &out);
    return QString::fromUtf8(out);
}

class EvernoteManagerPeer : public KeyringSuite {
protected:
    void SetUp() override
    {
        KeyringSuite::SetUp();
        ASSERT_TRUE(fake.started()) << fake.error().toStdString();
    }

    // GoogleTest builds the fixture anew for each test, so each one gets its own peer, account and
    // log. As a member, the fake is constructed before SetUp asks whether it started.
    EvernoteFakeAccount fake;
};

} // namespace

TEST_F(EvernoteManagerPeer, SignsInListsFindsAndFetchesOverTheShardsPath)
{
    EvernoteManager manager;
    ASSERT_EQ(signIn(manager, "ada", "lovelace"), 0);
    EXPECT_TRUE(manager.isConnected());
    EXPECT_EQ(manager.shardId(), "s1");
    // The path is made from the shard the sign-in returned: "s1" gives "/edam/note/s1".
    EXPECT_TRUE(manager.noteStoreUri().path() == "/edam/note/s1") << manager.noteStoreUri().toString().toStdString();

    Answers lists(manager, kEvernoteListNoteBookFetchDidEnd);
    manager.listNotebooksFetchRequest();
    // A failed answer has no such key and converts to an empty list, so the size check must come
    // before the elements are used.
    const auto notebooks = lists.next().value(QString::fromLatin1(kEvernoteListNoteBookKey)).value<EvernoteNotebooks>();
    ASSERT_EQ(notebooks.size(), 2);
    EXPECT_EQ(notebooks[0]->name(), "Travel");
    EXPECT_EQ(notebooks[1]->guid(), "nb-2");

    Answers finds(manager, kEvernoteFindNotesDidEnd);
    auto filter = std::make_shared<EDAMNoteFilter>();
    // Two of the three notes belong to nb-1, so a result of two shows that the filter reached the
    // service.
    filter->setNotebookGuid(QStringLiteral("nb-1"));
    manager.findNotesRequest(filter);
    const auto list = finds.next().value(QString::fromLatin1(kEvernoteNoteListKey)).value<std::shared_ptr<EDAMNoteList>>();
    ASSERT_TRUE(list && list->notes());
    ASSERT_EQ(list->notes()->size(), 2);
    EXPECT_EQ(list->notes()->at(1)->title(), "Hotels");

    Answers gets(manager, kEvernoteGetNoteDidEnd);
    manager.getNoteRequest(QStringLiteral("n-2"));
    const QVariantMap got = gets.next();
    const auto note = got.value(QString::fromLatin1(kEvernoteNoteKey)).value<std::shared_ptr<EDAMNote>>();
    ASSERT_TRUE(note);
    // The accented letter shows that text outside ASCII survives the JSON account, the Thrift
    // transfer and the conversion to QString.
    EXPECT_EQ(note->content(), QString::fromUtf8("<en-note><p>Grand H\u00f4tel</p></en-note>"));
    EXPECT_EQ(got.value(QString::fromLatin1(kEvernoteNoteGuidKey)).toString(), "n-2");

    // What the fake saw: the stores' paths, the note store's agent, and a
    // note asked for with its content and without any attachment data.
    EXPECT_EQ(fake.requests("authenticate").value(0).value("path").toString(), "/edam/user");
    // The lists are joined by operation, not by time. Three calls in all means that none of the
    // three requests was repeated.
    const QList<QJsonObject> noteCalls = fake.requests("listNotebooks") + fake.requests("findNotes") + fake.requests("getNote");
    ASSERT_EQ(noteCalls.size(), 3);
    for (const QJsonObject &call : noteCalls) {
        EXPECT_EQ(call.value("path").toString(), "/edam/note/s1");
        EXPECT_TRUE(call.value("agent").toString().startsWith("oKarun/4.4;")) << call.value("agent").toString().toStdString();
        EXPECT_TRUE(call.value("ok").toBool());
    }
    const QJsonObject getArgs = fake.requests("getNote").value(0).value("args").toObject();
    // A missing argument would be an undefined value, which equals neither true nor false. The
    // three false flags must therefore really have been sent.
    EXPECT_EQ(getArgs.value("3"), QJsonValue(true));
    EXPECT_EQ(getArgs.value("4"), QJsonValue(false));
    EXPECT_EQ(getArgs.value("5"), QJsonValue(false));
    EXPECT_EQ(getArgs.value("6"), QJsonValue(false));
}

TEST_F(EvernoteManagerPeer, StoresTheSignInInSettingsAndKeyringOnlyAfterASuccess)
{
    {
        EvernoteManager first;
        EXPECT_TRUE(first.userName().isEmpty());
        // A refused sign-in must leave nothing behind: the next checks find neither the settings
        // key nor a keyring item. The good sign-in afterwards uses the same manager, so the
        // refusal must not block a later attempt.
        EXPECT_EQ(signIn(first, "ada", "wrong"), EvernoteCode::InvalidAuth);
        EXPECT_FALSE(first.isConnected());
        EXPECT_EQ(first.userName(), "ada"); // what was tried stays in the fields
        EXPECT_FALSE(UserDefaults::standard().hasKey(kUserNameKey));
        EXPECT_TRUE(secretToolSearch("ada").isEmpty());
        EXPECT_EQ(signIn(first, "ada", "lovelace"), 0);
    }
    // Read after the first manager is gone, so the values come from storage and not from its
    // fields.
    EXPECT_EQ(secretToolLookup("ada"), "lovelace");
    const QString settings = settingsAsPython();
    EXPECT_TRUE(settings.contains("'EvernoteManager_UserDefault_UserNameKey': 'ada'")) << settings.toStdString();
    // The name belongs in the settings file, the password in the keyring alone.
    EXPECT_FALSE(settings.contains("lovelace")) << settings.toStdString();

    // A new manager starts from the stored sign-in and connects by itself.
    EvernoteManager second;
    EXPECT_EQ(second.userName(), "ada");
    EXPECT_EQ(second.password(), "lovelace");
    // Loading the stored sign-in does not connect. The connection is made by the first request, as
    // the check after the list shows.
    EXPECT_FALSE(second.isConnected());
    Answers lists(second, kEvernoteListNoteBookFetchDidEnd);
    second.listNotebooksFetchRequest();
    EXPECT_EQ(lists.next().value(QString::fromLatin1(kEvernoteListNoteBookKey)).value<EvernoteNotebooks>().size(), 2);
    EXPECT_TRUE(second.isConnected());
}

TEST_F(EvernoteManagerPeer, SignOutForgetsTheStoredSignIn)
{
    EvernoteManager manager;
    ASSERT_EQ(signIn(manager, "ada", "lovelace"), 0);
    // Without this check, the empty search after signing out could also mean that nothing had ever
    // been stored.
    ASSERT_FALSE(secretToolSearch("ada").isEmpty());
    manager.disConnect();
    EXPECT_FALSE(manager.isConnected());
    EXPECT_TRUE(manager.userName().isEmpty());
    EXPECT_TRUE(manager.password().isEmpty());
    EXPECT_TRUE(secretToolSearch("ada").isEmpty());
    const QString settings = settingsAsPython();
    // Looks for the name anywhere in the file, so a copy under another key would fail the test
    // too.
    EXPECT_FALSE(settings.contains("ada")) << settings.toStdString();
    EXPECT_FALSE(settings.contains("lovelace")) << settings.toStdString();
    EvernoteManager later;
    EXPECT_TRUE(later.userName().isEmpty());
    EXPECT_TRUE(later.password().isEmpty());
}

TEST_F(EvernoteManagerPeer, ConnectingAgainAsksTheServiceNothing)
{
    EvernoteManager manager;
    ASSERT_EQ(signIn(manager, "ada", "lovelace"), 0);
    // The second attempt still posts an answer with code 0, so a caller waiting for one is not
    // left hanging, while the counts below stay at one.
    EXPECT_EQ(signIn(manager, "ada", "lovelace"), 0);
    EXPECT_EQ(fake.requests("authenticate").size(), 1);
    EXPECT_EQ(fake.requests("checkVersion").size(), 1);
}

TEST_F(EvernoteManagerPeer, AnExpiredTokenIsDroppedAndTheCallTriedOnceMore)
{
    EvernoteManager manager;
    ASSERT_EQ(signIn(manager, "ada", "lovelace"), 0);
    QJsonObject account = fake.account();
    // The manager still holds tok-1. Its list call is refused, it signs in again and gets tok-2,
    // then repeats the call. With the first sign-in that makes two authentications, and two list
    // calls.
    account["token"] = "tok-2"; // the service no longer takes tok-1
    fake.setAccount(account);

    Answers lists(manager, kEvernoteListNoteBookFetchDidEnd);
    manager.listNotebooksFetchRequest();
    EXPECT_EQ(lists.next().value(QString::fromLatin1(kEvernoteListNoteBookKey)).value<EvernoteNotebooks>().size(), 2);
    EXPECT_EQ(manager.authToken(), "tok-2");
    EXPECT_EQ(fake.requests("authenticate").size(), 2);
    EXPECT_EQ(fake.requests("listNotebooks").size(), 2);

    // Once only: a token refused again ends the call with the service's code.
    account["password"] = "changed";
    // Now tok-2 is refused as well, but the new sign-in fails on the changed password. The list
    // call is therefore not repeated, and its count grows only from 2 to 3.
    account["token"] = "tok-3";
    fake.setAccount(account);
    manager.listNotebooksFetchRequest();
    EXPECT_EQ(codeIn(lists.next()), EvernoteCode::InvalidAuth);
    EXPECT_FALSE(manager.isConnected());
    EXPECT_EQ(fake.requests("listNotebooks").size(), 3);
}

TEST_F(EvernoteManagerPeer, FailuresReachEveryRequestsAnswer)
{
    EvernoteManager manager;
    manager.setUserName(QStringLiteral("ada"));
    manager.setPassword(QStringLiteral("wrong"));
    Answers lists(manager, kEvernoteListNoteBookFetchDidEnd);
    Answers finds(manager, kEvernoteFindNotesDidEnd);
    Answers gets(manager, kEvernoteGetNoteDidEnd);

    manager.listNotebooksFetchRequest(); // the connect fails: no user information at all
    // The map is empty, without even a code, so a listener has to take the missing notebook list
    // as the failure.
    EXPECT_TRUE(lists.next().isEmpty());
    manager.findNotesRequest(std::make_shared<EDAMNoteFilter>()); // never connected: no note store
    EXPECT_EQ(codeIn(finds.next()), EvernoteCode::Failure);
    manager.getNoteRequest(QStringLiteral("n-1")); // the connect fails: the download must hear of it
    QVariantMap got = gets.next();
    EXPECT_EQ(codeIn(got), EvernoteCode::InvalidAuth);
    // A failed fetch still names its note, so a listener can tell which request ended.
    EXPECT_EQ(got.value(QString::fromLatin1(kEvernoteNoteGuidKey)).toString(), "n-1");

    // The corrected password is used by the next request, which connects without a call to
    // connectRequest(). The failure that follows is thus about the note, not the sign-in.
    manager.setPassword(QStringLiteral("lovelace"));
    manager.getNoteRequest(QStringLiteral("no-such-note")); // the not-found exception has no code
    got = gets.next();
    EXPECT_EQ(codeIn(got), EvernoteCode::Failure);
    EXPECT_FALSE(got.contains(QString::fromLatin1(kEvernoteNoteKey)));
}

TEST_F(EvernoteManagerPeer, OverlappingRequestsAreServedInTurn)
{
    QJsonObject account = fake.account();
    account["slowMs"] = 150;
    fake.setAccount(account);
    EvernoteManager manager;
    ASSERT_EQ(signIn(manager, "ada", "lovelace"), 0);

    Answers lists(manager, kEvernoteListNoteBookFetchDidEnd);
    Answers gets(manager, kEvernoteGetNoteDidEnd);
    // All four requests are made before the event loop turns, so no answer has been delivered when
    // the last one is queued. The two kinds alternate, so serving them grouped by kind would show
    // in the log.
    manager.listNotebooksFetchRequest();
    manager.getNoteRequest(QStringLiteral("n-1"));
    manager.listNotebooksFetchRequest();
    manager.getNoteRequest(QStringLiteral("n-3"));
    EXPECT_EQ(lists.next().value(QString::fromLatin1(kEvernoteListNoteBookKey)).value<EvernoteNotebooks>().size(), 2);
    EXPECT_EQ(gets.next().value(QString::fromLatin1(kEvernoteNoteGuidKey)).toString(), "n-1");
    EXPECT_EQ(lists.next().value(QString::fromLatin1(kEvernoteListNoteBookKey)).value<EvernoteNotebooks>().size(), 2);
    EXPECT_EQ(gets.next().value(QString::fromLatin1(kEvernoteNoteGuidKey)).toString(), "n-3");

    // One call at a time, in the order asked.
    QList<QJsonObject> calls;
    for (const QJsonObject &request : fake.requests()) {
        // Leaves out the sign-in calls, which go to /edam/user.
        if (request.value("path").toString().startsWith("/edam/note/"))
            calls.append(request);
    }
    ASSERT_EQ(calls.size(), 4);
    const QStringList order{"listNotebooks", "getNote", "listNotebooks", "getNote"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(calls[i].value("op").toString(), order[i]);
        // The first call has no predecessor. For the others, the previous call must have ended by
        // the time this one begins, which rules out calls running side by side.
        if (i > 0) {
            EXPECT_LE(calls[i - 1].value("end").toDouble(), calls[i].value("begin").toDouble()) << i;
        }
    }
}

TEST_F(EvernoteManagerPeer, DestroyingTheManagerDropsItsPendingAnswers)
{
    auto manager = std::make_unique<EvernoteManager>();
    ASSERT_EQ(signIn(*manager, "ada", "lovelace"), 0);
    int heard = 0;
    // No sender is given, so an answer posted under this name by anyone raises the count.
    const auto token = NotificationCenter::defaultCenter().addObserver(QString::fromLatin1(kEvernoteListNoteBookFetchDidEnd),
                                                                       [&heard](const Notification &) { ++heard; });
    // The fake holds the first call's answer, so the second is still queued
    // when the manager goes.
    const QString hold = test::tidewrenHome() + QStringLiteral("/evernote-hold");
    // The file must exist before the account names it, since its presence is what makes the fake
    // hold an answer. Removing it later lets the fake go on.
    test::writeFile(hold, "");
    QJsonObject account = fake.account();
    account["hold"] = hold;
    fake.setAccount(account);
    manager->listNotebooksFetchRequest();
    manager->listNotebooksFetchRequest();
    // Waits until the first call has reached the fake. Destroying the manager earlier could drop
    // both calls from the queue, and the case of a running call would go untested.
    ASSERT_TRUE(runEventsUntil([&] { return test::readFile(hold + ".waiting") == "listNotebooks"; }));
    manager.reset(); // drops the queued call; the running one ends unheard
    // The held answer is released only now, when the manager is gone.
    QFile::remove(hold);
    // Once the held call is in the log, the fake has dealt with it. The event loop then gets its
    // turn, so a late notification would be counted before the check.
    ASSERT_TRUE(runEventsUntil([&] { return fake.requests("listNotebooks").size() == 1; }));
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(heard, 0);
    // Still one: the queued second call never went out.
    EXPECT_EQ(fake.requests("listNotebooks").size(), 1);
}

// ---- The user store scripted case by case, served by our processor base ----

namespace {

// What the scripted store answers: the verdict on the version check, and a function that fills in
// the result of authenticate. That function must be set, because calling an empty std::function
// throws.
struct UserStoreScript {
    bool versionAccepted = true;
    std::function<void(EDAMAuthenticate_result &)> authenticate;
};

// A user store whose answers come from a script. Each handler is registered under its Thrift
// method name, reads the arguments, fills a result and replies with the sequence id of the call.
class ScriptedUserStore final : public EDAMProcessorBase {
public:
    explicit ScriptedUserStore(UserStoreScript script) : m_script(std::move(script))
    {
        addHandler("checkVersion", [this](int32_t seqid, TProtocol &in, TProtocol &out) {
            EDAMcheckVersion_args args;
            // The arguments play no part in the answer, but they have to be read off the stream
            // before the reply is written.
            readArgs(in, args);
            EDAMCheckVersion_result result;
            result.setSuccess(m_script.versionAccepted);
            reply(out, "checkVersion", seqid, result);
        });
        addHandler("authenticate", [this](int32_t seqid, TProtocol &in, TProtocol &out) {
            EDAMauthenticate_args args;
            readArgs(in, args);
            EDAMAuthenticate_result result;
            m_script.authenticate(result);
            reply(out, "authenticate", seqid, result);
        });
    }

private:
    UserStoreScript m_script;
};

// Makes a successful answer with the token "tok". A null user leaves the user field unset, which
// the manager must treat as a failed sign-in.
std::function<void(EDAMAuthenticate_result &)> signedInWith(std::shared_ptr<EDAMUser> user)
{
    return [user](EDAMAuthenticate_result &r) {
        auto answer = std::make_shared<EDAMAuthenticationResult>();
        answer->setAuthenticationToken(QStringLiteral("tok"));
        if (user)
            answer->setUser(user);
        r.setSuccess(answer);
    };
}

std::shared_ptr<EDAMUser> userOfShard(const QString &shard)
{
    auto user = std::make_shared<EDAMUser>();
    user->setUsername(QStringLiteral("ada"));
    // Tells a null string from an empty one: QString() leaves the shard id unset, while "" sets it
    // to an empty value. The table below tests both.
    if (!shard.isNull())
        user->setShardId(shard);
    return user;
}

// Without a code the field stays unset; a code of 0 is set explicitly. Both must end as a failure.
std::function<void(EDAMAuthenticate_result &)> userException(std::optional<qint32> code)
{
    return [code](EDAMAuthenticate_result &r) {
        auto e = std::make_shared<EDAMUserException>();
        if (code)
            e->setErrorCode(*code);
        r.setUserException(e);
    };
}

} // namespace

// Takes only the keyring from its base. The service is started anew for each case, so the Python
// fake is not used.
class EvernoteManagerConnect : public KeyringSuite {};

TEST_F(EvernoteManagerConnect, CodesOfEveryOutcome)
{
    // Needed here because this fixture builds no EvernoteFakeAccount, whose constructor otherwise
    // adds the authority.
    URLConnection::addTrustedCertificates(QSslCertificate::fromPath(testCertificateAuthority(QStringLiteral("ca.pem"))));
    struct Case {
        const char *name;
        UserStoreScript script;
        int code;
    };
    const auto systemException = [](EDAMAuthenticate_result &r) {
        r.setSystemException(std::make_shared<EDAMSystemException>(3, QStringLiteral("busy")));
    };
    // The refused version is paired with a good sign-in, so only the version can cause that
    // failure. A user exception with code 0 must not pass for success, whereas the system
    // exception's 3 comes through unchanged. The shard "../user" would turn "/edam/note/../user"
    // into "/edam/user", and "s1?x=1" would cut the path short with a query, so both are refused.
    const Case cases[] = {
        {"version refused", {false, signedInWith(userOfShard("s1"))}, EvernoteCode::VersionRefused},
        {"wrong password", {true, userException(EvernoteCode::InvalidAuth)}, EvernoteCode::InvalidAuth},
        {"user exception without a code", {true, userException(std::nullopt)}, EvernoteCode::Failure},
        {"user exception with code 0", {true, userException(0)}, EvernoteCode::Failure},
        {"system exception", {true, systemException}, 3},
        {"no user in the answer", {true, signedInWith(nullptr)}, EvernoteCode::Failure},
        {"user without a shard id", {true, signedInWith(userOfShard(QString()))}, EvernoteCode::Failure},
        {"empty shard id", {true, signedInWith(userOfShard(""))}, EvernoteCode::Failure},
        {"shard id leaving the path", {true, signedInWith(userOfShard("../user"))}, EvernoteCode::Failure},
        {"shard id with a query", {true, signedInWith(userOfShard("s1?x=1"))}, EvernoteCode::Failure},
        {"plain shard id", {true, signedInWith(userOfShard("s42"))}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EdamHost host(std::make_shared<ScriptedUserStore>(c.script));
        // Each case has its own host and port, so the setting is replaced before that case's
        // manager is created.
        UserDefaults::standard().setObject(QStringLiteral("127.0.0.1:%1").arg(host.port()),
                                           QString::fromLatin1(EvernoteSettings::kServiceHostKey));
        EvernoteManager manager;
        EXPECT_EQ(signIn(manager, "ada", "lovelace"), c.code);
        const bool ok = c.code == 0;
        EXPECT_EQ(manager.isConnected(), ok);
        // A failed sign-in must leave no shard and no note store address, even when the answer
        // carried an unusable shard id.
        EXPECT_EQ(manager.shardId(), ok ? "s42" : "");
        EXPECT_EQ(manager.noteStoreUri().path(), ok ? "/edam/note/s42" : "");
        EXPECT_EQ(UserDefaults::standard().hasKey(kUserNameKey), ok);
        EXPECT_EQ(secretToolSearch("ada").isEmpty(), !ok);
        // Removes the stored name and password, so no case starts with a sign-in left by another.
        manager.disConnect();
    }
}

TEST(EvernoteCodes, OnlyTheSignInCodesMeanAWrongUserOrPassword)
{
    // Includes 0, which means success, and a negative value: neither may be taken for a wrong
    // password.
    for (int code : {-1, 0, 1, 2, 3, 4, 6, 7, 9, 12})
        EXPECT_FALSE(EvernoteCode::isWrongUserOrPassword(code)) << code;
    EXPECT_TRUE(EvernoteCode::isWrongUserOrPassword(EvernoteCode::InvalidAuth));
    EXPECT_TRUE(EvernoteCode::isWrongUserOrPassword(EvernoteCode::DataRequired));
}

// Without a service: the worker's queue, its hand-over to the main thread
// and the fields the main thread sets meanwhile (also run under
// ThreadSanitizer). A manager without a sign-in connects to nothing, so
// every store call ends with code 1 at once.
TEST(EvernoteManagerThreads, AnswersComeInOrderWhileTheMainThreadChangesTheSignIn)
{
    EvernoteManager manager;
    QStringList heard;
    // Holds the tokens for the whole test, so the observers outlive the loop that adds them.
    std::vector<NotificationCenter::Token> tokens;
    // The three names feed one list, so the order between the kinds of answer is recorded too.
    for (const char *name : {kEvernoteListNoteBookFetchDidEnd, kEvernoteFindNotesDidEnd, kEvernoteGetNoteDidEnd}) {
        tokens.push_back(NotificationCenter::defaultCenter().addObserver(
            QString::fromLatin1(name), [&heard](const Notification &n) { heard.append(n.name); }, &manager));
    }
    const int rounds = 300; // enough to keep the worker busy while the sign-in changes
    for (int i = 0; i < rounds; ++i) {
        manager.listNotebooksFetchRequest();
        manager.findNotesRequest(std::make_shared<EDAMNoteFilter>());
        manager.getNoteRequest(QStringLiteral("n-%1").arg(i));
    }
    // Signing out must not discard requests already queued: all 900 answers, three for each of 300
    // rounds, are still awaited below.
    manager.disConnect();
    // The sign-in changes while the worker connects for the requests above.
    int round = 0;
    // The condition does work of its own: each time it is checked, the main thread changes the
    // sign-in while the worker goes through the queue.
    ASSERT_TRUE(runEventsUntil([&] {
        EXPECT_FALSE(manager.isConnected());
        // The password is cleared before a name is set, so the worker never finds a complete
        // sign-in and no request goes to the network.
        manager.setPassword(QString());
        manager.setUserName(QStringLiteral("user%1").arg(++round));
        return heard.size() == 3 * rounds;
    })) << heard.size();
    // Steps by one round: indexes 0 to 2 belong to the first, 897 to 899 to the last. One lost or
    // swapped answer would shift the names that follow.
    for (int i = 0; i < 3 * rounds; i += 3) {
        EXPECT_EQ(heard[i], kEvernoteListNoteBookFetchDidEnd);
        EXPECT_EQ(heard[i + 1], kEvernoteFindNotesDidEnd);
        EXPECT_EQ(heard[i + 2], kEvernoteGetNoteDidEnd);
    }
}

TEST(EvernoteManagerThreads, AManagerDestroyedWithQueuedRequestsTellsNothing)
{
    int heard = 0;
    // Without a sender this one observer covers the ten managers created below.
    const auto token = NotificationCenter::defaultCenter().addObserver(QString::fromLatin1(kEvernoteGetNoteDidEnd),
                                                                       [&heard](const Notification &) { ++heard; });
    for (int i = 0; i < 10; ++i) {
        auto manager = std::make_unique<EvernoteManager>();
        // No event loop runs between queuing and destruction, so requests may be waiting, running
        // or finished with an undelivered answer when the manager goes.
        for (int j = 0; j < 10; ++j)
            manager->getNoteRequest(QStringLiteral("n-%1").arg(j));
    }
    // Gives answers still posted to the main thread their chance to arrive; without this, a count
    // of zero would prove nothing.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(heard, 0);
}
