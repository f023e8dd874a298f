// The kind and language table derived from a printer's language list.
#include "printdialog/PrinterLanguage.h"
#include "support/MadeUpKind.h"

#include <gtest/gtest.h>

using namespace tw;

namespace {

// Reads the keys through languageKinds, so a case lists them in numeric order; QVariantMap itself
// sorts its text keys as text.
QStringList keysOf(const QVariantMap &table)
{
    QStringList keys;
    for (int kind : languageKinds(table))
        keys << QString::number(kind);
    return keys;
}

} // namespace

TEST(PrinterLanguage, KindAndTableFromTheLanguageList)
{
    // The kind and the table are checked separately because they need not agree:
    // "ESC/P2,PostScript" is kind 4 while its table holds both 3 and 4, and "postscript" is kind 4
    // with a table that holds only entry 0.
    const struct {
        const char *list;
        int kind;
        QStringList keys;
    } cases[] = {
        {"ESC/Page-Color,ESC/Page,PostScript", 1, {"1", "2", "4"}},
        {"ESC/P2", 3, {"3"}},
        {"ESC/P2,PostScript", 4, {"3", "4"}},
        {"", 0, {"0"}},
        {"ESC/Page", 2, {"2"}},
        {"ESC/Page,ESC/P2", 2, {"2"}}, // ESC/P2 only without ESC/Page
        {"postscript", 4, {"0"}}, // lower case names the kind, not a table entry
        {"BR-Script3", 4, {"4"}},
        {"PCL,PS;ESCP", 4, {"4"}}, // "PS" as a token
        {"PCL\nPS\n", 4, {"4"}},
        {"PCL PS", 4, {"4"}},
        {"LIPS", 0, {"0"}}, // "PS" inside a longer name is not PostScript
        {"PSEUDO,PCL", 0, {"0"}},
        {"LIPSLX,ESC/P2", 3, {"3"}},
    };
    for (const auto &c : cases) {
        const QString list = QString::fromLatin1(c.list);
        EXPECT_EQ(makeKind(list), c.kind) << c.list;
        EXPECT_EQ(keysOf(setLanguage(list)), c.keys) << c.list;
    }
}

TEST(PrinterLanguage, TableEntriesCarryNameKindAndResolution)
{
    const QVariantMap table = setLanguage("ESC/P2");
    EXPECT_EQ(table.value("3").toMap(), (QVariantMap{{"Pdl", "ESC/P-R"}, {"Kind", 3}, {"Resolution", 360}}));
    // An empty list still gives a table with one entry under "0", so a reader of the table finds
    // something to offer.
    const QVariantMap none = setLanguage("");
    EXPECT_EQ(none.value("0").toMap(), (QVariantMap{{"Pdl", "PS"}, {"Kind", 0}, {"Resolution", 300}}));
    // Naming only the colour language also brings in entry 2. Without it, value("2") would be an
    // empty map and the resolution check below would fail.
    const QVariantMap page = setLanguage("ESC/Page-Color");
    EXPECT_EQ(page.value("1").toMap().value("Pdl"), "ESC/Page-Color");
    EXPECT_EQ(page.value("2").toMap().value("Resolution"), 300);
}

TEST(PrinterLanguage, SupportedKinds)
{
    for (int kind : {1, 2, 3, 4, 7, 8, 9, 10, 11, 12, 100})
        EXPECT_TRUE(checkPDL(kind)) << kind;
    for (int kind : {0, 5, 6, test::kindOutsideTheTable(), 99, 101, -1})
        EXPECT_FALSE(checkPDL(kind)) << kind;
}

TEST(PrinterLanguage, KindsListInNumericOrder)
{
    // As text these keys sort 100, 11, 2, 9. The values are all 0, so the kinds can only come from
    // the keys, compared as numbers.
    const QVariantMap table{{"100", 0}, {"11", 0}, {"2", 0}, {"9", 0}};
    EXPECT_EQ(languageKinds(table), (QList<int>{2, 9, 11, 100}));
}
