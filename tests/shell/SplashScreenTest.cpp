// The phone's start-up splash on a manual clock: the doors on odd days and
// the fade on even days, the page gone when its exit ends and its owner
// released one second later, never in capture mode; the phone opens with
// it, the pad without.
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "shell/SplashViewController.h"
#include "shell/TidewrenAppDelegate.h"
#include "ShellTestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace tw;
using namespace tw::test;

namespace {

class Owner : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void releaseSplashView() { ++released; }
    int released = 0;
};

// Whether the picture shows anything but black (the page's white text).
bool showsText(const QImage &image)
{
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            if (qGray(image.pixel(x, y)) > 128 && qAlpha(image.pixel(x, y)) > 128)
                return true;
    return false;
}

} // namespace

TEST(SplashScreen, LeavesByTheDayAndIsReleasedASecondAfterItWent)
{
    const struct {
        QDate day;
        SplashExit exit;
        qint64 exitMs; // from the start to the page's removal
    } cases[] = {
        {QDate(2026, 12, 13), SplashExit::Doors, 2000},
        {QDate(2026, 12, 14), SplashExit::Fade, 900},
    };
    for (const auto &c : cases) {
        UiFixture ui(UIUserInterfaceIdiom::Phone);
        ui.window->setRootViewController(std::make_shared<ViewController>());
        ui.window->makeKeyAndVisible();
        ManualClock &clock = ui.clock.clock();
        clock.setToday(c.day);
        Owner owner;
        auto splash = std::make_shared<SplashViewController>();
        const qint64 start = clock.nowMs();
        splash->setDataWindow(ui.window.get(), QStringLiteral("icon_200.png"), QStringLiteral("Tidewren"), &owner, false);
        EXPECT_EQ(splash->openType(), c.exit);
        EXPECT_EQ(splash->applicationLabel()->text(), QStringLiteral("Tidewren"));
        EXPECT_EQ(splash->view()->superview(), ui.window.get());
        if (c.exit == SplashExit::Doors) {
            // The halves hold the page as it was; the page itself is already invisible.
            ASSERT_TRUE(splash->leftDoor() && splash->rightDoor());
            EXPECT_TRUE(showsText(splash->leftDoor()->image().uprightImage()));
            EXPECT_TRUE(showsText(splash->rightDoor()->image().uprightImage()));
            EXPECT_EQ(splash->view()->alpha(), 0.0f);
        } else {
            EXPECT_FALSE(splash->leftDoor());
        }
        while (splash->view()->superview() && clock.nowMs() - start < 10000)
            clock.advance(1);
        const qint64 gone = clock.nowMs();
        EXPECT_EQ(gone - start, c.exitMs);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(splash->leftDoor());
        EXPECT_EQ(owner.released, 0);
        clock.advance(999);
        EXPECT_EQ(owner.released, 0);
        clock.advance(1);
        EXPECT_EQ(owner.released, 1);
        clock.advance(5000);
        EXPECT_EQ(owner.released, 1);
    }
}

TEST(SplashScreen, CaptureModeNeverLeaves)
{
    UiFixture ui(UIUserInterfaceIdiom::Phone);
    ui.window->setRootViewController(std::make_shared<ViewController>());
    ui.window->makeKeyAndVisible();
    Owner owner;
    auto splash = std::make_shared<SplashViewController>();
    splash->setDataWindow(ui.window.get(), QStringLiteral("icon_200.png"), QStringLiteral("Tidewren"), &owner, true);
    ui.clock->advance(60000);
    EXPECT_EQ(splash->view()->superview(), ui.window.get());
    EXPECT_EQ(splash->view()->alpha(), 1.0f);
    EXPECT_EQ(owner.released, 0);
}

// On the phone the splash stands above the home screen until its exit ends,
// the doors' (odd days) or the fade's (even days); the pad has none.
TEST(SplashScreen, ThePhoneOpensWithItThePadWithout)
{
    const struct {
        UIUserInterfaceIdiom idiom;
        QDate day;
        qint64 exitMs;
    } cases[] = {
        {UIUserInterfaceIdiom::Phone, QDate(2026, 12, 13), 2000},
        {UIUserInterfaceIdiom::Phone, QDate(2026, 12, 14), 900},
        {UIUserInterfaceIdiom::Pad, QDate(2026, 12, 13), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.day.toString(Qt::ISODate).toStdString());
        ScopedManualClock clock;
        clock->setToday(c.day);
        Device::setIdiom(c.idiom);
        UserDefaults defaults(QDir(tidewrenHome()).filePath(QStringLiteral("splash.plist")));
        auto delegate = std::make_unique<TidewrenAppDelegate>(
            std::make_shared<RootViewController>(std::make_shared<PrintViewController>(std::make_shared<IdleEngine>(), &defaults),
                                                 defaults),
            defaults);
        delegate->didFinishLaunching();
        if (c.idiom == UIUserInterfaceIdiom::Pad) {
            EXPECT_FALSE(delegate->splashViewController());
        } else {
            const auto splash = delegate->splashViewController();
            ASSERT_TRUE(splash);
            EXPECT_EQ(splash->openType(), splashExitFor(c.day));
            EXPECT_EQ(splash->view()->superview(), delegate->window());
            // Above the home screen (the doors stand above it in turn).
            const auto subviews = delegate->window()->subviews();
            EXPECT_GT(subviews.indexOf(splash->view()), subviews.indexOf(delegate->navigationController()->view()));
            EXPECT_FALSE(splash->view()->isUserInteractionEnabled());
            clock->advance(c.exitMs - 1);
            EXPECT_TRUE(splash->view()->superview());
            clock->advance(1 + 1000);
            EXPECT_FALSE(delegate->splashViewController());
        }
        delegate.reset();
        Device::setIdiom(UIUserInterfaceIdiom::Pad);
    }
}

#include "SplashScreenTest.moc"
