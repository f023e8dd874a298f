// The storage home and the server screens in both idioms, driven as a
// person drives them, against a scripted WebDAV server (dav-stub.py), an
// HTTPS server whose certificate no one trusts (lighttpd), and a real
// gnome-keyring on a private session bus: an account added through the
// screens keeps its password only in the keyring, folders open level by
// level, a file goes to the viewer, accounts are edited and deleted, and a
// server that cannot be listed says why.
#include "cloud/CloudContentsUtillity.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "support/ClickDriver.h"
#include "support/ImageFixtures.h"
#include "support/SessionBus.h"
#include "support/StorageScreenFixture.h"
#include "support/TestSupport.h"
#include "files_ui/WebDAVDounloadViewController.h"
#include "webdav/DAVStub.h"
#include "webdav/NetworkStrageSupportModel.h"
#include "webdav/QMDownloadControllerBase.h"
#include "files_ui/NetworkStrageViewController.h"
#include "webdav/ui/WebDAVSettingTableViewController.h"
#include "webdav/ui/WebDAVTableViewController.h"

#include <QFile>
#include <QJsonArray>
#include <QSet>
#include <QTemporaryDir>

namespace tw {
namespace {

using Model = NetworkStrageSupportModel;

const QJsonArray kXml{QJsonArray{"Content-Type", "application/xml; charset=utf-8"}};

// An empty length leaves getcontentlength out altogether, as folders and the hidden entry do here.
// The href goes in as it stands, so the caller passes it already percent-encoded, such as
// "/a%20b.pdf".
QString response(const QString &href, bool folder, const QString &length = {})
{
    // The three values go in through one arg() call, which fills the markers in a single pass.
    // With chained calls, an escape such as %2F in the href would be taken for the marker %2.
    return QStringLiteral("<D:response><D:href>%1</D:href><D:propstat><D:prop><D:resourcetype>%2</D:resourcetype>%3"
                          "</D:prop></D:propstat></D:response>")
        .arg(href, folder ? QStringLiteral("<D:collection/>") : QString(),
             length.isEmpty() ? QString() : QStringLiteral("<D:getcontentlength>%1</D:getcontentlength>").arg(length));
}

// The pieces from response() use the prefix D without declaring it; the root element here binds it
// to "DAV:", so they parse only inside this wrapper. The result is a list of body pieces, the form
// route() is given.
QStringList multistatus(const QStringList &responses)
{
    return {QStringLiteral("<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\">"), responses.join(QString()),
            QStringLiteral("</D:multistatus>")};
}

// Asks the keyring from a separate process, so the answer does not depend on what the application
// holds in memory. Entries are found by the account's URL under the attribute "service". The
// outcome of the run is not looked at: no output reads as an empty string.
QString lookup(const QString &url)
{
    QByteArray out;
    test::run("secret-tool", {"lookup", "service", url}, &out);
    return QString::fromUtf8(out);
}

QByteArray settingsFile()
{
    // Pending settings are written out first, so the bytes read are what the disk holds now. A
    // file that cannot be opened gives an empty array.
    UserDefaults::standard().synchronize();
    QFile file(UserDefaults::standard().path());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Works on real settings and a real keyring, so its tests depend on the account list being emptied
// before the screens are built.
class StorageScreens : public test::StorageScreenFixture {
protected:
    void SetUp() override
    {
        // The bus is a member and so is already built when SetUp() runs. A failure here returns
        // before the screens are set up, and the test body is then skipped.
        ASSERT_TRUE(bus.started()) << bus.error().toStdString();
        // Settings outlast a single test, and the tests count accounts and address rows by index.
        // An account left by the run in the other idiom would shift both.
        UserDefaults::standard().removeObjectForKey(Model::kServerInfoKey);
        UserDefaults::standard().removeObjectForKey("Passcode");
        StorageScreenFixture::SetUp();
    }

    // The storage home at the root of a navigation stack, which on the pad
    // also stands for the container that presents the account sheets.
    void showHome()
    {
        home = std::make_shared<NetworkStrageViewController>();
        auto stack = std::make_shared<NavigationController>(home);
        home->setBaseViewController(stack);
        showStack(stack);
    }
    // Gives null when no sheet is up, when what is presented is not a navigation stack, or when
    // another kind of screen is on top. That lets until() poll it while a sheet is still coming
    // in.
    template <class Screen> Screen *sheetTop() const
    {
        auto *sheet = qobject_cast<NavigationController *>(nav->presentedViewController());
        return sheet ? qobject_cast<Screen *>(sheet->topViewController()) : nullptr;
    }
    ::testing::AssertionResult typeIntoField(TextField *field, const QString &text)
    {
        ::testing::AssertionResult tapped = person.tap(field);
        // Keys go to whatever has the focus, so nothing is typed when the tap missed; the text
        // would land in another field.
        if (tapped)
            person.type(text);
        return tapped;
    }
    // Leaves the focus in the emptied field, so a caller can type the new text straight away. A
    // failed tap is recorded but returns from this helper alone; the caller carries on.
    void clearField(TextField *field)
    {
        ASSERT_TRUE(person.tap(field));
        person.key(Qt::Key_A, Qt::ControlModifier);
        person.key(Qt::Key_Backspace);
    }
    // Searches only the cells now on screen, so a row scrolled out of view gives null. Look the
    // row up again after the list has changed rather than keeping the pointer.
    TableViewCell *homeRow(const QString &title) const
    {
        for (TableViewCell *cell : home->tableView()->visibleCells())
            if (cell->textLabel()->text() == title)
                return cell;
        return nullptr;
    }

    // Declared before home, so it is destroyed after it: the screens still have their bus and
    // keyring while they go.
    test::SessionBusPeer bus{test::SessionBusPeer::Keyring::Unlocked};
    std::shared_ptr<NetworkStrageViewController> home;
};

// An account typed into the screens, then its server browsed: the password
// reaches the keyring and the server, never the settings file; the folder
// itself and hidden entries are not listed; a file goes to the viewer.
TEST_P(StorageScreens, AnAccountAddedThroughTheScreensBrowsesItsServer)
{
    test::DAVStub stub;
    ASSERT_TRUE(stub.started()) << stub.error().toStdString();
    // The listing names the asked folder itself first, as WebDAV servers do. Of the four entries
    // two should remain: "docs" and "a b.pdf", the latter decoded from "a%20b.pdf" and its 2048
    // bytes shown as 2.00 KB.
    stub.route("/", 207,
               multistatus({response("/", true), response("/docs/", true), response("/a%20b.pdf", false, "2048"),
                            response("/.hidden", false)}),
               kXml, "ann:tide-Secret-7");
    stub.route("/docs/", 207, multistatus({response("/docs/", true), response("/docs/minutes.txt", false, "12")}), kXml,
               "ann:tide-Secret-7");
    showHome();

    ASSERT_TRUE(person.tap(QStringLiteral("+")));
    ASSERT_TRUE(person.untilSees(localizedString(QStringLiteral("WebDAV_WebDAV"))));
    ASSERT_TRUE(person.tap(localizedString(QStringLiteral("WebDAV_WebDAV"))));
    ASSERT_TRUE(person.until([&] { return sheetTop<WebDAVSettingTableViewController>() != nullptr; }));
    WebDAVSettingTableViewController *form = sheetTop<WebDAVSettingTableViewController>();
    person.settle();
    using F = WebDAVSettingTableViewController;
    ASSERT_TRUE(typeIntoField(form->field(F::DescriptionField), QStringLiteral("Stub server")));
    ASSERT_TRUE(typeIntoField(form->field(F::UserNameField), QStringLiteral("ann")));
    ASSERT_TRUE(typeIntoField(form->field(F::PasswordField), QStringLiteral("tide-Secret-7")));
    ASSERT_TRUE(typeIntoField(form->field(F::URLField), stub.url("/")));
    ASSERT_TRUE(person.tap(QStringLiteral("Save")));
    // A plain http:// address asks first.
    ASSERT_TRUE(person.untilSees(localizedString(QStringLiteral("WebDAV_PlainHTTP_Title"))));
    // Nothing may be stored while the question is still open.
    EXPECT_TRUE(Model::networkStrageInformationList().isEmpty());
    ASSERT_TRUE(person.tap(localizedString(QStringLiteral("WebDAV_PlainHTTP_Save"))));
    // Saving closes the form but not the sheet it sits in; the form's own label going away shows
    // that Done now belongs to the screen beneath.
    ASSERT_TRUE(person.untilGone(localizedString(QStringLiteral("WebDAV_Description"))));
    ASSERT_TRUE(person.tap(QStringLiteral("Done")));
    ASSERT_TRUE(person.until([&] { return !nav->presentedViewController(); }));

    ASSERT_TRUE(person.untilSees(QStringLiteral("Stub server")));
    // The entry is filed under the URL exactly as typed, closing slash included.
    EXPECT_EQ(lookup(stub.url("/")), QStringLiteral("tide-Secret-7"));
    EXPECT_FALSE(settingsFile().contains("tide-Secret-7"));

    ASSERT_TRUE(person.tap(QStringLiteral("Stub server")));
    ASSERT_TRUE(person.untilSees(QStringLiteral("a b.pdf"))) << person.visibleTexts().join(" | ").toStdString();
    EXPECT_TRUE(person.sees(QStringLiteral("docs")));
    EXPECT_TRUE(person.sees(QStringLiteral("2.00 KB")));
    EXPECT_FALSE(person.sees(QStringLiteral(".hidden")));
    EXPECT_FALSE(Application::sharedApplication().isIgnoringInteractionEvents());
    auto *top = qobject_cast<WebDAVTableViewController *>(nav->topViewController());
    ASSERT_NE(top, nullptr);
    // One row here shows that the entry for "/" itself was dropped, since it is marked as a folder
    // just like "docs".
    EXPECT_EQ(top->tableView()->numberOfRowsInSection(WebDAVTableViewController::FoldersSection), 1);
    EXPECT_EQ(top->tableView()->numberOfRowsInSection(WebDAVTableViewController::FilesSection), 1);

    // Rows show the bundle's icon of their kind.
    const auto rowIcon = [&](const QString &name) {
        // A name with no visible row gives a null image, which differs from the bundle's picture
        // and so fails the comparison.
        for (TableViewCell *cell : top->tableView()->visibleCells())
            if (cell->textLabel()->text() == name)
                return cell->imageView()->image().CGImage();
        return QImage();
    };
    EXPECT_EQ(rowIcon(QStringLiteral("a b.pdf")), test::bundlePictureAsDrawn(QStringLiteral("web_pdf.png")));
    EXPECT_EQ(rowIcon(QStringLiteral("docs")), test::bundlePictureAsDrawn(QStringLiteral("folder_24.png")));

    ASSERT_TRUE(person.tap(QStringLiteral("docs")));
    ASSERT_TRUE(person.untilSees(QStringLiteral("minutes.txt")));
    ASSERT_TRUE(person.tap(QStringLiteral("minutes.txt")));
    person.settle();
    // On the pad the file is handed over, not pushed, and the fixture collects it, so the check
    // ends there. On the phone the viewer goes onto the same stack as the folders.
    if (Device::isPad()) {
        ASSERT_EQ(handedDownloads.size(), 1);
        EXPECT_NE(handedDownloads.front(), nullptr);
        return;
    }
    auto *viewer = qobject_cast<WebDAVDounloadViewController *>(nav->topViewController());
    ASSERT_NE(viewer, nullptr);
    EXPECT_NE(viewer->dounloadController(), nullptr);
}

// Editing keeps the password; a save the model refuses (no URL) keeps the
// account as it was and Cancel leaves it; a swipe deletes the account and
// its password.
TEST_P(StorageScreens, AccountsAreEditedAndDeleted)
{
    // This account's row is never opened, so no server has to answer at the address.
    const QString url = QStringLiteral("https://nas.example/dav/");
    ASSERT_TRUE(Model::setWebDAVData("Office NAS", "ann", "nas-Secret-1", url));
    showHome();
    TableViewCell *row = homeRow(QStringLiteral("Office NAS"));
    ASSERT_NE(row, nullptr);

    using F = WebDAVSettingTableViewController;
    ASSERT_TRUE(person.tap(row->detailDisclosureButton()));
    ASSERT_TRUE(person.until([&] { return sheetTop<F>() != nullptr; }));
    person.settle();
    F *form = sheetTop<F>();
    EXPECT_EQ(form->field(F::URLField)->text(), url);
    clearField(form->field(F::URLField));
    ASSERT_TRUE(person.tap(QStringLiteral("Done")));
    // A refused save changes nothing that could be waited for, so the screen is left to settle
    // before checking that the very same form is still up.
    person.settle();
    EXPECT_EQ(sheetTop<F>(), form);
    ASSERT_TRUE(person.tap(QStringLiteral("Cancel")));
    ASSERT_TRUE(person.until([&] { return !nav->presentedViewController(); }));
    ASSERT_TRUE(person.untilSees(QStringLiteral("Office NAS")));
    EXPECT_EQ(lookup(url), QStringLiteral("nas-Secret-1"));

    ASSERT_TRUE(person.tap(homeRow(QStringLiteral("Office NAS"))->detailDisclosureButton()));
    ASSERT_TRUE(person.until([&] { return sheetTop<F>() != nullptr; }));
    person.settle();
    // Cancel closed the first form along with its sheet, so the old pointer must not be used
    // again.
    form = sheetTop<F>();
    clearField(form->field(F::DescriptionField));
    person.type(QStringLiteral("Harbour NAS"));
    ASSERT_TRUE(person.tap(QStringLiteral("Done")));
    ASSERT_TRUE(person.until([&] { return !nav->presentedViewController(); }));
    ASSERT_TRUE(person.untilSees(QStringLiteral("Harbour NAS")));
    EXPECT_FALSE(person.sees(QStringLiteral("Office NAS")));
    // The password is filed under the URL, which this edit left alone, so a new description must
    // still find it.
    EXPECT_EQ(lookup(url), QStringLiteral("nas-Secret-1"));

    row = homeRow(QStringLiteral("Harbour NAS"));
    // A drag of 150 points to the left uncovers the row's Delete button.
    ASSERT_TRUE(person.drag(person.spotOf(row), QPoint(-150, 0)));
    ASSERT_TRUE(person.tap(QStringLiteral("Delete")));
    ASSERT_TRUE(person.untilGone(QStringLiteral("Harbour NAS")));
    EXPECT_TRUE(Model::networkStrageInformationList().isEmpty());
    EXPECT_TRUE(lookup(url).isEmpty());
}

// Every row of the storage home shows the bundle's picture of its kind, as
// the file lists do, never a drawn stand-in: the saved files, an account of
// each kind and each cloud service.
TEST_P(StorageScreens, EveryRowShowsTheBundlesPictureOfItsKind)
{
    ASSERT_TRUE(Model::setiDiskData("Home disk", "ann", {}, true));
    ASSERT_TRUE(Model::setiDiskData("Public disk", "ann", {}, false));
    ASSERT_TRUE(Model::setWebDAVData("Office NAS", "ann", {}, QStringLiteral("https://nas.example/dav/")));
    ASSERT_TRUE(Model::setWebDAVData("Box", "ann", {}, Model::BoxNet));
    ASSERT_TRUE(Model::setWebDAVData("Cloud", "ann", {}, Model::CloudMe));
    showHome();
    QSet<qint64> pictures;
    for (int section = 0; section < 2; ++section) {
        const int rows = home->tableView()->numberOfRowsInSection(section);
        for (int row = 0; row < rows; ++row) {
            const IndexPath path = IndexPath::indexPathForRow(row, section);
            // A row out of view may have no cell, so each is brought to the middle before its cell
            // is asked for.
            home->tableView()->scrollToRowAtIndexPath(path, UITableViewScrollPosition::Middle, false);
            person.settle();
            TableViewCell *cell = home->tableView()->cellForRowAtIndexPath(path);
            ASSERT_NE(cell, nullptr);
            SCOPED_TRACE(cell->textLabel()->text().toStdString());
            const QImage shown = cell->imageView()->image().CGImage();
            QString name = section == 1 ? CloudContentsUtillity::imageNameAtStrageIndex(row) : QStringLiteral("web_home1.png");
            // The first row is the saved files, so accounts are shifted by one: row 3 shows the
            // account at index 2.
            if (section == 0 && row > 0)
                name = Model::imageNameAtIndex(Model::networkStrageInformationList().at(row - 1)->strageType());
            const QImage bundled = test::bundlePictureAsDrawn(name);
            // Two null images compare equal, so a picture missing from the bundle would otherwise
            // pass against a row that shows none.
            ASSERT_FALSE(bundled.isNull()) << name.toStdString() << " is not in the bundle";
            EXPECT_EQ(shown, bundled);
            // Hashing the pixels rather than the name catches one picture stored under two names.
            pictures.insert(qint64(qHashBits(shown.constBits(), size_t(shown.sizeInBytes()))));
        }
    }
    // The saved files and five accounts make six; the other three are the cloud services. A new
    // kind of row changes this number.
    EXPECT_EQ(pictures.size(), 9) << "two kinds share a picture";
}

// A server that cannot be listed, a login page answering the listing among
// them: an alert names the host and why, the person stays on the home list
// and the screens take input again.
struct FailureCase {
    // Serves both as the account's description and as the text of the row to tap.
    const char *name;
    const char *expected; // a piece of the alert's message
};

TEST_P(StorageScreens, AServerThatCannotBeListedSaysWhy)
{
    test::DAVStub stub;
    ASSERT_TRUE(stub.started()) << stub.error().toStdString();
    stub.route("/forbidden/", 403, {"no"}, kXml);
    // The status is the one a proper listing has, so the reply can be refused only for its type or
    // content.
    stub.route("/login/", 207, {"<html><head><title>Sign in</title></head><body><form action=\"/login\"/></body></html>"},
               QJsonArray{QJsonArray{"Content-Type", "text/html"}});
    // Declared before the server that uses it, so the folder is removed after the server object
    // has gone.
    QTemporaryDir docroot;
    test::Peer tls(QStringLiteral("lighttpd.sh"), {docroot.path()});
    ASSERT_TRUE(tls.started()) << tls.error().toStdString();
    const QString untrusted = QStringLiteral("https://127.0.0.1:%1/").arg(tls.value("UNTRUSTED_PORT"));
    ASSERT_TRUE(Model::setWebDAVData("Forbidden", {}, {}, stub.url("/forbidden/")));
    ASSERT_TRUE(Model::setWebDAVData("Untrusted", {}, {}, untrusted));
    ASSERT_TRUE(Model::setWebDAVData("Behind a login", {}, {}, stub.url("/login/")));
    showHome();

    for (const FailureCase c : {FailureCase{"Forbidden", "403"}, FailureCase{"Untrusted", "certificate"},
                                FailureCase{"Behind a login", "The server's reply is not a folder listing"}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(person.tap(QString::fromLatin1(c.name)));
        ASSERT_TRUE(person.until([] { return !AlertView::visibleAlerts().isEmpty(); }));
        AlertView *alert = AlertView::visibleAlerts().front();
        EXPECT_EQ(alert->title(), localizedString(QStringLiteral("WebDAV_ConnectionFailed")));
        // The colon and space straight after the address show that the port is left out of the
        // host's name.
        EXPECT_TRUE(alert->message().startsWith(QStringLiteral("127.0.0.1: "))) << alert->message().toStdString();
        EXPECT_TRUE(alert->message().contains(QLatin1String(c.expected), Qt::CaseInsensitive)) << alert->message().toStdString();
        ASSERT_TRUE(person.tap(QStringLiteral("OK")));
        person.settle();
        // The next case taps its row on the home list, so a folder screen left on the stack would
        // break it too.
        EXPECT_EQ(nav->topViewController(), home.get());
        EXPECT_FALSE(Application::sharedApplication().isIgnoringInteractionEvents());
    }
}

// Runs each test once per idiom, with the idiom's name closing the test's name.
INSTANTIATE_TEST_SUITE_P(Idioms, StorageScreens, ::testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         [](const auto &info) { return info.param == UIUserInterfaceIdiom::Pad ? "Pad" : "Phone"; });

} // namespace
} // namespace tw
