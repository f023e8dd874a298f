// The printer query and the kind tables over an in-memory agent: device-ID
// parsing, the choice of kinds, the tables, and the bounds of the walks.
#include "FakeSnmpAgent.h"
#include "engine/query/TWStatus.h"
#include "engine/query/oKarunInformation.h"

#include <gtest/gtest.h>

using namespace tw;
using tw::test::FakeSnmpAgent;

namespace {

// These three keys are spelled out here, while the other keys come from oKarunKey. If the engine's
// spelling differs, value() returns an invalid variant, so kinds() gives an empty list and a
// resolution reads as 0.
const QString kLanguageKey = QStringLiteral("oKarun Information Printer Language");
const QString kResolutionKey = QStringLiteral("oKarun Information Resolution");
const QString kEscpLanguageKey = QStringLiteral("oKarun Information ESCP Language");

// Both identifiers are complete instances that already end in row 1, so they go to the agent as
// they are. The table columns in fill() lack their indexes and go through oid() first.
const char *kDescription = "1.3.6.1.2.1.25.3.2.1.3.1";
const char *kDeviceId = "1.3.6.1.4.1.2699.1.2.1.2.1.1.3.1";

// Appends device index 1 and then the row, so column "1.3.6.1.2.1.43.15.1.1.5" with index 2
// becomes "1.3.6.1.2.1.43.15.1.1.5.1.2". Rows count from 1, which is why the callers pass i + 1.
QString oid(const char *column, int index) { return QStringLiteral("%1.1.%2").arg(QLatin1StringView(column)).arg(index); }

// A printer described by the few things the query reads.
struct Printer {
    // Null leaves the object out of the agent, whereas "" stores an empty text. The kind table has
    // a case for each.
    const char *description = nullptr;
    const char *deviceId = nullptr;
    QStringList interpreters; // prtInterpreterDescription
    QStringList families; // prtInterpreterLangFamily, as text
    QList<int> mediaPaths; // prtMediaPathType
    // What varies is how many rows there are: fill() gives each row the same value, 1.
    int colorants = 0; // rows of prtMarkerColorantMarkerIndex

    // Sets just the objects the description names, so an empty list leaves its table without rows.
    // The tests rely on this to tell "no answer" from an answer that means no.
    void fill(FakeSnmpAgent &agent) const
    {
        if (description)
            agent.setText(kDescription, description);
        if (deviceId)
            agent.setText(kDeviceId, deviceId);
        for (int i = 0; i < interpreters.size(); ++i)
            agent.setText(oid("1.3.6.1.2.1.43.15.1.1.5", i + 1).toLatin1(), interpreters[i].toUtf8());
        for (int i = 0; i < families.size(); ++i)
            agent.setText(oid("1.3.6.1.2.1.43.15.1.1.3", i + 1).toLatin1(), families[i].toUtf8());
        for (int i = 0; i < mediaPaths.size(); ++i)
            agent.setInt(oid("1.3.6.1.2.1.43.13.4.1.9", i + 1).toLatin1(), mediaPaths[i]);
        for (int i = 0; i < colorants; ++i)
            agent.setInt(oid("1.3.6.1.2.1.43.12.1.1.2", i + 1).toLatin1(), 1);
    }
};

// Builds a fresh agent for each call, so no object set for one case can show up in the next. The
// false argument selects the ordinary query; AirPortModeReadsOnlyTheSystemName passes true. A
// caller that does not care whether the printer was described leaves the pointer null.
QVariantMap query(const Printer &printer, bool *described = nullptr)
{
    FakeSnmpAgent agent;
    printer.fill(agent);
    return oKarunInformation::printerInformationOfAgent(&agent, false, described);
}

// The keys are numbers held as text, and the map sorts them as text, with "10" before "2". Sorting
// by value lets the expected lists be written in numeric order.
QStringList kinds(const QVariantMap &info)
{
    QStringList keys = info.value(kLanguageKey).toMap().keys();
    std::sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) { return a.toInt() < b.toInt(); });
    return keys;
}

// The full table that is offered when the languages do not settle the kind. It has twelve entries:
// 4 is absent, because in this table PostScript sits under 0. A printer recognised as PostScript
// gets key "4" instead.
const QStringList kAllKinds = {"0", "1", "2", "3", "5", "6", "7", "8", "9", "10", "11", "12"};

} // namespace

// Follows one device ID through the whole result: MFG, MDL and CMD give the texts, and the CMD
// items then give the language table and the chosen kind.
TEST(PrinterInformation, DeviceIdGivesManufacturerModelAndLanguages)
{
    bool described = false;
    const QVariantMap info = query({.description = "ACME", .deviceId = "MFG:ACME;CMD:PCL,POSTSCRIPT;MDL:Laser 9;"}, &described);
    EXPECT_TRUE(described);
    EXPECT_EQ(info.value(oKarunKey::InformationManufacture).toString(), "ACME");
    EXPECT_EQ(info.value(oKarunKey::InformationModelName).toString(), "Laser 9");
    // Each language is followed by a newline, the last one included.
    EXPECT_EQ(info.value(oKarunKey::InformationPDL).toString(), "PCL\nPOSTSCRIPT\n");
    // Two languages give three kinds: PCL brings both 8 and 9, and POSTSCRIPT brings 4. With all
    // three on offer, 8 is the one chosen.
    EXPECT_EQ(kinds(info), QStringList({"4", "8", "9"}));
    EXPECT_EQ(info.value(oKarunKey::InformationPrinterKind).toInt(), 8);
    EXPECT_EQ(info.value(kResolutionKey).toInt(), 300);
    const QVariantMap ps = info.value(kLanguageKey).toMap().value("4").toMap();
    EXPECT_EQ(ps, oKarunInformation::makePrinterDictionary("PS", 4, 300));
    // The agent has no media path or colorant rows, so both keys must be absent. A stored false
    // would claim that the printer had answered.
    EXPECT_FALSE(info.contains(oKarunKey::InformationDuplex));
    EXPECT_FALSE(info.contains(oKarunKey::InformationColor));
}

TEST(PrinterInformation, DeviceIdItemsWithBlanksAroundThem)
{
    // Device IDs as real printers write them, a blank after each separator.
    struct Case {
        const char *deviceId;
        const char *manufacturer, *model, *pdl;
        QStringList kinds;
        int kind;
    };
    // The blanks stand in different places: after a comma or semicolon, before a semicolon, at the
    // very end, and as a tab before CMD. None may reach the stored values, but blanks inside a
    // model name stay. In the last case every CMD item is kept in the language text, yet the table
    // holds just kind 3, because an ESCPR item is present.
    const Case cases[] = {
        {"MFG:Xerox; CMD:PCL, PJL, PostScript; MDL:AltaLink C8045;",
         "Xerox",
         "AltaLink C8045",
         "PCL\nPJL\nPostScript\n",
         {"4", "8", "9"},
         8},
        {"MFG:Hewlett-Packard; CMD:PJL, PCL, POSTSCRIPT ; MDL:HP Color LaserJet CP2025dn; CLS:PRINTER; ",
         "Hewlett-Packard",
         "HP Color LaserJet CP2025dn",
         "PJL\nPCL\nPOSTSCRIPT\n",
         {"4", "8", "9"},
         8},
        {" MFG:EPSON;\tCMD: ESCPL2, BDC, D4, D4PX, ESCPR7, END4, GENEP, URF;MDL: XP-600 Series;",
         "EPSON",
         "XP-600 Series",
         "ESCPL2\nBDC\nD4\nD4PX\nESCPR7\nEND4\nGENEP\nURF\n",
         {"3"},
         3},
    };
    for (const Case &c : cases) {
        // Adds the device ID to the message of whichever check below fails, since the checks
        // themselves do not name their case.
        SCOPED_TRACE(c.deviceId);
        const QVariantMap info = query({.description = "Printer", .deviceId = c.deviceId});
        EXPECT_EQ(info.value(oKarunKey::InformationManufacture).toString(), c.manufacturer);
        EXPECT_EQ(info.value(oKarunKey::InformationModelName).toString(), c.model);
        EXPECT_EQ(info.value(oKarunKey::InformationPDL).toString(), c.pdl);
        EXPECT_EQ(kinds(info), c.kinds);
        EXPECT_EQ(info.value(oKarunKey::InformationPrinterKind).toInt(), c.kind);
    }
}

// Each row runs the whole query, so a row covers the recognition of the language, the table of
// kinds offered, the default kind and the colour flag together.
TEST(PrinterInformation, KindChoiceByTable)
{
    struct Case {
        const char *name;
        Printer printer;
        // The keys of the language table, which can hold more kinds than the chosen one. kAllKinds
        // marks the cases where no language was recognised or the model is not supported.
        QStringList kinds;
        int kind;
        int color; // -1: not stored
    };
    // In the ink-jet rows the colour flag does not follow the colorant count: PCL3GUI has one
    // colorant row and expects true, while the ESC/P2-only printer has four and expects false.
    // ESC/P2 splits three ways: with an ESCPR item or family it is 3, with the family ESCPL2 it is
    // 5, and otherwise it is 6. Where no language helps, the model decides: LaserJet gives 8,
    // Photosmart or no model text gives 9, and other names give 0.
    const Case cases[] = {
        {"ESC/P-R ink-jet",
         {.description = "EPSON XP-600",
          .deviceId = "MFG:EPSON;CMD:ESCPL2,BDC,D4,D4PX,ESCPR7,END4,GENEP,URF;MDL:XP-600 Series;CLS:PRINTER;",
          .colorants = 4},
         {"3"},
         3,
         1},
        {"ESC/P2-only ink-jet by device ID",
         {.description = "EPSON Stylus C80", .deviceId = "MFG:EPSON;CMD:ESCPL2,BDC;MDL:Stylus C80;", .colorants = 4},
         {"6"},
         6,
         0},
        {"ESC/P2 ink-jet by language family",
         {.description = "Stylus", .interpreters = {"ESC/P2"}, .families = {"ESCPL2"}},
         {"5"},
         5,
         1},
        {"ESC/P-R ink-jet by language family",
         {.description = "Stylus", .interpreters = {"ESC/P2"}, .families = {"ESCPR1"}},
         {"3"},
         3,
         1},
        {"ESC/P2 interpreter without a family", {.description = "Stylus", .interpreters = {"ESC/P2"}}, {"6"}, 6, 0},
        {"PCL3GUI ink-jet",
         {.description = "HP", .deviceId = "MFG:HP;CMD:DESKJET,PCL3GUI,PJL;MDL:Deskjet 5940;", .colorants = 1},
         {"8", "9"},
         9,
         1},
        // "LIPS" contains "PS", so PostScript comes along.
        {"LIPS", {.description = "Canon", .deviceId = "MFG:Canon;CMD:LIPS;"}, {"4", "7"}, 7, -1},
        {"ESC/P 24-pin", {.description = "EPSON", .deviceId = "MFG:EPSON;CMD:ESCP24J-84;"}, {"6"}, 6, -1},
        {"ESC/Page", {.description = "EPSON LP-S300", .deviceId = "MFG:EPSON;CMD:ESCPAGE-04,PJL;"}, {"2"}, 2, -1},
        {"ESC/Page-Color",
         {.description = "EPSON LP-S7000", .deviceId = "MFG:EPSON;CMD:ESCPAGECOLOR-01,ESCPAGE-04;"},
         {"1", "2"},
         1,
         -1},
        {"ESC/Page-S, supported model",
         {.description = "EPSON LP-S5000", .deviceId = "MFG:EPSON;CMD:ESCPAGES-03,PJL;"},
         {"11"},
         11,
         -1},
        {"ESC/Page-S, other model",
         {.description = "EPSON LP-X1", .deviceId = "MFG:EPSON;CMD:ESCPAGES-03,PJL;"},
         kAllKinds,
         0,
         -1},
        {"CPDL/Page", {.description = "CASIO", .interpreters = {"ESC/Page + Casio expansion command"}}, {"12"}, 12, -1},
        {"SHARP PDL", {.description = "SHARP", .interpreters = {"SHARP PDL 4"}}, {"8"}, 8, -1},
        {"KPDL", {.description = "Kyocera", .interpreters = {"KPDL"}}, {"4"}, 4, -1},
        {"PostScript and PCL interpreters",
         {.description = "Laser", .interpreters = {"PCL 6 Emulation", "PostScript 3 Emulation"}, .colorants = 4},
         {"4", "8", "9"},
         8,
         1},
        {"unknown language, no model", {.deviceId = "CMD:XYZ;"}, kAllKinds, 9, -1},
        {"unknown language, empty description", {.description = "", .deviceId = "CMD:XYZ;"}, kAllKinds, 9, -1},
        {"unknown language, plain model", {.description = "ACME 1", .deviceId = "CMD:XYZ;"}, kAllKinds, 0, -1},
        {"LaserJet by model", {.description = "HP LaserJet 4000"}, kAllKinds, 8, -1},
        {"Photosmart by model", {.description = "HP Photosmart 7150"}, kAllKinds, 9, -1},
        {"model that names nothing", {.description = "ACME 2"}, kAllKinds, 0, -1},
    };
    for (const Case &c : cases) {
        const QVariantMap info = query(c.printer);
        EXPECT_EQ(kinds(info), c.kinds) << c.name;
        EXPECT_EQ(info.value(oKarunKey::InformationPrinterKind).toInt(), c.kind) << c.name;
        // This is the resolution of the whole result, not that of a language entry. For kind 5 it
        // is 300, although the entry under "5" in the language table says 360.
        EXPECT_EQ(info.value(kResolutionKey).toInt(), c.kind == 3 ? 360 : 300) << c.name;
        // Absence needs its own check, because a missing key read with toBool() would look the
        // same as a stored false.
        if (c.color < 0)
            EXPECT_FALSE(info.contains(oKarunKey::InformationColor)) << c.name;
        else
            EXPECT_EQ(info.value(oKarunKey::InformationColor), QVariant(c.color == 1)) << c.name;
    }
}

// The interpreter descriptions and the language families end up under separate keys. A family line
// that names no known language, such as "5", is kept as well.
TEST(PrinterInformation, EscpLanguageLinesAreKept)
{
    const QVariantMap info = query({.description = "Stylus", .interpreters = {"ESC/P2"}, .families = {"ESCPL2", "5"}});
    EXPECT_EQ(info.value(kEscpLanguageKey).toString(), "ESCPL2\n5\n");
    EXPECT_EQ(info.value(oKarunKey::InformationPDL).toString(), "ESC/P2\n");
    // The family ESCPL2 turns the "ESC/P2" interpreter into kind 5, whose own entry has 360 dpi.
    EXPECT_EQ(info.value(kLanguageKey).toMap().value("5").toMap(), oKarunInformation::makePrinterDictionary("ESC/P2", 5, 360));
}

TEST(PrinterInformation, DuplexAndColourOnlyWhenTheTablesAnswer)
{
    // For the last two fields -1 means that the key must be missing, 0 a stored false and 1 a
    // stored true.
    struct Case {
        QList<int> paths;
        int colorants;
        int duplex;
        int color;
    };
    // A path type of 3 or 4 in any row gives duplex, as {5, 4} shows, while rows holding just 1, 2
    // or 5 give false. One colorant row means no colour, and two are enough for colour. An empty
    // table stores nothing, so {1, 2, 5} with no colorants has a duplex value but no colour value.
    const Case cases[] = {
        {{5}, 1, 0, 0}, {{5, 4}, 4, 1, 1}, {{3}, 2, 1, 1}, {{}, 0, -1, -1}, {{1, 2, 5}, 0, 0, -1},
    };
    for (const Case &c : cases) {
        const QVariantMap info = query({.description = "ACME", .mediaPaths = c.paths, .colorants = c.colorants});
        const auto expect = [&](const QString &key, int value) {
            if (value < 0)
                EXPECT_FALSE(info.contains(key)) << key.toStdString();
            else
                EXPECT_EQ(info.value(key), QVariant(value == 1)) << key.toStdString();
        };
        expect(oKarunKey::InformationDuplex, c.duplex);
        expect(oKarunKey::InformationColor, c.color);
    }
}

// With nothing to go on, the result must still be usable: kind 0, 300 dpi and the full table to
// choose from.
TEST(PrinterInformation, SilentPrinterGivesKindZeroWithTheFullTable)
{
    FakeSnmpAgent agent;
    agent.silent = true;
    // Starting at true lets the first pass tell a written false from a flag that was left
    // untouched.
    bool described = true;
    // The casts give both elements one pointer type, without which the type of the braced list
    // could not be deduced. A null agent must give the same answer as a silent one.
    for (SnmpAgent *a : {static_cast<SnmpAgent *>(&agent), static_cast<SnmpAgent *>(nullptr)}) {
        const QVariantMap info = oKarunInformation::printerInformationOfAgent(a, false, &described);
        EXPECT_FALSE(described);
        // Compares the complete key list, so an extra key such as colour or duplex fails too.
        // keys() returns them sorted, and the expected list has to be in that order.
        EXPECT_EQ(info.keys(), QStringList({oKarunKey::InformationPrinterKind, kLanguageKey, kResolutionKey}));
        EXPECT_EQ(info.value(oKarunKey::InformationPrinterKind).toInt(), 0);
        EXPECT_EQ(info.value(kResolutionKey).toInt(), 300);
        EXPECT_EQ(kinds(info), kAllKinds);
    }
    // A handle that cannot open: no traffic, the same answer.
    const QVariantMap info = oKarunInformation::printerInformation(QString());
    EXPECT_EQ(info.value(oKarunKey::InformationPrinterKind).toInt(), 0);
    // Supplies that were not read leave no key behind, not even an empty list.
    EXPECT_FALSE(info.contains(oKarunKey::InformationSupplies));
}

TEST(PrinterInformation, AirPortModeReadsOnlyTheSystemName)
{
    FakeSnmpAgent agent;
    // The agent also holds a complete ordinary printer. If this mode read it, the model would be
    // "Laser 9" and the kind 8, so the checks below would notice.
    Printer{.description = "ACME", .deviceId = "MFG:ACME;CMD:PCL;MDL:Laser 9;"}.fill(agent);
    // The system name is a scalar, so its identifier ends in 0 and has no device or row index.
    agent.setText("1.3.6.1.2.1.1.5.0", "office printer");
    bool described = true;
    const QVariantMap info = oKarunInformation::printerInformationOfAgent(&agent, true, &described);
    EXPECT_FALSE(described);
    // One exchange fetches the name; a query that also tried the description or the device ID
    // would need more.
    EXPECT_EQ(agent.exchanges, 1);
    EXPECT_EQ(info.value(oKarunKey::InformationModelName).toString(), "office printer");
    EXPECT_EQ(info.value(oKarunKey::InformationPrinterKind).toInt(), 0);
    EXPECT_EQ(kinds(info), kAllKinds);
}

// Device server tokens are translated into the names that interpreters report, so that one
// recognition can serve both sources.
TEST(PrinterInformation, DeviceServerTokens)
{
    struct Case {
        const char *token;
        const char *name;
    };
    // Matching depends on case and on the exact token: "ESCPL2" becomes "ESC/P2" but "escpl2"
    // passes through unchanged. The same holds for "ESCPR" against "ESCPR1", and for "ESCPAGE-04"
    // against the bare "ESCPAGE". A token without a translation is returned as it is, not dropped.
    const Case cases[] = {
        {"ESCPL2", "ESC/P2"},
        {"Script", "Script 3"},
        {"ESCP", "ESC/P"},
        {"ESCPR", "ESC/P2"},
        {"PCL3GUI", "PCL"},
        {"DESKJET", "pcl"},
        {"OFFICEJET", "pcl"},
        {"PHOTOSMART", "pcl"},
        {"Deskjet", "pcl"},
        {"Officejet", "pcl"},
        {"Photosmart", "pcl"},
        {"Business Inkjet", "pcl"},
        {"Color Inkjet", "pcl"},
        {"ESCPAGES-03", "ESC/PageS"},
        {"ESCPAGE-04", "ESC/Page"},
        {"ESCPAGEJ-04", "ESC/Page"},
        {"ESCPAGECOLOR-01", "ESC/Page-Color"},
        {"ESCPAGECOLORJ-01", "ESC/Page-Color"},
        {"ESCPSUPER-00", "ESCPAGE"},
        {"ESCP24J-84", "ESC/P"},
        {"PostScript", "PostScript"},
        {"POSTSCRIPT", "POSTSCRIPT"},
        {"PS", "PS"},
        {"LIPS", "LIPS"},
        {"PCL", "PCL"},
        {"ESCPAGE", "ESCPAGE"},
        {"ESCPAGECOLOR", "ESCPAGECOLOR"},
        {"escpl2", "escpl2"},
        {"ESCPR1", "ESCPR1"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(oKarunInformation::printerInformationFromDeviceServer({c.token}), QStringList(c.name)) << c.token;
}

TEST(PrinterKindTables, LanguageDictionaryReads)
{
    // Reads the full table back through the lookup functions. It has no entry 4, which the checks
    // at the end use as the missing kind.
    QVariantMap info;
    oKarunInformation::makePDLDictionary(info, 4);
    const QVariantMap languages = info.value(kLanguageKey).toMap();
    struct Case {
        int kind;
        const char *pdl;
        int resolution;
    };
    const Case cases[] = {
        {3, "ESC/P-R", 360},        {5, "ESC/P2", 360},      {6, "ESC/P", 180},      {2, "ESC/Page", 300},
        {1, "ESC/Page-Color", 300}, {7, "LIPS", 300},        {8, "PCL", 300},        {9, "PCL3GUI", 300},
        {10, "MPrint", 300},        {11, "ESC/Page-S", 300}, {12, "CPDL/Page", 300}, {0, "PS", 300},
    };
    // Together with the lookups below, the equal size shows that the table has no kind beyond
    // those listed.
    EXPECT_EQ(languages.size(), std::size(cases));
    for (const Case &c : cases) {
        EXPECT_EQ(oKarunInformation::pdlNameFromKind(languages, c.kind), c.pdl);
        EXPECT_EQ(oKarunInformation::resolutionFromKind(languages, c.kind), c.resolution);
        EXPECT_EQ(languages.value(QString::number(c.kind)).toMap().value("Kind").toInt(), c.kind);
        // Kind 11 is the one entry with a list of models, because ESC/Page-S is offered just for
        // the models it names.
        EXPECT_EQ(oKarunInformation::modelsFromKind(languages, c.kind).has_value(), c.kind == 11);
    }
    const QStringList models = oKarunInformation::ESCPAGESModels();
    EXPECT_EQ(oKarunInformation::modelsFromKind(languages, 11), QVariantList(models.begin(), models.end()));
    // A kind without an entry falls back to 300 dpi, an empty name and no model list.
    EXPECT_EQ(oKarunInformation::resolutionFromKind(languages, 4), 300); // no entry
    EXPECT_EQ(oKarunInformation::pdlNameFromKind(languages, 4), "");
    // Qt treats a null and an empty string as equal in the comparison above, so this separate
    // check is needed to tell them apart.
    EXPECT_FALSE(oKarunInformation::pdlNameFromKind(languages, 4).isNull());
    EXPECT_FALSE(oKarunInformation::modelsFromKind(languages, 4).has_value());
}

TEST(PrinterKindTables, OtherDictionaryAndEscPageSModels)
{
    // Runs through every kind from 0 to 12, 4 included, and the shared-printer kind 100. Just kind
    // 3 gets 360 dpi.
    for (int kind : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 100}) {
        QVariantMap info;
        oKarunInformation::makeOtherDictionary(info, kind);
        EXPECT_EQ(info.value(oKarunKey::InformationPrinterKind).toInt(), kind);
        EXPECT_EQ(info.value(kResolutionKey).toInt(), kind == 3 ? 360 : 300);
    }
    const QStringList models = oKarunInformation::ESCPAGESModels();
    ASSERT_EQ(models.size(), 14);
    EXPECT_EQ(models.first(), "EPSON LP-V500");
    EXPECT_EQ(models.last(), "EPSON LP-S5300");
    struct Case {
        const char *model;
        const char *supported;
    };
    // The whole supported name, maker included, has to occur in the model. "EPSON LP-S5000 Series"
    // therefore matches and yields the name without "Series", while "EPSON LP-S50" is too short
    // and "LP-S5000" lacks the maker.
    const Case cases[] = {
        {"EPSON LP-S5000", "EPSON LP-S5000"},
        {"EPSON LP-S5000 Series", "EPSON LP-S5000"},
        {"EPSON LP-S7100", "EPSON LP-S7100"},
        {"EPSON LP-S50", nullptr},
        {"LP-S5000", nullptr},
        {"", nullptr},
    };
    for (const Case &c : cases) {
        const QString found = oKarunInformation::supportESCPAGESModel(QString::fromLatin1(c.model));
        // No match is reported as a null string, so the table needs a null pointer to mark those
        // cases.
        if (c.supported)
            EXPECT_EQ(found, c.supported);
        else
            EXPECT_TRUE(found.isNull()) << c.model;
    }
}

TEST(PrinterKindTables, MediaAndPaperCodes)
{
    // Reduces a list of size entries to their codes in list order, so the checks below also fix
    // the order.
    auto codes = [](const QVariantList &list) {
        QList<int> out;
        for (const QVariant &v : list)
            out.append(v.toMap().value("Code").toInt());
        return out;
    };
    EXPECT_EQ(oKarunInformation::mediaFromKind(3), QVariantList({0, 3, 5, 6, 11, 12, 13, 24, 27, 28, 38, 41, 42, 43, 44}));
    EXPECT_EQ(oKarunInformation::mediaFromKind(9), QVariantList({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
    // These kinds have no media list at all, which is not the same as an empty one.
    for (int kind : {0, 1, 4, 8, 10, 100})
        EXPECT_FALSE(oKarunInformation::mediaFromKind(kind).has_value()) << kind;

    // The ink-jet kinds 3 and 9 have their own sizes, differing in code 2, which 9 lacks. The page
    // printers below share the codes 0 to 7.
    EXPECT_EQ(codes(oKarunInformation::paperSizeFromKind(3, {})), QList<int>({0, 1, 2, 8, 9, 10, 11, 12}));
    EXPECT_EQ(codes(oKarunInformation::paperSizeFromKind(9, {})), QList<int>({0, 1, 8, 9, 10, 11, 12}));
    EXPECT_EQ(codes(oKarunInformation::paperSizeFromKind(10, {})), QList<int>({13}));
    for (int kind : {0, 1, 4, 8, 12})
        EXPECT_EQ(codes(oKarunInformation::paperSizeFromKind(kind, {})), QList<int>({0, 1, 2, 3, 4, 5, 6, 7})) << kind;
    // The entries of the fixed tables hold a code and nothing else; unlike the sizes read from a
    // PPD, they carry no command or name.
    EXPECT_EQ(oKarunInformation::paperSizeFromKind(4, {}).first().toMap().keys(), QStringList("Code"));

    // Kind 100 asks the printer behind the service, through the hook.
    const QVariantMap service{{"Domain", "local."}, {"Type", "_ipp._tcp."}, {"Name", "Laser @ Office"}};
    // Before a reader is installed, a shared printer has no sizes to report.
    EXPECT_TRUE(oKarunInformation::paperSizeFromKind(100, service).isEmpty());
    QVariantMap seen;
    // The reader keeps a copy of the service it is given, which lets the test check that the map
    // arrives unchanged and that the returned list comes back.
    oKarunInformation::setSharedPrinterPaperSizeReader([&](const QVariantMap &s) {
        seen = s;
        return QVariantList{QVariantMap{{"Code", 0}, {"Name", "A4"}}};
    });
    EXPECT_EQ(codes(oKarunInformation::paperSizeFromKind(100, service)), QList<int>({0}));
    EXPECT_EQ(seen, service);
    // The hook outlives the test, but the lambda refers to the local variable seen. It must be
    // removed before the test returns, or a later call for kind 100 would write through a dangling
    // reference.
    oKarunInformation::setSharedPrinterPaperSizeReader(nullptr);
}

TEST(PrinterKindTables, FindAndSearchLanguageNames)
{
    // The list tells the two lookups apart. findPDL wants an equal string, case included, and
    // returns its position counted from 1, so "pcl" gives 3 and 0 means not found. searchPDL
    // accepts a substring, so "PCL" is found in "PCL 6" and "ESC/P" in "ESC/P2".
    const QStringList names = {"PCL 6", "ESC/P2", "pcl"};
    EXPECT_EQ(oKarunInformation::findPDL(names, "ESC/P2"), 2);
    EXPECT_EQ(oKarunInformation::findPDL(names, "pcl"), 3);
    EXPECT_EQ(oKarunInformation::findPDL(names, "ESC/P"), 0);
    EXPECT_EQ(oKarunInformation::findPDL({}, "PCL"), 0);
    EXPECT_TRUE(oKarunInformation::searchPDL(names, "PCL"));
    EXPECT_TRUE(oKarunInformation::searchPDL(names, "ESC/P"));
    EXPECT_FALSE(oKarunInformation::searchPDL(names, "LIPS"));
    EXPECT_FALSE(oKarunInformation::searchPDL({}, "PCL"));
}

TEST(PrinterSupplies, ColorantThatCannotBeReadKeepsItsEntry)
{
    FakeSnmpAgent agent;
    // Columns 3 to 9 of the first supply row, without column 6, which is set separately below. The
    // values in the next array pair with these by position.
    const char *row1[] = {"1.3.6.1.2.1.43.11.1.1.3.1.1", "1.3.6.1.2.1.43.11.1.1.4.1.1", "1.3.6.1.2.1.43.11.1.1.5.1.1",
                          "1.3.6.1.2.1.43.11.1.1.7.1.1", "1.3.6.1.2.1.43.11.1.1.8.1.1", "1.3.6.1.2.1.43.11.1.1.9.1.1"};
    // The first value, 7, points to a colorant row that the agent does not have, so the colorant's
    // name cannot be read. The last one, -3, is a level that must come through with its sign.
    const int values[] = {7, 3, 3, 19, 100, -3};
    for (int i = 0; i < 6; ++i)
        agent.setInt(row1[i], values[i]);
    SnmpVarBind nothing; // a description of type NULL
    agent.set("1.3.6.1.2.1.43.11.1.1.6.1.1", nothing);
    const QVariantList supplies = TWStatus::getSupplyOfAgent(agent);
    // Neither the unreadable description nor the missing colorant may cost the supply its entry;
    // both become empty strings.
    ASSERT_EQ(supplies.size(), 1);
    const QVariantMap entry = supplies.first().toMap();
    EXPECT_EQ(entry.value("prtMarkerSuppliesColorantIndex").toInt(), 7);
    EXPECT_EQ(entry.value("prtMarkerSuppliesLevel").toInt(), -3);
    EXPECT_EQ(entry.value("prtMarkerSuppliesDescription").toString(), "");
    EXPECT_EQ(entry.value("prtMarkerColorantValue").toString(), "");
    EXPECT_FALSE(entry.value("prtMarkerColorantValue").toString().isNull());
    // The seven columns and the colorant value make eight keys, so a value that could not be read
    // still has its key.
    EXPECT_EQ(entry.size(), 8);
}

TEST(PrinterSupplies, NoAddressMeansNoTraffic)
{
    EXPECT_TRUE(TWStatus::getSupply(QString()).isEmpty());
    // With neither an address nor a service there is nothing to ask, and the result is an empty
    // list.
    EXPECT_TRUE(oKarunInformation::printerSupplies(QString(), {}).isEmpty());
    // A Bonjour service that does not resolve.
    oKarunInformation::setBonjourAddressResolver([](const QVariantMap &) { return QString(); });
    EXPECT_TRUE(oKarunInformation::printerSupplies(QString(), {{"Name", "Laser"}}).isEmpty());
    // The resolver is shared state like the paper size hook, so it is removed to keep later tests
    // from getting its empty address.
    oKarunInformation::setBonjourAddressResolver(nullptr);
}

namespace {

// Answers every GetNext with row n+1 of the asked column, for ever, or, once
// looping is set, with row 1 again.
class EndlessAgent : public SnmpAgent {
public:
    bool looping = false;
    int exchanges = 0;
    // Each answer depends just on the identifier asked for, not on earlier calls, so one agent can
    // serve several walks in turn.
    int exchange(const std::vector<SnmpVarBind> &request, SnmpPdu &response, quint8) override
    {
        ++exchanges;
        // Clears whatever the caller's response still holds, since the bindings below are
        // appended.
        response = SnmpPdu();
        response.type = SnmpGetResponse;
        // Taken by value, because the identifier is rewritten into the answer while the request
        // stays as it is.
        for (SnmpVarBind b : request) {
            // A bare column such as 1.3.6.1.2.1.43.12.1.1.2 has 11 numbers. It gets device index 1
            // here and row 0 in the next step, and the increment then makes it row 1. A column
            // with its device index has 12 and needs just the row, so the two tests must run in
            // this order.
            if (b.oid.size() == 11)
                b.oid.push_back(1);
            if (b.oid.size() == 12)
                b.oid.push_back(0);
            // A full identifier ending in row 5 is answered with row 6. When looping, the answer
            // stays at row 1, which no longer increases once row 1 itself has been asked for.
            b.oid.back() = looping ? 1 : b.oid.back() + 1;
            b.type = SnmpInteger;
            response.bindings.push_back(b);
        }
        return 0;
    }
};

} // namespace

TEST(SnmpWalk, EndsWhenIdentifiersStopIncreasingOrAfterTheBound)
{
    EndlessAgent endless;
    // The callback accepts every row and the agent never runs out, so the bound is what ends this
    // walk.
    EXPECT_EQ(snmpWalkDeviceColumns(endless, {snmpOid("1.3.6.1.2.1.43.12.1.1.2")}, [](const auto &) { return true; }),
              kSnmpMaxWalkRows);
    // Reading the supplies runs into the same bound, so an endless printer gives a long list
    // instead of a hang.
    EXPECT_EQ(TWStatus::getSupplyOfAgent(endless).size(), kSnmpMaxWalkRows);

    EndlessAgent looping;
    looping.looping = true;
    // Row 1 counts once. Asking for what follows it brings row 1 again, and the walk stops there.
    EXPECT_EQ(snmpWalkDeviceColumns(looping, {snmpOid("1.3.6.1.2.1.43.12.1.1.2")}, [](const auto &) { return true; }), 1);

    FakeSnmpAgent repeating;
    repeating.repeatGetNext = true;
    // Here even the first answer does not advance, so no row is counted.
    EXPECT_EQ(snmpWalkDeviceColumns(repeating, {snmpOid("1.3.6.1.2.1.43.12.1.1.2")}, [](const auto &) { return true; }), 0);
    EXPECT_EQ(repeating.exchanges, 2); // the device walk and the bare one
}

TEST(SnmpWalk, SubtreeTest)
{
    // The test is for identifiers strictly below the column: the column itself, its neighbour 5
    // and its shorter parent all fail. That is how a walk can tell that an answer has left the
    // column it asked for.
    const SnmpOid column = snmpOid("1.3.6.1.2.1.43.11.1.1.4");
    EXPECT_TRUE(snmpIsInSubtree(column, snmpOid("1.3.6.1.2.1.43.11.1.1.4.1.1")));
    EXPECT_FALSE(snmpIsInSubtree(column, column));
    EXPECT_FALSE(snmpIsInSubtree(column, snmpOid("1.3.6.1.2.1.43.11.1.1.5.1.1")));
    EXPECT_FALSE(snmpIsInSubtree(column, snmpOid("1.3.6.1.2.1.43.11.1.1")));
    // Text with a part that is not a number gives an empty identifier, not the leading 1.3.
    EXPECT_TRUE(snmpOid("1.3.x").empty());
}
