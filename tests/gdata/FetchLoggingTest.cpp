// The fetch log against the fake provider: nothing is written while it is
// off; when on, a password sign-in, a listing, a download and a streamed
// upload are logged under the application home (folders 0700, files 0600)
// and no password, token, secret or cookie value the fake issued or the test
// sent appears in any file of the log folder; the index is HTML-escaped.
// The same for an OAuth 2 sign-in: code exchange, user info and a refresh.
#include "GDataFake.h"
#include "support/TestSupport.h"
#include "gdata/GDataServiceGoogleDocs.h"
#include "gdata/GTMHTTPFetcherLogging.h"
#include "gdata/GTMOAuth2Settings.h"
#include "gdata/GTMOAuth2SignIn.h"
#include "platform/core/AppHome.h"
#include "platform/core/UserDefaults.h"

#include <QBuffer>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace tw {
namespace {

// Runs the event loop until the completion handler is called. The result tells only whether the
// fetch ended in time: a fetch that ended with an error still gives true, so a test that cares has
// to pass errorOut, which is set to nullopt on success.
bool fetchAndWait(const std::shared_ptr<GTMHTTPFetcher> &fetcher, std::optional<Error> *errorOut = nullptr)
{
    bool done = false;
    fetcher->beginFetchWithCompletionHandler([&](const QByteArray &, const std::optional<Error> &error) {
        done = true;
        if (errorOut)
            *errorOut = error;
    });
    return QTest::qWaitFor([&] { return done; }, tw::test::workWaitMs());
}

// lstat looks at a link itself and not at its target. The mask leaves just the permission bits,
// and -1 for a missing path equals no real mode, so a comparison with 0600 or 0700 fails.
int modeOf(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// Every file under the folder, concatenated.
QByteArray everything(const QString &folder, QStringList *files)
{
    QByteArray all;
    // Links are left out, so the index is not read a second time through the link to the newest
    // run, and that link is not held to the file mode 0600.
    QDirIterator it(folder, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files->append(path);
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            all += file.readAll();
    }
    return all;
}

// The logging settings are static and outlive a test. SetUp gives each test a folder of its own,
// and TearDown turns logging off again; the tests that need it switch it on themselves.
class FetchLoggingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // the provider.
        ASSERT_TRUE(m_fake.started()) << m_fake.error().toStdString();
        // The test's name is part of the path, so the files of one test are not counted or
        // searched by another.
        GTMHTTPFetcherLogging::setLoggingDirectory(
            AppHome::root() + QStringLiteral("/Library/Logs/FetchLoggingTest-") +
            QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // The name becomes the start of the run folder and of the link to the newest log, which a
        // later test looks for by name.
        GTMHTTPFetcherLogging::setLoggingProcessName(QStringLiteral("tidewren_tests"));
    }
    void TearDown() override
    {
        GTMHTTPFetcherLogging::setLoggingEnabled(false);
        GTMHTTPFetcherLogging::setLoggingDirectory({});
    }

    // gtest makes a new fixture object for each test, so each one starts with a new provider.
    test::GDataFake m_fake;
};

TEST_F(FetchLoggingTest, OffWritesNothing)
{
    // Holds because logging is off by default and TearDown leaves it off after every test of this
    // fixture.
    EXPECT_FALSE(GTMHTTPFetcherLogging::isLoggingEnabled());
    auto fetcher = GTMHTTPFetcher::fetcherWithURL(m_fake.url(QStringLiteral("/etag/off")));
    // The fetch must have ended first; otherwise the absence of a log would prove nothing.
    ASSERT_TRUE(fetchAndWait(fetcher));
    EXPECT_TRUE(fetcher->log().isEmpty());
    // Not even an empty folder may be made while logging is off.
    EXPECT_FALSE(QFileInfo::exists(GTMHTTPFetcherLogging::loggingDirectory()));
}

// A post stream is read, while logging is on, through the monitor that
// setupStreamLogging puts in its place: the log keeps every byte read, and the
// body goes out whole with logging on or off; post data is left alone.
TEST_F(FetchLoggingTest, AStreamedBodyIsKeptForTheLogWhileLoggingIsOn)
{
    // 14 bytes of text and 70000 of filling make 70014, more than 64 KiB, so a log that kept only
    // a first block of that size would be found out.
    const QByteArray body = "streamed body " + QByteArray(70000, 'x');
    // The post stream is given as a function that makes a device, so every call returns a new open
    // buffer at its start. The body is captured by copy, and the receiver owns the device.
    const auto stream = [body] {
        auto *buffer = new QBuffer;
        // The data has to be set before the buffer is opened: QBuffer ignores setData on an open
        // device.
        buffer->setData(body);
        buffer->open(QIODevice::ReadOnly);
        return buffer;
    };

    GTMHTTPFetcherLogging::setLoggingEnabled(true);
    // This fetcher is never started. The test sets up the monitor by hand and reads the device
    // itself, to see the logging step without the network.
    auto alone = GTMHTTPFetcher::fetcherWithURL(m_fake.url(QStringLiteral("/docs/echo")));
    alone->setPostStream(stream);
    alone->setupStreamLogging();
    ASSERT_TRUE(alone->request().bodyDevice);
    // Calling the function in the request makes the device; the unique_ptr takes it over, as there
    // is no fetch here to do so.
    std::unique_ptr<QIODevice> device(alone->request().bodyDevice());
    EXPECT_EQ(device->readAll(), body);
    // The log data is filled by the readAll above: bytes are kept as they pass through the
    // monitor, not copied beforehand.
    EXPECT_EQ(alone->loggedStreamData(), body);
    // With both post data and a stream set, the set-up must leave the request without a body
    // device, so the data stays the body.
    auto withData = GTMHTTPFetcher::fetcherWithURL(m_fake.url(QStringLiteral("/docs/echo")));
    withData->setPostData("data");
    withData->setPostStream(stream);
    withData->setupStreamLogging();
    EXPECT_FALSE(withData->request().bodyDevice);

    // Full fetches, first with logging and then without. Nothing calls setupStreamLogging here, so
    // the fetch has to put the monitor in place itself.
    for (const bool logging : {true, false}) {
        SCOPED_TRACE(logging);
        GTMHTTPFetcherLogging::setLoggingEnabled(logging);
        auto fetcher = GTMHTTPFetcher::fetcherWithURL(m_fake.url(QStringLiteral("/docs/echo")));
        fetcher->setPostStream(stream);
        QByteArray reply;
        bool done = false;
        // The handler is written out because fetchAndWait drops the reply's data, and the echo is
        // needed below.
        fetcher->beginFetchWithCompletionHandler([&](const QByteArray &data, const std::optional<Error> &error) {
            EXPECT_FALSE(error);
            reply = data;
            done = true;
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, tw::test::workWaitMs()));
        const QJsonObject echo = QJsonDocument::fromJson(reply).object();
        // The provider answers with what it received, so this checks the body as it arrived and
        // not as it was read locally.
        EXPECT_EQ(echo.value("body").toString().toUtf8(), body);
        // With logging off nothing may be kept, as a copy of each upload would only cost memory.
        EXPECT_EQ(fetcher->loggedStreamData(), logging ? body : QByteArray());
    }
}

TEST_F(FetchLoggingTest, NoSecretReachesTheLogFolder)
{
    GTMHTTPFetcherLogging::setLoggingEnabled(true);
    // The ampersand, equals sign and space are escaped in a form body, so the password has two
    // spellings: the plain one and p%26ss%3Dword%201. Both are searched for below.
    const QString password = QStringLiteral("p&ss=word 1");

    // A password sign-in and the insert that waited for it.
    auto service = GDataServiceGoogleDocs::create();
    const QUrl root = m_fake.url(QStringLiteral("/"));
    // Host and port of the provider replace the sign-in domain, so the password goes to the fake.
    service->setSignInDomain(QStringLiteral("%1:%2").arg(root.host()).arg(root.port()));
    service->setUserCredentialsWithUsername(QStringLiteral("me@example.org"), password);
    bool inserted = false;
    auto entry = GDataEntryBase::entry();
    entry->setTitleWithString(QStringLiteral("logged"));
    const auto insertTicket = service->fetchEntryByInsertingEntry(entry, m_fake.url(QStringLiteral("/docs/feed")),
                                                                  [&](const auto &, const auto &, const auto &error) {
                                                                      EXPECT_FALSE(error);
                                                                      inserted = true;
                                                                  });
    ASSERT_TRUE(insertTicket);
    // The insert's callback can come only after the sign-in it waited for, so the token read next
    // is already there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return inserted; }, tw::test::workWaitMs()));
    const QString authToken = service->authToken();
    // An empty token must stop the test: contains() finds an empty string in any text, so the
    // search below would say nothing about a real one.
    ASSERT_FALSE(authToken.isEmpty());

    // A listing, after a cookie was set, with a bearer token.
    ASSERT_TRUE(fetchAndWait(GTMHTTPFetcher::fetcherWithURL(
        m_fake.url(QStringLiteral("/cookie/set?c=%1")
                       .arg(QString::fromLatin1(QUrl::toPercentEncoding("sess=cookie-secret+123; Path=/")))))));
    bool listed = false;
    auto query = GDataQueryDocs::documentQueryWithFeedURL(m_fake.url(QStringLiteral("/feeds/pages?total=5&per=2")));
    // Following next links makes the service fetch the further pages itself, which adds more
    // requests carrying the token and the cookie to the log.
    service->setServiceShouldFollowNextLinks(true);
    const auto listTicket =
        service->fetchFeedWithQuery(*query, [&](const auto &, const auto &object, const auto &) { listed = bool(object); });
    ASSERT_TRUE(listTicket);
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed; }, tw::test::workWaitMs()));
    // The same token is sent twice, in the URL's query and in the Authorization header, as the two
    // are redacted in different places.
    auto bearer = GTMHTTPFetcher::fetcherWithURL(m_fake.url(QStringLiteral("/bearer/x?token=bearer-secret-77")));
    bearer->mutableRequest().setValue("Bearer bearer-secret-77", "Authorization");
    // The markup in the comment is there for the check of the HTML index at the end of the test.
    bearer->setComment(QStringLiteral("<b>comment & co</b>"));
    ASSERT_TRUE(fetchAndWait(bearer));
    // The scheme stays readable and only the token is replaced, so the log still tells how a
    // request was authorised.
    EXPECT_TRUE(bearer->log().contains(QStringLiteral("Bearer _snip_")));

    // A download to a file and a streamed upload.
    auto download = GTMHTTPFetcher::fetcherWithURL(m_fake.url(QStringLiteral("/bytes?size=5000")));
    // The target lies outside the log folder, so the downloaded file is not among the files
    // searched below.
    download->setDownloadPath(AppHome::root() + QStringLiteral("/export.pdf"));
    ASSERT_TRUE(fetchAndWait(download));
    const QString uploadPath = AppHome::root() + QStringLiteral("/upload.txt");
    QFile upload(uploadPath);
    ASSERT_TRUE(upload.open(QIODevice::WriteOnly));
    // Two secret fields and a harmless one. The marker must survive in the log, which shows that
    // the body was logged at all and that the secrets are missing because they were replaced.
    upload.write("note=upload-marker&client_secret=upload-secret-42&refresh_token=refresh-secret-9");
    upload.close();
    auto uploader = GTMHTTPFetcher::fetcherWithURL(m_fake.url(QStringLiteral("/status/201")));
    // The log chooses how to redact a body by its content type; this one makes it read the file as
    // form fields.
    uploader->mutableRequest().setValue("application/x-www-form-urlencoded", "Content-Type");
    uploader->setPostFile(uploadPath);
    ASSERT_TRUE(fetchAndWait(uploader));
    // Kept in memory in full: redaction happens when the text for the log is made, not when the
    // stream is read.
    EXPECT_EQ(uploader->loggedStreamData().size(), QFileInfo(uploadPath).size());

    const QString directory = GTMHTTPFetcherLogging::loggingDirectory();
    QStringList files;
    const QByteArray all = everything(directory, &files);
    // An empty or half-written folder would pass each search for a secret, so a minimum of files
    // is asked for first.
    ASSERT_GE(files.size(), 8);
    for (const QString &secret :
         {password, QString::fromLatin1(QUrl::toPercentEncoding(password)), authToken, QStringLiteral("cookie-secret+123"),
          QStringLiteral("bearer-secret-77"), QStringLiteral("upload-secret-42"), QStringLiteral("refresh-secret-9")})
        EXPECT_FALSE(all.contains(secret.toUtf8())) << secret.toStdString();
    // The provider makes up these tokens, and the test has not seen all of their values, so they
    // are searched for by shape: the prefix and 24 hexadecimal digits.
    for (const char *pattern : {"sid-[0-9a-f]{24}", "auth-[0-9a-f]{24}"})
        EXPECT_FALSE(QRegularExpression(QString::fromLatin1(pattern)).match(QString::fromUtf8(all)).hasMatch()) << pattern;
    // The counterpart of the searches above: the upload, the sign-in token's header and the cookie
    // are all in the log, the last two with their values replaced and their names kept.
    EXPECT_TRUE(all.contains("upload-marker"));
    EXPECT_TRUE(all.contains("GoogleLogin _snip_"));
    EXPECT_TRUE(all.contains("sess=_snip_"));

    // The run's folder is made of the log folder, the process name set in SetUp and the date
    // stamp.
    const QString run = directory + QStringLiteral("/tidewren_tests_log_") + GTMHTTPFetcherLogging::loggingDateStamp();
    const QString index = run + QStringLiteral("/aperçu_http_log.html");
    QFile indexFile(index);
    ASSERT_TRUE(indexFile.open(QIODevice::ReadOnly));
    const QByteArray html = indexFile.readAll();
    // The comment must appear escaped in the index, the ampersand included, and the raw tag must
    // not appear beside it.
    EXPECT_TRUE(html.contains("&lt;b&gt;comment &amp; co&lt;/b&gt;"));
    EXPECT_FALSE(html.contains("<b>comment &"));
    EXPECT_TRUE(QFileInfo::exists(run + QStringLiteral("/fetch_1.txt")));
    EXPECT_TRUE(QFileInfo(directory + QStringLiteral("/tidewren_tests_log_newest.html")).isSymLink());
    // canonicalFilePath resolves links on both sides, so this asks that the link lead to this
    // run's index.
    EXPECT_EQ(QFileInfo(directory + QStringLiteral("/tidewren_tests_log_newest.html")).canonicalFilePath(),
              QFileInfo(index).canonicalFilePath());
    EXPECT_EQ(modeOf(directory), 0700);
    EXPECT_EQ(modeOf(run), 0700);
    for (const QString &file : files)
        EXPECT_EQ(modeOf(file), 0600) << file.toStdString();
}

TEST_F(FetchLoggingTest, NoOAuthSecretReachesTheLogFolder)
{
    // The authority holds host and port, which the provider needs as it listens on a port of its
    // own.
    const QString host = m_fake.url(QStringLiteral("/")).authority();
    UserDefaults &defaults = UserDefaults::standard();
    // These defaults send the accounts, API and user info requests to the fake. They belong to the
    // whole process, so they are removed again at the end of the test. The last key takes a list,
    // and its host has no port.
    defaults.setObject(host, QString::fromLatin1(GTMOAuth2Settings::kAccountsHostKey));
    defaults.setObject(host, QString::fromLatin1(GTMOAuth2Settings::kAPIHostKey));
    defaults.setObject(QStringLiteral("127.0.0.1"), QString::fromLatin1(GTMOAuth2Settings::kProviderDomainKey)); // user info too
    defaults.setObject(QVariantList{QStringLiteral("127.0.0.1")}, QString::fromLatin1(GTMOAuth2Settings::kAuthorizedHostsKey));
    GTMHTTPFetcherLogging::setLoggingEnabled(true);

    // Sign in by the title answer; the page itself stands for the browser, whose loads are not logged.
    const auto auth = GTMOAuth2SignIn::standardGoogleAuthenticationForScope(
        QStringLiteral("docs"), QStringLiteral("tidewren-test-client"), QStringLiteral("tidewren-test-secret"));
    std::optional<URLRequest> shown;
    int finishes = 0;
    const auto signIn = GTMOAuth2SignIn::create(
        auth, GTMOAuth2SignIn::googleAuthorizationURL(),
        [&](GTMOAuth2SignIn &, const std::optional<URLRequest> &request) {
            // The handler may also be called without a request; keeping only real ones makes sure
            // that such a call does not wipe the page that was shown.
            if (request)
                shown = request;
        },
        [&](GTMOAuth2SignIn &, const auto &, const std::optional<Error> &error) {
            EXPECT_FALSE(error);
            ++finishes;
        });
    ASSERT_TRUE(signIn->startSigningIn());
    ASSERT_TRUE(shown);
    QUrl approve = shown->url;
    // The query is taken fully encoded, so that escaped characters in its values, such as those of
    // a redirect address, are still escaped when it is set again with the approval added.
    approve.setQuery(approve.query(QUrl::FullyEncoded) + QStringLiteral("&approve=1"));
    GTMHTTPFetcherLogging::setLoggingEnabled(false);
    const test::FetchOutcome page = test::fetch(GTMHTTPFetcher::fetcherWithURL(approve));
    GTMHTTPFetcherLogging::setLoggingEnabled(true);
    // The page's title carries the answer of the sign-in, and HTML writes its ampersands as
    // entities. They are turned back before titleChanged gets the text, or the parameters would
    // not split.
    const QRegularExpressionMatch title =
        QRegularExpression(QStringLiteral("<title>(.*)</title>")).match(QString::fromUtf8(page.data));
    ASSERT_TRUE(title.hasMatch());
    ASSERT_TRUE(signIn->titleChanged(title.captured(1).replace(QLatin1String("&amp;"), QLatin1String("&")), approve));
    // Accepting the title only starts the rest: the code exchange and the user info request still
    // have to run, and both are meant to be in the log.
    ASSERT_TRUE(QTest::qWaitFor([&] { return finishes > 0; }, tw::test::workWaitMs()));

    // A refresh, then a listing signed with the new token.
    ASSERT_TRUE(auth->primeForRefresh());
    auto listing = GTMHTTPFetcher::fetcherWithURL(m_fake.url(QStringLiteral("/feeds/pages?total=2")));
    listing->setAuthorizer(auth);
    std::optional<Error> error;
    ASSERT_TRUE(fetchAndWait(listing, &error));
    EXPECT_FALSE(error);
    // The request must carry the token the authorisation holds after the refresh, which shows that
    // the listing was signed with the new one.
    EXPECT_EQ(listing->request().value("Authorization"), "Bearer " + auth->accessToken().toUtf8());

    GTMHTTPFetcherLogging::setLoggingEnabled(false); // the list itself is not for the log
    // The provider tells which secrets it handled, so the test can search for exact values that it
    // had no other way to know.
    const test::FetchOutcome seen =
        test::fetch(GTMHTTPFetcher::fetcherWithURL(m_fake.url(QStringLiteral("/docs/oauth-secrets"))));
    const QJsonArray secrets = QJsonDocument::fromJson(seen.data).array();
    // Code, verifier and client secret, two access and two refresh tokens.
    EXPECT_GE(secrets.size(), 6);
    QStringList files;
    const QByteArray all = everything(GTMHTTPFetcherLogging::loggingDirectory(), &files);
    EXPECT_GE(files.size(), 4);
    // The exchange and the user info request must really be in the log; without them, the absence
    // of secrets would mean little.
    EXPECT_TRUE(all.contains("/o/oauth2/token"));
    EXPECT_TRUE(all.contains("/oauth2/v1/userinfo"));
    for (const QJsonValue &secret : secrets) {
        const QByteArray value = secret.toString().toUtf8();
        // Each secret is searched for as it is and percent-encoded, since in a URL or form body it
        // may stand in its encoded form.
        EXPECT_FALSE(all.contains(value)) << value.toStdString();
        EXPECT_FALSE(all.contains(QUrl::toPercentEncoding(QString::fromUtf8(value)))) << value.toStdString();
    }
    // Takes back the four defaults set at the start, so that later tests do not sign in against a
    // provider that is gone.
    for (const char *key : {GTMOAuth2Settings::kAccountsHostKey, GTMOAuth2Settings::kAPIHostKey,
                            GTMOAuth2Settings::kProviderDomainKey, GTMOAuth2Settings::kAuthorizedHostsKey})
        defaults.removeObjectForKey(QString::fromLatin1(key));
}

// Calls the redaction functions directly, without a fetch, so each format can be tried on its own.
TEST(FetchLoggingRedaction, SecretsBecomeSnips)
{
    // Each case names a piece of text that must stay and a secret that must go. The kept part
    // guards against a redaction that throws the whole body away.
    struct Case {
        QByteArray body;
        QByteArray contentType;
        const char *kept;
        const char *gone;
    } cases[] = {
        {R"({"access_token":"at-1","expires_in":3600,"nested":{"refresh_token":"rt-1"}})", "application/json", "expires_in",
         "at-1"},
        {R"({"access_token":"at-1","nested":{"refresh_token":"rt-1"}})", "application/json; charset=utf-8", "nested", "rt-1"},
        {"code=4/abc&client_id=app&client_secret=cs-1&grant_type=authorization_code", "application/x-www-form-urlencoded",
         "client_id=app", "cs-1"},
        {"code=4/abc&client_id=app", "application/x-www-form-urlencoded", "client_id=app", "4/abc"},
        {"code_verifier=v-1&grant_type=authorization_code", "application/x-www-form-urlencoded", "grant_type", "v-1"},
        {"SID=sid-1\nLSID=lsid-1\nAuth=auth-1\n", "text/plain", "Auth=_snip_", "auth-1"},
        {"Email=a%40b&Passwd=pw-1&source=x", "application/x-www-form-urlencoded", "Email=a%40b", "pw-1"},
    };
    // The cases cover JSON with a nested token and with a charset after the type, form bodies, and
    // the line-by-line answer of a password sign-in. In that one the line Auth=auth-1 becomes
    // Auth=_snip_, while in the last form Email=a%40b stays and pw-1 goes.
    for (const Case &c : cases) {
        const QString text = GTMHTTPFetcherLogging::stringFromStreamData(c.body, c.contentType);
        EXPECT_TRUE(text.contains(QString::fromLatin1(c.kept))) << text.toStdString();
        EXPECT_FALSE(text.contains(QString::fromLatin1(c.gone))) << text.toStdString();
    }
    // In headers only the secret part is replaced: the word Basic stays, each cookie keeps its
    // name, and the attributes Path and Secure of a set cookie are left readable. Each header
    // takes one line, indented by two spaces.
    const QString headers = GTMHTTPFetcherLogging::headersStringForDictionary(
        {{"Authorization", "Basic dXNlcjpwdw=="}, {"Cookie", "a=1; b=2"}, {"Set-Cookie", "s=3; Path=/; Secure"}});
    EXPECT_EQ(headers, "  Authorization: Basic _snip_\n  Cookie: a=_snip_; b=_snip_\n  Set-Cookie: s=_snip_; Path=/; Secure\n");
    // In a callback URL the code can be exchanged for a token and is replaced, while the state
    // parameter stays as it is.
    EXPECT_EQ(GTMHTTPFetcherLogging::redactedURL(QUrl("https://h.example/cb?state=s1&code=c1")),
              "https://h.example/cb?state=s1&code=_snip_");
}

} // namespace
} // namespace tw
