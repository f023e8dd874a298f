// The file viewer kept by its creator past the stack and the window that
// showed its buttons, in both idioms: letting go of its download then tells
// no bar that has gone. Built in the sanitizer build too, which sees any
// use of a bar that has gone.
#include "files_ui/WebDAVDounloadViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "support/ClickDriver.h"
#include "support/PdfFixtures.h"
#include "support/ScriptedDownload.h"

#include <QPointer>
#include <gtest/gtest.h>

namespace tw {
namespace {

class FileViewerLifetime : public ::testing::TestWithParam<UIUserInterfaceIdiom> {
protected:
    void SetUp() override { Device::setIdiom(GetParam()); }
    void TearDown() override { Device::setIdiom(UIUserInterfaceIdiom::Pad); }
};

TEST_P(FileViewerLifetime, OutlivesTheBarsThatShowedItsButtons)
{
    auto window = std::make_unique<Window>();
    auto download = std::make_shared<test::ScriptedDownload>();
    auto viewer = std::make_shared<WebDAVDounloadViewController>();
    viewer->setDounloadController(download);
    download->setDelegate(viewer.get());
    auto nav = std::make_shared<NavigationController>(viewer);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    test::ClickDriver person;
    person.settle();
    download->finishWith(QStringLiteral("Tides.pdf"), test::topThirdBlackPdf());
    ASSERT_TRUE(person.untilTappable(test::text("Print Settings")));
    const QPointer<NavigationBar> bar(nav->navigationBar());

    window->setRootViewController(nullptr);
    nav.reset();
    window.reset();
    ASSERT_TRUE(bar.isNull());
    viewer.reset();
}

INSTANTIATE_TEST_SUITE_P(, FileViewerLifetime, ::testing::Values(UIUserInterfaceIdiom::Pad, UIUserInterfaceIdiom::Phone),
                         [](const ::testing::TestParamInfo<UIUserInterfaceIdiom> &info) {
                             return info.param == UIUserInterfaceIdiom::Pad ? "Pad" : "Phone";
                         });

} // namespace
} // namespace tw
