// "Last Print Settings": per printer and mode, mail variants apart, kept in
// the settings file.
#include "printdialog/LastPrintSettings.h"
#include "support/TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace tw;

namespace {

// Each test passes its own name and so gets its own file, such as last-mode.plist, and cannot read
// rows another test saved.
QString settingsPath(const char *name) { return QDir(test::tidewrenHome()).filePath(QString("last-%1.plist").arg(name)); }

} // namespace

// Printer and mode together select the rows. A miss on either gives an empty optional, not default
// rows, so a caller can tell "nothing saved" from "saved as zero".
TEST(LastPrintSettings, RestoredOnlyInTheModeTheyWereSavedIn)
{
    UserDefaults defaults(settingsPath("mode"));
    LastPrintSettings last(defaults);
    const PrintOptionRows photos{3, 1, 2, 4, 1, 2, true, true};
    last.save("office", 2, false, photos);
    EXPECT_EQ(last.load("office", 2, false), photos);
    EXPECT_FALSE(last.load("office", 3, false).has_value());
    EXPECT_FALSE(last.load("desk", 2, false).has_value());
}

TEST(LastPrintSettings, HtmlAndPlainMailKeepTheirOwnRows)
{
    UserDefaults defaults(settingsPath("mail"));
    LastPrintSettings last(defaults);
    last.save("office", 7, true, {1, 1, 5});
    last.save("office", 7, false, {2, 0, 3});
    EXPECT_EQ(last.load("office", 7, true)->paperRow, 5);
    EXPECT_EQ(last.load("office", 7, true)->formatRow, 1);
    EXPECT_EQ(last.load("office", 7, false)->paperRow, 3);
    // Saving the HTML rows a second time must leave the plain ones alone, so the plain format row
    // is still 2 afterwards.
    last.save("office", 7, true, {0, 0, 6});
    EXPECT_EQ(last.load("office", 7, false)->formatRow, 2);
    // The two variants share one dictionary per printer and differ by a suffix on the key. The
    // bare key, which other modes use, must not appear for mail.
    const QVariantMap stored = defaults.dictionaryForKey(LastPrintSettings::Key).value("office").toMap();
    EXPECT_TRUE(stored.contains("Last Print Paper HTMLMail"));
    EXPECT_TRUE(stored.contains("Last Print Paper PlainMail"));
    EXPECT_FALSE(stored.contains("Last Print Paper"));
}

TEST(LastPrintSettings, SurviveASecondStoreAndReadWrongTypesAsDefaults)
{
    const QString path = settingsPath("restart");
    {
        // This store is destroyed at the end of the block, before the second one opens the same
        // path, so the rows read below must have come from the file.
        UserDefaults defaults(path);
        LastPrintSettings(defaults).save("office", 5, false, {2, 0, 1, 0, 2, 1, true, false});
    }
    UserDefaults again(path);
    LastPrintSettings last(again);
    EXPECT_EQ(last.load("office", 5, false), (PrintOptionRows{2, 0, 1, 0, 2, 1, true, false}));

    // These maps are copies, so the changed printer entry has to be put back into the outer map
    // and that map stored again before load() can see it.
    QVariantMap all = again.dictionaryForKey(LastPrintSettings::Key);
    QVariantMap office = all.value("office").toMap();
    office["Last Print Paper"] = "two";
    office["Last Print Duplex"] = QVariantList{};
    office["Last Print Quality"] = QVariantMap{};
    all["office"] = office;
    again.setObject(all, LastPrintSettings::Key);
    // Each field falls back on its own: the three with a wrong type read as 0 or false, while the
    // intact format row stays 2.
    const PrintOptionRows rows = *last.load("office", 5, false);
    EXPECT_EQ(rows.paperRow, 0);
    EXPECT_FALSE(rows.duplex);
    EXPECT_EQ(rows.quality, 0);
    EXPECT_EQ(rows.formatRow, 2);

    // When the printer's whole entry is not a dictionary, load() reports nothing saved instead of
    // a set of defaults.
    again.setObject(QVariantMap{{"office", "not a dictionary"}}, LastPrintSettings::Key);
    EXPECT_FALSE(last.load("office", 5, false).has_value());
}
