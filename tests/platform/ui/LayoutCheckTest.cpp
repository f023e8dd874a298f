// The layout check on small fixture screens: each fault it must name, and
// screens that read well, where it must find nothing.
#include "UiTestSupport.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutCheck.h"
#include "platform/ui/Panel.h"
#include "platform/ui/ScrollView.h"

#include <gtest/gtest.h>

namespace tw::test {
namespace {

// Builds small view trees by hand, runs checkLayout over the window that holds them and compares
// the findings with a fixed expectation. The two helpers below add a label or a button to a given
// view and return it, so that a case can mark it further. The first test fills its screen before
// the window is up, while the tool bar test settles the window first, because its views are placed
// by the content's height. The test between them puts a button and a bar straight on the window,
// with no controller.
Label *label(View *on, CGRect frame, const QString &text, float size = 17)
{
    auto *l = new Label(frame);
    l->setText(text);
    l->setFont(UIFont::systemFontOfSize(size));
    on->addSubview(l);
    return l;
}

// The title is also the text by which a finding names the button, so buttons that share a case get
// different titles.
Button *button(View *on, CGRect frame, const QString &title)
{
    auto *b = new Button(UIButtonType::RoundedRect, frame);
    b->setTitle(title, UIControlStateNormal);
    on->addSubview(b);
    return b;
}

// A screen under a navigation bar titled title (none when empty), its view filled by fill.
ViewControllerPtr screen(const QString &title, const std::function<void(View *)> &fill)
{
    // The title is set and the view filled before the navigation controller exists, so fill must
    // not count on a bar being there. Frames given in fill are in the content view's own
    // coordinates, not the window's.
    auto content = std::make_shared<ViewController>();
    content->setTitle(title);
    fill(content->view());
    return std::make_shared<NavigationController>(content);
}

TEST(LayoutCheck, NamesEachFaultOfTheFixtureScreens)
{
    struct Case {
        const char *name;
        QString title;
        std::function<void(View *)> fill;
        // Compared as a whole list, so order and number count too: an extra finding fails the case
        // just as a missing one does.
        QStringList expected; // "KIND TEXT" of each finding
    };
    const Case cases[] = {
        {"fits",
         "Settings",
         [](View *v) {
             label(v, CGRectMake(10, 10, 200, 24), "Paper Size");
             button(v, CGRectMake(10, 50, 120, 44), "Print");
             button(v, CGRectMake(140, 50, 120, 44), "Cancel");
         },
         {}},
        {"clipped label",
         "Settings",
         [](View *v) { label(v, CGRectMake(10, 10, 40, 24), "Color Frame 3 Mat ON"); },
         {"does-not-fit Color Frame 3 Mat ON"}},
        {"descenders cut",
         "Settings",
         [](View *v) { label(v, CGRectMake(10, 10, 200, 8), "Typography"); },
         {"does-not-fit Typography"}},
        {"overlapping buttons",
         "Settings",
         [](View *v) {
             // Print covers x 10 to 130 and y 50 to 94, Cancel x 100 to 220 and y 60 to 104, so
             // they share x 100 to 130 and y 60 to 94. One finding is expected for the pair, under
             // the button added later.
             button(v, CGRectMake(10, 50, 120, 44), "Print");
             button(v, CGRectMake(100, 60, 120, 44), "Cancel");
         },
         {"overlaps Cancel"}},
        {"a badge meant to cover",
         "Settings",
         [](View *v) {
             button(v, CGRectMake(10, 50, 120, 44), "Print");
             // The badge shares x 100 to 130 and y 50 to 60 with the button. Without the mark this
             // would be an overlap like the one in the case above.
             setMeantToCover(label(v, CGRectMake(100, 40, 30, 20), "IP", 12));
         },
         {}},
        {"a button over what lies in a sibling",
         "Settings",
         [](View *v) {
             auto *box = new View(CGRectMake(0, 40, 320, 80));
             v->addSubview(box);
             // The box starts at y 40, so this button lies at y 50 to 94 in the screen's view and
             // meets Web at x 100 to 130, y 60 to 94. The two have different parents, so comparing
             // siblings' own frames alone would not show which button is covered.
             button(box, CGRectMake(10, 10, 120, 44), "Setup Manual");
             button(v, CGRectMake(100, 60, 60, 60), "Web");
         },
         {"overlaps Web"}},
        {"an alert's cover, with a button in it",
         "Settings",
         [](View *v) {
             button(v, CGRectMake(10, 50, 120, 44), "Print");
             // OK lands on x 100 to 220, y 60 to 104, over part of Print, yet nothing is expected.
             // What differs from the case above is that the button sits in a TouchSink and not in
             // a plain View.
             auto *cover = new TouchSink(CGRectMake(0, 40, 320, 80));
             v->addSubview(cover);
             button(cover, CGRectMake(100, 20, 120, 44), "OK");
         },
         {}},
        {"a button clipped away by its box",
         "Settings",
         [](View *v) {
             button(v, CGRectMake(10, 50, 120, 44), "Print");
             auto *box = new View(CGRectMake(200, 40, 100, 80));
             v->addSubview(box);
             // In the screen's view this is x 110 to 190, wholly left of the box, which starts at
             // 200. It would also meet Print at x 110 to 130, but only the outside finding is
             // expected, since a button clipped away covers nothing.
             button(box, CGRectMake(-90, 10, 80, 44), "Hidden");
         },
         {"outside Hidden"}},
        {"off the window", "Settings", [](View *v) { button(v, CGRectMake(280, 50, 120, 44), "Print"); }, {"outside Print"}},
        {"too small to read",
         "Settings",
         [](View *v) { label(v, CGRectMake(10, 10, 200, 24), "Fine print", 7); },
         {"too-small Fine print"}},
        {"no title", "", [](View *v) { button(v, CGRectMake(10, 50, 120, 44), "Print"); }, {"no-title "}},
        {"untitled on purpose",
         "",
         [](View *v) {
             setMeantUntitled(v);
             button(v, CGRectMake(10, 50, 120, 44), "Print");
         },
         {}},
    };
    for (const Case &c : cases) {
        // A fresh fixture for each case keeps views and controllers of one screen out of the next
        // one's findings.
        UiFixture f(UIUserInterfaceIdiom::Phone);
        f.window->setRootViewController(screen(c.title, c.fill));
        f.window->makeKeyAndVisible();
        f.settle();
        QStringList found;
        QStringList lines;
        for (const LayoutFinding &finding : checkLayout(f.window.get())) {
            // An empty text still leaves the space after the kind, which is why the untitled case
            // expects "no-title " with a trailing blank.
            found << nameOfKind(finding.kind) + " " + finding.text;
            lines << describe(finding);
        }
        // EXPECT and not ASSERT, so the remaining cases still run after a mismatch. The full
        // descriptions go only into the failure message.
        EXPECT_EQ(found, c.expected) << c.name << "\n" << lines.join("\n").toStdString();
    }
}

TEST(LayoutCheck, FindsAControlDrawnUnderABar)
{
    UiFixture f(UIUserInterfaceIdiom::Phone);
    f.window->makeKeyAndVisible();
    button(f.window.get(), CGRectMake(10, 30, 120, 44), "Print");
    // Added after the button, so the bar is drawn over it: the bar takes y 20 to 64 and the button
    // y 30 to 74, which hides y 30 to 64. The finding must be under-bar, not a plain overlap.
    f.window->addSubview(new Toolbar(CGRectMake(0, 20, 320, 44)));
    const QList<LayoutFinding> findings = checkLayout(f.window.get());
    // ASSERT stops the test here on a wrong count, since reading findings[0] of an empty list
    // would be invalid.
    ASSERT_EQ(findings.size(), 1);
    EXPECT_EQ(findings[0].kind, LayoutFinding::Kind::UnderBar);
    EXPECT_EQ(findings[0].path, "Window/Button");
    EXPECT_EQ(findings[0].detail, "Window/Toolbar");
}

// A screen in a navigation screen with its tool bar shown, at the height
// given (the content's own when 0), its view holding what fill puts there.
// A view of the screen reaching past the content's foot lies under the tool
// bar, where the content cuts it off: named once, as the outermost such view.
TEST(LayoutCheck, FindsAScreenReachingUnderTheToolBar)
{
    struct Case {
        const char *name;
        float height;
        std::function<void(View *)> fill;
        QStringList expected; // "KIND PATH DETAIL" of each finding
    };
    const auto footBand = [](View *v) {
        // The band hangs on the foot of the view as it is when this runs. With a height of 416 it
        // takes y 356 to 416, and both it and the view end at the same foot, yet only one finding
        // is expected.
        auto *band = new View(CGRectMake(0, v->bounds().size.height - 60, 320, 60));
        band->setBackgroundColor(Qt::darkGray);
        v->addSubview(band);
    };
    const Case cases[] = {
        {"laid out at the content's height", 0, footBand, {}},
        {"laid out before the bar came", 416, footBand, {"under-bar Window/View[0]/View/View Window/View[0]/Toolbar"}},
        {"content scrolled past the foot",
         0,
         [](View *v) {
             // The scroller itself ends at the content's foot and only what it scrolls is longer,
             // 900 points high. Such content can be scrolled into sight, so it must not count as
             // lying under the bar.
             auto *scroller = new ScrollView(v->bounds());
             scroller->setContentSize(CGSizeMake(320, 900));
             scroller->addSubview(new View(CGRectMake(0, 0, 320, 900)));
             v->addSubview(scroller);
         },
         {}},
    };
    for (const Case &c : cases) {
        UiFixture f(UIUserInterfaceIdiom::Phone);
        auto content = std::make_shared<ViewController>();
        content->setTitle(QStringLiteral("Print Settings"));
        auto nav = std::make_shared<NavigationController>(content);
        nav->setToolbarHidden(false);
        f.window->setRootViewController(nav);
        f.window->makeKeyAndVisible();
        f.settle();
        View *screenView = content->view();
        // Comes before fill, because footBand reads the view's bounds to place its band. With 0
        // the view keeps the height it got with the tool bar already shown.
        if (c.height > 0)
            screenView->setFrame(CGRectMake(0, 0, 320, c.height));
        c.fill(screenView);
        screenView->show();
        QStringList found;
        for (const LayoutFinding &finding : checkLayout(f.window.get()))
            found << nameOfKind(finding.kind) + " " + finding.path + " " + finding.detail;
        EXPECT_EQ(found, c.expected) << c.name;
    }
}

} // namespace
} // namespace tw::test
