// The local documents and the network storage walked from the home menu in
// both idioms: the Documents entry of the ring, the Documents folder, a file
// chosen and the file in the viewer; the Server entry, a server's folders
// (a scripted WebDAV server) and a file's download in the viewer. On the
// pad turned to landscape the list is the column beside the viewer. A
// folder of lighttpd that the stored account cannot open asks the person
// for a sign-in in the login alert; a PDF of lighttpd goes from the viewer
// to a loopback printer, and Ghostscript draws what the printer got.
#include "WalkPrinter.h"
#include "WalkStorageSupport.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "shell/QMTextAlertView.h"
#include "shell/TidewrenNavigationController.h"
#include "shell/WebDAVSplitBaseViewController.h"
#include "support/PrintCapture.h"
#include "support/SessionBus.h"
#include "support/TestSupport.h"
#include "files_ui/WebDAVDounloadViewController.h"
#include "webdav/DAVDownloadController.h"
#include "webdav/DAVNodeInfo.h"
#include "webdav/DAVStub.h"
#include "webdav/NetworkStrageSupportModel.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QPointer>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

using namespace tw;
using namespace tw::test;

namespace {

class WalkStorage : public ::testing::TestWithParam<UIUserInterfaceIdiom> {};

// lighttpd serving the WebDAV fixture tree (tests/peers/dav-fixture.sh)
// over plain HTTP; /digest/ asks for a login of its own realm.
class DAVServer {
public:
    DAVServer()
    {
        QByteArray out;
        if (run("bash", {sourceDir() + "/tests/peers/dav-fixture.sh", root(), "--no-big"}, &out) != 0)
            m_error = QString::fromUtf8(out);
        else
            m_peer = std::make_unique<Peer>("lighttpd.sh", QStringList{root(), "--webdav"});
    }
    bool started() const { return m_peer && m_peer->started(); }
    QString error() const { return m_peer ? m_peer->error() : m_error; }
    QString root() const { return m_dir.path() + "/tree"; }
    QString password() const { return m_peer->value("PASSWORD"); }
    QString hostAndPort() const { return "127.0.0.1:" + m_peer->value("HTTP_PORT"); }
    QString url(const QString &path) const { return "http://" + hostAndPort() + path; }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<Peer> m_peer;
    QString m_error;
};

// The password the keyring holds for an account's address.
QString storedPassword(const QString &url)
{
    QByteArray out;
    run("secret-tool", {"lookup", "service", url}, &out);
    return QString::fromUtf8(out);
}

// The server list, then the account's top folder, opened by taps.
void openAccount(WalkApp &app, const QString &title)
{
    ClickDriver &person = app.person;
    turnPadToLandscape(app);
    ASSERT_TRUE(person.tap(text("Server")));
    ASSERT_TRUE(person.untilSees(title)) << person.visibleTexts().join(" | ").toStdString();
    ASSERT_TRUE(person.tap(title));
}

// The login alert on screen now: its title's label, to tell a later prompt from it.
// The login prompt once shown and its first field has the keys, as the
// person sees it before typing.
QPointer<QWidget> loginPrompt(ClickDriver &person)
{
    EXPECT_TRUE(person.untilSees(text("Authentication Required"))) << person.visibleTexts().join(" | ").toStdString();
    const QPointer<QWidget> title = person.find(text("Authentication Required")).widget;
    QWidget *found = title;
    while (found && !qobject_cast<QMTextAlertView *>(found))
        found = found->parentWidget();
    const QPointer<QMTextAlertView> prompt = qobject_cast<QMTextAlertView *>(found);
    EXPECT_TRUE(prompt);
    EXPECT_TRUE(person.until([&] { return prompt && prompt->textField()->isFirstResponder(); }))
        << "the prompt's field never took the keys";
    return title;
}

} // namespace

TEST_P(WalkStorage, DocumentsFolderFileOpensInTheViewer)
{
    const QString documents = QDir::cleanPath(AppHome::documents());
    QDir(documents).removeRecursively();
    QDir().mkpath(documents + "/Inbox");
    QFile file(documents + "/Harbour map.pdf");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4\n");
    file.close();

    WalkApp app(GetParam());
    ClickDriver &person = app.person;
    openDocumentsFolder(app);
    ASSERT_TRUE(person.untilSees(QStringLiteral("Harbour map.pdf")));
    EXPECT_TRUE(person.sees(QStringLiteral("Inbox")));
    ASSERT_TRUE(person.tap(QStringLiteral("Harbour map.pdf")));

    const QString path = documents + "/Harbour map.pdf";
    // The path handed over, or once the page has loaded, its file address.
    const auto shows = [&path](const WebDAVDounloadViewController &viewer) {
        return viewer.urlString() == path || QUrl(viewer.urlString()) == QUrl::fromLocalFile(path);
    };
    NavigationController *nav = homeNavigation(app);
    if (Device::isPad()) {
        auto *container = qobject_cast<WebDAVSplitBaseViewController *>(nav->topViewController());
        ASSERT_NE(container, nullptr);
        EXPECT_TRUE(container->showsColumn());
        const auto viewer = container->wevDAVDownloadViewController();
        ASSERT_NE(viewer, nullptr);
        ASSERT_TRUE(person.until([&] { return shows(*viewer); })) << viewer->urlString().toStdString();
        EXPECT_EQ(viewer->titleString(), QStringLiteral("Harbour map.pdf"));
        return;
    }
    ASSERT_TRUE(person.until([&] { return qobject_cast<WebDAVDounloadViewController *>(nav->topViewController()); }));
    const auto *viewer = qobject_cast<WebDAVDounloadViewController *>(nav->topViewController());
    EXPECT_TRUE(shows(*viewer)) << viewer->urlString().toStdString();
}

// A PDF of the Documents folder chosen in its list: once Print can be
// tapped, the viewer shows the page (its colour fills much of the viewer),
// and Print hands it to the dialog under its name, which the page's title
// and address lines print, never a path of this machine.
TEST_P(WalkStorage, APdfFromTheDocumentsFolderIsDrawnAndPrintedUnderItsName)
{
    WalkApp app(GetParam());
    ASSERT_NO_FATAL_FAILURE(openDocumentsPdf(app, QStringLiteral("Harbour map.pdf"), QColor(142, 68, 173)));
    const auto dialog = tapPrintSettings(app);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->content().titleString, QStringLiteral("Harbour map.pdf"));
    EXPECT_EQ(QUrl(dialog->content().url).toLocalFile(), QDir::cleanPath(AppHome::documents()) + "/Harbour map.pdf");
}

TEST_P(WalkStorage, ServerFolderFileDownloadsIntoTheViewer)
{
    test::DAVStub stub;
    ASSERT_TRUE(stub.started()) << stub.error().toStdString();
    const QJsonArray xml{QJsonArray{"Content-Type", "application/xml"}};
    const auto listing = [](const QString &body) {
        return QStringList{"<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\">", body, "</D:multistatus>"};
    };
    const auto entry = [](const QString &href, bool folder) {
        return QStringLiteral("<D:response><D:href>%1</D:href><D:propstat><D:prop><D:resourcetype>%2"
                              "</D:resourcetype></D:prop></D:propstat></D:response>")
            .arg(href, folder ? QStringLiteral("<D:collection/>") : QString());
    };
    stub.route("/dav/", 207, listing(entry("/dav/", true) + entry("/dav/Harbour/", true)), xml);
    stub.route("/dav/Harbour/", 207, listing(entry("/dav/Harbour/", true) + entry("/dav/Harbour/Tides.pdf", false)), xml);
    stub.route("/dav/Harbour/Tides.pdf", 200, {"%PDF-1.4\n"}, {QJsonArray{"Content-Type", "application/pdf"}});

    WalkApp app(GetParam());
    ClickDriver &person = app.person;
    ASSERT_TRUE(NetworkStrageSupportModel::setWebDAVData("Harbour office", {}, {}, stub.url("/dav/")));
    turnPadToLandscape(app);
    ASSERT_TRUE(person.tap(text("Server")));
    ASSERT_TRUE(person.untilSees(QStringLiteral("Harbour office"))) << person.visibleTexts().join(" | ").toStdString();
    ASSERT_TRUE(person.tap(QStringLiteral("Harbour office")));
    ASSERT_TRUE(person.untilSees(QStringLiteral("Harbour")));
    ASSERT_TRUE(person.tap(QStringLiteral("Harbour")));
    ASSERT_TRUE(person.untilSees(QStringLiteral("Tides.pdf")));
    ASSERT_TRUE(person.tap(QStringLiteral("Tides.pdf")));

    ASSERT_TRUE(person.until([&] {
        WebDAVDounloadViewController *viewer = shownViewer(app);
        return viewer && viewer->dounloadController();
    }));
    const auto download = std::dynamic_pointer_cast<DAVDownloadController>(shownViewer(app)->dounloadController());
    ASSERT_NE(download, nullptr);
    EXPECT_EQ(download->nodeInfo()->contentName(), QStringLiteral("Tides.pdf"));
}

// Every file a listing names ends in the viewer or in an alert, never in a
// viewer that waits: a name with a raw space in the server's href is
// fetched and shown; an entry listed at an address of another scheme, and a
// file whose server stops sending halfway, say why. A body that brings less
// than the listed size, whether it ends with the connection, with its
// length, or in its chunks, says how much came and offers nothing to print.
TEST_P(WalkStorage, EveryListedFileIsShownOrSaysWhyNot)
{
    test::DAVStub stub;
    ASSERT_TRUE(stub.started()) << stub.error().toStdString();
    const auto entry = [](const QString &href) {
        return QStringLiteral("<D:response><D:href>%1</D:href><D:propstat><D:prop><D:resourcetype>%2"
                              "</D:resourcetype></D:prop></D:propstat></D:response>")
            .arg(href, href.endsWith(u'/') ? QStringLiteral("<D:collection/>") : QString());
    };
    const auto sized = [](const QString &href) {
        return QStringLiteral("<D:response><D:href>%1</D:href><D:propstat><D:prop><D:getcontentlength>1000</D:getcontentlength>"
                              "<D:resourcetype/></D:prop></D:propstat></D:response>")
            .arg(href);
    };
    stub.route("/dav/", 207,
               {"<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\">",
                entry("/dav/") + entry("/dav/Tide table.txt") + entry("file:///etc/hosts.txt") + entry("/dav/Cut%20short.txt") +
                    sized("/dav/Closed.pdf") + sized("/dav/Short.pdf") + sized("/dav/Chunked.pdf"),
                "</D:multistatus>"},
               QJsonArray{QJsonArray{"Content-Type", "application/xml"}});
    stub.route("/dav/Tide%20table.txt", 200, {"high water\n"}, QJsonArray{QJsonArray{"Content-Type", "text/plain"}});
    // 10 of the 1000 bytes announced, then the connection closes.
    stub.route("/dav/Cut%20short.txt", 200, {"0123456789"},
               QJsonArray{QJsonArray{"Content-Type", "text/plain"}, QJsonArray{"Content-Length", "1000"}}, {}, false);
    // 400 of the 1000 bytes listed: ended by the close, by a length of 400,
    // and by the close amid chunks.
    const QString part = "%PDF-1.4\n" + QString(391, u'x');
    const QJsonArray pdf{QJsonArray{"Content-Type", "application/pdf"}};
    stub.route("/dav/Closed.pdf", 200, {part}, pdf, {}, false);
    stub.route("/dav/Short.pdf", 200, {part}, pdf);
    stub.route("/dav/Chunked.pdf", 200, {"190\r\n" + part + "\r\n"},
               QJsonArray{pdf[0], QJsonArray{"Transfer-Encoding", "chunked"}}, {}, false);

    WalkApp app(GetParam());
    ClickDriver &person = app.person;
    ASSERT_TRUE(NetworkStrageSupportModel::setWebDAVData("Harbour office", {}, {}, stub.url("/dav/")));
    ASSERT_NO_FATAL_FAILURE(openAccount(app, QStringLiteral("Harbour office")));
    ASSERT_TRUE(person.untilSees(QStringLiteral("Tide table.txt"))) << person.visibleTexts().join(" | ").toStdString();
    ASSERT_TRUE(person.tap(QStringLiteral("Tide table.txt")));
    ASSERT_TRUE(person.until([&] {
        WebDAVDounloadViewController *viewer = shownViewer(app);
        return viewer && viewer->dounloadController() && QFileInfo(viewer->dounloadController()->contentPath()).size() == 11 &&
            viewer->webView()->url() == QUrl::fromLocalFile(viewer->dounloadController()->contentPath());
    })) << person.visibleTexts().join(" | ").toStdString();
    EXPECT_EQ(QFileInfo(shownViewer(app)->dounloadController()->contentPath()).fileName(), QStringLiteral("Tide table.txt"));
    if (!Device::isPad()) {
        homeNavigation(app)->popViewControllerAnimated(false);
        person.settle();
    }

    ASSERT_TRUE(person.tap(QStringLiteral("hosts.txt")));
    ASSERT_TRUE(person.untilSees(text("WebDAV_CannotDownload_Title"))) << person.visibleTexts().join(" | ").toStdString();
    EXPECT_FALSE(qobject_cast<WebDAVDounloadViewController *>(homeNavigation(app)->topViewController()));
    ASSERT_TRUE(person.tap(text("OK")));
    ASSERT_TRUE(person.untilGone(text("WebDAV_CannotDownload_Title")));

    ASSERT_TRUE(person.tap(QStringLiteral("Cut short.txt")));
    ASSERT_TRUE(person.untilSees(text("Viewer_DownloadFailed_Title"))) << person.visibleTexts().join(" | ").toStdString();
    EXPECT_TRUE(person.visibleTexts().join(" | ").contains(QStringLiteral("127.0.0.1")))
        << person.visibleTexts().join(" | ").toStdString();
    ASSERT_TRUE(person.tap(text("OK")));
    ASSERT_TRUE(person.untilGone(text("Viewer_DownloadFailed_Title")));

    for (const QString name : {"Closed.pdf", "Short.pdf", "Chunked.pdf"}) {
        SCOPED_TRACE(name.toStdString());
        if (!Device::isPad() && shownViewer(app)) {
            homeNavigation(app)->popViewControllerAnimated(false);
            person.settle();
        }
        ASSERT_TRUE(person.tap(name));
        ASSERT_TRUE(person.untilSees(text("Viewer_DownloadFailed_Title"))) << person.visibleTexts().join(" | ").toStdString();
        EXPECT_TRUE(person.sees(QStringLiteral("127.0.0.1: The server sent 400 of 1000 bytes")))
            << person.visibleTexts().join(" | ").toStdString();
        ASSERT_TRUE(person.tap(text("OK")));
        ASSERT_TRUE(person.untilGone(text("Viewer_DownloadFailed_Title")));
        ASSERT_TRUE(shownViewer(app));
        EXPECT_TRUE(shownViewer(app)->dounloadController()->contentPath().isEmpty());
        EXPECT_FALSE(person.find(text("Print Settings"))) << "a cut file is offered for print";
    }
}

// The stored password does not open /digest/: the person is asked, naming
// the host and the realm, the account's name filled in. Cancel shows the failure; a mistyped password is
// asked again and not stored; the right one lists the folder and is stored.
TEST_P(WalkStorage, AFolderTheAccountCannotOpenAsksForASignIn)
{
    SessionBusPeer bus(SessionBusPeer::Keyring::Unlocked);
    ASSERT_TRUE(bus.started()) << bus.error().toStdString();
    DAVServer server;
    ASSERT_TRUE(server.started()) << server.error().toStdString();
    const QString account = server.url("/");
    WalkApp app(GetParam());
    ClickDriver &person = app.person;
    ASSERT_TRUE(NetworkStrageSupportModel::setWebDAVData("Harbour office", "alice", "stale", account));
    ASSERT_NO_FATAL_FAILURE(openAccount(app, QStringLiteral("Harbour office")));
    ASSERT_TRUE(person.untilSees(QStringLiteral("digest")));

    ASSERT_TRUE(person.tap(QStringLiteral("digest")));
    loginPrompt(person);
    EXPECT_TRUE(person.visibleTexts().contains(server.hostAndPort() + " Tidewren Digest"))
        << person.visibleTexts().join(" | ").toStdString();
    ASSERT_TRUE(person.tap(text("Cancel")));
    ASSERT_TRUE(person.untilSees(text("WebDAV_ConnectionFailed"))) << person.visibleTexts().join(" | ").toStdString();
    EXPECT_TRUE(person.visibleTexts().join(" | ").contains("The sign-in was cancelled."))
        << person.visibleTexts().join(" | ").toStdString();
    ASSERT_TRUE(person.tap(text("OK")));

    ASSERT_TRUE(person.tap(QStringLiteral("digest")));
    const QPointer<QWidget> first = loginPrompt(person);
    EXPECT_TRUE(person.sees(QStringLiteral("alice"))) << person.visibleTexts().join(" | ").toStdString();
    ASSERT_TRUE(person.typeInto(text("password"), QStringLiteral("mistyped")));
    ASSERT_TRUE(person.tap(text("Log In")));
    ASSERT_TRUE(person.until([&] {
        const Spot title = person.find(text("Authentication Required"));
        return title && title.widget != first;
    })) << person.visibleTexts().join(" | ").toStdString();
    EXPECT_EQ(storedPassword(account), QStringLiteral("stale"));

    loginPrompt(person);
    EXPECT_TRUE(person.sees(QStringLiteral("alice"))) << person.visibleTexts().join(" | ").toStdString();
    ASSERT_TRUE(person.typeInto(text("password"), server.password()));
    ASSERT_TRUE(person.tap(text("Log In")));
    ASSERT_TRUE(person.untilSees(QStringLiteral("secret.txt"))) << person.visibleTexts().join(" | ").toStdString();
    EXPECT_EQ(storedPassword(account), server.password());
}

// Without a keyring the sign-in is asked once, the account's name filled
// in: the typed password opens the folder below and fetches a file there,
// and it lands in no file of the application.
TEST_P(WalkStorage, WithoutAKeyringATypedSignInLastsTheRun)
{
    SessionBusPeer bus(SessionBusPeer::Keyring::None);
    ASSERT_TRUE(bus.started()) << bus.error().toStdString();
    DAVServer server;
    ASSERT_TRUE(server.started()) << server.error().toStdString();
    writeFile(server.root() + "/basic/inner/notes.txt", "low water\n");
    WalkApp app(GetParam());
    ClickDriver &person = app.person;
    ASSERT_TRUE(NetworkStrageSupportModel::setWebDAVData("Harbour office", "alice", {}, server.url("/basic/")));
    ASSERT_NO_FATAL_FAILURE(openAccount(app, QStringLiteral("Harbour office")));
    loginPrompt(person);
    EXPECT_TRUE(person.sees(QStringLiteral("alice"))) << person.visibleTexts().join(" | ").toStdString();
    ASSERT_TRUE(person.typeInto(text("password"), server.password()));
    ASSERT_TRUE(person.tap(text("Log In")));
    ASSERT_TRUE(person.untilSees(QStringLiteral("inner"))) << person.visibleTexts().join(" | ").toStdString();
    ASSERT_TRUE(person.tap(QStringLiteral("inner")));
    ASSERT_TRUE(person.untilSees(QStringLiteral("notes.txt"))) << person.visibleTexts().join(" | ").toStdString();
    EXPECT_FALSE(person.sees(text("Authentication Required")));
    ASSERT_TRUE(person.tap(QStringLiteral("notes.txt")));
    ASSERT_TRUE(person.until([&] {
        WebDAVDounloadViewController *viewer = shownViewer(app);
        return viewer && viewer->dounloadController() && QFileInfo(viewer->dounloadController()->contentPath()).size() == 10;
    })) << person.visibleTexts().join(" | ").toStdString();
    EXPECT_FALSE(person.sees(text("Authentication Required")));
    UserDefaults::standard().synchronize();
    for (const QString &folder : {AppHome::libraryPreferences(), AppHome::tmp()}) {
        QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_FALSE(file.readAll().contains(server.password().toUtf8())) << file.fileName().toStdString();
        }
    }
}

// A file the account cannot fetch: the viewer asks for a sign-in, and the
// typed one fetches the file.
TEST_P(WalkStorage, AFileTheAccountCannotFetchAsksForASignIn)
{
    SessionBusPeer bus(SessionBusPeer::Keyring::Unlocked);
    ASSERT_TRUE(bus.started()) << bus.error().toStdString();
    test::DAVStub stub;
    ASSERT_TRUE(stub.started()) << stub.error().toStdString();
    stub.route("/dav/", 207,
               {"<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/dav/</D:href>"
                "<D:propstat><D:prop><D:resourcetype><D:collection/></D:resourcetype></D:prop></D:propstat>"
                "</D:response><D:response><D:href>/dav/Tides.txt</D:href><D:propstat><D:prop><D:resourcetype/>"
                "</D:prop></D:propstat></D:response></D:multistatus>"},
               QJsonArray{QJsonArray{"Content-Type", "application/xml"}});
    stub.route("/dav/Tides.txt", 200, {"high water at noon\n"}, QJsonArray{QJsonArray{"Content-Type", "text/plain"}},
               "ann:tide-Secret-7");

    WalkApp app(GetParam());
    ClickDriver &person = app.person;
    ASSERT_TRUE(NetworkStrageSupportModel::setWebDAVData("Harbour office", {}, {}, stub.url("/dav/")));
    ASSERT_NO_FATAL_FAILURE(openAccount(app, QStringLiteral("Harbour office")));
    ASSERT_TRUE(person.untilSees(QStringLiteral("Tides.txt")));
    ASSERT_TRUE(person.tap(QStringLiteral("Tides.txt")));
    loginPrompt(person);
    EXPECT_TRUE(person.visibleTexts().contains(QUrl(stub.url("/")).authority() + " stub"))
        << person.visibleTexts().join(" | ").toStdString();
    ASSERT_TRUE(person.typeInto(text("user name"), QStringLiteral("ann")));
    ASSERT_TRUE(person.typeInto(text("password"), QStringLiteral("tide-Secret-7")));
    ASSERT_TRUE(person.tap(text("Log In")));
    ASSERT_TRUE(person.until([&] {
        WebDAVDounloadViewController *viewer = shownViewer(app);
        return viewer && viewer->dounloadController() && QFile::exists(viewer->dounloadController()->contentPath()) &&
            QFileInfo(viewer->dounloadController()->contentPath()).size() == 19;
    })) << person.visibleTexts().join(" | ").toStdString();
    EXPECT_EQ(storedPassword(stub.url("/dav/")), QStringLiteral("tide-Secret-7"));
}

// Server → folder → PDF → viewer → Print Settings → Print. The printer is
// not listening yet, so the job waits on Retry while the viewer lets go of
// the download (the phone's viewer leaves the stack; the pad's keeps its
// place and drops the download, as when another file is chosen): the job
// holds the file, the retried job prints all of it, and the file goes once
// the job has ended.
TEST_P(WalkStorage, AServersPDFPrintsFromTheViewer)
{
    START_SNMPD(snmpd, "color-laser");
    DAVServer server;
    ASSERT_TRUE(server.started()) << server.error().toStdString();
    writeHalfBlackPdf(server.root() + "/sub dir/Tides.pdf");
    const int port = closedPort(PortRange::Raw);
    ASSERT_NE(port, 0);
    WalkApp app(GetParam());
    ClickDriver &person = app.person;
    addPrinterWithRawPort(app, snmpd.options(), port);
    ASSERT_TRUE(NetworkStrageSupportModel::setWebDAVData("Harbour office", {}, {}, server.url("/")));
    ASSERT_NO_FATAL_FAILURE(openAccount(app, QStringLiteral("Harbour office")));
    ASSERT_TRUE(person.untilSees(QStringLiteral("sub dir")));
    ASSERT_TRUE(person.tap(QStringLiteral("sub dir")));
    ASSERT_TRUE(person.untilSees(QStringLiteral("Tides.pdf")));
    ASSERT_TRUE(person.tap(QStringLiteral("Tides.pdf")));
    ASSERT_TRUE(person.untilTappable(text("Print Settings")));
    WebDAVDounloadViewController *viewer = shownViewer(app);
    ASSERT_TRUE(viewer && viewer->dounloadController());
    const QString file = viewer->dounloadController()->contentPath();
    ASSERT_TRUE(QFile::exists(file));

    ASSERT_TRUE(person.tap(text("Print Settings")));
    ASSERT_TRUE(person.untilTappable(text("Print")));
    ASSERT_TRUE(person.tap(text("Print")));
    ASSERT_TRUE(person.untilSees(text("Retry"))) << person.visibleTexts().join(" | ").toStdString();

    if (Device::isPad()) {
        viewer->setDounloadController(nullptr);
    } else {
        QList<ViewControllerPtr> stack = homeNavigation(app)->viewControllers();
        stack.removeIf(
            [](const ViewControllerPtr &screen) { return qobject_cast<WebDAVDounloadViewController *>(screen.get()); });
        homeNavigation(app)->setViewControllers(stack);
    }
    person.settle();
    EXPECT_TRUE(QFile::exists(file)) << "the waiting job lost its file";

    RawPort printer(port);
    ASSERT_TRUE(person.tap(text("Retry")));
    const QList<QImage> pages = renderPostScript(printer.bytes());
    ASSERT_EQ(pages.size(), 1);
    const auto [top, bottom] = darkHalves(pages.first());
    EXPECT_GT(top, 0.6);
    EXPECT_LT(bottom, 0.05);
    EXPECT_TRUE(person.until([&] { return !QFile::exists(file); })) << "the file outlived its job";
}

INSTANTIATE_TEST_SUITE_P(, WalkStorage, ::testing::Values(UIUserInterfaceIdiom::Pad, UIUserInterfaceIdiom::Phone),
                         [](const ::testing::TestParamInfo<UIUserInterfaceIdiom> &info) {
                             return info.param == UIUserInterfaceIdiom::Pad ? "Pad" : "Phone";
                         });
