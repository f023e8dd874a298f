// Timers and view animations run by the injectable clock: callbacks in
// order, end states exact, finished false for an animation taken over.
// Views: autoresizing, and custom drawing at the screen's pixels.
#include "UiTestSupport.h"

#include "platform/core/Timer.h"
#include "platform/graphics/CGContext.h"
#include "support/TestSupport.h"

#include <QImage>
#include <gtest/gtest.h>

#include <new>

namespace tw::test {
namespace {

// A test's clock that goes while screens still hold its timers and
// animations, and another clock made in the same place, as the next test's
// is: its task numbers start again at the ones the gone clock gave out.
class ClockInOnePlace {
public:
    ClockInOnePlace() { install(); }
    ~ClockInOnePlace()
    {
        Clock::setCurrent(nullptr);
        clock()->~ManualClock();
    }
    ClockInOnePlace(const ClockInOnePlace &) = delete;
    ClockInOnePlace &operator=(const ClockInOnePlace &) = delete;
    void replace()
    {
        Clock::setCurrent(nullptr);
        clock()->~ManualClock();
        install();
    }
    ManualClock *operator->() { return clock(); }

private:
    ManualClock *clock() { return std::launder(reinterpret_cast<ManualClock *>(m_place)); }
    void install() { Clock::setCurrent(new (m_place) ManualClock); }
    alignas(ManualClock) unsigned char m_place[sizeof(ManualClock)];
};

TEST(Timer, OneShotAndRepeatingFireInTimeOrder)
{
    ScopedManualClock clock;
    QStringList fired;
    auto repeating = Timer::scheduledTimerWithTimeInterval(1.0, true, [&](Timer &) { fired << "tick"; });
    auto once = Timer::scheduledTimerWithTimeInterval(0.5, false, [&](Timer &) { fired << "once"; });
    performAfterDelay(0, [&] { fired << "zero"; });
    performAfterDelay(2.5, [&] { fired << "later"; });
    EXPECT_TRUE(fired.isEmpty()); // nothing runs before time moves
    clock->advance(3000);
    EXPECT_EQ(fired, (QStringList{"zero", "once", "tick", "tick", "later", "tick"}));
    EXPECT_FALSE(once->isValid());
    EXPECT_TRUE(repeating->isValid());

    repeating->invalidate();
    clock->advance(5000);
    EXPECT_EQ(fired.size(), 6);
}

TEST(Timer, ReplacingATimerInvalidatesTheOld)
{
    ScopedManualClock clock;
    int first = 0, second = 0;
    auto timer = Timer::scheduledTimerWithTimeInterval(0.1, false, [&](Timer &) { ++first; });
    timer->invalidate();
    timer = Timer::scheduledTimerWithTimeInterval(0.1, false, [&](Timer &) { ++second; });
    clock->advance(100);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    // Firing by hand runs the action once and ends a one-shot timer.
    auto manual = Timer::scheduledTimerWithTimeInterval(10, false, [&](Timer &) { ++first; });
    manual->fire();
    clock->advance(20000);
    EXPECT_EQ(first, 1);
}

TEST(Timer, RepeatingTimerMayInvalidateItselfFromItsAction)
{
    ScopedManualClock clock;
    int count = 0;
    std::weak_ptr<Timer> weak = Timer::scheduledTimerWithTimeInterval(1, true, [&](Timer &t) {
        if (++count == 3)
            t.invalidate();
    });
    clock->advance(10000);
    EXPECT_EQ(count, 3);
    EXPECT_TRUE(weak.expired()); // the schedule let it go
}

TEST(Timer, TasksPendingWhenTheApplicationEndsAreDroppedWhileWidgetsStand)
{
    QByteArray output;
    EXPECT_EQ(run(tw::test::builtProgram(PENDING_TASK_AT_EXIT), {}, &output), 0) << output.toStdString();
}

// Putting away a timer after its clock went touches nothing: the clock made
// in its place keeps every task of its own.
TEST(Timer, ATimerOutlivingItsClockLetsItBe)
{
    const struct {
        const char *name;
        bool repeats;
        void (*putAway)(Timer &);
        int fired;
    } cases[] = {
        {"repeating, invalidated", true, [](Timer &t) { t.invalidate(); }, 0},
        {"one-shot, invalidated", false, [](Timer &t) { t.invalidate(); }, 0},
        {"one-shot, fired by hand", false, [](Timer &t) { t.fire(); }, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ClockInOnePlace clock;
        int fired = 0;
        std::weak_ptr<Timer> weak;
        {
            const auto timer = Timer::scheduledTimerWithTimeInterval(0.5, c.repeats, [&](Timer &) { ++fired; });
            weak = timer;
        }
        clock.replace();
        QStringList ran;
        clock->schedule(10, [&] { ran << "first"; });
        clock->schedule(20, [&] { ran << "second"; });
        if (auto timer = weak.lock())
            c.putAway(*timer);
        clock->advance(1000);
        EXPECT_EQ(ran, (QStringList{"first", "second"}));
        EXPECT_EQ(fired, c.fired);
        EXPECT_TRUE(weak.expired()); // the schedule let it go
    }
}

// An animation running when its clock went: taken over on the next clock it
// leaves that clock's tasks alone, and it no longer counts as running.
TEST(Animation, AnAnimationOutlivingItsClockLetsItBe)
{
    ClockInOnePlace clock;
    auto view = std::make_unique<View>(CGRectMake(0, 0, 10, 10));
    QStringList order;
    View::animateWithDuration(
        1.0, [&] { view->setAlpha(0); }, [&](bool finished) { order << QStringLiteral("fade %1").arg(finished); });
    clock->advance(100);
    ASSERT_TRUE(View::isAnyViewAnimating());

    clock.replace();
    clock->schedule(10, [&] { order << "first"; });
    clock->schedule(20, [&] { order << "second"; });
    View::animateWithDuration(
        0.2, [&] { view->setAlpha(1); }, [&](bool finished) { order << QStringLiteral("back %1").arg(finished); });
    clock->advance(1000);
    EXPECT_EQ(order, (QStringList{"first", "second", "back 1"}));
    EXPECT_FLOAT_EQ(view->presentationAlpha(), 1);

    View::animateWithDuration(1.0, [&] { view->setAlpha(0); }, {});
    ASSERT_TRUE(View::isAnyViewAnimating());
    clock.replace();
    EXPECT_FALSE(View::isAnyViewAnimating());
}

TEST(Animation, ModelChangesAtOnceAndThePresentationFollowsTheClock)
{
    UiFixture f(UIUserInterfaceIdiom::Pad);
    auto *view = new View(CGRectMake(0, 100, 100, 100));
    f.window->addSubview(view);
    f.window->makeKeyAndVisible();
    QStringList done;
    int context = 7;
    View::beginAnimations("move", &context);
    View::setAnimationDuration(0.5);
    View::setAnimationCurve(UIViewAnimationCurve::Linear);
    View::setAnimationDidStop([&](const QString &id, bool finished, void *ctx) {
        done << QStringLiteral("%1 %2 %3").arg(id).arg(finished).arg(*static_cast<int *>(ctx));
    });
    view->setFrame(CGRectMake(200, 100, 100, 100));
    view->setAlpha(0);
    View::commitAnimations();

    EXPECT_EQ(view->frame(), CGRectMake(200, 100, 100, 100));
    EXPECT_FLOAT_EQ(view->alpha(), 0);
    EXPECT_FLOAT_EQ(view->presentationFrame().origin.x, 0);
    f.clock->advance(250);
    EXPECT_NEAR(view->presentationFrame().origin.x, 100, 8);
    EXPECT_NEAR(view->presentationAlpha(), 0.5, 0.04);
    EXPECT_TRUE(done.isEmpty());
    f.clock->advance(250);
    EXPECT_EQ(done, QStringList{"move 1 7"});
    EXPECT_EQ(view->presentationFrame(), view->frame());
    EXPECT_EQ(view->geometry(), QRect(200, 100, 100, 100));
    EXPECT_FLOAT_EQ(view->presentationAlpha(), 0);
}

// The window resized while a view slides in: the view's frame changes with
// no animation (its superview's autoresizing), and where the slide ends is
// that frame, not the one the slide set out for.
TEST(Animation, AFrameChangedWithoutAnimationMeanwhileIsWhereTheAnimationEnds)
{
    UiFixture f(UIUserInterfaceIdiom::Pad);
    auto *holder = new View(CGRectMake(0, 0, 300, 300));
    auto *view = new View(CGRectMake(300, 0, 300, 300));
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    holder->addSubview(view);
    f.window->addSubview(holder);
    f.window->makeKeyAndVisible();
    bool finished = false;
    View::animateWithDuration(
        0.4, [&] { view->setFrame(holder->bounds()); }, [&](bool done) { finished = done; });
    f.clock->advance(200);
    holder->setFrame(CGRectMake(0, 0, 200, 250));
    EXPECT_EQ(view->frame(), CGRectMake(0, 0, 200, 250));
    f.clock->advance(400);
    EXPECT_TRUE(finished);
    EXPECT_EQ(view->presentationFrame(), CGRectMake(0, 0, 200, 250));
    EXPECT_EQ(view->geometry(), QRect(0, 0, 200, 250));
}

TEST(Animation, CompletionsComeInTheOrderTheAnimationsEnd)
{
    UiFixture f(UIUserInterfaceIdiom::Pad);
    auto *a = new View(CGRectMake(0, 0, 10, 10));
    auto *b = new View(CGRectMake(0, 0, 10, 10));
    f.window->addSubview(a);
    f.window->addSubview(b);
    QStringList order;
    View::animateWithDuration(
        0.4, [&] { a->setAlpha(0.5); }, [&](bool finished) { order << QStringLiteral("long %1").arg(finished); });
    View::animateWithDuration(
        0.1, [&] { b->setAlpha(0.5); }, [&](bool finished) { order << QStringLiteral("short %1").arg(finished); });
    View::animateWithDuration(
        0.2, 0.3, UIViewAnimationOptionCurveEaseIn, [&] { b->setFrame(CGRectMake(5, 5, 10, 10)); },
        [&](bool finished) { order << QStringLiteral("delayed %1").arg(finished); });
    View::animateWithDuration(
        0.2, [] {}, [&](bool finished) { order << QStringLiteral("empty %1").arg(finished); });
    f.clock->advance(1000);
    EXPECT_EQ(order, (QStringList{"short 1", "empty 1", "long 1", "delayed 1"}));
}

TEST(Animation, AnimationTakenOverEndsNotFinishedAfterTheChange)
{
    UiFixture f(UIUserInterfaceIdiom::Pad);
    auto *view = new View(CGRectMake(0, 0, 10, 10));
    f.window->addSubview(view);
    QStringList order;
    View::animateWithDuration(
        1.0, [&] { view->setAlpha(0); }, [&](bool finished) { order << QStringLiteral("fade %1").arg(finished); });
    f.clock->advance(500);
    View::animateWithDuration(
        0.2, [&] { view->setAlpha(1); }, [&](bool finished) { order << QStringLiteral("back %1").arg(finished); });
    EXPECT_TRUE(order.isEmpty()); // not inside the change
    f.clock->advance(1000);
    EXPECT_EQ(order, (QStringList{"fade 0", "back 1"}));
    EXPECT_FLOAT_EQ(view->presentationAlpha(), 1);
}

TEST(Animation, DisabledAnimationsApplyAtOnceAndStillComplete)
{
    UiFixture f(UIUserInterfaceIdiom::Pad);
    auto *view = new View(CGRectMake(0, 0, 10, 10));
    f.window->addSubview(view);
    View::setAnimationsEnabled(false);
    bool completed = false;
    View::animateWithDuration(
        1.0, [&] { view->setFrame(CGRectMake(50, 0, 10, 10)); }, [&](bool finished) { completed = finished; });
    View::setAnimationsEnabled(true);
    EXPECT_EQ(view->presentationFrame(), CGRectMake(50, 0, 10, 10));
    EXPECT_FALSE(completed); // after the current event, as on the platform
    f.clock->advance(0);
    EXPECT_TRUE(completed);
}

TEST(View, AutoresizingSharesTheChangeAmongTheFlexibleParts)
{
    struct Case {
        unsigned mask;
        CGRect expected;
    };
    const Case cases[] = {
        {UIViewAutoresizingNone, CGRectMake(25, 25, 50, 50)},
        {UIViewAutoresizingFlexibleWidth, CGRectMake(25, 25, 150, 50)},
        {UIViewAutoresizingFlexibleLeftMargin, CGRectMake(125, 25, 50, 50)},
        {UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin, CGRectMake(75, 25, 50, 50)},
        {UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin, CGRectMake(25, 75, 50, 50)},
        {UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleRightMargin,
         CGRectMake(50, 25, 100, 50)},
    };
    for (const Case &c : cases) {
        View parent(CGRectMake(0, 0, 100, 100));
        auto *child = new View(CGRectMake(25, 25, 50, 50));
        child->setAutoresizingMask(c.mask);
        parent.addSubview(child);
        parent.setFrame(CGRectMake(0, 0, 200, 200));
        EXPECT_EQ(child->frame(), c.expected) << c.mask;
    }
}

// A half-point stripe: black in its own pixel of a screen with two pixels
// a point, and the pixels beside it untouched, where a drawing at one pixel
// a point and then stretched would grey two.
class Stripe : public View {
public:
    Stripe() : View(CGRectMake(0, 0, 20, 20))
    {
        setBackgroundColor(Qt::white);
        setCustomDrawing(true);
    }
    void drawRect(CGContext &ctx, CGRect) override
    {
        ctx.setFillColor(0, 1);
        ctx.fillRect(CGRectMake(10, 0, 0.5f, 20));
    }
};

TEST(View, CustomDrawingIsDrawnAtTheScreensPixels)
{
    Stripe stripe;
    QImage screen(40, 40, QImage::Format_ARGB32_Premultiplied);
    screen.setDevicePixelRatio(2);
    screen.fill(Qt::white);
    stripe.render(&screen);
    EXPECT_EQ(qGray(screen.pixel(20, 20)), 0);
    EXPECT_EQ(qGray(screen.pixel(19, 20)), 255);
    EXPECT_EQ(qGray(screen.pixel(21, 20)), 255);
}

} // namespace
} // namespace tw::test
