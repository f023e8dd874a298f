// The maker's information page against lighttpd on loopback over TLS, with
// a certificate authority that only this test trusts: when a check is due
// (the archive's wall clock pinned), what each server answer leaves in the
// cache, and the page itself opened from the home menu in both idioms.
#include "platform/core/AppHome.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/core/PropertyList.h"
#include "platform/net/URLConnection.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/WebView.h"
#include "shell/QPArchive.h"
#include "shell/QPInformationViewController.h"
#include "ShellTestSupport.h"
#include "stores/StoreFiles.h"
#include "support/ClickDriver.h"
#include "support/TestSupport.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace tw;
using namespace tw::test;

namespace {

// Kept in UTC so that addDays() moves by exactly 86,400 s a day; a zone with summer time could
// shift the fourteen-day limit by an hour.
const QDateTime kT0 = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

// An MHTML page as a browser saves it: one HTML part.
QByteArray mhtml(const QByteArray &body)
{
    // The empty line after the boundary parameter ends the header block. The boundary itself is
    // "----part", so a delimiter line carries two more dashes ("------part") and the closing one
    // two trailing dashes as well. The body goes in unescaped and must not hold such a line.
    return "From: <Saved by a browser>\r\nSubject: Harbour Apps\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/related; type=\"text/html\"; boundary=\"----part\"\r\n\r\n"
           "------part\r\nContent-Type: text/html\r\nContent-Location: https://tidewren.org/info/en/\r\n\r\n"
           "<html><head><title>Harbour Apps</title></head><body style='margin:0'>" +
        body + "</body></html>\r\n------part--\r\n";
}

// Creates missing parent folders and replaces what the file held. A failed open marks the test as
// failed but returns only from this helper; the caller runs on.
void write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A missing file and an empty one both give an empty array, so tests that must tell them apart
// also ask QFile::exists().
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Archive, version and check record belong together and go together. Removing a file that is not
// there does no harm, so the cache need not exist.
void clearCache()
{
    for (const QString &path : {QPArchive::archivePath(), QPArchive::versionPath(), QPArchive::recordPath()})
        QFile::remove(path);
}

// Clears first, so that with an invalid date no record of an earlier case is left beside the new
// archive.
void seedCache(const QByteArray &archive, quint32 version, const QDateTime &checked)
{
    clearCache();
    write(QPArchive::archivePath(), archive);
    write(QPArchive::versionPath(), QByteArray::number(version));
    if (checked.isValid())
        writePropertyListFile(QPArchive::recordPath(), QVariantMap{{QStringLiteral("last_update_time"), checked}});
}

// When no record can be read, the chain falls through to an empty map and an invalid date, which
// compares equal to QDateTime(). The tests use that for "never checked".
QDateTime recordedCheck()
{
    return readPropertyListFile(QPArchive::recordPath())
        .value_or(QVariant())
        .toMap()
        .value(QStringLiteral("last_update_time"))
        .toDateTime();
}

// The two pages differ only in their heading; comparing the cached bytes with one or the other
// tells whether a download replaced the archive.
const QByteArray kOldPage = mhtml("<h1>Old harbour</h1>");
const QByteArray kNewPage = mhtml("<h1>New harbour</h1>");

// lighttpd serving the information folders over HTTPS, its CA trusted by this process.
class InformationServer {
public:
    // Each folder of the document root stands for one server answer, and a test picks it through
    // base(). The versions are chosen against the caches the tests seed, 3 or 5: a 9 is always
    // newer, a 1 always older.
    InformationServer()
    {
        const auto folder = [this](const char *name, const QByteArray &version) {
            write(m_docroot.filePath(QString::fromLatin1(name) + "/version.php"), version);
        };
        // The line end is deliberate: the cache must later hold "5" without it.
        folder("good", "5\n");
        write(m_docroot.filePath("good/en/info.mhtml"), kNewPage);
        // An archive is present although it must not be fetched; a mistaken download would then
        // show as a changed cache.
        folder("older", "1");
        write(m_docroot.filePath("older/en/info.mhtml"), kNewPage);
        // Version 9 calls for a download, but no archive is written here, so the second request is
        // the one that fails.
        folder("noarchive", "9");
        folder("html", "9");
        write(m_docroot.filePath("html/en/info.mhtml"), "<!DOCTYPE html><html><body>Moved</body></html>");
        folder("empty", "9");
        write(m_docroot.filePath("empty/en/info.mhtml"), "");
        folder("large", "9");
        QByteArray large = kNewPage;
        // Pads the valid page with spaces to exactly one byte over the limit. It still begins as
        // proper MHTML, so size is the only ground for refusing it.
        large.append(QPArchive::kMaxArchiveBytes + 1 - large.size(), ' ');
        write(m_docroot.filePath("large/en/info.mhtml"), large);
        m_peer = std::make_unique<Peer>(QStringLiteral("lighttpd.sh"), QStringList{m_docroot.path()});
        // Trust is added for the whole process, once, because the server is built once. Without a
        // started peer there is no certificate folder to read.
        if (m_peer->started())
            URLConnection::addTrustedCertificates(QSslCertificate::fromPath(m_peer->value("DIR") + "/ca/ca.pem"));
    }
    bool started() const { return m_peer->started(); }
    QString error() const { return m_peer->error(); }
    QString base(const QString &path, const char *port = "HTTPS_PORT") const
    {
        return QStringLiteral("https://127.0.0.1:%1/%2").arg(m_peer->value(QString::fromLatin1(port)), path);
    }
    // The requests of the access log that ask for path ("GET /good/version.php 200").
    int requestsOf(const QString &path) const
    {
        // Reads the log afresh on each call and counts from the start of the server, across tests.
        // The space after the path makes the match exact: "good/version.php" does not count a
        // longer path that begins the same way.
        int n = 0;
        for (const QByteArray &line : readAll(m_peer->value("DIR") + "/access.log").split('\n'))
            n += line.startsWith("GET /" + path.toUtf8() + " ");
        return n;
    }

private:
    // Declared before the peer and so destroyed after it: the folder outlasts the server that
    // reads from it.
    QTemporaryDir m_docroot;
    std::unique_ptr<Peer> m_peer;
};

// One server for the whole run, started on first use.
InformationServer &sharedServer()
{
    // A failed start is kept too: no second attempt is made, and each fixture reports it through
    // started().
    static InformationServer server;
    return server;
}

// The archive's delegate: agrees to every check, counts what it is told.
struct Recorder : QObject, QPArchiveDelegate {
    int asked = 0;
    QList<int> states;
    QStringList errors;
    void archiveDidUpdateState(QPArchive &, int state) override { states.append(state); }
    void archiveConfirmUpdate(QPArchive &, std::function<void(bool)> answer) override
    {
        // Counted before answering, since the answer is given inside the callback and lets the
        // check go on at once, with no dialog in between.
        ++asked;
        answer(true);
    }
    void archiveNetworkError(QPArchive &, const QString &why) override { errors.append(why); }
};

class InformationArchive : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp() makes GoogleTest skip the test body, so no check runs without
        // a server.
        ASSERT_TRUE(server.started()) << server.error().toStdString();
        clearCache();
    }
    // One check against base at the given wall-clock time; true once it has ended.
    bool check(const QString &base, const QDateTime &now)
    {
        // The address goes into the settings before the archive is made and asked to update; a new
        // recorder for each check keeps its counts apart from those of the check before.
        defaults.setObject(base, kInformationServerKey);
        recorder = std::make_unique<Recorder>();
        archive = std::make_unique<QPArchive>(defaults);
        archive->setDelegate(recorder.get(), recorder.get());
        // Holds the clock still for the whole check, so the recorded date can be compared for
        // equality with the time passed in.
        archive->setNow([now] { return now; });
        archive->updateState();
        // Both conditions are needed: a state must have been reported, and no connection may still
        // be running. False means that the wait ended without them.
        return person.until([&] { return !recorder->states.isEmpty() && !archive->isConnecting(); });
    }

    InformationServer &server = sharedServer();
    UserDefaults defaults{QDir(tidewrenHome()).filePath(QStringLiteral("information-archive.plist"))};
    // The archive is declared after its delegate, so at the end of a test it is destroyed first
    // and the recorder outlives it.
    std::unique_ptr<Recorder> recorder;
    std::unique_ptr<QPArchive> archive;
    ClickDriver person;
};

} // namespace

TEST_F(InformationArchive, ChecksAtMostEveryFourteenDays)
{
    // Version 5 is also what the "good" folder serves, so the later due check finds nothing newer.
    seedCache(kOldPage, 5, kT0);
    // 13 days on: the cache is shown at once, without asking and without a request.
    ASSERT_TRUE(check(server.base("good"), kT0.addDays(13)));
    // 13 days are 1,123,200 s, short of the 1,209,600 s limit.
    EXPECT_EQ(recorder->asked, 0);
    EXPECT_EQ(recorder->states, QList<int>{QPArchive::Cached});
    EXPECT_EQ(archive->archivedFileURL(), QUrl::fromLocalFile(QPArchive::archivePath()));
    // A date in the future is not due either.
    ASSERT_TRUE(check(server.base("good"), kT0.addDays(-1)));
    // Here the time since the last check is negative, -86,400 s, and must not be taken for a long
    // one.
    EXPECT_EQ(recorder->asked, 0);

    // Exactly 1,209,600 s on: due; the server's version equals the cache's, so nothing is downloaded.
    const QDateTime due = kT0.addSecs(1209600);
    // 14 x 86,400 s = 1,209,600 s, so the limit itself already counts as due.
    ASSERT_TRUE(check(server.base("good"), due));
    EXPECT_EQ(recorder->asked, 1);
    EXPECT_EQ(recorder->states, QList<int>{QPArchive::UpToDate});
    // An equal version still moves the date on, so the next fourteen days run from this check.
    EXPECT_EQ(recordedCheck(), due);
    EXPECT_EQ(readAll(QPArchive::archivePath()), kOldPage);
    // Only the due check reached the server (the log is written within a second).
    EXPECT_TRUE(person.until([&] { return server.requestsOf("good/version.php") >= 1; }));
    // A surplus request would reach the log late; waiting longer than its one-second delay keeps
    // the count below from being taken too early.
    person.pause(1500);
    // The log is shared by the whole run, so this exact count needs a server that no earlier test
    // has asked for the same path.
    EXPECT_EQ(server.requestsOf("good/version.php"), 1);
    EXPECT_EQ(server.requestsOf("good/en/info.mhtml"), 0);
}

TEST_F(InformationArchive, NewerVersionOrNoCacheDownloadsAndKeepsTheArchive)
{
    // Both ways lead to a download: 5 is newer than the cached 3, and with no cache there is
    // nothing to compare with. The results must be the same.
    for (bool cached : {true, false}) {
        SCOPED_TRACE(cached ? "older cache" : "no cache");
        if (cached)
            seedCache(kOldPage, 3, kT0);
        else
            clearCache();
        ASSERT_TRUE(check(server.base("good"), kT0.addDays(20)));
        EXPECT_EQ(recorder->asked, 1);
        EXPECT_EQ(recorder->states, QList<int>{QPArchive::UpToDate});
        EXPECT_TRUE(recorder->errors.isEmpty()) << recorder->errors.join(", ").toStdString();
        EXPECT_EQ(readAll(QPArchive::archivePath()), kNewPage);
        // The number is stored, not the reply body: the server's "5\n" ends up as "5".
        EXPECT_EQ(readAll(QPArchive::versionPath()), "5");
        EXPECT_EQ(recordedCheck(), kT0.addDays(20));
    }
}

// What the server answers, and what stays: the cache as it was, no date,
// its state reported (1 with a cache, 0 without); every failure but an
// older version is told.
TEST_F(InformationArchive, FailedOrRefusedRepliesKeepTheCacheAsItWas)
{
    const struct {
        const char *name;
        QString base;
        // Whether the delegate hears of a network error. False marks the older-version case alone,
        // and the loop relies on that to skip its round without a cache.
        bool told;
    } cases[] = {
        {"older version", server.base("older"), false},
        {"version 404", server.base("cgi/status.sh/404"), true},
        {"version 500", server.base("cgi/status.sh/500"), true},
        {"archive 404", server.base("noarchive"), true},
        {"archive not MHTML", server.base("html"), true},
        {"archive empty", server.base("empty"), true},
        {"archive over the size limit", server.base("large"), true},
        {"certificate of another CA", server.base("good", "UNTRUSTED_PORT"), true},
    };
    // Eight answers, each with and without a cache, less the one skipped round: fifteen checks.
    // The cache is set up anew for each, so no round builds on another's leftovers.
    for (const auto &c : cases) {
        for (bool cached : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (cached ? ", cached" : ", no cache"));
            if (c.told == false && !cached)
                continue; // with no cache every version is newer
            if (cached)
                seedCache(kOldPage, 3, kT0);
            else
                clearCache();
            ASSERT_TRUE(check(c.base, kT0.addDays(30)));
            EXPECT_EQ(recorder->states, QList<int>{cached ? QPArchive::Cached : QPArchive::NoCache});
            EXPECT_EQ(recorder->errors.size(), c.told ? 1 : 0);
            // The old date stays, so the check remains due and is tried again the next time.
            EXPECT_EQ(recordedCheck(), cached ? kT0 : QDateTime());
            EXPECT_EQ(readAll(QPArchive::archivePath()), cached ? kOldPage : QByteArray());
            // Without a cache no version file may appear, even where the server's version was read
            // and only the archive failed. A version left without its archive would describe a
            // page that is not there.
            EXPECT_EQ(QFile::exists(QPArchive::versionPath()), cached);
            EXPECT_EQ(archive->archivedFileURL().isEmpty(), !cached);
        }
    }
}

// The page opened from the home menu, in both idioms.
class InformationPage : public ::testing::TestWithParam<UIUserInterfaceIdiom> {
protected:
    void open(const QString &base)
    {
        ASSERT_TRUE(server.started()) << server.error().toStdString();
        // Counts over the whole process, so each home gets a settings file of its own and a case
        // does not start with the settings of the one before.
        static int counter = 0;
        home = std::make_unique<HomeScreens>(GetParam(), QStringLiteral("information-%1.plist").arg(++counter),
                                             [base](UserDefaults &d) { d.setObject(base, kInformationServerKey); });
        // The driver runs on the clock owned by the home's fixture and can only be made after it.
        person = std::make_unique<ClickDriver>(&home->ui->clock.clock());
        ASSERT_TRUE(person->tap(text("Information")));
    }
    void TearDown() override
    {
        // URL handlers are global to the process, and the object registered in a test is local to
        // that test, so no handler may stay behind.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        // Released before the home, whose clock it points to.
        person.reset();
        home.reset();
        clearCache();
    }
    static QString qp(const char *key) { return localizedString(QString::fromLatin1(key), QStringLiteral("QPLocalizable")); }
    QPInformationViewController *page() const
    {
        // The page may be presented by the root controller or by the navigation controller, so
        // both are asked. With nothing presented the cast gives null and the search goes on.
        for (ViewController *presenter :
             {static_cast<ViewController *>(home->root.get()), static_cast<ViewController *>(home->nav.get())}) {
            if (auto *nav = dynamic_cast<NavigationController *>(presenter->presentedViewController()))
                return qobject_cast<QPInformationViewController *>(nav->topViewController());
        }
        return nullptr;
    }
    // The page shows the cached archive, loaded.
    bool showsArchive() const
    {
        // Polled while the page opens and loads, so a missing page or web view means "not yet"
        // rather than an error.
        QPInformationViewController *p = page();
        return p && p->webView() && !p->webView()->isLoading() &&
            p->webView()->url() == QUrl::fromLocalFile(QPArchive::archivePath());
    }

    InformationServer &server = sharedServer();
    std::unique_ptr<HomeScreens> home;
    std::unique_ptr<ClickDriver> person;
};

// Takes the addresses the page hands to the desktop.
class DesktopOpener : public QObject {
    Q_OBJECT
public:
    // Qt calls the handler by its name, "open", which is why it must be a slot and the class needs
    // Q_OBJECT and the moc include at the end of the file.
    DesktopOpener() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open"); }
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }
};

TEST_P(InformationPage, FirstOpeningAsksAndCancelLeavesTheButtonThatAsksAgain)
{
    clearCache();
    open(server.base("good"));
    ASSERT_TRUE(person->untilSees(qp("ConfirmUpdate_title"))) << person->visibleTexts().join(" | ").toStdString();
    ASSERT_TRUE(person->tap(qp("Cancel")));
    ASSERT_TRUE(person->untilSees(qp("Get latest info")));
    // Cancelling must come before any download, not undo one.
    EXPECT_FALSE(QFile::exists(QPArchive::archivePath()));

    ASSERT_TRUE(person->tap(qp("Get latest info")));
    ASSERT_TRUE(person->untilSees(qp("ConfirmUpdate_title")));
    ASSERT_TRUE(person->tap(qp("OK")));
    ASSERT_TRUE(person->until([&] { return showsArchive(); })) << person->visibleTexts().join(" | ").toStdString();
    EXPECT_FALSE(person->sees(qp("Get latest info")));
    EXPECT_FALSE(Application::sharedApplication().isNetworkActivityIndicatorVisible());
    EXPECT_EQ(readAll(QPArchive::archivePath()), kNewPage);
    // Only validity is checked: the archive's clock is not pinned here, so the exact date is not
    // known beforehand.
    EXPECT_TRUE(recordedCheck().isValid());

    ASSERT_TRUE(person->tap(QStringLiteral("Done")));
    ASSERT_TRUE(person->until([&] { return page() == nullptr; }));
}

TEST_P(InformationPage, AServerOfAnotherAuthorityGivesTheNetworkAlertAndTheCacheStays)
{
    seedCache(kOldPage, 3, kT0); // long past due
    open(server.base("good", "UNTRUSTED_PORT"));
    ASSERT_TRUE(person->untilSees(qp("ConfirmUpdate_title")));
    ASSERT_TRUE(person->tap(qp("OK")));
    ASSERT_TRUE(person->untilSees(qp("NetworkError"))) << person->visibleTexts().join(" | ").toStdString();
    EXPECT_TRUE(person->sees(qp("NetworkError_msg")));
    ASSERT_TRUE(person->tap(qp("Close")));
    // The indicator must go off after a failed connection just as after a finished download.
    EXPECT_FALSE(Application::sharedApplication().isNetworkActivityIndicatorVisible());
    // The cache still shows, and no date was recorded.
    ASSERT_TRUE(person->until([&] { return showsArchive(); }));
    EXPECT_EQ(recordedCheck(), kT0);
    EXPECT_EQ(readAll(QPArchive::archivePath()), kOldPage);
}

TEST_P(InformationPage, StoreLinksAndTheMakersSiteOpenOnTheDesktop)
{
    const QString store = QStringLiteral("https://flathub.org/apps/org.tidewren.Tidewren");
    // The link fills the width and is 2000 px high in a body without margin, so a tap on the web
    // view lands on it. With yesterday's date no check is due and no question covers the page.
    seedCache(mhtml("<a href='" + store.toUtf8() +
                    "' style='display:block;width:100%;height:2000px;"
                    "background:#234'>Tidewren in the store</a>"),
              5, QDateTime::currentDateTimeUtc().addDays(-1));
    DesktopOpener desktop;
    open(server.base("good"));
    ASSERT_TRUE(person->until([&] { return showsArchive(); })) << person->visibleTexts().join(" | ").toStdString();
    EXPECT_FALSE(person->sees(qp("ConfirmUpdate_title")));

    ASSERT_TRUE(person->tap(page()->webView()));
    ASSERT_TRUE(person->until([&] { return !desktop.opened.isEmpty(); }));
    EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl(store)});
    // Gives a wrongly started load time to change the web view's address before it is compared.
    person->pause(500);
    EXPECT_TRUE(showsArchive()); // the store page did not load in the page

    // Touching the header offers the maker's site.
    ASSERT_TRUE(person->tap(qp("MakerMail")));
    ASSERT_TRUE(person->untilSees(qp("Connect to Quillmere page")));
    ASSERT_TRUE(person->tap(QStringLiteral("OK")));
    // The store link is still the first entry, so the maker's site makes the second.
    ASSERT_TRUE(person->until([&] { return desktop.opened.size() == 2; }));
    EXPECT_EQ(desktop.opened.last(), QUrl(qp("MakerSiteURL")));
}

TEST(InformationNotice, OneYearWhenEqualAndNoneForZero)
{
    // Equal years collapse into one, different years are joined by an en dash, and a first year of
    // 0 drops the years altogether, even though the second is 2026.
    EXPECT_EQ(copyrightNotice(2009, 2009, "Quillmere"), QStringLiteral("Copyright \u00a9 2009 Quillmere"));
    EXPECT_EQ(copyrightNotice(2009, 2026, "Quillmere"), QStringLiteral("Copyright \u00a9 2009\u20132026 Quillmere"));
    EXPECT_EQ(copyrightNotice(0, 2026, "Quillmere"), QStringLiteral("Copyright \u00a9 Quillmere"));
}

// Runs each page test once per idiom and ends its name in Pad or Phone.
INSTANTIATE_TEST_SUITE_P(Idioms, InformationPage, ::testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         [](const auto &info) { return info.param == UIUserInterfaceIdiom::Pad ? "Pad" : "Phone"; });

#include "InformationPageTest.moc"
