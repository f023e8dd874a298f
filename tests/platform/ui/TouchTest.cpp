// Touches made from mouse events: began, moved, ended and cancelled, with
// locations in any view and the clock's time; untouched views pass them on
// to their controller, then to their superview.
#include "UiTestSupport.h"

#include "platform/ui/SplitViewController.h"

#include <gtest/gtest.h>

namespace tw::test {
namespace {

// Logs each phase with the place and time of the first touch in the set. Since it overrides all
// four handlers, its touches stop here and are not passed on.
class TouchLog : public View {
public:
    using View::View;
    QStringList log;
    // The view whose coordinates the log uses; null means the touched view itself.
    View *reference = nullptr;
    void touchesBegan(const TouchSet &t) override { note("began", t); }
    void touchesMoved(const TouchSet &t) override { note("moved", t); }
    void touchesEnded(const TouchSet &t) override { note("ended", t); }
    void touchesCancelled(const TouchSet &t) override { note("cancelled", t); }

private:
    void note(const char *what, const TouchSet &t)
    {
        const CGPoint p = t.first().locationInView(reference ? reference : this);
        log << QStringLiteral("%1 %2,%3 @%4").arg(what).arg(p.x).arg(p.y).arg(t.first().timestamp());
    }
};

// Overrides the end of a touch alone, which is enough to show that a touch its views left
// unhandled arrived here.
class TouchedController : public ViewController {
public:
    QStringList log;

protected:
    void touchesEnded(const TouchSet &t) override
    {
        const CGPoint p = t.first().locationInView(view());
        log << QStringLiteral("controller ended %1,%2").arg(p.x).arg(p.y);
    }
};

TEST(Touches, MouseDragGivesBeganMovedEndedWithLocationsAndTimes)
{
    UiFixture f(UIUserInterfaceIdiom::Pad);
    auto *parent = new View(CGRectMake(100, 100, 300, 300));
    auto *target = new TouchLog(CGRectMake(50, 50, 100, 100));
    target->reference = parent;
    parent->addSubview(target);
    f.window->addSubview(parent);
    f.window->makeKeyAndVisible();
    // The test clock moves when told to, so every phase of the drag carries the same time: 1500
    // milliseconds, logged as 1.5 seconds.
    f.clock->advance(1500);
    drag(target, QPoint(10, 10), QPoint(30, 10));
    ASSERT_EQ(target->log.size(), 6);
    // Places are in the parent, not the window: the target stands at 50,50, so its point 10,10
    // reads 60,60. The drag of 20 then ends at 80,60, and the parent's own 100,100 must not
    // appear.
    EXPECT_EQ(target->log.first(), "began 60,60 @1.5");
    EXPECT_EQ(target->log[1], "moved 65,60 @1.5");
    EXPECT_EQ(target->log.last(), "ended 80,60 @1.5");
}

TEST(Touches, HidingAViewMidTouchCancelsIt)
{
    UiFixture f(UIUserInterfaceIdiom::Pad);
    auto *target = new TouchLog(CGRectMake(0, 100, 100, 100));
    f.window->addSubview(target);
    f.window->makeKeyAndVisible();
    QTest::mousePress(target, Qt::LeftButton, {}, QPoint(5, 5));
    // No release is sent. The cancel must come from hiding the view, and during the call itself,
    // since the log is read straight after it.
    target->setHidden(true);
    EXPECT_EQ(target->log.size(), 2);
    EXPECT_TRUE(target->log.last().startsWith("cancelled"));
}

TEST(Touches, UnhandledTouchesGoToTheControllerOfTheView)
{
    UiFixture f(UIUserInterfaceIdiom::Pad);
    auto screen = std::make_shared<TouchedController>();
    f.window->setRootViewController(screen);
    f.window->makeKeyAndVisible();
    auto *plain = new View(CGRectMake(10, 10, 50, 50));
    screen->view()->addSubview(plain);
    QTest::mouseClick(plain, Qt::LeftButton, {}, QPoint(5, 6));
    // The plain view sits at 10,10 and is clicked at 5,6, which makes 15,16 in the controller's
    // view.
    EXPECT_EQ(screen->log, QStringList{"controller ended 15,16"});
}

// Keeps the order of hide and show calls; the hide entry includes the title of the bar button item
// handed over, expected to be the master's title.
class SplitLog : public SplitViewControllerDelegate {
public:
    QStringList calls;
    void willHideViewController(SplitViewController *, ViewController *, BarButtonItemPtr item, PopoverController *) override
    {
        calls << "hide " + item->title();
    }
    void willShowViewController(SplitViewController *, ViewController *, BarButtonItemPtr) override { calls << "show"; }
};

TEST(SplitView, BothColumnsInLandscapeAndTheMasterInAPopoverInPortrait)
{
    UiFixture f(UIUserInterfaceIdiom::Pad);
    Device::setOrientation(UIInterfaceOrientation::LandscapeLeft);
    // The window is built anew after the device is turned, so that it starts in landscape; the
    // fixture's first window was made before the turn.
    f.window = std::make_unique<Window>();
    f.window->makeKeyWindow();
    auto master = f.screen("Mailboxes"), detail = f.screen("Reader");
    auto split = std::make_shared<SplitViewController>();
    SplitLog delegate;
    split->setDelegate(&delegate);
    split->setViewControllers({master, detail});
    f.window->setRootViewController(split);
    f.window->makeKeyAndVisible();
    EXPECT_TRUE(split->isMasterShown());
    EXPECT_EQ(master->view()->frame(), CGRectMake(0, 0, 320, 748));
    // Master 320, a gap of 1 and detail 703 fill the width of 1024.
    EXPECT_EQ(detail->view()->frame(), CGRectMake(321, 0, 703, 748));
    EXPECT_TRUE(f.log.contains("Mailboxes.viewDidAppear"));
    EXPECT_TRUE(f.log.contains("Reader.viewDidAppear"));
    EXPECT_EQ(master->splitViewController(), split.get());

    f.window->setInterfaceOrientation(UIInterfaceOrientation::Portrait);
    EXPECT_FALSE(split->isMasterShown());
    // The single entry also shows that the first layout in landscape made no show call.
    EXPECT_EQ(delegate.calls, QStringList{"hide Mailboxes"});
    EXPECT_EQ(detail->view()->frame(), CGRectMake(0, 0, 768, 1004));
    EXPECT_FALSE(master->view()->isVisible());
}

} // namespace
} // namespace tw::test
