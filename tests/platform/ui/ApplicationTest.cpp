// The application object: URLs handed to the desktop, the network-activity
// indicator following a counter, and input ignored while asked.
#include "UiTestSupport.h"

#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"

#include <gtest/gtest.h>

namespace tw::test {
namespace {

TEST(Application, OpensURLsThroughTheDesktopHandOff)
{
    QList<QUrl> opened;
    // The opener refers to the local list and the application object is shared, so it has to be
    // taken off again before the test returns.
    Application::sharedApplication().setURLOpener([&](const QUrl &url) {
        opened << url;
        return true;
    });
    EXPECT_TRUE(Application::sharedApplication().openURL(QUrl("https://example.org/manual")));
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://example.org/manual")});
    Application::sharedApplication().setURLOpener(nullptr);
}

TEST(Application, NetworkIndicatorFollowsTheWatchedCounter)
{
    UiFixture f(UIUserInterfaceIdiom::Pad);
    f.window->makeKeyAndVisible();
    bool busy = false;
    Application &app = Application::sharedApplication();
    app.watchNetworkActivity([&] { return busy; });
    busy = true;
    // Waits while events are processed, because the indicator follows the counter with some delay;
    // the wait ends as soon as the state is reached, or fails after screenWaitMs().
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.window->isNetworkActivityIndicatorVisible(); }, screenWaitMs()));
    busy = false;
    EXPECT_TRUE(QTest::qWaitFor([&] { return !f.window->isNetworkActivityIndicatorVisible(); }, screenWaitMs()));
    // The watcher reads the local flag by reference, so it must be removed while that flag still
    // exists.
    app.watchNetworkActivity(nullptr);
}

// The begins nest. After two of them the first click falls at depth two and the second at depth
// one, and both are ignored; only the click after the second end turns the switch on.
TEST(Application, IgnoresInteractionUntilAsManyEndsAsBegins)
{
    UiFixture f(UIUserInterfaceIdiom::Phone);
    f.window->makeKeyAndVisible();
    auto *toggle = new Switch(CGRectMake(10, 40, 0, 0));
    f.window->addSubview(toggle);
    Application &app = Application::sharedApplication();
    app.beginIgnoringInteractionEvents();
    app.beginIgnoringInteractionEvents();
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(40, 10));
    app.endIgnoringInteractionEvents();
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(40, 10));
    EXPECT_FALSE(toggle->isOn());
    app.endIgnoringInteractionEvents();
    EXPECT_FALSE(app.isIgnoringInteractionEvents());
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(40, 10));
    EXPECT_TRUE(toggle->isOn());
}

} // namespace
} // namespace tw::test
