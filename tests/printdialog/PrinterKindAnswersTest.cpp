// What the dialog and the printer information ask of a printer kind, kind by
// kind: whether the application prints it, which of the bundle's paper lists
// names its papers, and whether the full language table offers it; and what
// the dialog makes of a kind added to the table alone.
#include "engine/job/PrinterKind.h"
#include "engine/query/oKarunInformation.h"
#include "printdialog/PaperLists.h"
#include "printdialog/PrintModes.h"
#include "printdialog/PrinterLanguage.h"
#include "printdialog/PrinterRecord.h"
#include "printdialog/PrinterSettings.h"
#include "support/MadeUpKind.h"

#include <gtest/gtest.h>

using namespace tw;

namespace {

const char *const kPaperListKeys[] = {"PaperSizeList", "PaperSizeListEscpr", "PaperSizeListPCL3GUI", "PaperSizeListMPrint",
                                      "PaperSizeListCPDLPage"};

// Bundle lists that each hold one paper named after their own key, so the
// list a kind reads shows in its answer.
QVariantMap bundleOfNamedLists()
{
    QVariantMap info;
    for (const char *key : kPaperListKeys)
        info.insert(QString::fromLatin1(key), QVariantList{QString::fromLatin1(key)});
    return info;
}

} // namespace

TEST(PrinterKindAnswers, EveryKindAnswersAsBefore)
{
    struct Case {
        int kind;
        bool printed; // checkPDL
        const char *paperList; // the bundle list of its papers
        bool inFullLanguageTable;
    };
    const Case cases[] = {
        {0, false, "PaperSizeList", true},
        {1, true, "PaperSizeList", true},
        {2, true, "PaperSizeList", true},
        {3, true, "PaperSizeListEscpr", true},
        {4, true, "PaperSizeList", false},
        {5, false, "PaperSizeList", true},
        {6, false, "PaperSizeList", true},
        {7, true, "PaperSizeList", true},
        {8, true, "PaperSizeList", true},
        {9, true, "PaperSizeListPCL3GUI", true},
        {10, true, "PaperSizeListMPrint", true},
        {11, true, "PaperSizeList", true},
        {12, true, "PaperSizeListCPDLPage", true},
        {100, true, "PaperSizeList", false},
        {test::kindOutsideTheTable(), false, "PaperSizeList", false},
        {99, false, "PaperSizeList", false},
        {101, false, "PaperSizeList", false},
        {-1, false, "PaperSizeList", false},
    };
    const QVariantMap bundle = bundleOfNamedLists();
    QVariantMap all;
    oKarunInformation::makePDLDictionary(all, 4);
    const QVariantMap languages = all.value(oKarunKey::InformationPrinterLanguage).toMap();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(checkPDL(c.kind), c.printed);
        EXPECT_EQ(familyPaperNames(bundle, c.kind), QStringList{QString::fromLatin1(c.paperList)});
        EXPECT_EQ(languages.contains(QString::number(c.kind)), c.inFullLanguageTable);
        if (const PrinterKindRow *row = printerKindRow(c.kind)) {
            EXPECT_EQ(row->printed, c.printed);
            EXPECT_STREQ(row->paperList, c.paperList);
            EXPECT_EQ(row->offeredToAll, c.inFullLanguageTable);
        }
    }
}

// The language list, the controls, the papers and the media names of a kind
// that only its row in the table describes.
TEST(PrinterKindAnswers, AKindAddedToTheTableAloneIsReadByTheDialog)
{
    const test::MadeUpKindTable table;
    const int kind = test::kMadeUpKind;
    EXPECT_EQ(makeKind("PCL,QX-Page"), kind);
    const QVariantMap languages = setLanguage("QX-Page,PostScript");
    EXPECT_EQ(languageKinds(languages), (QList<int>{4, kind}));
    EXPECT_EQ(languages.value("42").toMap(), oKarunInformation::makePrinterDictionary("QX-Page", kind, 600));
    EXPECT_TRUE(checkPDL(kind));

    const OptionControls controls = optionControls(kind);
    EXPECT_TRUE(controls.color);
    EXPECT_FALSE(controls.duplex);
    EXPECT_FALSE(controls.media);
    EXPECT_TRUE(controls.tray);
    EXPECT_EQ(phoneOptionLayout(kind).tray, 100);
    EXPECT_FALSE(isInkjet(kind));
    EXPECT_TRUE(kindVisibility(kind).color);
    EXPECT_FALSE(kindVisibility(kind).duplex);
    EXPECT_EQ(mediaNameKey(kind, 7), "qxMediaName_7");
    const QVariantMap bundle{{"PaperSizeList", QVariantList{"A4"}}, {"PaperSizeListQX", QVariantList{"QX A4", "QX Letter"}}};
    EXPECT_EQ(familyPaperNames(bundle, kind), (QStringList{"QX A4", "QX Letter"}));
}
