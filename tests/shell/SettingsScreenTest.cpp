// The settings screen as a person uses it, in both idioms: each row writes
// its setting to the settings file at once, a start page without an address
// falls back to the blank page, and a passcode set from here hides the
// sources that are switched off from the home menu.
#include "platform/core/LocalizedStrings.h"
#include "platform/ui/Controls.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Popover.h"
#include "shell/Passcode.h"
#include "shell/PreferenceViewController.h"
#include "shell/RestrictionsViewController.h"
#include "shell/ShellKeys.h"
#include "ShellTestSupport.h"
#include "web/ui/WebBookMarkController.h"
#include "support/ClickDriver.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace tw;
using namespace tw::test;

namespace {

class SettingsScreen : public testing::TestWithParam<UIUserInterfaceIdiom> {
protected:
    void open(bool camera, const std::function<void(UserDefaults &)> &seed = {})
    {
        static int counter = 0;
        home = std::make_unique<HomeScreens>(GetParam(), QStringLiteral("settings-%1.plist").arg(++counter), seed);
        installStandInCamera(camera);
        person = std::make_unique<ClickDriver>(&home->ui->clock.clock());
        ASSERT_TRUE(person->tap(text("Setup"))) << person->visibleTexts().join(" | ").toStdString();
        ASSERT_TRUE(person->untilSees(text("Default Paper Size:")));
        screen = home->root->preferenceViewController().get();
    }
    void TearDown() override
    {
        person.reset();
        home.reset();
    }
    // What the settings file holds now.
    QString stored(const QString &key) const { return UserDefaults(home->defaults->path()).objectForKey(key).toString(); }
    // Brings a row into sight, as a person scrolls to it, and taps it.
    // Scrolls the row that shows text into the middle, as a person scrolls to it.
    TableViewCell *rowShowing(const QString &shown)
    {
        TableView *table = screen->tableView();
        for (int s = 0; s < table->numberOfSections(); ++s)
            for (int r = 0; r < table->numberOfRowsInSection(s); ++r) {
                table->scrollToRowAtIndexPath({s, r}, UITableViewScrollPosition::Middle, false);
                person->settle();
                TableViewCell *cell = table->cellForRowAtIndexPath({s, r});
                if (cell && cell->textLabel()->text() == shown)
                    return cell;
            }
        return nullptr;
    }
    ::testing::AssertionResult tapRow(const QString &shown)
    {
        TableViewCell *cell = rowShowing(shown);
        if (!cell)
            return ::testing::AssertionFailure() << "no row " << shown.toStdString();
        person->pause(600); // a second tap on the table soon after the first is a double tap
        return person->tap(shown, cell);
    }
    // The restrictions screen on top: pushed on phone, presented on pad.
    RestrictionsViewController *restrictions() const
    {
        ViewController *top = home->nav->topViewController();
        if (auto *presented = qobject_cast<NavigationController *>(screen->presentedViewController()))
            top = presented->topViewController();
        return qobject_cast<RestrictionsViewController *>(top);
    }
    Spot accessoryOf(const QString &shown)
    {
        if (!tapRow(shown)) // a row with a control takes no selection: the tap does nothing
            return {};
        for (TableViewCell *cell : screen->tableView()->visibleCells())
            if (cell->textLabel()->text() == shown)
                return person->spotOf(cell->accessoryView());
        return {};
    }

    std::unique_ptr<HomeScreens> home;
    std::unique_ptr<ClickDriver> person;
    PreferenceViewController *screen = nullptr;
};

} // namespace

TEST_P(SettingsScreen, EveryRowWritesItsSettingAtOnce)
{
    for (const bool camera : {false, true}) {
        open(camera);
        EXPECT_EQ(screen->tableView()->numberOfSections(), camera ? 8 : 7);
        EXPECT_EQ(bool(person->find(text("Stamp date"))) ||
                      screen->sections().contains(PreferenceViewController::Section::Camera),
                  camera);

        // Choice rows: the stored value, not the text shown.
        struct Choice {
            const char *row;
            QString key;
            QString value;
        };
        const Choice choices[] = {
            {"Letter", kDefaultPaperSizeKey, QStringLiteral("Letter")},
            {"Family name first", kAddressFormatKey, "1"},
            {"Last page", kWebPageKey, "1"},
            {"Blank page", kWebPageKey, "0"},
        };
        for (const Choice &c : choices) {
            const QString shown =
                QString::fromLatin1(c.row) == QLatin1String("Letter") ? localizedString("Letter") : QString::fromLatin1(c.row);
            ASSERT_TRUE(tapRow(shown)) << c.row;
            person->settle();
            EXPECT_EQ(stored(c.key), c.value) << c.row;
        }
        // Switch rows.
        QList<std::pair<QString, QString>> switches = {{text("Small"), kExtensionAreaKey}};
        if (camera)
            switches += {{text("Save in the Camera Roll"), kSaveCameraKey},
                         {text("Stamp date"), kCameraDateKey},
                         {text("Stamp time"), kCameraTimeKey}};
        for (const auto &[row, key] : switches) {
            const Spot control = accessoryOf(row);
            ASSERT_TRUE(control) << row.toStdString();
            ASSERT_TRUE(person->tap(control));
            EXPECT_EQ(stored(key), "true") << row.toStdString();
        }
        // The resolution's segments.
        ASSERT_TRUE(tapRow(text("High Resolution")));
        ASSERT_TRUE(person->tap(text("Fine")));
        EXPECT_EQ(stored(kWebHighResolutionKey), "2");
        TearDown();
    }
}

TEST_P(SettingsScreen, AStartPageWithoutAnAddressFallsBackToTheBlankPage)
{
    open(false, [](UserDefaults &d) { d.setInteger(2, kWebPageKey); });
    TableViewCell *blank = rowShowing(text("Blank page"));
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank->accessoryType(), UITableViewCellAccessoryType::Checkmark);
    EXPECT_EQ(stored(kWebPageKey), "0");
    EXPECT_TRUE(person->sees(text("<Select>")));
    ASSERT_TRUE(tapRow(text("Restrictions") + QStringLiteral("(") + text("OFF") + QStringLiteral(")")));
    ASSERT_TRUE(person->untilSees(text("Enable restrictions")));
}

// With another start page chosen and an address stored, a tap on the
// address's row chooses it; a second tap opens the bookmarks to pick another.
TEST_P(SettingsScreen, TheStoredAddressIsChosenByATapAndChangedByASecond)
{
    const QString address = QStringLiteral("http://harbour.example/tides");
    open(false, [&](UserDefaults &d) {
        d.setInteger(1, kWebPageKey);
        d.setObject(address, kWebPageURLKey);
    });
    const auto bookmarksShown = [&] {
        return qobject_cast<WebBookMarkController *>(home->nav->topViewController()) ||
            !PopoverController::visiblePopovers().isEmpty();
    };
    ASSERT_TRUE(tapRow(address));
    person->settle();
    EXPECT_EQ(stored(kWebPageKey), "2");
    EXPECT_EQ(rowShowing(address)->accessoryType(), UITableViewCellAccessoryType::Checkmark);
    EXPECT_FALSE(bookmarksShown());
    ASSERT_TRUE(tapRow(address));
    EXPECT_TRUE(person->until(bookmarksShown));
    EXPECT_EQ(stored(kWebPageURLKey), address);
}

TEST_P(SettingsScreen, APasscodeHidesTheSourcesSwitchedOff)
{
    open(false, [](UserDefaults &d) { // as start-up writes them
        for (const QString &key :
             {kRestrictionWebKey, kRestrictionServerKey, kRestrictionCameraKey, kRestrictionDocumentsKey, kRestrictionMailKey})
            d.setBool(true, key);
    });
    const auto hasEntry = [&](const char *name) { return indexOfEntry(home->root->entries(), QString::fromLatin1(name)) >= 0; };
    ASSERT_TRUE(tapRow(text("Restrictions") + QStringLiteral("(") + text("OFF") + QStringLiteral(")")));
    ASSERT_TRUE(person->untilSees(text("Enable restrictions")));
    ASSERT_TRUE(person->tap(text("Enable restrictions")));
    ASSERT_TRUE(person->untilSees(text("Enter New Passcode")));
    person->type(QStringLiteral("1470"));
    ASSERT_TRUE(person->untilSees(text("Verify Passcode")));
    person->type(QStringLiteral("1470"));
    ASSERT_TRUE(person->untilSees(text("Disable restrictions")));
    ASSERT_NE(restrictions(), nullptr);
    for (const QString &key : {kRestrictionWebKey, kRestrictionMailKey}) {
        Switch *control = restrictions()->switchFor(key);
        ASSERT_NE(control, nullptr);
        ASSERT_TRUE(person->until([&] { return control->isEnabled(); }));
        ASSERT_TRUE(person->tap(control));
    }
    EXPECT_EQ(stored(kRestrictionWebKey), "false");
    // Back to the home menu: Web and Mail are gone, the rest stay.
    const auto closeRestrictions = [&] {
        if (Device::isPad())
            return person->tap(text("Done"));
        return person->tap(QStringLiteral("‹ ") + text("Setup"));
    };
    ASSERT_TRUE(closeRestrictions());
    ASSERT_TRUE(person->untilGone(text("Disable restrictions")));

    // The settings row now says ON and asks for the passcode first.
    ASSERT_TRUE(tapRow(text("Restrictions") + QStringLiteral("(") + text("ON") + QStringLiteral(")")));
    ASSERT_TRUE(person->untilSees(text("Enter Passcode")));
    person->type(QStringLiteral("1470"));
    ASSERT_TRUE(person->untilSees(text("Disable restrictions")));
    ASSERT_TRUE(closeRestrictions());
    ASSERT_TRUE(person->untilGone(text("Disable restrictions")));

    // Back to the home menu: Web and Mail are gone, the rest stay.
    ASSERT_TRUE(person->tap(QStringLiteral("‹ ") + text("Main")));
    ASSERT_TRUE(person->until([&] { return !hasEntry("Web"); }));
    EXPECT_FALSE(hasEntry("Mail"));
    EXPECT_TRUE(hasEntry("Server"));
    EXPECT_TRUE(hasEntry("Album"));
}

TEST_P(SettingsScreen, APasscodeKeptInTheClearStillOpensAndRemovesTheLock)
{
    open(false, [](UserDefaults &d) { d.setObject(QStringLiteral("2580"), kPasscodeKey); });
    const QString on = text("Restrictions") + QStringLiteral("(") + text("ON") + QStringLiteral(")");
    ASSERT_TRUE(tapRow(on));
    ASSERT_TRUE(person->untilSees(text("Enter Passcode")));
    person->type(QStringLiteral("2580"));
    ASSERT_TRUE(person->untilSees(text("Disable restrictions"))) << person->visibleTexts().join(" | ").toStdString();
    // The code is now kept as its record, no longer as it was typed.
    EXPECT_NE(stored(kPasscodeKey), QStringLiteral("2580"));
    EXPECT_TRUE(passcodeMatches(stored(kPasscodeKey), QStringLiteral("2580")));

    ASSERT_TRUE(person->tap(text("Disable restrictions")));
    ASSERT_TRUE(person->untilSees(text("Turn off Passcode")));
    person->type(QStringLiteral("2580"));
    ASSERT_TRUE(person->untilSees(text("Enable restrictions"))) << person->visibleTexts().join(" | ").toStdString();
    EXPECT_EQ(stored(kPasscodeKey), QString());
}

INSTANTIATE_TEST_SUITE_P(Idioms, SettingsScreen, testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         [](const auto &info) { return info.param == UIUserInterfaceIdiom::Pad ? "Pad" : "Phone"; });
