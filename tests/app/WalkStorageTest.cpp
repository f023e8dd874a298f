// The local documents walked from the home menu in both idioms: the
// Documents entry of the ring, the Documents folder, a file chosen, and the
// file in the viewer (on the pad turned to landscape, the list is the
// column beside the viewer).
#include "WalkPrinter.h"

#include "platform/ui/NavigationController.h"
#include "shell/TidewrenNavigationController.h"
#include "shell/WebDAVSplitBaseViewController.h"
#include "web/ui/WebDAVDounloadViewController.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace tw;
using namespace tw::test;

namespace {

class WalkStorage : public ::testing::TestWithParam<UIUserInterfaceIdiom> {};

NavigationController *homeNavigation(WalkApp &app)
{
    return app.delegate->navigationController().get();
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
    if (Device::isPad()) {
        // The person turns the pad: the window takes the landscape shape.
        app.frame->resize(app.frame->height(), app.frame->width());
        ASSERT_TRUE(person.until([] { return UIInterfaceOrientationIsLandscape(Device::orientation()); }));
    }
    ASSERT_TRUE(person.tap(text("Documents_iTunes")));
    ASSERT_TRUE(person.untilSees(text("iTunes/Inbox"))) << person.visibleTexts().join(" | ").toStdString();
    ASSERT_TRUE(person.tap(text("iTunes/Inbox")));
    ASSERT_TRUE(person.untilSees(QStringLiteral("Harbour map.pdf")));
    EXPECT_TRUE(person.sees(QStringLiteral("Inbox")));
    ASSERT_TRUE(person.tap(QStringLiteral("Harbour map.pdf")));

    const QString path = documents + "/Harbour map.pdf";
    NavigationController *nav = homeNavigation(app);
    if (Device::isPad()) {
        auto *container = qobject_cast<WebDAVSplitBaseViewController *>(nav->topViewController());
        ASSERT_NE(container, nullptr);
        EXPECT_TRUE(container->showsColumn());
        const auto viewer = container->wevDAVDownloadViewController();
        ASSERT_NE(viewer, nullptr);
        ASSERT_TRUE(person.until([&] { return viewer->urlString() == path; }));
        EXPECT_EQ(viewer->titleString(), path);
        return;
    }
    ASSERT_TRUE(person.until([&] { return qobject_cast<WebDAVDounloadViewController *>(nav->topViewController()); }));
    const auto *viewer = qobject_cast<WebDAVDounloadViewController *>(nav->topViewController());
    EXPECT_EQ(viewer->urlString(), path);
}

INSTANTIATE_TEST_SUITE_P(, WalkStorage, ::testing::Values(UIUserInterfaceIdiom::Pad, UIUserInterfaceIdiom::Phone),
                         [](const ::testing::TestParamInfo<UIUserInterfaceIdiom> &info) {
                             return info.param == UIUserInterfaceIdiom::Pad ? "Pad" : "Phone";
                         });
