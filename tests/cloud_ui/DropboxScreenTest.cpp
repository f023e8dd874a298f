// The Dropbox lists in both idioms against the fake service
// (tests/peers/dropbox-fake.py) and a real keyring on a private session
// bus, driven by clicks: the link through the fake's page and the return
// URL, the two sections, a folder, a file in the file viewer (on the pad
// through the hand-off notification, on the phone pushed), sign-out, a
// refused token, a folder left before its listing came, and the preview
// screen showing a file or saying it could not.
#include "CloudFakes.h"
#include "CloudListNames.h"
#include "support/StorageScreenFixture.h"

#include "cloud/CloudContentsUtillity.h"
#include "cloud/CloudDownloadController.h"
#include "cloud/DropboxManager.h"
#include "cloud/ui/CloudContentsViewController.h"
#include "cloud/ui/DropboxContentsTableViewController.h"
#include "dropbox/DBSession.h"
#include "platform/core/AppHome.h"
#include "platform/core/NotificationCenter.h"
#include "platform/json/DBJson.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "support/ClickDriver.h"
#include "support/SessionBus.h"
#include "files_ui/WebDAVDounloadViewController.h"

#include <QAbstractButton>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace tw {
namespace {

using test::names;

// These 23 bytes are enough for the tests, which look at a download's name and size and not at its
// pages. The size is compared later to tell that a download is complete.
const QByteArray kPdf = "%PDF-1.4\n% tide tables\n";
// A name longer than a download's file name may be (228 bytes).
const QString kLongName = QStringLiteral("Tide table ").repeated(20) + QStringLiteral("2024.pdf");

// Joins the screen fixture with a keyring and the fake service. The bus is declared before the
// fake, so it starts first and goes last. Both are made with the fixture object, before SetUp
// runs, so the fake's host settings are in place by the time a screen is shown.
class DropboxScreens : public test::StorageScreenFixture {
protected:
    void SetUp() override
    {
        // Checked before the base fixture sets anything up: a fatal failure leaves SetUp at once
        // and the test body is skipped, though TearDown still runs.
        ASSERT_TRUE(bus.started()) << bus.error().toStdString();
        ASSERT_TRUE(fake.started()) << fake.error().toStdString();
        StorageScreenFixture::SetUp();
        // The browser the application hands the link page to.
        DBSession::setURLOpener([this](const QUrl &url) { opened << url; });
    }
    void TearDown() override
    {
        StorageScreenFixture::TearDown();
        // The opener holds a pointer to this fixture and the session class outlives it, so it is
        // cleared here. It goes after the base TearDown, so that a link page asked for while the
        // screens close still lands in the list.
        DBSession::setURLOpener({});
    }

    // The screen is also kept in root, so a test can read its lists while other screens lie on top
    // of it.
    void showRoot()
    {
        root = std::make_shared<DropboxContentsTableViewController>();
        root->setDataPath(QStringLiteral("/"));
        show(root);
    }

    // Sign, the link page in the browser, its link for token followed: the
    // desktop hands the return URL to the application, which gives it to
    // the session and tells the lists.
    void linkAs(const QString &token)
    {
        // A fatal assertion in a helper leaves only the helper, not the test that called it. The
        // test goes on to its own wait for a row, which then fails as well.
        ASSERT_TRUE(person.tap(CloudContentsUtillity::signInString()));
        ASSERT_TRUE(person.until([&] { return !opened.isEmpty(); }));
        // Taken out of the list, so that a second sign-in in the same test would wait for a new
        // page and not find this one.
        const QString answer = fake.linkAnswer(opened.takeLast(), token);
        ASSERT_FALSE(answer.isEmpty());
        ASSERT_TRUE(DBSession::sharedSession()->handleOpenURL(answer));
        ASSERT_TRUE(DBSession::sharedSession()->isLinked());
        // Sent last, when the session is already linked, so a list that asks for its contents on
        // hearing this has a token to ask with.
        NotificationCenter::defaultCenter().post(DropboxManagerAuthDidFinishedNotification);
    }

    test::SessionBusPeer bus{test::SessionBusPeer::Keyring::Unlocked};
    // Folders come into being through the paths of their files, so "/Harbour/Charts/North.pdf"
    // makes two. The contents differ in length, which lets the tests tell a finished download by
    // its size.
    test::DropboxFake fake{{{"/Tides.pdf", kPdf},
                            {"/Harbour/Charts/North.pdf", kPdf},
                            {"/Harbour/Charts/" + kLongName, kPdf},
                            {"/Harbour/Berth.JPG", "jpeg"},
                            {"/Notes.txt", "high water at noon\n"},
                            {"/_slow/late.txt", "late"}}};
    std::shared_ptr<DropboxContentsTableViewController> root;
    QList<QUrl> opened;
};

TEST_P(DropboxScreens, LinkListsTwoSectionsAndAFileOpensInTheViewer)
{
    showRoot();
    EXPECT_TRUE(person.sees(CloudContentsUtillity::folderSectionName()));
    EXPECT_TRUE(person.sees(CloudContentsUtillity::fileSectionName()));
    EXPECT_EQ(root->tableView()->numberOfRowsInSection(0) + root->tableView()->numberOfRowsInSection(1), 0);
    // The sections are drawn while signed out, but the log must hold no listing request until
    // there is a token.
    EXPECT_TRUE(fake.requests(QStringLiteral("/1/metadata")).isEmpty()) << "asked before the link";

    linkAs(QStringLiteral("tok1"));
    // The message is built only when the wait fails; it then lists the texts that were on the
    // screen.
    ASSERT_TRUE(person.untilSees(QStringLiteral("Notes.txt"))) << person.visibleTexts().join(" | ").toStdString();
    EXPECT_EQ(names(root->folderList()), (QStringList{"Harbour", "_slow"}));
    EXPECT_EQ(names(root->fileList()), (QStringList{"Notes.txt", "Tides.pdf"}));
    EXPECT_TRUE(person.sees(CloudContentsUtillity::signOutString()));
    // With the listing shown, the indicator must be off again: each request that turned it on has
    // to be matched by its end.
    EXPECT_FALSE(Application::sharedApplication().isNetworkActivityIndicatorVisible());

    ASSERT_TRUE(person.tap(QStringLiteral("Harbour")));
    ASSERT_TRUE(person.untilSees(QStringLiteral("Berth.JPG")));
    // Read only after Berth.JPG was seen, so the folder's screen is already on top and its listing
    // has arrived.
    auto *folder = qobject_cast<DropboxContentsTableViewController *>(nav->topViewController());
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->title(), QStringLiteral("Harbour"));
    EXPECT_EQ(folder->signButton(), nullptr);
    EXPECT_EQ(names(folder->folderList()), QStringList{"Charts"});
    ASSERT_TRUE(person.tap(QStringLiteral("Berth.JPG")));
    // The content "jpeg" is 4 bytes long. A file that is missing or still empty has the size 0, so
    // the wait ends only when all of it is there.
    ASSERT_TRUE(person.until([&] {
        const auto download = shownDownload();
        return download && QFile(download->contentPath()).size() == 4;
    })) << person.visibleTexts().join(" | ").toStdString();
    // The fixture hands out the base type. The cast checks that a cloud download was made, and not
    // another kind of download.
    const auto download = std::dynamic_pointer_cast<CloudDownloadController>(shownDownload());
    ASSERT_NE(download, nullptr);
    EXPECT_TRUE(download->contentPath().endsWith(QLatin1String("/Berth.JPG")));
    EXPECT_TRUE(download->contentPath().startsWith(AppHome::tmp())) << download->contentPath().toStdString();
    // On the pad the download comes by notification and must come once. On the phone the pushed
    // viewer loads the file by itself, which takes further turns of the event loop, so this is
    // waited for.
    if (Device::isPad()) {
        EXPECT_EQ(handedDownloads.size(), 1);
    } else {
        EXPECT_TRUE(person.until([&] { return viewerShowsDownload(); }));
    }
}

// A file whose name is longer than a download's file name may be lands
// under its name cut short, its extension kept.
TEST_P(DropboxScreens, ALongFileNameKeepsItsExtension)
{
    showRoot();
    linkAs(QStringLiteral("tok1"));
    ASSERT_TRUE(person.untilSees(QStringLiteral("Harbour"))) << person.visibleTexts().join(" | ").toStdString();
    ASSERT_TRUE(person.tap(QStringLiteral("Harbour")));
    ASSERT_TRUE(person.untilSees(QStringLiteral("Charts")));
    ASSERT_TRUE(person.tap(QStringLiteral("Charts")));
    DropboxContentsTableViewController *charts = nullptr;
    // Right after the tap the Harbour list may still be on top, and while screens change the cast
    // may give null. Both only keep the wait going, as charts is read anew each time round.
    ASSERT_TRUE(person.until([&] {
        charts = qobject_cast<DropboxContentsTableViewController *>(nav->topViewController());
        return charts && names(charts->fileList()).contains(kLongName);
    })) << person.visibleTexts().join(" | ").toStdString();
    // The row is looked up in the list and tapped by its position in section 1, the files, so the
    // tap does not depend on how much of the long name the cell can show.
    const int row = int(names(charts->fileList()).indexOf(kLongName));
    ASSERT_TRUE(person.tapRow(charts->tableView(), IndexPath::indexPathForRow(row, 1)));
    ASSERT_TRUE(person.until([&] {
        const auto download = shownDownload();
        return download && QFile(download->contentPath()).size() == kPdf.size();
    })) << person.visibleTexts().join(" | ").toStdString();
    const QString name = QFileInfo(shownDownload()->contentPath()).fileName();
    EXPECT_TRUE(name.endsWith(QLatin1String(".pdf"))) << name.toStdString();
    // The limit counts UTF-8 bytes, not characters. This name is plain ASCII, so its 228
    // characters are 228 bytes.
    EXPECT_LE(name.toUtf8().size(), CloudDownloadController::kMaxNameBytes);
    // chopped(4) takes ".pdf" off again, and what is left must be the beginning of the full name.
    // "Tide table Tide.pdf" would pass, as the full name starts with "Tide table Tide"; a name cut
    // in the middle would not.
    EXPECT_TRUE(kLongName.startsWith(name.chopped(4))) << name.toStdString();
}

TEST_P(DropboxScreens, SignOutEmptiesTheRootAtOnce)
{
    showRoot();
    linkAs(QStringLiteral("tok1"));
    ASSERT_TRUE(person.untilSees(QStringLiteral("Tides.pdf")));
    ASSERT_TRUE(person.tap(CloudContentsUtillity::signOutString()));
    // No wait stands between the tap and these checks: signing out must clear the session, the
    // lists and the rows without an answer from the service.
    EXPECT_FALSE(DropboxManager::sharedManager().isLinked());
    EXPECT_FALSE(person.sees(QStringLiteral("Tides.pdf")));
    EXPECT_TRUE(root->folderList().empty() && root->fileList().empty());
    EXPECT_TRUE(person.sees(CloudContentsUtillity::signInString()));
}

// The service refuses the token: one alert, and the list asks nothing again.
TEST_P(DropboxScreens, ARefusedTokenShowsOneAlertAndAsksNothingAgain)
{
    showRoot();
    // The link itself succeeds, and linkAs checks that it does. The refusal comes only with the
    // first listing request made with this token.
    linkAs(QStringLiteral("revoked1"));
    ASSERT_TRUE(person.untilSees(CloudContentsUtillity::authenticationFaildAlertMessage()))
        << person.visibleTexts().join(" | ").toStdString();
    EXPECT_EQ(AlertView::visibleAlerts().size(), 1);
    ASSERT_TRUE(person.tap(CloudContentsUtillity::okString()));
    // Gives a second alert or a repeated request the time to appear before both are ruled out
    // below.
    person.settle();
    EXPECT_TRUE(AlertView::visibleAlerts().isEmpty());
    EXPECT_EQ(fake.requests(QStringLiteral("/1/metadata")).size(), 1);
    EXPECT_FALSE(Application::sharedApplication().isNetworkActivityIndicatorVisible());
    // The refusal does not sign the user out: the button still offers to sign out.
    EXPECT_TRUE(person.sees(CloudContentsUtillity::signOutString()));
}

// Back before the folder's listing came: the folder screen goes, and the
// late answer reaches no one.
TEST_P(DropboxScreens, AFolderLeftBeforeItsListingShowsNothing)
{
    showRoot();
    linkAs(QStringLiteral("tok1"));
    ASSERT_TRUE(person.untilSees(QStringLiteral("_slow")));
    ASSERT_TRUE(person.tap(QStringLiteral("_slow")));
    // Waits until the fake has logged the request, so the test leaves the folder while an answer
    // is really outstanding and not before the question was asked.
    ASSERT_TRUE(person.until([&] { return !fake.requests(QStringLiteral("/1/metadata/dropbox/_slow")).isEmpty(); }));
    // A weak pointer, since a shared one would itself keep the screen alive. Once it has expired,
    // the screen is destroyed and not merely off the stack.
    std::weak_ptr<ViewController> left = nav->viewControllers().last();
    ASSERT_TRUE(Application::sharedApplication().isNetworkActivityIndicatorVisible());
    ASSERT_TRUE(person.tap(nav->navigationBar()->backButton()));
    ASSERT_TRUE(person.until([&] { return left.expired(); }));
    // The screen went without ever getting its answer, so its share of the activity indicator must
    // have been given back on the way out.
    EXPECT_FALSE(Application::sharedApplication().isNetworkActivityIndicatorVisible());

    // The fake holds back the answer for this folder until the file "release" appears. It belongs
    // beside the served tree, in the parent of tree(), where it does not show up in a listing.
    test::writeFile(QFileInfo(fake.tree()).path() + "/release", "go");
    // The log gets an entry with "answered" when the held answer goes out. Without this wait,
    // late.txt might be missing only because nothing had been sent yet.
    ASSERT_TRUE(person.until([&] {
        for (const QJsonObject &entry : fake.requests())
            if (entry.contains(QStringLiteral("answered")))
                return true;
        return false;
    }));
    person.settle();
    EXPECT_FALSE(person.sees(QStringLiteral("late.txt")));
    EXPECT_EQ(nav->topViewController(), root.get());
    EXPECT_TRUE(person.sees(QStringLiteral("Tides.pdf")));
}

// The preview screen: a file shows in its web view; a file the service
// does not have says "Download Error...".
TEST_P(DropboxScreens, ThePreviewShowsAFileOrSaysItCouldNot)
{
    // Called for its effect: the process-wide session has to exist before the next statement uses
    // it.
    DropboxManager::sharedManager();
    // Signs in without the link page, using the token and secret the fake was started with, as
    // this test is about the preview alone.
    ASSERT_TRUE(
        DBSession::sharedSession()->updateAccessToken(QStringLiteral("tok1"), QStringLiteral("ts1"), QStringLiteral("12345")));
    const struct {
        const char *path;
        bool shown;
    } cases[] = {{"/Notes.txt", true}, {"/Missing.txt", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        auto preview = std::make_shared<CloudContentsViewController>();
        // The pieces join to {"is_dir": false, "path": "/Notes.txt"}. The path goes in unescaped,
        // so it must hold neither quotes nor backslashes.
        const auto value = JSONValue(QByteArray(R"({"is_dir": false, "path": ")") + c.path + R"("})");
        preview->setDropBoxMetaData(DBMetadata(value->toObject()));
        show(preview);
        EXPECT_EQ(preview->title(), QFileInfo(QString::fromLatin1(c.path)).fileName());
        if (c.shown) {
            // The address alone is not enough, as it can be set while the page is still loading,
            // so both conditions are waited for.
            ASSERT_TRUE(person.until([&] {
                return preview->webView()->url() == QUrl::fromLocalFile(preview->destPath()) && !preview->webView()->isLoading();
            })) << person.visibleTexts().join(" | ").toStdString();
            EXPECT_EQ(test::readFile(preview->destPath()), QByteArray("high water at noon\n"));
            EXPECT_TRUE(AlertView::visibleAlerts().isEmpty());
        } else {
            ASSERT_TRUE(person.untilSees(QStringLiteral("Download Error...")));
            // The alert is closed here, so that it does not cover a later screen or count in a
            // later check.
            ASSERT_TRUE(person.tap(QStringLiteral("OK")));
            // After a failed download the web view must not have been sent to any address, not
            // even to the path the file would have had.
            EXPECT_TRUE(preview->webView()->url().isEmpty());
        }
        // Holds for both outcomes: the end of a failed download has to turn the indicator off just
        // as a finished one does.
        EXPECT_FALSE(Application::sharedApplication().isNetworkActivityIndicatorVisible());
    }
}

// Both idioms matter here because a tapped file takes a different way in each; the name at the end
// of a failed test tells which way it was.
INSTANTIATE_TEST_SUITE_P(Idioms, DropboxScreens, ::testing::Values(UIUserInterfaceIdiom::Pad, UIUserInterfaceIdiom::Phone),
                         [](const ::testing::TestParamInfo<UIUserInterfaceIdiom> &info) {
                             return info.param == UIUserInterfaceIdiom::Pad ? "Pad" : "Phone";
                         });

} // namespace
} // namespace tw
