// The bundled Info.xml must agree with itself, with the renderer's format
// table and with the paper codes the printer families use.
#include "platform/core/Values.h"
#include "render/FormatTable.h"
#include "render/PaperArea.h"

#include <QFile>
#include <QSet>
#include <gtest/gtest.h>

using namespace tw;

namespace {

// The whole resource is loaded on the first call and kept until the program ends, so the tests of
// this file compare against one and the same map.
const QVariantMap &info()
{
    static const QVariantMap m = infoResource();
    return m;
}

// A row that can't be turned into text stays in the result as an empty string instead of being
// dropped. The index in the result is therefore still the row number in the resource, which the
// paper code checks rely on.
QStringList names(const QString &key)
{
    QStringList out;
    for (const QVariant &v : listForKey(info(), key))
        out << v.toString();
    return out;
}

// A code past the end of the list, or an entry without a name, gives an empty string: value()
// falls back to an invalid QVariant, which turns into an empty map. A missing paper thus shows up
// as a failed comparison and not as a read out of range.
QString areaName(int code) { return listForKey(info(), "PaperAreaList").value(code).toMap().value("Name").toString(); }

} // namespace

TEST(InfoResource, PaperAreasAreRealPapersWithPrintableAreasInside)
{
    const QVariantList areas = listForKey(info(), "PaperAreaList");
    // Stops the test early because entries 0, 1 and 7 are indexed directly at its end.
    ASSERT_GE(areas.size(), 14);
    for (int code = 0; code < areas.size(); ++code) {
        SCOPED_TRACE(code);
        const QVariantMap a = areas[code].toMap();
        // The stored types are checked before the numbers are read, so a size kept as text fails
        // here and not through a converted value further down.
        ASSERT_TRUE(isInteger(a.value("PageRight")) && isInteger(a.value("PageBottom")));
        ASSERT_TRUE(isNumber(a.value("PaperWidth")) && isNumber(a.value("PaperHeight")));
        // Paper sizes are in points and printable sizes in pixels at 300 dpi, so the paper is
        // brought to pixels first. A4 at about 595 points becomes 595 * 300 / 72 = 2479 pixels.
        const double paperW = doubleForKey(a, "PaperWidth") * 300 / 72, paperH = doubleForKey(a, "PaperHeight") * 300 / 72;
        const int right = intForKey(a, "PageRight"), bottom = intForKey(a, "PageBottom");
        // Margins of 2 to 8 mm on each side, and the borderless extension reaches past the edges.
        for (auto [printable, paper] : {std::pair{right, paperW}, std::pair{bottom, paperH}}) {
            // The difference holds both margins of one direction, hence the factor 2: at least
            // 47.2 pixels and at most 189. For A4 it is about 2479 - 2360 = 119 pixels across.
            EXPECT_GE(paper - printable, 2 * 2 / 25.4 * 300);
            EXPECT_LE(paper - printable, 2 * 8 / 25.4 * 300);
        }
        // A4 across gives 2360 + 180 = 2540 against 2479 pixels of paper, and down 3388 + 213 =
        // 3601 against about 3508. A paper that failed here would keep a white edge in borderless
        // printing.
        EXPECT_GT(right + 180, paperW);
        EXPECT_GT(bottom + 213, paperH);
        EXPECT_LT(paperW, paperH);
        EXPECT_FALSE(areaName(code).isEmpty());
    }
    // The codes every printer family shares.
    const std::pair<int, QString> codes[] = {{0, "A4"},  {1, "Letter"},      {2, "A3"},    {3, "A5"}, {4, "B4"},
                                             {5, "B5"},  {6, "Half Letter"}, {7, "Legal"}, {8, "L"},  {9, "2L"},
                                             {10, "KG"}, {11, "Postcard"},   {12, "8x10"}};
    // Codes 0 to 12 are pinned by name because the position in the list is the code: an entry
    // inserted among them would renumber the papers after it.
    for (const auto &[code, name] : codes)
        EXPECT_EQ(areaName(code), name);
    // Sizes in points of the office papers, as the PostScript page sizes give them.
    const QVariantMap a4 = areas[0].toMap(), letter = areas[1].toMap(), legal = areas[7].toMap();
    // A4 is defined in millimetres and is no whole number of points (210 mm is 595.28), so it gets
    // a tolerance of one. Letter and Legal come from inches and are exact: 8.5 * 72 = 612 and 14 *
    // 72 = 1008.
    EXPECT_NEAR(doubleForKey(a4, "PaperWidth"), 595, 1);
    EXPECT_NEAR(doubleForKey(a4, "PaperHeight"), 842, 1);
    EXPECT_EQ(doubleForKey(letter, "PaperWidth"), 612);
    EXPECT_EQ(doubleForKey(legal, "PaperHeight"), 1008);
}

TEST(InfoResource, PaperListsFollowThePaperCodesOfEachFamily)
{
    // Rows of these lists are paper codes themselves.
    for (const char *key : {"PaperSizeList", "PaperSizeListCPDLPage"}) {
        const QStringList list = names(key);
        ASSERT_FALSE(list.isEmpty()) << key;
        // The row is used as the code without a table, so one paper missing in the middle makes
        // the rows after it fail too.
        for (int r = 0; r < list.size(); ++r)
            EXPECT_EQ(list[r], areaName(r)) << key << " row " << r;
    }
    // ESC/P-R and PCL3GUI rows go through fixed code tables.
    const QList<int> escpr = {0, 1, 2, 8, 9, 10, 11, 12}, pcl3gui = {0, 1, 8, 9, 10, 11, 12};
    // The position in each table is the row and the number there is the code. Row 3 of the ESC/P-R
    // list stands for code 8, "L", while the PCL3GUI list has the same paper in row 2.
    for (const auto &[key, table] : {std::pair{"PaperSizeListEscpr", escpr}, std::pair{"PaperSizeListPCL3GUI", pcl3gui}}) {
        const QStringList list = names(key);
        // The sizes must match before the loop, which indexes the table with the rows of the list.
        ASSERT_EQ(list.size(), table.size()) << key;
        for (int r = 0; r < list.size(); ++r)
            EXPECT_EQ(list[r], areaName(table[r])) << key << " row " << r;
    }
    // MPrint prints every row with code 13.
    const QStringList mprint = names("PaperSizeListMPrint");
    // Without this an empty list would pass, since the loop below would have nothing to compare.
    ASSERT_FALSE(mprint.isEmpty());
    for (const QString &n : mprint)
        EXPECT_EQ(n, areaName(13));
    // This list is held to names only: order, length and even being empty don't matter, as long as
    // each name is offered by one of the two lists.
    for (const QString &n : names("PaperSizeListPreference"))
        EXPECT_TRUE(names("PaperSizeList").contains(n) || names("PaperSizeListEscpr").contains(n)) << n.toStdString();
}

TEST(InfoResource, FormatListsNameKnownPapersAndDrawableFormats)
{
    const QVariantMap main = mapForKey(info(), "Main Format");
    const QStringList keys = {"Format List Contacts", "Format List Camera",        "Format List Camera ESCPR",
                              "Format List Image",    "Format List Image ESCPR",   "Format List Memo",
                              "Format List Calendar", "Format List Card",          "Format List Card ESCPR",
                              "Format List Web",      "Format List Web ESCPR",     "Format List HtmlMail",
                              "Format List TextMail", "Format List MailAttachment"};
    // Compared as sets in both directions, so a list added to the resource fails here until it is
    // entered in keys and gets a range below.
    EXPECT_EQ(QSet<QString>(main.keyBegin(), main.keyEnd()), QSet<QString>(keys.begin(), keys.end()));
    QSet<QString> papers;
    for (const char *k :
         {"PaperSizeList", "PaperSizeListEscpr", "PaperSizeListPCL3GUI", "PaperSizeListMPrint", "PaperSizeListCPDLPage"})
        for (const QString &n : names(k))
            papers.insert(n);
    // The format ranges each list may offer.
    const auto range = [](const QString &key) -> std::pair<unsigned, unsigned> {
        if (key.contains("Contacts"))
            return {100, 199};
        if (key.contains("Memo"))
            return {200, 299};
        if (key.contains("Calendar"))
            return {400, 499};
        if (key.contains("Card"))
            return {500, 512};
        if (key.contains("Web"))
            return {600, 611};
        if (key.contains("HtmlMail"))
            return {703, 704};
        if (key.contains("TextMail"))
            return {700, 702};
        if (key.contains("MailAttachment"))
            return {705, 708};
        return {0, 301}; // photos and camera
    };
    for (const QString &key : keys) {
        const QVariantMap list = mapForKey(main, key);
        ASSERT_FALSE(list.isEmpty()) << key.toStdString();
        for (auto it = list.begin(); it != list.end(); ++it) {
            SCOPED_TRACE((key + " / " + it.key()).toStdString());
            EXPECT_TRUE(papers.contains(it.key()));
            const QVariantMap entry = it.value().toMap();
            const QVariantList formats = listForKey(entry, "Formats"), numbers = listForKey(entry, "Format Number");
            const QVariantList orientations = listForKey(entry, "Orientation");
            ASSERT_FALSE(formats.isEmpty());
            // The two lists are parallel: the number at a position belongs to the format at the
            // same position.
            EXPECT_EQ(formats.size(), numbers.size());
            ASSERT_FALSE(orientations.isEmpty());
            EXPECT_EQ(orientations[0].toString(), "Portrait");
            for (const QVariant &n : numbers) {
                ASSERT_TRUE(isInteger(n));
                // A negative number wraps to a huge unsigned one and so fails the upper bound.
                const unsigned f = unsigned(intValue(n));
                EXPECT_GE(f, range(key).first);
                EXPECT_LE(f, range(key).second);
                // Photo lists: only numbers with a layout of their own (not the unknown-format fallback).
                if (f != 0 && f != 608 && f != 609) {
                    // This is asked of the numbers in all lists, not just the photo ones; 0, 608
                    // and 609 are the ones allowed to resolve to ImageNormal.
                    EXPECT_NE(drawOperationForFormat(f), DrawOperation{DrawOperation::ImageNormal}) << f;
                }
                if (f >= 300 && f < 400) {
                    // endsWith keeps the ESCPR variants out of this check: "Format List Image
                    // ESCPR" may offer 300 and 301, "Format List Image" may not.
                    EXPECT_FALSE(key.endsWith("Image") || key.endsWith("Camera")) << "borderless needs an inkjet list";
                }
            }
        }
    }
}

TEST(InfoResource, PaperCodeBeyondTheListReadsTheFirstEntry)
{
    const PaperArea a4 = paperAreaForCode(0);
    EXPECT_EQ(a4.pageRight, 2360);
    EXPECT_EQ(a4.pageBottom, 3388);
    const PaperArea beyond = paperAreaForCode(1000);
    EXPECT_EQ(beyond.pageRight, a4.pageRight);
    EXPECT_EQ(beyond.paperHeight, a4.paperHeight);
    // Code 13 must still give its own entry, which would catch a fallback to the first entry that
    // sets in too early, unless both widths were equal.
    EXPECT_EQ(paperAreaForCode(13).pageRight, listForKey(info(), "PaperAreaList")[13].toMap()["PageRight"].toInt());
}

TEST(InfoResource, ThePaperAreaListReadsAloneFromTheFile)
{
    QFile file(QStringLiteral(":/Info.xml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::optional<QVariantList> list = paperAreaListFrom(file.readAll());
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(*list, listForKey(info(), "PaperAreaList"));
    // A well-formed file without the list gives no value at all, which callers can tell from a
    // list that is present but empty.
    EXPECT_FALSE(paperAreaListFrom("<plist><dict><key>Other</key><string>x</string></dict></plist>").has_value());
}

TEST(InfoResource, EveryPaperAreaIsTheEntryOfTheWholeFile)
{
    // The paper areas are read from their list alone: each code's must be
    // what the whole file holds.
    const QVariantList list = listForKey(info(), "PaperAreaList");
    // Makes sure the loop reaches codes 0 to 13 at least, so a short list can't pass unnoticed.
    ASSERT_GT(list.size(), 13);
    for (int code = 0; code < int(list.size()); ++code) {
        SCOPED_TRACE(code);
        const QVariantMap entry = list[code].toMap();
        const PaperArea area = paperAreaForCode(unsigned(code));
        EXPECT_EQ(area.pageRight, entry["PageRight"].toInt());
        EXPECT_EQ(area.pageBottom, entry["PageBottom"].toInt());
        EXPECT_FLOAT_EQ(area.paperWidth, entry["PaperWidth"].toFloat());
        EXPECT_FLOAT_EQ(area.paperHeight, entry["PaperHeight"].toFloat());
    }
}
