// Listing, download and sign-in against real WebDAV servers on loopback:
// lighttpd with mod_webdav (tests/peers/lighttpd.sh --webdav) and Apache with
// mod_dav (tests/peers/apache-dav.sh), both serving the fixture tree of
// tests/peers/dav-fixture.sh. Stored passwords live in a gnome-keyring on a
// private session bus; each test runs in its own process (ctest).
#include "platform/core/UserDefaults.h"
#include "platform/net/URLConnection.h"
#include "support/SessionBus.h"
#include "support/TestSupport.h"
#include "webdav/DAVAccessController.h"
#include "webdav/DAVDownloadController.h"
#include "webdav/DAVStub.h"
#include "webdav/DAVTestSupport.h"

#include <QDir>
#include <QEventLoop>
#include <QJsonArray>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace tw {
namespace {

using test::listFolder;
using test::Peer;
using test::storedAccount;

// The fixture tree in a folder that a server started by root (as www-data)
// can read.
class Fixture {
public:
    explicit Fixture(const QStringList &options = {"--no-big"})
    {
        QFile::setPermissions(m_dir.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                                  QFile::ReadOther | QFile::ExeOther);
        QByteArray out;
        m_rc = test::run("bash", QStringList{test::sourceDir() + "/tests/peers/dav-fixture.sh", root()} + options, &out);
        if (m_rc != 0)
            m_error = QString::fromUtf8(out);
    }
    QString root() const { return m_dir.path() + "/tree"; }
    bool ok() const { return m_rc == 0; }
    QString error() const { return m_error; }

private:
    QTemporaryDir m_dir;
    int m_rc = -1;
    QString m_error;
};

struct ServerKind {
    const char *name;
    const char *script;
    QStringList options;
};

const ServerKind kLighttpd{"lighttpd", "lighttpd.sh", {"--webdav"}};
const ServerKind kApache{"Apache", "apache-dav.sh", {}};

class Server {
public:
    Server(const ServerKind &kind, const Fixture &fixture)
        : m_peer(QString::fromLatin1(kind.script), QStringList{fixture.root()} + kind.options)
    {
    }
    bool started() const { return m_peer.started(); }
    QString error() const { return m_peer.error(); }
    QString password() const { return m_peer.value("PASSWORD"); }
    // The URL of a path given as it is on disk.
    QString url(const QString &path, const char *portKey = "HTTP_PORT") const
    {
        const bool tls = QByteArray(portKey) != "HTTP_PORT";
        QUrl url;
        url.setScheme(tls ? "https" : "http");
        url.setHost("127.0.0.1");
        url.setPort(m_peer.value(QString::fromLatin1(portKey)).toInt());
        url.setPath(path);
        return url.toString(QUrl::FullyEncoded);
    }
    QString caFile() const { return m_peer.value("DIR") + "/ca/ca.pem"; }

private:
    Peer m_peer;
};

struct Downloaded : QObject, QMDownloadControllerBaseDelegate {
    QString path;
    std::optional<Error> failure;
    QEventLoop loop;
    void downloadControllerDonwloadDidFinish(QMDownloadControllerBase &, const QString &finished) override
    {
        path = finished;
        loop.quit();
    }
    void downloadControllerDownloadFaildWithError(QMDownloadControllerBase &, const Error &error) override
    {
        failure = error;
        loop.quit();
    }
};

// Downloads url with the controller and waits for its end.
void download(DAVDownloadController &controller, Downloaded &seen, const QString &url)
{
    controller.setDelegate(&seen);
    controller.setNodeInfo(DAVNodeInfo::davNodeInfoWith(nullptr, url, url, QString()));
    ASSERT_TRUE(controller.downloadStart());
    seen.loop.exec();
}

bool sameBytes(const QString &a, const QString &b) { return test::run("cmp", {a, b}) == 0; }

// "name size" or "name/" per entry, sorted; the folder itself left out.
QStringList listedEntries(const DAVListing &listing, const QUrl &folder)
{
    QStringList out;
    for (const DAVRecord &record : listing.records) {
        if (DAVAccessController::isSelfEntry(record, folder))
            continue;
        QString encoded = QUrl(record.filePath).path(QUrl::FullyEncoded);
        while (encoded.endsWith(u'/'))
            encoded.chop(1);
        const QString name = QUrl::fromPercentEncoding(encoded.mid(encoded.lastIndexOf(u'/') + 1).toUtf8());
        out << (record.isCollection ? name + "/" : name + " " + record.contentLength);
    }
    out.sort();
    return out;
}

QStringList entriesOnDisk(const QString &folder)
{
    QStringList out;
    for (const QFileInfo &info :
         QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        out << (info.isDir() ? info.fileName() + "/" : info.fileName() + " " + QString::number(info.size()));
    out.sort();
    return out;
}

// Answers each sign-in question, later, with the next of its answers
// (none: Cancel), and notes what it was shown: the challenge, and the user
// name the prompt was filled with.
struct Typist {
    QList<std::optional<URLCredential>> answers;
    QStringList asked;
    QStringList users;

    DAVSignInPrompt prompt()
    {
        return [this](const URLAuthenticationChallenge &challenge, const QString &user,
                      std::function<void(std::optional<URLCredential>)> answer) {
            asked << challenge.description();
            users << user;
            const std::optional<URLCredential> next = answers.isEmpty() ? std::nullopt : answers.takeFirst();
            QTimer::singleShot(0, [answer, next] { answer(next); });
        };
    }
};

URLCredential typed(const QString &user, const QString &password) { return {user, password, {}, -1}; }

void listsTheTreeAsOnDisk(const ServerKind &kind, const QStringList &folders, const QStringList &fixtureOptions)
{
    Fixture fixture(fixtureOptions);
    ASSERT_TRUE(fixture.ok()) << fixture.error().toStdString();
    Server server(kind, fixture);
    ASSERT_TRUE(server.started()) << server.error().toStdString();
    DAVAccessController controller;
    for (const QString &folder : folders) {
        SCOPED_TRACE(folder.toStdString());
        const QString url = server.url(folder);
        const DAVListing listing = listFolder(controller, url);
        ASSERT_TRUE(listing.ok()) << listing.error->description().toStdString();
        EXPECT_EQ(listedEntries(listing, QUrl(url)), entriesOnDisk(fixture.root() + folder));
    }
}

const QStringList kFolders{"/", "/sub dir/", "/photos/photos/", "/.hidden dir/"};

TEST(DAVServersLighttpd, ListsTheTreeWithItsOnDiskNamesSizesAndKinds) { listsTheTreeAsOnDisk(kLighttpd, kFolders, {"--no-big"}); }

TEST(DAVServersApache, ListsTheTreeWithItsOnDiskNamesSizesAndKinds) { listsTheTreeAsOnDisk(kApache, kFolders, {"--no-big"}); }

TEST(DAVServersLighttpd, ListsTheTenThousandEntryFolder) { listsTheTreeAsOnDisk(kLighttpd, {"/big/"}, {}); }

TEST(DAVServersApache, ListsTheTenThousandEntryFolder) { listsTheTreeAsOnDisk(kApache, {"/big/"}, {}); }

// A refusal comes with the server's HTML page: the listing fails with the
// status, over HTTP and HTTPS, signed in or not.
void aForbiddenFolderFailsWithItsStatus(const ServerKind &kind, const QStringList &ports)
{
    test::SessionBusPeer bus(test::SessionBusPeer::Keyring::Unlocked);
    ASSERT_TRUE(bus.started()) << bus.error().toStdString();
    Fixture fixture;
    ASSERT_TRUE(fixture.ok()) << fixture.error().toStdString();
    ASSERT_TRUE(QDir().mkpath(fixture.root() + "/forbidden"));
    Server server(kind, fixture);
    ASSERT_TRUE(server.started()) << server.error().toStdString();
    URLConnection::addTrustedCertificates(QSslCertificate::fromPath(server.caFile()));
    DAVAccessController controller;
    for (const QString &port : ports) {
        for (const bool signedIn : {false, true}) {
            SCOPED_TRACE(port.toStdString() + (signedIn ? " signed in" : ""));
            const QByteArray key = port.toLatin1();
            controller.setNetworkStrageSupportModel(signedIn ? storedAccount(server.url("/", key), "alice", server.password())
                                                             : nullptr);
            const DAVListing listing = listFolder(controller, server.url("/forbidden/", key));
            ASSERT_FALSE(listing.ok());
            EXPECT_EQ(listing.error->domain, DAVAccessController::errorDomain());
            EXPECT_EQ(listing.error->code, 403);
            EXPECT_TRUE(listing.error->localizedDescription.contains("status 403"))
                << listing.error->localizedDescription.toStdString();
        }
    }
}

TEST(DAVServersLighttpd, AForbiddenFolderFailsWithItsStatus)
{
    aForbiddenFolderFailsWithItsStatus(kLighttpd, {"HTTP_PORT", "HTTPS_PORT"});
}

TEST(DAVServersApache, AForbiddenFolderFailsWithItsStatus) { aForbiddenFolderFailsWithItsStatus(kApache, {"HTTP_PORT"}); }

// Basic and Digest, with the stored password and with a typed one: a typed
// password is stored only once the server took it, a wrong one never.
void signsInWithStoredAndTypedPasswords(const ServerKind &kind)
{
    test::SessionBusPeer bus(test::SessionBusPeer::Keyring::Unlocked);
    ASSERT_TRUE(bus.started()) << bus.error().toStdString();
    Fixture fixture;
    ASSERT_TRUE(fixture.ok()) << fixture.error().toStdString();
    Server server(kind, fixture);
    ASSERT_TRUE(server.started()) << server.error().toStdString();
    const QString right = server.password();

    for (const char *folder : {"/basic/", "/digest/"}) {
        SCOPED_TRACE(folder);
        // Stored: the listing and the download sign in by themselves.
        const NetworkStrageAccount account = storedAccount(server.url("/"), "alice", right);
        DAVAccessController lister;
        lister.setNetworkStrageSupportModel(account);
        EXPECT_TRUE(listFolder(lister, server.url(folder)).ok());
        DAVDownloadController downloader;
        downloader.setNetworkStrageSupportModel(account);
        Downloaded seen;
        download(downloader, seen, server.url(QString(folder) + "secret.txt"));
        ASSERT_FALSE(seen.failure) << seen.failure->description().toStdString();
        EXPECT_TRUE(sameBytes(seen.path, fixture.root() + folder + "secret.txt"));

        // A wrong stored password: the user is asked; a wrong typed one is
        // asked again and not stored, the right one is stored once taken.
        const NetworkStrageAccount wrong = storedAccount(server.url("/"), "alice", "stale");
        Typist typist;
        typist.answers = {typed("alice", "mistyped"), typed("alice", right)};
        lister.setNetworkStrageSupportModel(wrong);
        lister.setSignInPrompt(typist.prompt());
        const DAVListing listing = listFolder(lister, server.url(folder));
        EXPECT_TRUE(listing.ok());
        EXPECT_EQ(typist.asked.size(), 2);
        EXPECT_EQ(typist.users, (QStringList{"alice", "alice"})); // the account's name, filled in
        EXPECT_EQ(wrong->password(), right);

        // Cancel: the listing fails and the stored password stays.
        storedAccount(server.url("/"), "alice", "stale");
        typist.answers = {typed("alice", "mistyped"), std::nullopt};
        typist.asked.clear();
        const DAVListing cancelled = listFolder(lister, server.url(folder));
        EXPECT_FALSE(cancelled.ok());
        EXPECT_EQ(typist.asked.size(), 2);
        EXPECT_EQ(lister.networkStrageSupportModel()->password(), "stale");

        // Typed for a download with no stored password.
        const NetworkStrageAccount bare = storedAccount(server.url("/"), "", "");
        downloader.setNetworkStrageSupportModel(bare);
        typist.answers = {typed("alice", right)};
        downloader.setSignInPrompt(typist.prompt());
        Downloaded typedSeen;
        download(downloader, typedSeen, server.url(QString(folder) + "secret.txt"));
        EXPECT_FALSE(typedSeen.failure);
        EXPECT_EQ(bare->userName(), "alice");
        EXPECT_EQ(bare->password(), right);
    }
}

TEST(DAVServersLighttpd, SignsInWithStoredAndTypedPasswords) { signsInWithStoredAndTypedPasswords(kLighttpd); }

// Without a keyring a typed sign-in is asked once: the listings and the
// download after it, through the same account or one read again from the
// settings, sign in with it; it is never written to the settings.
TEST(DAVServersLighttpd, WithoutAKeyringATypedSignInLastsTheRun)
{
    test::SessionBusPeer bus(test::SessionBusPeer::Keyring::None);
    ASSERT_TRUE(bus.started()) << bus.error().toStdString();
    Fixture fixture;
    ASSERT_TRUE(fixture.ok()) << fixture.error().toStdString();
    ASSERT_TRUE(QDir().mkpath(fixture.root() + "/basic/inner"));
    Server server(kLighttpd, fixture);
    ASSERT_TRUE(server.started()) << server.error().toStdString();
    const QString root = server.url("/basic/");
    const NetworkStrageAccount account = storedAccount(root, "alice", "");
    Typist typist;
    typist.answers = {typed("alice", server.password())};

    DAVAccessController lister;
    lister.setNetworkStrageSupportModel(account);
    lister.setSignInPrompt(typist.prompt());
    EXPECT_TRUE(listFolder(lister, root).ok());
    EXPECT_TRUE(listFolder(lister, server.url("/basic/inner/")).ok());
    DAVAccessController again;
    again.setNetworkStrageSupportModel(NetworkStrageSupportModel::networkStrageInformationList().value(0));
    again.setSignInPrompt(typist.prompt());
    EXPECT_TRUE(listFolder(again, root).ok());
    DAVDownloadController downloader;
    downloader.setNetworkStrageSupportModel(account);
    downloader.setSignInPrompt(typist.prompt());
    Downloaded seen;
    download(downloader, seen, server.url("/basic/secret.txt"));
    EXPECT_FALSE(seen.failure);
    EXPECT_EQ(typist.asked.size(), 1);
    EXPECT_EQ(typist.users, QStringList{"alice"});
    UserDefaults::standard().synchronize();
    QFile settings(UserDefaults::standard().path());
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_FALSE(settings.readAll().contains(server.password().toUtf8()));

    // Deleting the account forgets it.
    ASSERT_TRUE(account->removeFromUserDefault());
    EXPECT_TRUE(storedAccount(root, "alice", "")->password().isEmpty());
}

TEST(DAVServersApache, SignsInWithStoredAndTypedPasswords) { signsInWithStoredAndTypedPasswords(kApache); }

TEST(DAVServersLighttpd, DownloadsTheServersBytesAndTheEndRemovesThem)
{
    Fixture fixture;
    ASSERT_TRUE(fixture.ok()) << fixture.error().toStdString();
    Server server(kLighttpd, fixture);
    ASSERT_TRUE(server.started()) << server.error().toStdString();
    for (const QString &name : {QString("a b.pdf"), QString("100% draft.txt"), QString("q#?.txt"), QString("café ü.txt"),
                                QString("empty.txt"), QString("sub dir/inner file.txt")}) {
        SCOPED_TRACE(name.toStdString());
        auto controller = std::make_unique<DAVDownloadController>();
        Downloaded seen;
        download(*controller, seen, server.url("/" + name));
        ASSERT_FALSE(seen.failure) << seen.failure->description().toStdString();
        EXPECT_EQ(QFileInfo(seen.path).fileName(), QFileInfo(name).fileName());
        EXPECT_TRUE(sameBytes(seen.path, fixture.root() + "/" + name));
        controller.reset();
        EXPECT_FALSE(QFile::exists(seen.path));
    }
}

// Certificates are always checked: a server whose CA is not trusted fails
// listing and download with its host and the reason; once the CA is
// trusted both work, and a self-signed server still fails.
TEST(DAVServersLighttpd, TLSWorksOnlyWithATrustedCertificate)
{
    Fixture fixture;
    ASSERT_TRUE(fixture.ok()) << fixture.error().toStdString();
    Server server(kLighttpd, fixture);
    ASSERT_TRUE(server.started()) << server.error().toStdString();
    const auto tryBoth = [&](const char *port, bool works) {
        SCOPED_TRACE(port);
        DAVAccessController lister;
        const DAVListing listing = listFolder(lister, server.url("/sub dir/", port));
        DAVDownloadController downloader;
        Downloaded seen;
        download(downloader, seen, server.url("/a b.pdf", port));
        EXPECT_EQ(listing.ok(), works);
        EXPECT_EQ(!seen.failure, works);
        if (works) {
            EXPECT_TRUE(sameBytes(seen.path, fixture.root() + "/a b.pdf"));
            return;
        }
        for (const std::optional<Error> &failure : {listing.error, seen.failure}) {
            ASSERT_TRUE(failure);
            EXPECT_TRUE(failure->localizedDescription.startsWith("127.0.0.1: ")) << failure->localizedDescription.toStdString();
            EXPECT_TRUE(failure->localizedDescription.contains("certificate", Qt::CaseInsensitive))
                << failure->localizedDescription.toStdString();
        }
    };
    tryBoth("HTTPS_PORT", false);
    URLConnection::addTrustedCertificates(QSslCertificate::fromPath(server.caFile()));
    tryBoth("HTTPS_PORT", true);
    tryBoth("UNTRUSTED_PORT", false);
}

// A redirect to another port that asks for a sign-in never gets the
// account's password; the user is asked instead, shown the host that asks.
TEST(DAVServersRedirect, AChallengeElsewhereNeverGetsTheAccountsPassword)
{
    test::SessionBusPeer bus(test::SessionBusPeer::Keyring::Unlocked);
    ASSERT_TRUE(bus.started()) << bus.error().toStdString();
    test::DAVStub account;
    test::DAVStub elsewhere;
    ASSERT_TRUE(account.started() && elsewhere.started());
    elsewhere.route("/private.txt", 200, {"private"}, {}, "ann:secret");
    account.route("/r.txt", 302, {"moved"}, QJsonArray{QJsonArray{"Location", elsewhere.url("/private.txt")}});

    DAVDownloadController controller;
    controller.setNetworkStrageSupportModel(storedAccount(account.url("/"), "ann", "secret"));
    Typist typist; // answers Cancel
    controller.setSignInPrompt(typist.prompt());
    Downloaded seen;
    download(controller, seen, account.url("/r.txt"));
    ASSERT_TRUE(seen.failure);
    EXPECT_EQ(typist.asked, QStringList{"stub at 127.0.0.1:" + QString::number(QUrl(elsewhere.url("/")).port())});
    for (const QJsonObject &request : elsewhere.requests())
        for (const QJsonValue header : request["headers"].toArray())
            EXPECT_NE(header.toArray()[0].toString().toLower(), "authorization");
}

} // namespace
} // namespace tw
