// The life-cycle calls of push, pop, present, dismiss and rotate, in the
// platform's order: one table of sequences.
#include "UiTestSupport.h"

#include <gtest/gtest.h>

namespace tw::test {
namespace {

// Drives view controllers through pushes, pops, modal screens and turns, and compares the calls
// they log with the expected sequence. Each table row runs as its own test: a fixture and four
// recording screens are made, the setup runs and settles, the log is cleared, and then the action
// is recorded. The screens write to the fixture's one shared log, so calls of different screens
// can be checked against each other. This struct hands the fixture and screens to the row's
// functions; it holds the fixture by reference and must not outlive it. A last test checks view
// loading without a window.
struct Screens {
    UiFixture &f;
    std::shared_ptr<NavigationController> nav;
    std::shared_ptr<RecordingController> a, b, c, modal;
};

// Setup may be null when the first screen alone is enough. A null action means that the first
// showing itself is what gets checked, with no "tick" in the log.
struct Case {
    const char *name;
    UIUserInterfaceIdiom idiom;
    std::function<void(Screens &)> setup; // not recorded
    std::function<void(Screens &)> action; // recorded; "tick" marks the clock run past the transition
    QStringList expected;
};

// Serves both as a setup and as the action of the push without animation.
void pushB(Screens &s) { s.nav->pushViewController(s.b, false); }
void presentModal(Screens &s, UIModalPresentationStyle style)
{
    // Set before presenting, since the style decides whether the presenter gets disappear calls: a
    // form sheet on the pad leaves A alone, while on the phone it acts as full screen.
    s.modal->setModalPresentationStyle(style);
    s.nav->topViewController()->presentViewController(s.modal, true);
}

// Where "tick" stands tells when a transition ends. In the animated push A.viewDidDisappear and
// B.viewDidAppear follow it; without animation they come before it. viewDidLoad shows up only
// where a screen is first used in the action, so the pop rows, whose setup loaded the screens,
// have none.
const Case kCases[] = {
    {"first show", UIUserInterfaceIdiom::Pad, nullptr, nullptr, {"A.viewDidLoad", "A.viewWillAppear", "A.viewDidAppear"}},
    {"push animated",
     UIUserInterfaceIdiom::Pad,
     nullptr,
     [](Screens &s) { s.nav->pushViewController(s.b, true); },
     {"B.viewDidLoad", "A.viewWillDisappear", "B.viewWillAppear", "tick", "A.viewDidDisappear", "B.viewDidAppear"}},
    {"push not animated",
     UIUserInterfaceIdiom::Phone,
     nullptr,
     pushB,
     {"B.viewDidLoad", "A.viewWillDisappear", "B.viewWillAppear", "A.viewDidDisappear", "B.viewDidAppear", "tick"}},
    {"pop animated",
     UIUserInterfaceIdiom::Pad,
     pushB,
     [](Screens &s) { s.nav->popViewControllerAnimated(true); },
     {"B.viewWillDisappear", "A.viewWillAppear", "tick", "B.viewDidDisappear", "A.viewDidAppear"}},
    {"pop to root skips the middle screen",
     UIUserInterfaceIdiom::Pad,
     [](Screens &s) {
         // Puts B between A and C. The pop to the root then expects calls for C and A only, as B
         // was not on show.
         pushB(s);
         s.nav->pushViewController(s.c, false);
     },
     [](Screens &s) { s.nav->popToRootViewControllerAnimated(false); },
     {"C.viewWillDisappear", "A.viewWillAppear", "C.viewDidDisappear", "A.viewDidAppear", "tick"}},
    {"present full screen on phone",
     UIUserInterfaceIdiom::Phone,
     nullptr,
     [](Screens &s) { presentModal(s, UIModalPresentationStyle::FormSheet); },
     {"M.viewDidLoad", "A.viewWillDisappear", "M.viewWillAppear", "tick", "A.viewDidDisappear", "M.viewDidAppear"}},
    {"dismiss full screen",
     UIUserInterfaceIdiom::Pad,
     [](Screens &s) { presentModal(s, UIModalPresentationStyle::FullScreen); },
     [](Screens &s) { s.modal->dismissModalViewControllerAnimated(true); },
     {"M.viewWillDisappear", "A.viewWillAppear", "tick", "M.viewDidDisappear", "A.viewDidAppear"}},
    {"form sheet on pad leaves the presenter",
     UIUserInterfaceIdiom::Pad,
     nullptr,
     [](Screens &s) { presentModal(s, UIModalPresentationStyle::FormSheet); },
     {"M.viewDidLoad", "M.viewWillAppear", "tick", "M.viewDidAppear"}},
    {"dismiss form sheet",
     UIUserInterfaceIdiom::Pad,
     [](Screens &s) { presentModal(s, UIModalPresentationStyle::FormSheet); },
     [](Screens &s) { s.nav->dismissModalViewControllerAnimated(false); },
     {"M.viewWillDisappear", "M.viewDidDisappear", "tick"}},
    {"rotate",
     UIUserInterfaceIdiom::Pad,
     [](Screens &s) { s.a->allowLandscape = true; },
     [](Screens &s) { s.f.window->setInterfaceOrientation(UIInterfaceOrientation::LandscapeLeft); },
     {"A.willRotate 3", "A.willAnimateRotation 3", "A.didRotate 1", "tick"}},
    {"rotation refused by the top screen",
     UIUserInterfaceIdiom::Pad,
     pushB,
     [](Screens &s) { s.f.window->setInterfaceOrientation(UIInterfaceOrientation::LandscapeLeft); },
     {"tick"}},
    {"rotate reaches a presented screen",
     UIUserInterfaceIdiom::Pad,
     [](Screens &s) {
         // Both screens must take part in the turn, so both allow it. The row above shows that a
         // top screen without this flag leaves just the "tick".
         s.a->allowLandscape = s.modal->allowLandscape = true;
         presentModal(s, UIModalPresentationStyle::FormSheet);
     },
     [](Screens &s) { s.f.window->setInterfaceOrientation(UIInterfaceOrientation::LandscapeRight); },
     {"A.willRotate 4", "M.willRotate 4", "A.willAnimateRotation 4", "M.willAnimateRotation 4", "A.didRotate 1", "M.didRotate 1",
      "tick"}},
};

class Lifecycle : public ::testing::TestWithParam<Case> {};

TEST_P(Lifecycle, CallsComeInThePlatformOrder)
{
    const Case &c = GetParam();
    UiFixture f(c.idiom);
    // The navigation controller starts as null because it needs s.a as its root and is made on the
    // next line. The letters become the prefixes in the log, with M for the modal screen.
    Screens s{f, nullptr, f.screen("A"), f.screen("B"), f.screen("C"), f.screen("M")};
    s.nav = std::make_shared<NavigationController>(s.a);
    f.window->setRootViewController(s.nav);
    if (c.action) {
        f.window->makeKeyAndVisible();
        if (c.setup)
            c.setup(s);
        // Lets the setup's transition finish before the log is cleared. The modal setups are
        // animated, so M.viewDidAppear would otherwise land among the recorded calls.
        f.settle();
        f.log.clear();
        c.action(s);
        // Written after the action returns and before the clock runs on, which separates calls
        // made at once from those made at the transition's end.
        f.log << "tick";
        f.settle();
    } else {
        f.window->makeKeyAndVisible();
    }
    EXPECT_EQ(f.log, c.expected) << c.name;
}

// GoogleTest takes only letters, digits and underscores in these names, and they must be unique,
// so two rows must not differ by punctuation alone. "push not animated" becomes push_not_animated.
INSTANTIATE_TEST_SUITE_P(Sequences, Lifecycle, ::testing::ValuesIn(kCases), [](const auto &info) {
    std::string name = info.param.name;
    for (char &ch : name)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
});

TEST(LifecycleView, IsLoadedOnceOnFirstUse)
{
    UiFixture f(UIUserInterfaceIdiom::Pad);
    auto a = f.screen("A");
    // Asked before the first call of view(), which is what loads the view.
    EXPECT_FALSE(a->isViewLoaded());
    View *view = a->view();
    EXPECT_EQ(a->view(), view);
    // A single entry after two calls of view() shows that the second one did not load again.
    EXPECT_EQ(f.log, QStringList{"A.viewDidLoad"});
    EXPECT_EQ(view->viewController(), a.get());
}

} // namespace
} // namespace tw::test
