// The settings walked from the home menu in both idioms: the browser's
// start page chosen from the bookmarks when none was set before, kept when
// the bookmarks are left without a pick, and chosen on a fresh home.
#include "WalkSupport.h"

#include "platform/ui/TableView.h"
#include "shell/PreferenceViewController.h"
#include "shell/RootViewController.h"
#include "shell/ShellKeys.h"
#include "web/WebBookMarkManager.h"

#include <gtest/gtest.h>

using namespace tw;
using namespace tw::test;

namespace {

class WalkSettings : public ::testing::TestWithParam<UIUserInterfaceIdiom> {};

// Scrolls the settings table until the row showing shown is in sight, as a person scrolls to it.
bool scrollToRow(TableView *table, ClickDriver &person, const QString &shown)
{
    for (int s = 0; s < table->numberOfSections(); ++s)
        for (int r = 0; r < table->numberOfRowsInSection(s); ++r) {
            table->scrollToRowAtIndexPath({s, r}, UITableViewScrollPosition::Middle, false);
            person.waitForStillScreen();
            TableViewCell *cell = table->cellForRowAtIndexPath({s, r});
            if (cell && cell->textLabel()->text() == shown)
                return true;
        }
    return false;
}

// Whether the row showing shown, on screen, has the checkmark.
bool isChecked(TableView *table, const QString &shown)
{
    for (TableViewCell *cell : table->visibleCells())
        if (cell->textLabel()->text() == shown)
            return cell->accessoryType() == UITableViewCellAccessoryType::Checkmark;
    return false;
}

// The settings screen opened from the home menu; its table.
TableView *openSettings(WalkApp &app)
{
    EXPECT_TRUE(app.person.tap(text("Setup")));
    EXPECT_TRUE(app.person.untilSees(text("Default Paper Size:"))) << app.person.visibleTexts().join(" | ").toStdString();
    return app.delegate->rootView()->preferenceViewController()->tableView();
}

// "<Select>" tapped: the bookmarks come to pick the start page from.
::testing::AssertionResult openStartPageList(TableView *table, ClickDriver &person)
{
    if (!scrollToRow(table, person, text("<Select>")) || !person.tap(text("<Select>")) ||
        !person.untilSees(QStringLiteral("Wikipedia")))
        return ::testing::AssertionFailure() << "no bookmarks: " << person.visibleTexts().join(" | ").toStdString();
    return ::testing::AssertionSuccess();
}

// The bookmarks left without a pick: Cancel on pad, back on phone.
::testing::AssertionResult leaveStartPageList(ClickDriver &person)
{
    if (!person.tap(Device::isPad() ? text("Cancel") : QStringLiteral("\u2039 ") + text("Setup")) ||
        !person.untilGone(QStringLiteral("Wikipedia")))
        return ::testing::AssertionFailure() << "the bookmarks stay";
    return ::testing::AssertionSuccess();
}

} // namespace

TEST_P(WalkSettings, TheStartPageIsChosenFromTheBookmarksWhenNoneWasSet)
{
    WalkApp app(GetParam());
    ClickDriver &person = app.person;
    WebBookMarkManager::seedPreset(); // the first bookmarks, as the browser's first start writes them
    UserDefaults &defaults = UserDefaults::standard();
    ASSERT_TRUE(defaults.stringForKey(kWebPageURLKey).isEmpty());
    TableView *table = openSettings(app);

    // Left without a pick, the start page stays the blank page.
    ASSERT_TRUE(openStartPageList(table, person));
    ASSERT_TRUE(leaveStartPageList(person));
    ASSERT_TRUE(scrollToRow(table, person, text("<Select>")));
    EXPECT_TRUE(isChecked(table, text("Blank page")));
    EXPECT_EQ(defaults.integerForKey(kWebPageKey), 0);

    // Picked, the page is the start page, shown and checked in the row.
    person.pause(600); // a second tap on the table soon after the first is a double tap
    ASSERT_TRUE(person.tap(text("<Select>")));
    ASSERT_TRUE(person.untilSees(QStringLiteral("Wikipedia"))) << person.visibleTexts().join(" | ").toStdString();
    ASSERT_TRUE(person.tap(QStringLiteral("Wikipedia")));
    const QString page = QStringLiteral("https://www.wikipedia.org/");
    ASSERT_TRUE(person.untilGone(QStringLiteral("Wikipedia")));
    EXPECT_EQ(defaults.stringForKey(kWebPageURLKey), page);
    EXPECT_EQ(defaults.integerForKey(kWebPageKey), 2);
    ASSERT_TRUE(scrollToRow(table, person, page));
    EXPECT_TRUE(person.sees(page));
    EXPECT_TRUE(isChecked(table, page));
}

// "<Select>" left without a pick changes nothing: the start page chosen
// before stays, and the row is not left highlighted.
TEST_P(WalkSettings, LeavingTheBookmarksWithoutAPickKeepsTheStartPage)
{
    WalkApp app(GetParam());
    ClickDriver &person = app.person;
    WebBookMarkManager::seedPreset();
    UserDefaults &defaults = UserDefaults::standard();
    TableView *table = openSettings(app);
    ASSERT_TRUE(scrollToRow(table, person, text("Last page")));
    ASSERT_TRUE(person.tap(text("Last page")));
    ASSERT_TRUE(person.until([&] { return isChecked(table, text("Last page")); }));
    EXPECT_EQ(defaults.integerForKey(kWebPageKey), 1);

    ASSERT_TRUE(openStartPageList(table, person));
    ASSERT_TRUE(leaveStartPageList(person));
    person.waitForStillScreen();
    EXPECT_EQ(defaults.integerForKey(kWebPageKey), 1);
    ASSERT_TRUE(scrollToRow(table, person, text("<Select>")));
    EXPECT_TRUE(isChecked(table, text("Last page")));
    EXPECT_FALSE(isChecked(table, text("<Select>")));
    EXPECT_FALSE(table->indexPathForSelectedRow().has_value());
}

// On a fresh home, before the browser was ever opened, "<Select>" lists the
// preset bookmarks to choose the start page from.
TEST_P(WalkSettings, AFreshHomeChoosesTheStartPageFromThePresetBookmarks)
{
    WalkApp app(GetParam());
    ClickDriver &person = app.person;
    WebBookMarkTree::bookmarks().reload(); // read afresh, as a new run reads it
    ASSERT_FALSE(UserDefaults::standard().hasKey(QStringLiteral("Bookmarks")));
    ASSERT_TRUE(openStartPageList(openSettings(app), person));
    EXPECT_TRUE(person.sees(QStringLiteral("OpenStreetMap")));
    ASSERT_TRUE(person.tap(QStringLiteral("OpenStreetMap")));
    ASSERT_TRUE(person.untilGone(QStringLiteral("Wikipedia")));
    EXPECT_EQ(UserDefaults::standard().stringForKey(kWebPageURLKey), QStringLiteral("https://www.openstreetmap.org/"));
    EXPECT_EQ(UserDefaults::standard().integerForKey(kWebPageKey), 2);
}

INSTANTIATE_TEST_SUITE_P(, WalkSettings, ::testing::Values(UIUserInterfaceIdiom::Pad, UIUserInterfaceIdiom::Phone),
                         [](const ::testing::TestParamInfo<UIUserInterfaceIdiom> &info) {
                             return info.param == UIUserInterfaceIdiom::Pad ? "Pad" : "Phone";
                         });
