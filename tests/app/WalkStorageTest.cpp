// The local documents and the network storage walked from the home menu in
// both idioms: the Documents entry of the ring, the Documents folder, a file
// chosen and the file in the viewer; the Server entry, a server's folders
// (a scripted WebDAV server) and a file's download in the viewer. On the
// pad turned to landscape the list is the column beside the viewer.
#include "WalkPrinter.h"

#include "platform/ui/NavigationController.h"
#include "shell/TidewrenNavigationController.h"
#include "shell/WebDAVSplitBaseViewController.h"
#include "web/ui/WebDAVDounloadViewController.h"
#include "webdav/DAVDownloadController.h"
#include "webdav/DAVNodeInfo.h"
#include "webdav/DAVStub.h"
#include "webdav/NetworkStrageSupportModel.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QUrl>
#include <gtest/gtest.h>

using namespace tw;
using namespace tw::test;

namespace {

class WalkStorage : public ::testing::TestWithParam<UIUserInterfaceIdiom> {};

NavigationController *homeNavigation(WalkApp &app)
{
    return app.delegate->navigationController().get();
}

// The person turns the pad: the window takes the landscape shape.
void turnPadToLandscape(WalkApp &app)
{
    if (!Device::isPad())
        return;
    app.frame->resize(app.frame->height(), app.frame->width());
    ASSERT_TRUE(app.person.until([] { return UIInterfaceOrientationIsLandscape(Device::orientation()); }));
}

// The viewer a chosen file went to: the pad's in the container, or the one pushed on the phone.
WebDAVDounloadViewController *shownViewer(WalkApp &app)
{
    ViewController *top = homeNavigation(app)->topViewController();
    if (auto *container = qobject_cast<WebDAVSplitBaseViewController *>(top))
        return container->wevDAVDownloadViewController().get();
    return qobject_cast<WebDAVDounloadViewController *>(top);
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
    turnPadToLandscape(app);
    ASSERT_TRUE(person.tap(text("Documents_iTunes")));
    ASSERT_TRUE(person.untilSees(text("iTunes/Inbox"))) << person.visibleTexts().join(" | ").toStdString();
    ASSERT_TRUE(person.tap(text("iTunes/Inbox")));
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
        EXPECT_EQ(viewer->titleString(), path);
        return;
    }
    ASSERT_TRUE(person.until([&] { return qobject_cast<WebDAVDounloadViewController *>(nav->topViewController()); }));
    const auto *viewer = qobject_cast<WebDAVDounloadViewController *>(nav->topViewController());
    EXPECT_TRUE(shows(*viewer)) << viewer->urlString().toStdString();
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
    ASSERT_TRUE(person.untilSees(QStringLiteral("Harbour"), 30000));
    ASSERT_TRUE(person.tap(QStringLiteral("Harbour")));
    ASSERT_TRUE(person.untilSees(QStringLiteral("Tides.pdf"), 30000));
    ASSERT_TRUE(person.tap(QStringLiteral("Tides.pdf")));

    ASSERT_TRUE(person.until([&] {
        WebDAVDounloadViewController *viewer = shownViewer(app);
        return viewer && viewer->dounloadController();
    }));
    const auto download = std::dynamic_pointer_cast<DAVDownloadController>(shownViewer(app)->dounloadController());
    ASSERT_NE(download, nullptr);
    EXPECT_EQ(download->nodeInfo()->contentName(), QStringLiteral("Tides.pdf"));
}

INSTANTIATE_TEST_SUITE_P(, WalkStorage, ::testing::Values(UIUserInterfaceIdiom::Pad, UIUserInterfaceIdiom::Phone),
                         [](const ::testing::TestParamInfo<UIUserInterfaceIdiom> &info) {
                             return info.param == UIUserInterfaceIdiom::Pad ? "Pad" : "Phone";
                         });
