// The Google Docs lists in both idioms against the fake provider
// (tests/peers/gdata-fake.py with its document list) and a real keyring on
// a private session bus: the sign-in screen, 1,500 entries over two pages
// in feed order with the "table" kind hidden, a folder, a document exported
// as a PDF that pdfinfo reads, sign-out, a folder left before its listing
// came, and a listing that fails for another reason than the sign-in.
#include "CloudFakes.h"
#include "CloudListNames.h"
#include "support/StorageScreenFixture.h"

#include "cloud/CloudContentsUtillity.h"
#include "cloud/CloudDownloadController.h"
#include "cloud/GoogleDocsManager.h"
#include "cloud/ui/GoogleDocsContentsTableViewController.h"
#include "gdata/GDataEntryBase.h"
#include "gdata/GDataFake.h"
#include "gdata/GTMOAuth2Authentication.h"
#include "gdata_ui/GTMOAuth2ViewControllerTouch.h"
#include "platform/core/Clock.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "support/ClickDriver.h"
#include "support/SessionBus.h"
#include "files_ui/WebDAVDounloadViewController.h"

#include <QAbstractButton>
#include <QFile>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace tw {
namespace {

using test::titles;

QString keychainItem()
{
    QByteArray out;
    test::run(QStringLiteral("secret-tool"),
              {QStringLiteral("lookup"), QStringLiteral("service"), kGoogleDocsKeychainItemName, QStringLiteral("account"),
               QStringLiteral("OAuth")},
              &out);
    return QString::fromUtf8(out);
}

class GoogleDocsScreens : public test::StorageScreenFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.started()) << bus.error().toStdString();
        ASSERT_TRUE(fake.started()) << fake.error().toStdString();
        Clock::setCurrent(nullptr); // the web engine runs on real time
        test::configureGoogleDocs(fake);
        StorageScreenFixture::SetUp();
    }

    // screen at the root of a navigation stack, which on the pad also
    // stands for the container that presents the sign-in sheet.
    void showList(std::shared_ptr<GoogleDocsContentsTableViewController> screen)
    {
        show(screen);
        screen->setBaseViewController(nav);
    }
    void showTop()
    {
        top = std::make_shared<GoogleDocsContentsTableViewController>();
        top->setNavbarTitle(CloudContentsUtillity::titleAtStrageIndex(kCloudStrageGoogleDocs));
        showList(top);
    }

    // Sign, then Approve on the provider's page in the sign-in screen.
    void signIn()
    {
        ASSERT_TRUE(person.tap(CloudContentsUtillity::signInString()));
        GTMOAuth2ViewControllerTouch *screen = nullptr;
        ASSERT_TRUE(person.until([&] {
            auto *sheet = qobject_cast<NavigationController *>(nav->presentedViewController());
            screen = sheet ? qobject_cast<GTMOAuth2ViewControllerTouch *>(sheet->topViewController()) : nullptr;
            return screen && screen->webView() && screen->webView()->title() == QLatin1String("Sign in");
        }));
        EXPECT_EQ(nav->presentedViewController()->modalPresentationStyle(),
                  Device::isPad() ? UIModalPresentationStyle::FormSheet : UIModalPresentationStyle::FullScreen);
        screen->webView()->evaluateJavaScript(QStringLiteral("document.getElementById('approve').click()"), nullptr);
        ASSERT_TRUE(person.until([&] { return !nav->presentedViewController() && !top->fileList().isEmpty(); }))
            << person.visibleTexts().join(" | ").toStdString();
    }

    QList<QJsonObject> listings() const { return fake.requests(QStringLiteral("/feeds/default/private/full")); }

    test::SessionBusPeer bus{test::SessionBusPeer::Keyring::Unlocked};
    test::GDataFake fake;
    std::shared_ptr<GoogleDocsContentsTableViewController> top;
};

TEST_P(GoogleDocsScreens, SignInListsEveryPageInFeedOrderAndAFolderExportsAPdf)
{
    showTop();
    EXPECT_TRUE(person.sees(CloudContentsUtillity::folderSectionName()));
    EXPECT_TRUE(listings().isEmpty()) << "asked before the sign-in";
    signIn();
    EXPECT_FALSE(keychainItem().isEmpty());
    EXPECT_TRUE(person.sees(CloudContentsUtillity::signOutString()));

    EXPECT_EQ(titles(top->folderList()), (QStringList{"Harbour", "Slow folder"}));
    QStringList documents{"Kindless entry", "Tide tables.pdf"};
    for (int i = 5; i < 1500; ++i)
        documents << QStringLiteral("Document %1").arg(i, 4, 10, QLatin1Char('0'));
    EXPECT_EQ(titles(top->fileList()), documents);
    const QList<QJsonObject> pages = listings();
    ASSERT_EQ(pages.size(), 2);
    const QUrlQuery first(QUrl(pages.first().value("path").toString()).query());
    EXPECT_EQ(first.queryItemValue("max-results"), QStringLiteral("1000"));
    EXPECT_EQ(first.queryItemValue("showfolders"), QStringLiteral("true"));
    EXPECT_FALSE(Application::sharedApplication().isNetworkActivityIndicatorVisible());

    ASSERT_TRUE(person.tap(QStringLiteral("Harbour")));
    ASSERT_TRUE(person.untilSees(QStringLiteral("Moorings.PDF")));
    auto *folder = qobject_cast<GoogleDocsContentsTableViewController *>(nav->topViewController());
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->title(), QStringLiteral("Harbour"));
    EXPECT_EQ(folder->signButton(), nullptr);
    EXPECT_EQ(titles(folder->folderList()), QStringList{"Charts"});
    EXPECT_TRUE(listings().last().value("path").toString().contains("/folder%3Aharbour/contents"));

    ASSERT_TRUE(person.tap(QStringLiteral("Tides")));
    ASSERT_TRUE(person.until([&] {
        const auto download = shownDownload();
        return download && QFile(download->contentPath()).size() > 0;
    })) << person.visibleTexts().join(" | ").toStdString();
    const QString file = shownDownload()->contentPath();
    EXPECT_TRUE(file.endsWith(QLatin1String("/Tides.pdf"))) << file.toStdString();
    QByteArray info;
    ASSERT_EQ(test::run(QStringLiteral("pdfinfo"), {file}, &info), 0) << info.toStdString();
    EXPECT_TRUE(info.contains("document:tides")) << info.toStdString();
    const QList<QJsonObject> exports = fake.requests(QStringLiteral("/library/export/"));
    ASSERT_EQ(exports.size(), 1);
    EXPECT_EQ(QUrl(exports.first().value("path").toString()).query(), QStringLiteral("exportFormat=pdf"));
    if (!Device::isPad()) {
        EXPECT_TRUE(person.until([&] { return viewerShowsDownload(); }));
    }
}

TEST_P(GoogleDocsScreens, SignOutEmptiesTheTopAndForgetsTheSignIn)
{
    showTop();
    signIn();
    ASSERT_TRUE(person.tap(CloudContentsUtillity::signOutString()));
    EXPECT_TRUE(top->folderList().isEmpty() && top->fileList().isEmpty());
    EXPECT_FALSE(person.sees(QStringLiteral("Harbour")));
    EXPECT_TRUE(person.sees(CloudContentsUtillity::signInString()));
    EXPECT_TRUE(keychainItem().isEmpty());
    EXPECT_FALSE(GoogleDocsManager::sharedManager().isLinked());
}

// Back before the folder's listing came: its fetch is stopped and nothing shows.
TEST_P(GoogleDocsScreens, AFolderLeftBeforeItsListingShowsNothing)
{
    showTop();
    signIn();
    ASSERT_TRUE(person.tap(QStringLiteral("Slow folder")));
    ASSERT_TRUE(person.until([&] { return listings().last().value("path").toString().contains("folder%3Aslow"); }));
    std::weak_ptr<ViewController> left = nav->viewControllers().last();
    EXPECT_TRUE(Application::sharedApplication().isNetworkActivityIndicatorVisible());
    ASSERT_TRUE(person.tap(nav->navigationBar()->backButton()));
    ASSERT_TRUE(person.until([&] { return left.expired(); }));
    EXPECT_FALSE(Application::sharedApplication().isNetworkActivityIndicatorVisible());
    EXPECT_FALSE(fake.curl(fake.url(QStringLiteral("/library/release"))).isEmpty());
    person.settle();
    EXPECT_FALSE(person.sees(QStringLiteral("Late answer")));
    EXPECT_TRUE(AlertView::visibleAlerts().isEmpty());
    EXPECT_EQ(nav->topViewController(), top.get());
    EXPECT_TRUE(person.sees(QStringLiteral("Harbour")));
}

// A folder the service does not know: the alert says the service failed,
// not that the password was wrong.
TEST_P(GoogleDocsScreens, AListingThatFailsForAnotherReasonSaysSo)
{
    showTop();
    signIn();
    auto missing = std::make_shared<GoogleDocsContentsTableViewController>();
    missing->setResourceID(QStringLiteral("folder:missing"));
    missing->setNavbarTitle(QStringLiteral("Missing"));
    showList(missing);
    ASSERT_TRUE(person.untilSees(CloudContentsUtillity::serviceFaildAlertMessage()))
        << person.visibleTexts().join(" | ").toStdString();
    EXPECT_FALSE(person.sees(CloudContentsUtillity::authenticationFaildAlertMessage()));
    EXPECT_TRUE(missing->fileList().isEmpty());
}

// A sign-in the provider withdrew: the next listing that needs a fresh
// token is refused, and the alert says the sign-in was refused (not that
// the service could not be reached) as the button turns back to Sign.
TEST_P(GoogleDocsScreens, AWithdrawnSignInIsToldAsRefused)
{
    showTop();
    signIn();
    auto auth =
        std::dynamic_pointer_cast<GTMOAuth2Authentication>(GoogleDocsManager::sharedManager().docsService()->authorizer());
    ASSERT_NE(auth, nullptr);
    QByteArray out;
    ASSERT_EQ(
        test::run(QStringLiteral("curl"),
                  {QStringLiteral("-sS"), QStringLiteral("--cacert"), fake.caFile(), QStringLiteral("-d"),
                   QStringLiteral("token=") + auth->refreshToken(), fake.url(QStringLiteral("/o/oauth2/revoke")).toString()},
                  &out),
        0)
        << out.toStdString();
    auth->setExpirationDate(QDateTime::currentDateTimeUtc().addSecs(-60)); // the next request refreshes
    showTop(); // Google Docs opened again: its listing needs a fresh token
    ASSERT_TRUE(person.untilSees(CloudContentsUtillity::signInRefusedAlertMessage()))
        << person.visibleTexts().join(" | ").toStdString();
    EXPECT_FALSE(person.sees(CloudContentsUtillity::serviceFaildAlertMessage()));
    ASSERT_TRUE(person.tap(CloudContentsUtillity::okString()));
    EXPECT_TRUE(person.untilSees(CloudContentsUtillity::signInString()));
    EXPECT_FALSE(GoogleDocsManager::sharedManager().isLinked());
}

INSTANTIATE_TEST_SUITE_P(Idioms, GoogleDocsScreens, ::testing::Values(UIUserInterfaceIdiom::Pad, UIUserInterfaceIdiom::Phone),
                         [](const ::testing::TestParamInfo<UIUserInterfaceIdiom> &info) {
                             return info.param == UIUserInterfaceIdiom::Pad ? "Pad" : "Phone";
                         });

} // namespace
} // namespace tw
