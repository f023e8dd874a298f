// The page sizes of a PPD: which "*PageSize" lines give which paper codes,
// their media keywords, the order and the defaults.
#include "engine/encoders/pdf/PrinterPDF.h"

#include <gtest/gtest.h>

using namespace tw;

namespace {

// "code:command" for each entry.
QStringList entries(const QVariantList &list)
{
    QStringList out;
    for (const QVariant &v : list) {
        const QVariantMap e = v.toMap();
        out << QString::number(e.value("Code").toInt()) + ':' + e.value("Command").toString();
    }
    return out;
}

} // namespace

TEST(PpdPaperSizes, EachLineGivesTheCodesItNames)
{
    struct Case {
        QByteArray line;
        QStringList entries;
    };
    const Case cases[] = {
        {"*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"", {"0:A4"}},
        {"*PageSize Letter: \"<</PageSize[612 792]>>setpagedevice\"", {"1:Letter"}},
        {"*PageSize iso_a4_210x297mm/A4: \"\"", {"0:iso_a4_210x297mm"}},
        {"*PageSize  na_legal_8.5x14in/US Legal: \"\"", {"7:na_legal_8.5x14in"}},
        {"*PageSize FanFoldGermanLegal/Fanfold Legal: \"\"", {}},
        // No "*PageSize" in the line.
        {"*PageRegion A4/A4: \"\"", {}},
        // Sizes the printer offers only in ways we do not print.
        {"*PageSize A4.NMgn/A4: \"\"", {}},
        {"*PageSize A4.Fullbleed/A4 (borderless): \"\"", {}},
        {"*PageSize EPSON_3x5/Card: \"\"", {}},
        {"*PageSize A4Small/A4 (small margins): \"\"", {}},
        {"*PageSize Letter-w-tab/Letter with tab: \"\"", {}},
        // A3 unless it is A3 wide or oversize.
        {"*PageSize A3/A3: \"\"", {"2:A3"}},
        {"*PageSize BrA3/A3: \"\"", {"2:BrA3"}},
        {"*PageSize A3F/A3 wide: \"\"", {}},
        {"*PageSize RA3/RA3: \"\"", {}},
        // B4 and B5 mean the JIS sizes.
        {"*PageSize B4/B4 (JIS): \"\"", {"4:B4"}},
        {"*PageSize ISOB4/B4 (ISO): \"\"", {}},
        {"*PageSize B5ISO/B5 (ISO): \"\"", {}},
        // One line, two codes.
        {"*PageSize Postcard(4x6in)/Postcard 4x6in: \"\"", {"10:Postcard(4x6in)", "11:Postcard(4x6in)"}},
        {"*PageSize DoublePostcard/Double Postcard: \"\"", {}},
        {"*PageSize 8x10in/8x10 in: \"\"", {"12:8x10in"}},
        {"*PageSize 3.5x5in/L: \"\"", {"8:3.5x5in"}},
        {"*PageSize 5x7in/2L: \"\"", {"9:5x7in"}},
        // Plain substrings: half letter also reads as Letter.
        {"*PageSize HalfLetter/Statement: \"\"", {"1:HalfLetter", "6:HalfLetter"}},
        // The keyword ends at "/" or ":"; a keyword over 256 bytes is not one.
        {"*PageSize A5", {"3:A5"}},
        {"*PageSize " + QByteArray(300, 'x') + "A4/A4: \"\"", {}},
    };
    for (const Case &c : cases) {
        QVariantList list;
        PrinterPDF::paperSizeListSub(c.line, list);
        EXPECT_EQ(entries(list), c.entries) << c.line.constData();
    }
}

TEST(PpdPaperSizes, EntriesCarryCodeCommandAndName)
{
    QVariantList list;
    PrinterPDF::paperSizeListSub("*PageSize 4x6in/Photo: \"\"", list);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].toMap(), (QVariantMap{{"Code", 10}, {"Command", "4x6in"}, {"Name", "KG"}}));
}

TEST(PpdPaperSizes, ListIsInCodeOrderOneEntryACodeWithTheDefaults)
{
    struct Case {
        const char *what;
        QByteArray ppd;
        QStringList entries;
    };
    const Case cases[] = {
        {"no PPD", "", {"0:A4", "1:Letter"}},
        {"no page size", "*PPD-Adobe: \"4.3\"\n*DefaultPageSize: A4\n", {"0:A4", "1:Letter"}},
        {"codes sorted, first of a code kept, Letter added",
         "*PageSize Legal/Legal: \"\"\r\n*PageSize A4/A4: \"\"\r*PageSize iso-a4/A4 again: \"\"\n",
         {"0:A4", "1:Letter", "7:Legal"}},
        {"lines end at a zero byte",
         QByteArray("*PageSize A5/A5: \"\"") + '\0' + "*PageSize A3/A3: \"\"",
         {"0:A4", "1:Letter", "2:A3", "3:A5"}},
        {"a line must begin with the option",
         "  *PageSize A5/A5: \"\"\n*OpenUI *PageSize/Media Size: PickOne\n",
         {"0:A4", "1:Letter"}},
        // The line buffer holds 1,024 bytes: what lies beyond is not seen.
        {"a long line is cut", "*PageSize A5/" + QByteArray(1100, 'x') + "Letter: \"\"\n", {"0:A4", "1:Letter", "3:A5"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(entries(PrinterPDF::paperSizeListOfPpd(c.ppd)), c.entries) << c.what;
}

TEST(PpdPaperSizes, DefaultsAreAddedOnlyWhenTheirNameIsMissing)
{
    QVariantList list{QVariantMap{{"Code", 0}, {"Command", "iso_a4"}, {"Name", "A4"}}};
    PrinterPDF::checkList(list);
    EXPECT_EQ(entries(list), QStringList({"0:iso_a4", "1:Letter"}));
    PrinterPDF::checkList(list);
    EXPECT_EQ(list.size(), 2);
}
