// The application as the root user meets it without
// QTWEBENGINE_DISABLE_SANDBOX, as CI runs: the web engine refuses to start
// and every web view says so instead of a page. A PDF from the Documents
// folder, or one handed to the running instance by a second start, needs
// no web engine: it is drawn and prints. The Information page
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
