// The application as the root user meets it without
// QTWEBENGINE_DISABLE_SANDBOX, as CI runs: the web engine refuses to start
// and every web view says so instead of a page. A PDF from the Documents
// folder, one handed to the running instance by a second start, or the
// setup manual's saved copy needs no web engine: it is drawn and prints.
// The Information page
// says why it shows nothing, with no question, button or network alert of
// its own over those words.
//
// The refusal is this process's own: the variable is unset before anything
// asks whether the engine may start (its answer is kept for the run), so
// these tests have an executable of their own.
#include "WalkPrinter.h"
#include "WalkStorageSupport.h"

#include "platform/core/WebEngineSwitches.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Controls.h"
#include "shell/ManualCache.h"
#include "shell/RootViewController.h"
#include "web/ui/TWPDFView.h"

#include <QDir>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace tw;
using namespace tw::test;

namespace {

class WalkRefusedEngine : public ::testing::TestWithParam<UIUserInterfaceIdiom> {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "only the root user meets the web engine's refusal";
        qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
        ASSERT_FALSE(webEngineRefusal().isEmpty()) << "the engine's answer was asked before the variable went";
    }
};

} // namespace

// The PDF is drawn, no busy panel waits on a page that never loads, and
// Print Settings opens the print dialog with the document.
TEST_P(WalkRefusedEngine, APdfFromTheDocumentsFolderShowsAndPrints)
{
    WalkApp app(GetParam());
    ASSERT_NO_FATAL_FAILURE(openDocumentsPdf(app, QStringLiteral("Tide table.pdf"), QColor(30, 150, 200)));
    for (const ActivityIndicatorView *busy : shownViewer(app)->view()->findChildren<ActivityIndicatorView *>())
        EXPECT_FALSE(busy->isVisible() && busy->isAnimating()) << "a busy panel waits for a page";
    const auto dialog = tapPrintSettings(app);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(QUrl(dialog->content().url).toLocalFile(), QDir::cleanPath(AppHome::documents()) + "/Tide table.pdf");
}

TEST_P(WalkRefusedEngine, APdfHandedToTheRunningInstanceShowsAndPrints)
{
    WalkApp app(GetParam());
    printPdfHandedToTheRunningInstance(app, builtProgram(TIDEWREN_BINARY));
}

// The manual's copy is drawn at once, and Print hands the copy's file to the print dialog.
TEST_P(WalkRefusedEngine, TheSetupManualShowsItsCopyAndPrintsIt)
{
    writeHalfBlackPdf(manualFilePath()); // with no version recorded the copy is not renewed
    WalkApp app(GetParam());
    ClickDriver &person = app.person;
    ASSERT_TRUE(person.tap(text("Setup Manual")));
    ASSERT_TRUE(person.untilTappable(text("Print"))) << person.visibleTexts().join(" | ").toStdString();
    TWPDFView *page = nullptr;
    ASSERT_TRUE(person.until([&] {
        const QList<TWPDFView *> pages = app.frame->findChildren<TWPDFView *>();
        page = pages.size() == 1 && person.spotOf(pages.first()) ? pages.first() : nullptr;
        return page != nullptr;
    }));
    const auto [top, bottom] = darkHalves(page->grab().toImage());
    EXPECT_GT(top, 0.15) << "the page is not drawn";
    EXPECT_LT(bottom, 0.05) << "the page is not drawn";
    ASSERT_TRUE(person.tap(text("Print")));
    auto *home = qobject_cast<RootViewController *>(homeNavigation(app)->viewControllers().first().get());
    ASSERT_TRUE(home);
    const auto dialog = home->printViewController();
    ASSERT_TRUE(person.until([&] { return homeNavigation(app)->topViewController() == dialog.get(); }));
    EXPECT_EQ(QUrl(dialog->content().url).toLocalFile(), manualFilePath());
    QFile::remove(manualFilePath());
}

TEST_P(WalkRefusedEngine, TheInformationPageSaysWhyItShowsNothing)
{
    WalkApp app(GetParam());
    ClickDriver &person = app.person;
    ASSERT_TRUE(person.tap(text("Information")));
    const QString refusal = text("WebEngine_Root_Refusal");
    ASSERT_TRUE(person.untilSees(refusal)) << person.visibleTexts().join(" | ").toStdString();
    person.waitForStillScreen();
    EXPECT_TRUE(AlertView::visibleAlerts().isEmpty()) << person.visibleTexts().join(" | ").toStdString();
    EXPECT_FALSE(person.sees(QStringLiteral("Get latest info")));
    EXPECT_TRUE(person.sees(refusal));
}

INSTANTIATE_TEST_SUITE_P(, WalkRefusedEngine, ::testing::Values(UIUserInterfaceIdiom::Pad, UIUserInterfaceIdiom::Phone),
                         [](const ::testing::TestParamInfo<UIUserInterfaceIdiom> &info) {
                             return info.param == UIUserInterfaceIdiom::Pad ? "Pad" : "Phone";
                         });
