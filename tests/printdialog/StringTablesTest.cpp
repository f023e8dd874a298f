// Every text the print dialog shows has an English text: papers, formats,
// orientations, media names and the dialog's own keys.
#include "engine/query/oKarunInformation.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/core/Values.h"
#include "printdialog/PaperLists.h"
#include "printdialog/PrinterSettings.h"
#include "render/PaperArea.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace tw;

namespace {

// Every paper, format and orientation name Info.xml holds.
QSet<QString> infoNames()
{
    // The names sit in three shapes: plain strings in the lists whose key starts with
    // PaperSizeList, maps with a "Name" in PaperAreaList, and nested maps in Main Format. A set is
    // used because one name may occur in several of them.
    const QVariantMap info = infoResource();
    QSet<QString> names;
    for (auto it = info.begin(); it != info.end(); ++it)
        if (it.key().startsWith("PaperSizeList"))
            for (const QVariant &v : it.value().toList())
                names.insert(v.toString());
    for (const QVariant &area : listForKey(info, "PaperAreaList"))
        names.insert(stringForKey(area.toMap(), "Name"));
    // Two levels lie between Main Format and the names: each list holds entries, and each entry
    // has its own Formats and Orientation lists.
    const QVariantMap main = mapForKey(info, "Main Format");
    for (const QVariant &list : main)
        for (const QVariant &entry : list.toMap())
            for (const char *key : {"Formats", "Orientation"})
                for (const QVariant &v : listForKey(entry.toMap(), key))
                    names.insert(v.toString());
    return names;
}

} // namespace

TEST(StringTables, EveryDialogTextHasEnglish)
{
    QStringList keys = infoNames().values();
    keys << "Print"
         << "Print Settings"
         << "Select Printer"
         << "PrintView_none"
         << "PrintView_Color"
         << "PrintView_Duplex"
         << "PrintView_Sepia"
         << "PrintView_Supplies"
         << "Printing..."
         << "Connecting..."
         << "Canceling..."
         << "Cancel"
         << "Retry"
         << "Continue"
         << "OK"
         << "Done"
         << "PrintView_SharingError"
         << "PrintView_SharingErrorMsg"
         << "PrintView_CommunicationError"
         << "PrintView_CommunicationErrorMsg"
         << "PrintView_ConnectError"
         << "PrintView_ConnectErrorMsg"
         << "PrintView_PrintError"
         << "PrintView_PrintErrorMsg"
         << "PrintView_NoEncoder"
         << "PrintView_NoEncoderMsg"
         << "PrintView_UnsupportPaperSize"
         << "PrintView_UnsupportPaperSize1"
         << "PrintView_NoAddress"
         << "PrintView_NoAddress1"
         << "PrintView_ContentError"
         << "Processing...";
    // Media names are added by the keys the dialog builds from kind and code. A kind without media
    // gives an empty list here and adds nothing; the count below is what notices.
    for (int kind : {3, 9})
        for (const QVariant &code : oKarunInformation::mediaFromKind(kind).value_or(QVariantList{}))
            keys << mediaNameKey(kind, code);
    // Guards against an empty pass. The texts written out above are only 32, so more than 88 must
    // come from Info.xml and the media lists. If those failed to load, the loop below would still
    // succeed.
    EXPECT_GT(keys.size(), 120);
    for (const QString &key : keys)
        EXPECT_FALSE(localizedStringOrEmpty(key).isEmpty()) << key.toStdString();
}

TEST(StringTables, SharedPrinterPaperNamesReachTheFormatLists)
{
    // The names a shared printer reports, each with its paper code.
    const std::pair<int, const char *> reported[] = {{0, "A4"},  {1, "Letter"},     {2, "A3"},    {3, "A5"}, {4, "B4"},
                                                     {5, "B5"},  {6, "HalfLetter"}, {7, "Legal"}, {8, "L"},  {9, "2L"},
                                                     {10, "KG"}, {11, "PostCard"},  {12, "8x10"}};
    // The pairs are turned into the list of Code and Name maps that paperRows() takes.
    QVariantList sizeList;
    for (auto [code, name] : reported)
        sizeList << QVariantMap{{"Code", code}, {"Name", name}};
    const QVariantMap info = infoResource();
    const QVariantMap memo = mapForKey(mapForKey(info, "Main Format"), "Format List Memo");
    const QList<PaperRow> rows = paperRows(info, 100, sizeList, memo);
    // All 13 names must give a row; a shorter list means that a reported name was dropped.
    ASSERT_EQ(rows.size(), 13);
    for (int i = 0; i < rows.size(); ++i) {
        // The codes above run from 0 to 12 in order, so code and place in sizeList both equal i. A
        // changed order of rows would show in either.
        EXPECT_EQ(rows[i].code, unsigned(i));
        EXPECT_EQ(rows[i].sizeIndex, i);
    }
}
