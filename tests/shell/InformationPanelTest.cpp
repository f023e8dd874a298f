// The information panel's touches and the information page's drawn button,
// driven by real presses, moves and releases: where the finger is let go
// decides whether the panel posts its notification or the button acts;
// and the panel on the home menu, which leads to the maker's web site.
#include "platform/core/LocalizedStrings.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "shell/InformationView.h"
#include "shell/QPInformationViews.h"
#include "shell/ShellKeys.h"
#include "ShellTestSupport.h"
#include "support/ClickDriver.h"

#include <gtest/gtest.h>

using namespace tw;
using namespace tw::test;

namespace {

// A plain screen holding the panel and the button.
class PanelScreen : public ViewController {
public:
    InformationView *panel = nullptr;
    QPButton *button = nullptr;
    int pressed = 0;

protected:
    void loadView() override
    {
        auto *root = new View(Device::applicationFrame());
        root->setBackgroundColor(Qt::darkGray);
        panel = new InformationView(CGRectMake(20, 100, 200, 160), new ImageView(UIImage()));
        panel->setAccessibleName(QStringLiteral("Panel"));
        root->addSubview(panel);
        button = new QPButton(CGRectMake(20, 300, 200, 50), QStringLiteral("Get latest info"));
        button->setAction(this, [this] { ++pressed; });
        root->addSubview(button);
        setView(root);
    }
};

struct Gesture {
    const char *name;
    QPoint by; // where the finger is let go, from where it came down
    bool acts; // the panel posts / the button acts
};

class InformationPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        screen = std::make_shared<PanelScreen>();
        ui.window->setRootViewController(screen);
        ui.window->makeKeyAndVisible();
        ui.settle();
    }
    UiFixture ui{UIUserInterfaceIdiom::Phone};
    std::shared_ptr<PanelScreen> screen;
    ClickDriver person{&ui.clock.clock()};
};

} // namespace

// The spot's square is 64 points around the touch-down; the finger may
// stray 32 points beyond it (64 from the touch-down) and still count.
TEST_F(InformationPanel, LettingGoNearTheTouchDownPostsTheNotification)
{
    int posted = 0;
    auto token =
        NotificationCenter::defaultCenter().addObserver(TidewrenOpenURLNotification, [&](const Notification &) { ++posted; });
    const Gesture gestures[] = {
        {"tap", {0, 0}, true},
        {"small slide", {20, -10}, true},
        {"to the edge of the larger square", {60, 60}, true},
        {"past it sideways", {70, 0}, false},
        {"past it upwards, out of the panel", {0, -70}, false},
    };
    for (const Gesture &g : gestures) {
        SCOPED_TRACE(g.name);
        const int before = posted;
        ASSERT_TRUE(person.drag(person.spotOf(screen->panel), g.by));
        person.settle();
        EXPECT_EQ(posted - before, g.acts ? 1 : 0);
        EXPECT_FALSE(screen->panel->isTouchShown());
    }
}

// Leaving the button while pressed cancels the press.
TEST_F(InformationPanel, TheDrawnButtonActsOnlyWhenLetGoOnIt)
{
    const Gesture gestures[] = {
        {"tap", {0, 0}, true},
        {"slide within", {60, 10}, true},
        {"slide off", {0, 60}, false},
    };
    for (const Gesture &g : gestures) {
        SCOPED_TRACE(g.name);
        const int before = screen->pressed;
        ASSERT_TRUE(person.drag(person.spotOf(screen->button), g.by));
        person.settle();
        EXPECT_EQ(screen->pressed - before, g.acts ? 1 : 0);
        EXPECT_FALSE(screen->button->isPressed());
    }
}

class HomeInformationPanel : public ::testing::TestWithParam<UIUserInterfaceIdiom> {};

TEST_P(HomeInformationPanel, TouchingTheMakersLogoOffersItsWebSite)
{
    HomeScreens home(GetParam(), QStringLiteral("panel-%1.plist").arg(int(GetParam())));
    ClickDriver person(&home.ui->clock.clock());
    QList<QUrl> opened;
    Application::sharedApplication().setURLOpener([&](const QUrl &url) {
        opened.append(url);
        return true;
    });
    ASSERT_TRUE(person.tap(QStringLiteral("Quillmere")));
    ASSERT_TRUE(person.untilSees(localizedString(QStringLiteral("Connect to web site."))));
    ASSERT_TRUE(person.tap(QStringLiteral("OK")));
    EXPECT_EQ(opened, QList<QUrl>{QUrl(localizedString(QStringLiteral("Maker web site URL")))});
    Application::sharedApplication().setURLOpener(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Idioms, HomeInformationPanel, ::testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         [](const auto &info) { return info.param == UIUserInterfaceIdiom::Pad ? "Pad" : "Phone"; });
