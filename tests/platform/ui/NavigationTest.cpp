// Navigation: the pop hook sees the pop before it happens, bar buttons
// follow their items; modal sheets and popovers.
#include "UiTestSupport.h"

#include "platform/ui/ModalPresentation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutCheck.h"
#include "platform/ui/Popover.h"

#include <QAbstractButton>
#include <QPointer>
#include <gtest/gtest.h>

namespace tw::test {
namespace {

// Records what the stack looked like when the hook was asked.
class HookedNavigation : public NavigationController {
public:
    using NavigationController::NavigationController;
    bool allow = true;
    QStringList seen;
    QStringList *log = nullptr;

protected:
    bool shouldPopItem(NavigationItem &item) override
    {
        seen << QStringLiteral("%1 of %2").arg(item.title()).arg(viewControllers().size());
        if (log)
            log->append("hook " + item.title());
        return allow;
    }
};

struct NavFixture : UiFixture {
    NavFixture() : UiFixture(UIUserInterfaceIdiom::Pad)
    {
        nav = std::make_shared<HookedNavigation>(a);
        nav->log = &log;
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        nav->pushViewController(b, false);
        settle();
        log.clear();
    }
    std::shared_ptr<RecordingController> a = screen("A"), b = screen("B");
    std::shared_ptr<HookedNavigation> nav;
};

// The title runs under no button, and the layout check finds nothing in the window.
void expectTitleClearOfTheItems(NavigationBar &bar, const Label &title, QWidget *window, const std::string &name)
{
    for (const QAbstractButton *button : bar.findChildren<QAbstractButton *>()) {
        if (button->isVisible()) {
            EXPECT_FALSE(button->geometry().intersects(title.geometry())) << name;
        }
    }
    QStringList findings;
    for (const LayoutFinding &finding : checkLayout(window))
        findings << describe(finding);
    EXPECT_TRUE(findings.isEmpty()) << name << findings.join("\n").toStdString();
}

TEST(Navigation, PopHookRunsBeforeThePopFromCodeAndFromTheBackButton)
{
    NavFixture f;
    f.nav->popViewControllerAnimated(false);
    EXPECT_EQ(f.nav->seen, QStringList{"B of 2"});
    ASSERT_GE(f.log.size(), 2);
    EXPECT_EQ(f.log[0], "hook B");
    EXPECT_EQ(f.log[1], "B.viewWillDisappear");

    f.nav->pushViewController(f.b, false);
    f.nav->seen.clear();
    QAbstractButton *back = f.nav->navigationBar()->backButton();
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->text().contains("A"));
    QTest::mouseClick(back, Qt::LeftButton);
    f.settle();
    EXPECT_EQ(f.nav->seen, QStringList{"B of 2"});
    EXPECT_EQ(f.nav->viewControllers().size(), 1);
}

TEST(Navigation, RefusedPopKeepsTheStack)
{
    NavFixture f;
    f.nav->allow = false;
    EXPECT_EQ(f.nav->popViewControllerAnimated(true), nullptr);
    EXPECT_TRUE(f.nav->popToRootViewControllerAnimated(false).isEmpty());
    f.settle();
    EXPECT_EQ(f.nav->viewControllers().size(), 2);
    EXPECT_EQ(f.log, (QStringList{"hook B", "hook B"}));
}

TEST(Navigation, BarButtonsFollowTheirItems)
{
    NavFixture f;
    int taps = 0;
    auto save = std::make_shared<BarButtonItem>(QStringLiteral("Save"), UIBarButtonItemStyle::Done, [&] { ++taps; });
    f.b->navigationItem().setRightBarButtonItem(save);
    QAbstractButton *button = f.nav->navigationBar()->buttonForItem(save.get());
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(taps, 1);

    save->setEnabled(false);
    button = f.nav->navigationBar()->buttonForItem(save.get());
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    save->trigger();
    EXPECT_EQ(taps, 1);

    save->setEnabled(true);
    EXPECT_TRUE(f.nav->navigationBar()->buttonForItem(save.get())->isEnabled());
    f.b->navigationItem().setTitle("Settings");
    EXPECT_EQ(f.nav->navigationBar()->titleText(), "Settings");
}

// The title takes the room between the bar's left and right items: centred
// in the bar where it fits there whole, else shifted into all of that room,
// where it shrinks before it is cut. On the phone's narrow bar too.
TEST(Navigation, TitleTakesTheRoomBetweenTheBarItems)
{
    enum class Place { Centred, Shifted };
    struct Case {
        QString title, back, right;
        Place place;
    };
    const Case cases[] = {
        {"Album", "", "", Place::Centred},
        {"Supplies", "Back", "", Place::Centred},
        {"Album", "", "Print Settings", Place::Shifted},
        {"192.168.1.20 (Default)", "Printers", "", Place::Shifted},
        {"<Add Printer>", "Printers", "Done", Place::Shifted},
        {"A printer name far too long to stand in the bar whole", "Printers", "Done", Place::Shifted},
    };
    for (const Case &c : cases) {
        UiFixture f(UIUserInterfaceIdiom::Phone);
        auto below = f.screen(c.back);
        auto top = f.screen(c.title);
        if (!c.right.isEmpty())
            top->navigationItem().setRightBarButtonItem(
                std::make_shared<BarButtonItem>(c.right, UIBarButtonItemStyle::Done, nullptr));
        auto nav = std::make_shared<NavigationController>(c.back.isEmpty() ? top : below);
        f.window->setRootViewController(nav);
        f.window->makeKeyAndVisible();
        if (!c.back.isEmpty())
            nav->pushViewController(top, false);
        f.settle();
        NavigationBar *bar = nav->navigationBar();
        const auto *title = bar->findChild<Label *>();
        ASSERT_NE(title, nullptr);
        const std::string name = c.title.toStdString();
        EXPECT_EQ(bar->titleText(), c.title) << name;
        const int middle = title->x() + title->width() / 2;
        EXPECT_EQ(std::abs(middle - bar->width() / 2) <= 1, c.place == Place::Centred) << name;
        // Only a title too long even at the least size is cut, with an ellipsis where it is cut.
        EXPECT_EQ(title->text() != c.title, c.title.size() > 40) << name;
        expectTitleClearOfTheItems(*bar, *title, f.window.get(), name);
    }
}

// Where the back button's title and the right item leave the title too
// little room (to fit, or less than a few letters' width), the back button
// takes the short title "Back"; where that is not enough, the title is cut short with an ellipsis rather than given no
// width, and a right item that leaves no room at all is cut short itself.
// The title never runs under a button, and the layout check finds nothing.
TEST(Navigation, ABackTitleShortensBeforeTheTitleIsCut)
{
    enum class Cut { None, Title, RightItem };
    struct Case {
        QString title, back, right, backShown;
        Cut cut;
    };
    const QString longBack = "Photos for the Calendar";
    const QString longRight = "Print Settings and Layout";
    const Case cases[] = {
        {"Calendar", longBack, "", longBack, Cut::None},
        {"Calendar", longBack, "Print Settings", "Back", Cut::None},
        {"Calendar", "Photos", "Print Settings", "Photos", Cut::None},
        {"Calendar", "Photos", longRight, "Back", Cut::RightItem},
        {"Map.pdf", "Documents", "Print Settings", "Back", Cut::None}, // fits beside it, in too little room
        {"Calendar of the Whole Year 2027", longBack, "Print Settings", "Back", Cut::Title},
        {"Calendar", "", "Print Settings", "Back", Cut::None}, // a screen below with no title
    };
    for (const Case &c : cases) {
        UiFixture f(UIUserInterfaceIdiom::Phone);
        auto below = f.screen(c.back);
        auto top = f.screen(c.title);
        auto right = std::make_shared<BarButtonItem>(c.right, UIBarButtonItemStyle::Done, nullptr);
        if (!c.right.isEmpty())
            top->navigationItem().setRightBarButtonItem(right);
        auto nav = std::make_shared<NavigationController>(below);
        f.window->setRootViewController(nav);
        f.window->makeKeyAndVisible();
        nav->pushViewController(top, false);
        f.settle();
        const std::string name = (c.title + " / " + c.back + " / " + c.right).toStdString();
        NavigationBar *bar = nav->navigationBar();
        ASSERT_NE(bar->backButton(), nullptr) << name;
        EXPECT_EQ(bar->backButton()->text(), QStringLiteral("\u2039 ") + c.backShown) << name;
        const auto *title = bar->findChild<Label *>();
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(bar->titleText(), c.title) << name;
        const QString shown = title->text();
        if (c.cut == Cut::Title) {
            EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << name << ": " << shown.toStdString();
            EXPECT_TRUE(c.title.startsWith(shown.chopped(1).trimmed())) << name;
            EXPECT_GT(shown.size(), 2) << name;
        } else {
            EXPECT_EQ(shown, c.title) << name;
        }
        if (const QAbstractButton *button = bar->buttonForItem(right.get())) {
            EXPECT_EQ(button->text().endsWith(QChar(0x2026)), c.cut == Cut::RightItem) << name;
            EXPECT_EQ(button->text() == c.right, c.cut != Cut::RightItem) << name;
        }
        expectTitleClearOfTheItems(*bar, *title, f.window.get(), name);
    }
}

// A right item that grows takes its room from the title.
TEST(Navigation, TitleMakesRoomForAnItemThatGrows)
{
    UiFixture f(UIUserInterfaceIdiom::Phone);
    auto top = f.screen("Print Settings");
    auto item = std::make_shared<BarButtonItem>("Print", UIBarButtonItemStyle::Done, nullptr);
    top->navigationItem().setRightBarButtonItem(item);
    auto nav = std::make_shared<NavigationController>(top);
    f.window->setRootViewController(nav);
    f.window->makeKeyAndVisible();
    f.settle();
    NavigationBar *bar = nav->navigationBar();
    item->setTitle("Print All Pages");
    const auto *title = bar->findChild<Label *>();
    const QAbstractButton *button = bar->buttonForItem(item.get());
    ASSERT_TRUE(title && button);
    EXPECT_LE(title->geometry().right(), button->geometry().left());
    EXPECT_TRUE(checkLayout(f.window.get()).isEmpty());
}

// A bar shows an item's custom view at its frame's size without owning it:
// the view outlives the bar and the navigation screen, and goes with its item.
TEST(Navigation, ACustomViewLivesAsLongAsItsItem)
{
    auto *custom = new View(CGRectMake(0, 0, 70, 30));
    auto *button = new Button(UIButtonType::Custom, CGRectMake(0, 0, 30, 30));
    custom->addSubview(button);
    const QPointer<View> view(custom);
    auto item = std::make_shared<BarButtonItem>(custom);
    {
        NavFixture f;
        f.b->navigationItem().setRightBarButtonItem(item);
        EXPECT_EQ(view->parentWidget(), f.nav->navigationBar());
        EXPECT_TRUE(view->isVisible());
        EXPECT_EQ(view->size(), QSize(70, 30)); // the bar gives it its frame's size
        f.b->navigationItem().setRightBarButtonItem(nullptr);
        ASSERT_TRUE(view);
        EXPECT_FALSE(view->isVisible());
        f.b->navigationItem().setRightBarButtonItem(item);
        EXPECT_TRUE(view->isVisible());
    }
    ASSERT_TRUE(view);
    EXPECT_EQ(view->parentWidget(), nullptr);
    button->setEnabled(false); // what a screen does to its own buttons after the bar went
    item.reset();
    EXPECT_FALSE(view);
}

TEST(Navigation, BackButtonTakesTheBackItemTitleAndHides)
{
    NavFixture f;
    f.a->navigationItem().setBackBarButtonItem(
        std::make_shared<BarButtonItem>(QStringLiteral("Main"), UIBarButtonItemStyle::Bordered, nullptr));
    f.nav->updateBars();
    EXPECT_TRUE(f.nav->navigationBar()->backButton()->text().contains("Main"));
    f.b->navigationItem().setHidesBackButton(true);
    EXPECT_EQ(f.nav->navigationBar()->backButton(), nullptr);
}

TEST(Modal, FormSheetOnPadAndFullScreenOnPhone)
{
    for (auto idiom : {UIUserInterfaceIdiom::Pad, UIUserInterfaceIdiom::Phone}) {
        UiFixture f(idiom);
        auto a = f.screen("A"), m = f.screen("M");
        f.window->setRootViewController(a);
        f.window->makeKeyAndVisible();
        m->setModalPresentationStyle(UIModalPresentationStyle::FormSheet);
        m->setModalTransitionStyle(UIModalTransitionStyle::CrossDissolve);
        a->presentViewController(m, true);
        f.settle();
        EXPECT_EQ(a->presentedViewController(), m.get());
        EXPECT_EQ(m->presentingViewController(), a.get());
        const CGRect frame = m->view()->convertRectToView(m->view()->bounds(), f.window.get());
        if (idiom == UIUserInterfaceIdiom::Pad) {
            EXPECT_EQ(frame, CGRectMake(114, 212, 540, 620));
            EXPECT_TRUE(a->view()->isVisible());
        } else {
            EXPECT_EQ(frame, Device::applicationFrame());
            EXPECT_FALSE(a->view()->isVisible());
        }
        EXPECT_FLOAT_EQ(m->view()->alpha(), 1);
        m->dismissModalViewControllerAnimated(true);
        f.settle();
        EXPECT_EQ(a->presentedViewController(), nullptr);
        EXPECT_TRUE(a->view()->isVisible());
        EXPECT_FALSE(m->view()->isVisible());
    }
}

TEST(Modal, SecondPresentationIsRefused)
{
    UiFixture f(UIUserInterfaceIdiom::Pad);
    auto a = f.screen("A"), m = f.screen("M"), n = f.screen("N");
    f.window->setRootViewController(a);
    f.window->makeKeyAndVisible();
    a->presentViewController(m, false);
    a->presentViewController(n, false);
    EXPECT_EQ(a->presentedViewController(), m.get());
    EXPECT_FALSE(n->isViewLoaded());
}

class CountingPopoverDelegate : public PopoverControllerDelegate {
public:
    bool allow = true;
    int asked = 0, dismissed = 0;
    bool popoverControllerShouldDismissPopover(PopoverController *) override
    {
        ++asked;
        return allow;
    }
    void popoverControllerDidDismissPopover(PopoverController *) override { ++dismissed; }
};

TEST(Popover, OutsideClickDismissesOnceAndTellsTheDelegate)
{
    UiFixture f(UIUserInterfaceIdiom::Pad);
    auto a = f.screen("A"), content = f.screen("P");
    f.window->setRootViewController(a);
    f.window->makeKeyAndVisible();
    content->setContentSizeForViewInPopover(CGSizeMake(320, 480));
    PopoverController popover(content);
    CountingPopoverDelegate delegate;
    popover.setDelegate(&delegate);
    popover.presentPopoverFromRect(CGRectMake(600, 10, 40, 30), a->view(), UIPopoverArrowDirectionUp, false);
    ASSERT_TRUE(popover.isPopoverVisible());
    EXPECT_EQ(popover.popoverArrowDirection(), UIPopoverArrowDirectionUp);
    const CGRect box = popover.popoverFrame();
    EXPECT_EQ(box.size, CGSizeMake(336, 496));
    EXPECT_GT(box.origin.y, 20 + 10 + 30); // below the anchor
    EXPECT_LE(CGRectGetMaxX(box), 768);
    EXPECT_TRUE(f.log.contains("P.viewDidAppear"));

    // A click inside the box does not dismiss.
    clickAt(f.window.get(), QPoint(int(box.origin.x + 20), int(box.origin.y + 20)));
    EXPECT_TRUE(popover.isPopoverVisible());

    delegate.allow = false;
    clickAt(f.window.get(), QPoint(50, 900));
    EXPECT_TRUE(popover.isPopoverVisible());
    EXPECT_EQ(delegate.dismissed, 0);

    delegate.allow = true;
    clickAt(f.window.get(), QPoint(50, 900));
    clickAt(f.window.get(), QPoint(60, 900));
    EXPECT_FALSE(popover.isPopoverVisible());
    EXPECT_EQ(delegate.asked, 2);
    EXPECT_EQ(delegate.dismissed, 1);
    EXPECT_TRUE(f.log.contains("P.viewDidDisappear"));

    // Dismissing from code tells no one.
    popover.presentPopoverFromRect(CGRectMake(600, 10, 40, 30), a->view(), UIPopoverArrowDirectionAny, false);
    popover.dismissPopoverAnimated(true);
    f.settle();
    EXPECT_EQ(delegate.dismissed, 1);
}

} // namespace
} // namespace tw::test
