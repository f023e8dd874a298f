// The settings walked from the home menu in both idioms: the browser's
// start page chosen from the bookmarks when none was set before.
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

} // namespace

TEST_P(WalkSettings, TheStartPageIsChosenFromTheBookmarksWhenNoneWasSet)
{
    WalkApp app(GetParam());
    ClickDriver &person = app.person;
    WebBookMarkManager::seedPreset(); // the first bookmarks, as the browser's first start writes them
    UserDefaults &defaults = UserDefaults::standard();
    ASSERT_TRUE(defaults.stringForKey(kWebPageURLKey).isEmpty());

    ASSERT_TRUE(person.tap(text("Setup")));
    ASSERT_TRUE(person.untilSees(text("Default Paper Size:"))) << person.visibleTexts().join(" | ").toStdString();
    TableView *table = app.delegate->rootView()->preferenceViewController()->tableView();

    // Left without a pick, the start page stays the blank page.
    ASSERT_TRUE(scrollToRow(table, person, text("<Select>")));
    ASSERT_TRUE(person.tap(text("<Select>")));
    ASSERT_TRUE(person.untilSees(QStringLiteral("Wikipedia"))) << person.visibleTexts().join(" | ").toStdString();
    ASSERT_TRUE(person.tap(Device::isPad() ? text("Cancel") : QStringLiteral("\u2039 ") + text("Setup")));
    ASSERT_TRUE(person.untilGone(QStringLiteral("Wikipedia")));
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

INSTANTIATE_TEST_SUITE_P(, WalkSettings, ::testing::Values(UIUserInterfaceIdiom::Pad, UIUserInterfaceIdiom::Phone),
                         [](const ::testing::TestParamInfo<UIUserInterfaceIdiom> &info) {
                             return info.param == UIUserInterfaceIdiom::Pad ? "Pad" : "Phone";
                         });
