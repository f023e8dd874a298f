// The printer-kind table as everything reads it: the factory's encoder and
// transport names, the job's default resolution and the printer
// information's resolution, language entry, media and papers answer what
// each row says, for the built-in rows, for kinds outside the table and for a
// kind added to the table alone, which the SNMP and DNS-SD rules then find.
#include "FakeSnmpAgent.h"
#include "engine/discovery/oKarunDiscoverPrinter.h"
#include "engine/job/EncoderFactory.h"
#include "engine/job/PrinterKind.h"
#include "engine/job/oKarun.h"
#include "engine/query/oKarunInformation.h"
#include "support/MadeUpKind.h"

#include <gtest/gtest.h>

using namespace tw;

namespace {

QList<int> codesOfPapers(const QVariantList &list)
{
    QList<int> out;
    for (const QVariant &v : list)
        out.append(v.toMap().value("Code").toInt());
    return out;
}

QList<int> ints(std::span<const int> codes) { return QList<int>(codes.begin(), codes.end()); }

QList<int> ints(const std::optional<QVariantList> &list)
{
    QList<int> out;
    for (const QVariant &v : list.value_or(QVariantList()))
        out.append(v.toInt());
    return out;
}

QString transportOf(const PrinterKindRow &row, const char *byPort)
{
    switch (row.transport) {
    case TransportRule::EncoderOwnsConnection:
        return QStringLiteral("Sender");
    case TransportRule::Ipp:
        return QStringLiteral("ipp");
    case TransportRule::ByPort:
        break;
    }
    return QString::fromLatin1(byPort);
}

// Every reader of the table answers for each row what the row says.
void expectReadersFollowTheTable()
{
    QVariantMap all;
    oKarunInformation::makePDLDictionary(all, 4);
    const QVariantMap languages = all.value(oKarunKey::InformationPrinterLanguage).toMap();
    int offered = 0;
    for (const PrinterKindRow &row : printerKinds()) {
        SCOPED_TRACE(row.kind);
        EXPECT_EQ(printerKindRow(row.kind), &row);
        EXPECT_EQ(encoderClassName(row.kind, false), QString::fromLatin1(row.greyEncoder));
        EXPECT_EQ(encoderClassName(row.kind, true), QString::fromLatin1(row.colourEncoder));
        EXPECT_EQ(transportClassName(row.kind, 9100), transportOf(row, "Port9100"));
        EXPECT_EQ(transportClassName(row.kind, 515), transportOf(row, "Lpr"));
        EXPECT_EQ(transportClassName(row.kind, 10000), transportOf(row, "riousb"));
        EXPECT_EQ(oKarun::defaultResolution(row.kind), row.jobResolution);
        QVariantMap info;
        oKarunInformation::makeOtherDictionary(info, row.kind);
        EXPECT_EQ(info.value(oKarunKey::InformationPrinterKind).toInt(), row.kind);
        EXPECT_EQ(info.value("oKarun Information Resolution").toInt(), row.informationResolution);
        EXPECT_EQ(languages.contains(QString::number(row.kind)), row.offeredToAll);
        if (row.offeredToAll) {
            ++offered;
            EXPECT_EQ(oKarunInformation::pdlNameFromKind(languages, row.kind), row.languageName);
            EXPECT_EQ(oKarunInformation::resolutionFromKind(languages, row.kind), row.jobResolution);
        }
        EXPECT_EQ(oKarunInformation::mediaFromKind(row.kind).has_value(), !row.media.empty());
        EXPECT_EQ(ints(oKarunInformation::mediaFromKind(row.kind)), ints(row.media));
        if (!row.papersFromPrinter) {
            EXPECT_EQ(codesOfPapers(oKarunInformation::paperSizeFromKind(row.kind, {})), ints(row.papers));
        }
    }
    EXPECT_EQ(languages.size(), offered);
}

} // namespace

TEST(PrinterKindTable, EveryRowAsTheFactoryEngineAndInformationReadIt) { expectReadersFollowTheTable(); }

// A kind outside the table has no encoder, goes by its port, prints at 300 dpi
// and has PostScript's papers and no media.
TEST(PrinterKindTable, KindsOutsideTheTable)
{
    for (int kind : {test::kindOutsideTheTable(), -1}) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(printerKindRow(kind), nullptr);
        EXPECT_TRUE(encoderClassName(kind, false).isEmpty());
        EXPECT_TRUE(encoderClassName(kind, true).isEmpty());
        EXPECT_EQ(transportClassName(kind, 9100), "Port9100");
        EXPECT_EQ(transportClassName(kind, 515), "Lpr");
        EXPECT_EQ(transportClassName(kind, 10000), "riousb");
        EXPECT_EQ(oKarun::defaultResolution(kind), 300);
        QVariantMap info;
        oKarunInformation::makeOtherDictionary(info, kind);
        EXPECT_EQ(info.value("oKarun Information Resolution").toInt(), 300);
        EXPECT_FALSE(oKarunInformation::mediaFromKind(kind).has_value());
        EXPECT_EQ(codesOfPapers(oKarunInformation::paperSizeFromKind(kind, {})), ints(printerKindRow(KindPostScript)->papers));
    }
}

// A printer shared over IPP is described by the PDF kind's row: its kind, its
// language name and the resolution its pages are placed at, in its language
// entry too.
TEST(PrinterKindTable, ASharedPrinterIsDescribedByThePdfRow)
{
    std::vector<PrinterKindRow> rows(printerKinds().begin(), printerKinds().end());
    for (PrinterKindRow &row : rows) {
        if (row.kind == KindPdf) {
            row.languageName = "Shared QX";
            row.pageResolution = 96;
        }
    }
    const ScopedPrinterKindTable table(rows);
    const QVariantMap info = oKarunDiscoverPrinter().printerInformationSharedPrinter();
    EXPECT_EQ(info.value(oKarunKey::InformationPrinterKind).toInt(), KindPdf);
    EXPECT_EQ(info.value("oKarun Information Resolution").toInt(), 96);
    EXPECT_EQ(info.value(oKarunKey::InformationPrinterLanguage).toMap(),
              (QVariantMap{{QString::number(KindPdf), oKarunInformation::makePrinterDictionary("Shared QX", KindPdf, 96)}}));
}

// A kind added as one row of the table, and nowhere else, is read like the
// others, and a printer naming its language is found to be of that kind by
// its SNMP answers and by its DNS-SD TXT record.
TEST(PrinterKindTable, AKindAddedToTheTableAloneIsFoundBySnmpAndDnsSd)
{
    const test::MadeUpKindTable table;
    ASSERT_NE(printerKindRow(test::kMadeUpKind), nullptr);
    expectReadersFollowTheTable();

    test::FakeSnmpAgent agent;
    agent.setText("1.3.6.1.2.1.25.3.2.1.3.1", "ACME QX 1");
    agent.setText("1.3.6.1.4.1.2699.1.2.1.2.1.1.3.1", "MFG:ACME;CMD:PJL,QXPAGE;MDL:QX 1;");
    const QVariantMap info = oKarunInformation::printerInformationOfAgent(&agent, false);
    EXPECT_EQ(info.value(oKarunKey::InformationPrinterKind).toInt(), test::kMadeUpKind);
    EXPECT_EQ(info.value("oKarun Information Resolution").toInt(), 600);
    EXPECT_EQ(info.value(oKarunKey::InformationPrinterLanguage).toMap(),
              (QVariantMap{{"42", oKarunInformation::makePrinterDictionary("QX-Page", test::kMadeUpKind, 600)}}));

    BonjourTxt txt;
    txt.pdl = QStringLiteral("application/pdf,application/vnd.qx-page");
    txt.product = QStringLiteral("(QX 1)");
    QString model = QStringLiteral("office (QX 1)");
    bool duplex = true;
    EXPECT_EQ(bonjourKindFromTxt(txt, model, duplex), test::kMadeUpKind);
    txt.pdl = QStringLiteral("application/vnd.hp-PCL");
    EXPECT_EQ(bonjourKindFromTxt(txt, model, duplex), KindPcl);
}
