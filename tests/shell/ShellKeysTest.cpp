// The shell's screens with a desktop keyboard, in both idioms: Escape
// closes the maker's Information sheet, whose one button is Done; Tab
// leaves the memo's text instead of typing a tab; going back to the home
// menu puts the focus back on the ring icon that opened the entry.
#include "ShellTestSupport.h"

#include "platform/core/AppHome.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/ui/Button.h"
#include "platform/ui/KeyFocus.h"
#include "platform/ui/TextField.h"
#include "shell/MemoEditViewController.h"
#include "support/ClickDriver.h"

#include <QDir>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

using namespace tw;
using namespace tw::test;

namespace {

// Plays a keyboard user on the home screens, once as phone and once as pad, and checks where the
// focus ends up. Each test gets its own HomeScreens and a ClickDriver that runs on the same manual
// clock. Tests move the focus with tabTo(), act by key or tap, then wait through home->waitFor(),
// which advances that clock until the condition holds. settled() comes before the next key or
// focus check wherever a screen may still be moving.
class ShellKeys : public testing::TestWithParam<UIUserInterfaceIdiom> {
protected:
    void SetUp() override
    {
        // Emptied and made again, so that preferences written by an earlier test cannot change
        // what this one starts with.
        QDir(AppHome::libraryPreferences()).removeRecursively();
        QDir().mkpath(AppHome::libraryPreferences());
        // The static counter outlives the fixture, so tests in one process get keys-1.plist,
        // keys-2.plist and so on, and do not read each other's settings.
        home = std::make_unique<HomeScreens>(GetParam(), QStringLiteral("keys-%1.plist").arg(++counter));
        person = std::make_unique<ClickDriver>(&home->ui->clock.clock());
    }
    void TearDown() override
    {
        // person holds a pointer to the clock inside home, so it has to go first.
        person.reset();
        home.reset();
    }
    static QWidget *focused()
    {
        // focusWidget() also names a widget that would only get the focus once its window is
        // active; hasFocus() rules that out.
        QWidget *w = Window::keyWindow()->focusWidget();
        return w && w->hasFocus() ? w : nullptr;
    }
    // Tabs until target has the focus; false when it never comes.
    bool tabTo(QWidget *target)
    {
        // The focus is checked before each press, so a target that already has it costs no Tab.
        // The limit of 40 ends the walk when target is not among the stops.
        for (int i = 0; i < 40 && focused() != target; ++i)
            person->key(Qt::Key_Tab);
        return focused() == target;
    }
    QWidget *ringButton(const QString &entry) const
    {
        // An unknown entry gives a negative index and so nullptr, which the caller has to check or
        // pass on.
        const int i = indexOfEntry(home->root->entries(), entry);
        return i < 0 ? nullptr : home->root->iconViews()[i]->subviews().first();
    }
    bool settled()
    {
        return home->waitFor([] { return !View::isAnyViewAnimating(); });
    }

    static inline int counter = 0;
    std::unique_ptr<HomeScreens> home;
    std::unique_ptr<ClickDriver> person;
};

} // namespace

// The sheet asks first whether to fetch the latest information: Escape
// answers that question, the next Escape closes the sheet by its Done.
TEST_P(ShellKeys, EscapeClosesTheInformationSheetAndTheFocusComesBack)
{
    Spot info;
    ASSERT_TRUE(person->untilTappable(text("Information"), nullptr, &info));
    ASSERT_TRUE(tabTo(info.widget));
    person->key(Qt::Key_Space);
    ASSERT_TRUE(home->waitFor([&] { return bool(home->root->presentedViewController()); }));
    ASSERT_TRUE(home->waitFor([&] { return person->sees(localizedString("ConfirmUpdate_title", "QPLocalizable")); }))
        << person->visibleTexts().join(u'|').toStdString();
    person->key(Qt::Key_Escape);
    // The question must be gone before the second Escape, or that key could go to the alert and
    // not to the sheet.
    ASSERT_TRUE(home->waitFor([] { return AlertView::visibleAlerts().isEmpty(); }));
    ASSERT_TRUE(settled());
    ASSERT_TRUE(person->sees(QStringLiteral("Done")));
    person->key(Qt::Key_Escape);
    ASSERT_TRUE(home->waitFor([&] { return !home->root->presentedViewController(); }));
    EXPECT_FALSE(person->sees(QStringLiteral("Done")));
    EXPECT_EQ(focused(), info.widget.data());
    // The ring's host is checked apart from Qt's focus, since the two could point at different
    // widgets.
    EXPECT_EQ(FocusRing::host(), info.widget.data());
}

TEST_P(ShellKeys, TabLeavesTheMemoText)
{
    ASSERT_TRUE(person->tap(ringButton(QStringLiteral("Note"))));
    // On the phone a Create Note row comes between the ring icon and the editor; the pad goes
    // straight to the editor.
    if (!Device::isPad()) {
        ASSERT_TRUE(person->until([&] { return person->sees(text("Create Note")); }));
        ASSERT_TRUE(person->tap(text("Create Note")));
    }
    MemoEditViewController *editor = nullptr;
    // The assignment is the condition: qobject_cast gives null while another screen is on top, so
    // the wait goes on until editor is set.
    ASSERT_TRUE(person->until([&] { return (editor = qobject_cast<MemoEditViewController *>(home->nav->topViewController())); }));
    ASSERT_TRUE(settled());
    QWidget *body = editor->textView()->textEdit();
    ASSERT_TRUE(person->tap(body));
    person->type(QStringLiteral("first"));
    person->key(Qt::Key_Tab);
    EXPECT_NE(focused(), body);
    // The letter goes to whatever has the focus now; the memo still reading "first" shows that the
    // text view no longer takes keys.
    person->type(QStringLiteral("x"));
    EXPECT_EQ(editor->textView()->text(), QStringLiteral("first"));
    EXPECT_FALSE(editor->textView()->text().contains(u'\t'));
    person->key(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), body);
}

TEST_P(ShellKeys, BackToTheHomeMenuTheFocusIsOnTheIconThatOpenedTheEntry)
{
    QWidget *setup = ringButton(QStringLiteral("Setup"));
    ASSERT_TRUE(setup);
    ASSERT_TRUE(tabTo(setup));
    // Taken before the entry opens, so the last check compares against the tab order the user
    // started from.
    const QList<QWidget *> stops = KeyFocus::reachableStops(Window::keyWindow());
    const qsizetype at = stops.indexOf(setup);
    ASSERT_GE(at, 0);
    person->key(Qt::Key_Return);
    ASSERT_TRUE(home->waitFor([&] { return home->nav->topViewController() != home->root.get(); }));
    ASSERT_TRUE(settled());
    person->key(Qt::Key_Escape);
    ASSERT_TRUE(home->waitFor([&] { return home->nav->topViewController() == home->root.get(); }));
    ASSERT_TRUE(settled());
    EXPECT_EQ(focused(), setup);
    EXPECT_EQ(FocusRing::host(), setup);
    person->key(Qt::Key_Tab);
    // The modulo wraps from the last stop to the first: with 8 stops and setup at 7, (7 + 1) % 8
    // gives 0.
    EXPECT_EQ(focused(), stops.value((at + 1) % stops.size()));
}

INSTANTIATE_TEST_SUITE_P(Idioms, ShellKeys, ::testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         [](const auto &info) { return info.param == UIUserInterfaceIdiom::Pad ? "Pad" : "Phone"; });
