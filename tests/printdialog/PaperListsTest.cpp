// The picker's papers, formats and orientations from the bundled Info.xml,
// and the format list each mode takes.
#include "printdialog/PaperLists.h"
#include "printdialog/PrintModes.h"
#include "printdialog/PrinterSettings.h"
#include "render/FormatTable.h"
#include "render/PaperArea.h"

#include <gtest/gtest.h>

using namespace tw;

namespace {

// Checks that the tables of Info.xml and a printer's record come out as the picker rows, format
// lists and option settings the dialog shows. The bundled map is loaded once and shared;
// formatList cuts one table out of it, and the paper tests pass that table to paperRows with a
// printer kind and a size list, then compare codes, names and positions. The printer settings
// tests use none of this data: they hand over records and kinds written out in the test.
const QVariantMap &info()
{
    // Loaded on the first call and kept for the whole run. Tests that need a changed table alter
    // the copy formatList returns, not this map.
    static const QVariantMap m = infoResource();
    return m;
}

// An unknown key gives an empty map and no error, so a misspelt name only shows later, as a list
// without rows.
QVariantMap formatList(const QString &key) { return info().value("Main Format").toMap().value(key).toMap(); }

QList<unsigned> codes(const QList<PaperRow> &rows)
{
    QList<unsigned> out;
    for (const PaperRow &r : rows)
        out << r.code;
    return out;
}

// Position matters as well as code: a row built from this list remembers the index of its entry.
QVariantList sizes(std::initializer_list<std::pair<int, const char *>> entries)
{
    QVariantList list;
    for (auto [code, name] : entries)
        list << QVariantMap{{"Code", code}, {"Name", name}, {"Command", name}};
    return list;
}

} // namespace

TEST(PaperLists, RowsAndCodesOfEachFamily)
{
    const QVariantMap photosInkjet = formatList("Format List Image ESCPR");
    const QVariantMap memo = formatList("Format List Memo");
    // The same format list gives different papers by kind: kind 3 offers code 2 and kind 9 does
    // not.
    EXPECT_EQ(codes(paperRows(info(), 3, {}, photosInkjet)), (QList<unsigned>{0, 1, 2, 8, 9, 10, 11, 12}));
    EXPECT_EQ(codes(paperRows(info(), 9, {}, photosInkjet)), (QList<unsigned>{0, 1, 8, 9, 10, 11, 12}));
    EXPECT_EQ(codes(paperRows(info(), 4, {}, memo)), (QList<unsigned>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(codes(paperRows(info(), 12, {}, memo)), (QList<unsigned>{0, 1, 2, 3, 4, 5, 6, 7}));
    const QList<PaperRow> mprint = paperRows(info(), 10, {}, memo);
    // Without this an empty result would pass, since the loop below would compare nothing.
    ASSERT_FALSE(mprint.isEmpty());
    for (const PaperRow &r : mprint)
        EXPECT_EQ(r.code, 13u) << r.name.toStdString();
}

TEST(PaperLists, SharedPrinterPapersMatchTheAreaListByCode)
{
    const QVariantList sizeList = sizes({{0, "A4"}, {1, "Letter"}, {6, "HalfLetter"}, {11, "PostCard"}});
    const QList<PaperRow> rows = paperRows(info(), 100, sizeList, formatList("Format List Memo"));
    ASSERT_EQ(rows.size(), 4);
    // Code 6 finds the display name "Half Letter" although the entry says "HalfLetter"; the 2 is
    // the entry's index in sizeList.
    EXPECT_EQ(rows[2], (PaperRow{"Half Letter", 6, 2}));
    EXPECT_EQ(rows[3], (PaperRow{"Postcard", 11, 3}));
    // The row's index leads back to the whole entry, so the printer's own Name and Command are
    // recovered, not the display name.
    EXPECT_EQ(paperCodeParameter(rows[3], sizeList), sizeList[3].toMap());
}

TEST(PaperLists, PaperMissingFromTheFormatListDropsOutAndLaterRowsKeepTheirPapers)
{
    QVariantMap photos = formatList("Format List Image");
    photos.remove("A3");
    const QList<PaperRow> rows = paperRows(info(), 4, sizes({{0, "A4"}, {1, "Letter"}, {2, "A3"}, {3, "A5"}}), photos);
    ASSERT_GE(rows.size(), 3);
    EXPECT_EQ(rows[1], (PaperRow{"Letter", 1, 1}));
    // With A3 gone, A5 moves up to row 2 but keeps index 3. Using the row number as the index
    // would pick the wrong paper from here on.
    EXPECT_EQ(rows[2], (PaperRow{"A5", 3, 3}));

    // A shared printer's paper outside the format list drops out the same way.
    const QVariantList sizeList = sizes({{0, "A4"}, {8, "L"}, {7, "Legal"}});
    const QList<PaperRow> shared = paperRows(info(), 100, sizeList, formatList("Format List Card"));
    ASSERT_EQ(shared.size(), 2);
    EXPECT_EQ(shared[1], (PaperRow{"Legal", 7, 2}));
}

TEST(PaperLists, DefaultPaperAndRowsOutsideTheirLists)
{
    const QList<PaperRow> rows = paperRows(info(), 4, {}, formatList("Format List Memo"));
    EXPECT_EQ(defaultPaperRow(rows, "Letter"), 1);
    // A paper that is not among the rows falls back to row 0, as does a row number below zero or
    // past the end: with 8 rows, 7 stays and 8 becomes 0.
    EXPECT_EQ(defaultPaperRow(rows, "KG"), 0);
    EXPECT_EQ(rowOrZero(7, rows.size()), 7);
    EXPECT_EQ(rowOrZero(8, rows.size()), 0);
    EXPECT_EQ(rowOrZero(-1, rows.size()), 0);
    const PaperFormats a4 = paperFormats(formatList("Format List Memo"), "A4");
    EXPECT_EQ(a4.formatNumber(1), 201u);
    // A format row past the end takes the paper's first format, 200; with no formats at all the
    // number is 0.
    EXPECT_EQ(a4.formatNumber(99), 200u);
    EXPECT_EQ(PaperFormats().formatNumber(0), 0u);
}

TEST(PaperLists, OrientationsFollowTheFormatGroup)
{
    const PaperFormats a4 = paperFormats(formatList("Format List Image ESCPR"), "A4");
    EXPECT_EQ(a4.orientationsFor(5), (QStringList{"Portrait", "Landscape"}));
    EXPECT_EQ(a4.orientationsFor(300), QStringList{"Portrait"});
    EXPECT_FALSE(formatChangeRebuildsOrientations(5, 6));
    EXPECT_TRUE(formatChangeRebuildsOrientations(5, 300));
    EXPECT_TRUE(formatChangeRebuildsOrientations(301, 2));
    // The hundreds alone do not decide: 506 and 507 share theirs and still rebuild, while 100 and
    // 101 do not.
    EXPECT_TRUE(formatChangeRebuildsOrientations(506, 507));
    EXPECT_TRUE(formatChangeRebuildsOrientations(611, 600));
    EXPECT_TRUE(formatChangeRebuildsOrientations(705, 707));
    EXPECT_FALSE(formatChangeRebuildsOrientations(100, 101));
}

TEST(PrintModes, FormatListOfEachMode)
{
    struct Case {
        unsigned mode;
        int kind;
        bool html, tmpFileMode, urlIsImage;
        const char *want; // null: the list in use stays
    };
    // The ESCPR lists depend on mode and kind together: modes 3 and 4 use the plain list even for
    // kind 3, and mode 6 takes the ESCPR one only when kind 9 meets an image URL.
    const Case cases[] = {
        {0, 4, false, false, false, "Format List Contacts"},      {1, 3, false, false, false, "Format List Camera ESCPR"},
        {1, 4, false, false, false, "Format List Camera"},        {2, 9, false, false, false, "Format List Image ESCPR"},
        {3, 3, false, false, false, "Format List Memo"},          {4, 3, false, false, false, "Format List Calendar"},
        {5, 9, false, false, false, "Format List Card ESCPR"},    {6, 9, false, false, true, "Format List Web ESCPR"},
        {6, 9, false, false, false, "Format List Web"},           {6, 4, false, false, true, "Format List Web"},
        {7, 4, true, false, false, "Format List HtmlMail"},       {7, 4, false, false, false, "Format List TextMail"},
        {8, 4, false, true, false, "Format List MailAttachment"}, {8, 4, false, false, false, nullptr},
        {9, 3, false, false, false, "Format List Contacts"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " kind " << c.kind);
        const auto key = formatListKey({c.mode, c.kind, c.html, c.tmpFileMode, c.urlIsImage});
        if (!c.want) {
            EXPECT_FALSE(key.has_value());
            continue;
        }
        ASSERT_TRUE(key.has_value());
        EXPECT_EQ(*key, c.want);
        // The key must also name a table that Info.xml really holds; a wrong name would come back
        // empty here.
        EXPECT_FALSE(formatList(*key).isEmpty());
    }
    for (unsigned mode = 0; mode < 10; ++mode)
        EXPECT_EQ(modeAllowsSepia(mode), mode == 1 || mode == 2 || mode == 4 || mode == 5) << mode;
}

TEST(PrinterSettings, RecordReadAsTheDialogUsesIt)
{
    QVariantMap record{
        {"Host Name", "desk"},
        {"Printer Kind ID", 3},
        {"Printer Media Path", QVariantList{1, 2}},
        {"Printer Media Path Bool", true},
        {"Printer Colorants", 1},
        {"Port9100 Number", 0},
        {"Printer IPAddress", "192.0.2.9"},
        {"Printer Language", QVariantMap{{"3", QVariantMap{{"Pdl", "ESC/P-R"}, {"Kind", 3}, {"Resolution", 360}}}}}};
    PrinterSettings s = printerSettingsFromRecord(record);
    EXPECT_FALSE(s.isDuplex); // the media path wins over the switch
    EXPECT_FALSE(s.isColor);
    // A stored port of 0 counts as not set and gives 9100.
    EXPECT_EQ(s.port9100Number, 9100);
    EXPECT_EQ(s.resolution, 360);
    EXPECT_EQ(s.queueName, "");
    // The comparison above also holds for a null string, so this line is what tells empty from
    // null.
    EXPECT_FALSE(s.queueName.isNull());
    EXPECT_EQ(s.ipAddress, "192.0.2.9");

    record["Printer Media Path"] = QVariantList{1, 3};
    record["Printer Colorants"] = 4;
    record["Bonjour Mode"] = true;
    s = printerSettingsFromRecord(record);
    EXPECT_TRUE(s.isDuplex);
    EXPECT_TRUE(s.isColor);
    // The record still holds the address; Bonjour mode makes the reading leave it out.
    EXPECT_EQ(s.ipAddress, "");
    record.remove("Printer Media Path");
    // With no media path left, the "Printer Media Path Bool" switch decides.
    EXPECT_TRUE(printerSettingsFromRecord(record).isDuplex);
}

TEST(PrinterSettings, ControlsAndPhoneLayoutByKind)
{
    struct Case {
        int kind;
        bool color, duplex, media, tray;
    };
    const Case cases[] = {{3, true, false, true, false},   {9, true, false, true, true},  {100, false, false, false, false},
                          {11, true, false, false, false}, {4, true, true, false, false}, {12, true, true, false, false}};
    for (const Case &c : cases) {
        const OptionControls o = optionControls(c.kind);
        EXPECT_EQ(o.color, c.color) << c.kind;
        EXPECT_EQ(o.duplex, c.duplex) << c.kind;
        EXPECT_EQ(o.media, c.media) << c.kind;
        EXPECT_EQ(o.tray, c.tray) << c.kind;
    }
    // A tray position of -1 stands for a kind that shows no tray control, matching the table
    // above, where kind 9 has one and kind 3 has none.
    const PhoneOptionLayout pcl = phoneOptionLayout(9), other = phoneOptionLayout(3);
    EXPECT_EQ(pcl.tray, 100);
    EXPECT_EQ(pcl.mediaButton, 133);
    EXPECT_EQ(other.tray, -1);
    EXPECT_EQ(other.qualityControl, 161);
    EXPECT_EQ(mediaNameKey(3, 41), "oKarunMediaName_41");
    EXPECT_EQ(mediaNameKey(9, 2), "oKarunPCL3GUIMediaName_2");
}
