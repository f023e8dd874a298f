// The printer-kind table as everything reads it: the factory's encoder and
// transport names, the job's default resolution and the printer
// information's resolution, language entry, media and papers, for every
// kind and for kinds outside the table.
#include "engine/job/EncoderFactory.h"
#include "engine/job/PrinterKind.h"
#include "engine/job/oKarun.h"
#include "engine/query/oKarunInformation.h"

#include <gtest/gtest.h>

using namespace tw;

namespace {

QList<int> codes(const QVariantList &list)
{
    QList<int> out;
    for (const QVariant &v : list)
        out.append(v.toMap().value("Code").toInt());
    return out;
}

QList<int> ints(const std::optional<QVariantList> &list)
{
    QList<int> out;
    for (const QVariant &v : list.value_or(QVariantList()))
        out.append(v.toInt());
    return out;
}

} // namespace

TEST(PrinterKindTable, EveryKindAsTheFactoryEngineAndInformationReadIt)
{
    const QList<int> otherPapers{0, 1, 2, 3, 4, 5, 6, 7};
    const QList<int> escprMedia{0, 3, 5, 6, 11, 12, 13, 24, 27, 28, 38, 41, 42, 43, 44};
    struct Case {
        int kind;
        const char *grey, *colour;
        const char *raw, *lpr, *usb; // transport for ports 9100, 515 and 10000
        int jobResolution, informationResolution;
        const char *language; // in the full language table; null when absent from it
        QList<int> media; // empty: no media choice
        QList<int> papers;
    };
    const Case cases[] = {
        {0, "PrinterPostscript", "PrinterPostscript", "Port9100", "Lpr", "riousb", 300, 300, "PS", {}, otherPapers},
        {1, "PrinterEscpage", "PrinterEscpageColor", "Port9100", "Lpr", "riousb", 300, 300, "ESC/Page-Color", {}, otherPapers},
        {2, "PrinterEscpage", "PrinterEscpage", "Port9100", "Lpr", "riousb", 300, 300, "ESC/Page", {}, otherPapers},
        {3,
         "PrinterEscpr",
         "PrinterEscpr",
         "Sender",
         "Sender",
         "Sender",
         360,
         360,
         "ESC/P-R",
         escprMedia,
         {0, 1, 2, 8, 9, 10, 11, 12}},
        {4, "PrinterPostscript", "PrinterPostscript", "Port9100", "Lpr", "riousb", 300, 300, nullptr, {}, otherPapers},
        {5, "PrinterEscp2", "PrinterEscp2", "Port9100", "Lpr", "riousb", 360, 300, "ESC/P2", {}, otherPapers},
        {6, "PrinterEscp", "PrinterEscp", "Port9100", "Lpr", "riousb", 180, 300, "ESC/P", {}, otherPapers},
        {7, "PrinterLips", "PrinterLipsColor", "Port9100", "Lpr", "riousb", 300, 300, "LIPS", {}, otherPapers},
        {8, "PrinterPCLGray", "PrinterPCL", "Port9100", "Lpr", "riousb", 300, 300, "PCL", {}, otherPapers},
        {9,
         "PrinterPCL3GUI",
         "PrinterPCL3GUI",
         "Port9100",
         "Lpr",
         "riousb",
         300,
         300,
         "PCL3GUI",
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13},
         {0, 1, 8, 9, 10, 11, 12}},
        {10, "PrinterMPrint", "PrinterMPrint", "Port9100", "Lpr", "riousb", 300, 300, "MPrint", {}, {13}},
        {11, "PrinterEscpageS", "PrinterEscpageS", "Port9100", "Lpr", "riousb", 300, 300, "ESC/Page-S", {}, otherPapers},
        {12, "PrinterCPDLPage", "PrinterCPDLPage", "Port9100", "Lpr", "riousb", 300, 300, "CPDL/Page", {}, otherPapers},
        {100, "PrinterPDF", "PrinterPDF", "ipp", "ipp", "ipp", 300, 300, nullptr, {}, {}}, // papers: the printer's
        {13, "", "", "Port9100", "Lpr", "riousb", 300, 300, nullptr, {}, otherPapers}, // outside the table
        {-1, "", "", "Port9100", "Lpr", "riousb", 300, 300, nullptr, {}, otherPapers},
    };
    QVariantMap all;
    oKarunInformation::makePDLDictionary(all, 4);
    const QVariantMap languages = all.value("oKarun Information Printer Language").toMap();
    int inLanguageTable = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(encoderClassName(c.kind, false), QString::fromLatin1(c.grey));
        EXPECT_EQ(encoderClassName(c.kind, true), QString::fromLatin1(c.colour));
        EXPECT_EQ(transportClassName(c.kind, 9100), QString::fromLatin1(c.raw));
        EXPECT_EQ(transportClassName(c.kind, 515), QString::fromLatin1(c.lpr));
        EXPECT_EQ(transportClassName(c.kind, 10000), QString::fromLatin1(c.usb));
        EXPECT_EQ(oKarun::defaultResolution(c.kind), c.jobResolution);
        QVariantMap info;
        oKarunInformation::makeOtherDictionary(info, c.kind);
        EXPECT_EQ(info.value("oKarun Information Resolution").toInt(), c.informationResolution);
        EXPECT_EQ(info.value(oKarunKey::InformationPrinterKind).toInt(), c.kind);
        if (c.language) {
            ++inLanguageTable;
            EXPECT_EQ(oKarunInformation::pdlNameFromKind(languages, c.kind), c.language);
            EXPECT_EQ(oKarunInformation::resolutionFromKind(languages, c.kind), c.jobResolution);
        } else {
            EXPECT_FALSE(languages.contains(QString::number(c.kind)));
        }
        EXPECT_EQ(oKarunInformation::mediaFromKind(c.kind).has_value(), !c.media.isEmpty());
        EXPECT_EQ(ints(oKarunInformation::mediaFromKind(c.kind)), c.media);
        EXPECT_EQ(codes(oKarunInformation::paperSizeFromKind(c.kind, {})), c.papers);
        const PrinterKindRow *row = printerKindRow(c.kind);
        EXPECT_EQ(row != nullptr, !QByteArray(c.grey).isEmpty());
        if (row) {
            EXPECT_EQ(row->lprZeroLength, c.kind == 12);
            EXPECT_EQ(row->connectionCheck, c.kind == 100);
        }
    }
    EXPECT_EQ(languages.size(), inLanguageTable);
    EXPECT_EQ(printerKinds().size(), std::size(cases) - 2);
}
