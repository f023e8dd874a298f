// The cloud services walked from the home menu in both idioms, against the
// Dropbox fake and the document feed fake, with a real keyring on a private
// session bus: the Server entry, the Dropbox row, Sign, the link page in
// the browser and its return URL handed to the application as the desktop
// hands it, a folder and a file in the viewer; the Google Docs row, the
// sign-in screen, a folder and a document exported as PDF in the viewer.
// And once, end to end: a Dropbox PDF printed from the viewer to a
// loopback printer, drawn by Ghostscript.
#include "WalkPrinter.h"
#include "WalkStorageSupport.h"

#include "cloud/CloudContentsUtillity.h"
#include "cloud_ui/CloudFakes.h"
#include "gdata/GDataFake.h"
#include "gdata_ui/GTMOAuth2ViewControllerTouch.h"
#include "platform/core/Clock.h"
#include "platform/ui/Application.h"
#include "platform/ui/WebView.h"
#include "support/PrintCapture.h"
#include "support/SessionBus.h"

#include <QFile>
#include <QUrl>
#include <gtest/gtest.h>

using namespace tw;
using namespace tw::test;

namespace {

class WalkCloud : public ::testing::TestWithParam<UIUserInterfaceIdiom> {};

// The storage home, then a cloud service's row, by taps.
void openService(WalkApp &app, int service)
{
    ClickDriver &person = app.person;
    turnPadToLandscape(app);
    ASSERT_TRUE(person.tap(text("Server")));
    const QString title = CloudContentsUtillity::titleAtStrageIndex(service);
    ASSERT_TRUE(person.untilSees(title)) << person.visibleTexts().join(" | ").toStdString();
    ASSERT_TRUE(person.tap(title));
    ASSERT_TRUE(person.untilSees(CloudContentsUtillity::signInString())) << person.visibleTexts().join(" | ").toStdString();
}

// Sign on the Dropbox list: the browser gets the link page, the person
// allows, and the desktop opens the return URL in the application.
void linkDropbox(WalkApp &app, const DropboxFake &fake)
{
    QList<QUrl> opened;
    Application::sharedApplication().setURLOpener([&opened](const QUrl &url) {
        opened << url;
        return true;
    });
    ASSERT_TRUE(app.person.tap(CloudContentsUtillity::signInString()));
    ASSERT_TRUE(app.person.until([&] { return !opened.isEmpty(); }));
    Application::sharedApplication().setURLOpener({});
    const QString answer = fake.linkAnswer(opened.last(), QStringLiteral("tok1"));
    ASSERT_FALSE(answer.isEmpty());
    app.delegate->handleOpenURL(answer);
}

// The viewer showing the downloaded file that ends with name (its page loaded, or a PDF drawn).
bool viewerShows(WalkApp &app, const QString &name)
{
    WebDAVDounloadViewController *viewer = shownViewer(app);
    if (!viewer || !viewer->dounloadController())
        return false;
    const QString path = viewer->dounloadController()->contentPath();
    return path.endsWith(u'/' + name) && QFile::exists(path) && QUrl(viewer->urlString()) == QUrl::fromLocalFile(path);
}

// The provider's sign-in page, once it shows in the sign-in screen: a sheet
// of the pad's container, or presented over the phone's stack.
WebView *providerPage(WalkApp &app)
{
    NavigationController *home = homeNavigation(app);
    for (ViewController *presenter : {static_cast<ViewController *>(home), home->topViewController()}) {
        auto *sheet = presenter ? qobject_cast<NavigationController *>(presenter->presentedViewController()) : nullptr;
        auto *signIn = sheet ? qobject_cast<GTMOAuth2ViewControllerTouch *>(sheet->topViewController()) : nullptr;
        if (signIn && signIn->webView() && signIn->webView()->title() == QLatin1String("Sign in"))
            return signIn->webView();
    }
    return nullptr;
}

} // namespace

TEST_P(WalkCloud, DropboxLinkFolderFileOpensInTheViewer)
{
    SessionBusPeer bus(SessionBusPeer::Keyring::Unlocked);
    ASSERT_TRUE(bus.started()) << bus.error().toStdString();
    WalkApp app(GetParam());
    ClickDriver &person = app.person;
    // Started after the application, which begins with fresh settings.
    DropboxFake fake({{"/Harbour/Tides.txt", "high water at noon\n"}, {"/Notes.txt", "notes\n"}});
    ASSERT_TRUE(fake.started()) << fake.error().toStdString();
    ASSERT_NO_FATAL_FAILURE(openService(app, kCloudStrageDropbox));
    ASSERT_NO_FATAL_FAILURE(linkDropbox(app, fake));
    ASSERT_TRUE(person.untilSees(QStringLiteral("Harbour"))) << person.visibleTexts().join(" | ").toStdString();
    EXPECT_TRUE(person.sees(CloudContentsUtillity::signOutString()));
    ASSERT_TRUE(person.tap(QStringLiteral("Harbour")));
    ASSERT_TRUE(person.untilSees(QStringLiteral("Tides.txt")));
    ASSERT_TRUE(person.tap(QStringLiteral("Tides.txt")));
    ASSERT_TRUE(person.until([&] { return viewerShows(app, QStringLiteral("Tides.txt")); }))
        << person.visibleTexts().join(" | ").toStdString();
}

TEST_P(WalkCloud, GoogleDocsSignInFolderDocumentOpensInTheViewer)
{
    SessionBusPeer bus(SessionBusPeer::Keyring::Unlocked);
    ASSERT_TRUE(bus.started()) << bus.error().toStdString();
    GDataFake fake;
    ASSERT_TRUE(fake.started()) << fake.error().toStdString();
    Clock::setCurrent(nullptr); // the web engine runs on real time
    WalkApp app(GetParam());
    ClickDriver &person = app.person;
    configureGoogleDocs(fake);
    ASSERT_NO_FATAL_FAILURE(openService(app, kCloudStrageGoogleDocs));
    ASSERT_TRUE(person.tap(CloudContentsUtillity::signInString()));
    WebView *page = nullptr;
    ASSERT_TRUE(person.until([&] { return (page = providerPage(app)); })) << person.visibleTexts().join(" | ").toStdString();
    page->evaluateJavaScript(QStringLiteral("document.getElementById('approve').click()"), nullptr);
    ASSERT_TRUE(person.untilSees(QStringLiteral("Harbour"))) << person.visibleTexts().join(" | ").toStdString();
    EXPECT_TRUE(person.sees(CloudContentsUtillity::signOutString()));
    ASSERT_TRUE(person.tap(QStringLiteral("Harbour")));
    ASSERT_TRUE(person.untilSees(QStringLiteral("Tides")));
    ASSERT_TRUE(person.tap(QStringLiteral("Tides")));
    ASSERT_TRUE(person.until([&] { return viewerShows(app, QStringLiteral("Tides.pdf")); }))
        << person.visibleTexts().join(" | ").toStdString();
}

// The Dropbox PDF goes from the viewer to a loopback printer, whose bytes
// Ghostscript draws: black above the middle, white below.
TEST(WalkCloudPrint, ADropboxPdfPrintsFromTheViewer)
{
    START_SNMPD(snmpd, "color-laser");
    SessionBusPeer bus(SessionBusPeer::Keyring::Unlocked);
    ASSERT_TRUE(bus.started()) << bus.error().toStdString();
    RawPort printer;
    WalkApp app(UIUserInterfaceIdiom::Pad);
    ClickDriver &person = app.person;
    addPrinterWithRawPort(app, snmpd.options(), printer.port());
    DropboxFake fake;
    ASSERT_TRUE(fake.started()) << fake.error().toStdString();
    writeHalfBlackPdf(fake.tree() + "/Tides.pdf");
    ASSERT_NO_FATAL_FAILURE(openService(app, kCloudStrageDropbox));
    ASSERT_NO_FATAL_FAILURE(linkDropbox(app, fake));
    ASSERT_TRUE(person.untilSees(QStringLiteral("Tides.pdf"))) << person.visibleTexts().join(" | ").toStdString();
    ASSERT_TRUE(person.tap(QStringLiteral("Tides.pdf")));
    ASSERT_TRUE(person.until([&] { return viewerShows(app, QStringLiteral("Tides.pdf")); }))
        << person.visibleTexts().join(" | ").toStdString();
    printShownFileAsHalfBlackPage(person, printer);
}

INSTANTIATE_TEST_SUITE_P(, WalkCloud, ::testing::Values(UIUserInterfaceIdiom::Pad, UIUserInterfaceIdiom::Phone),
                         [](const ::testing::TestParamInfo<UIUserInterfaceIdiom> &info) {
                             return info.param == UIUserInterfaceIdiom::Pad ? "Pad" : "Phone";
                         });
