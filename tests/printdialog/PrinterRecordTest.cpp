// The printer record: built from the edit form, read back into it, and the
// form filled from a printer's answer.
#include "printdialog/PrinterRecord.h"

#include "engine/job/oKarunKey.h"
#include "engine/query/oKarunInformation.h"

#include <gtest/gtest.h>

using namespace tw;

namespace {

// Builds the answer of a printer of the given kind: a model name, the kind, and the languages that
// makePDLDictionary adds for it. Tests add the other keys they need, so a key left out counts as
// something the printer did not report.
QVariantMap information(int kind)
{
    QVariantMap info{{oKarunKey::InformationModelName, "Model"}, {oKarunKey::InformationPrinterKind, kind}};
    oKarunInformation::makePDLDictionary(info, kind);
    return info;
}

} // namespace

TEST(PrinterRecord, AddressRecordHoldsEveryKeyOfTheForm)
{
    PrinterForm form;
    form.address = "192.168.1.20";
    form.printerName = "Laser 9";
    form.printerKind = "PCL\nPOSTSCRIPT\n";
    form.kind = 8;
    // The table is keyed by the kind written as text, so this key has to match form.kind.
    form.langDict = {{"8", oKarunInformation::makePrinterDictionary("PCL", 8, 300)}};
    form.resolution = 300;
    form.color = false;
    form.mediaList = {0, 1};
    form.queueName = "lp";
    form.lprUserID = "anna";
    form.port = PortLpr;
    form.canSuppliesStatus = true;
    form.manufacture = "ACME";
    // The host name is worked out from the form first and passed in separately. In address mode it
    // is the address, so the record carries it under both HostName and PrinterIPAddress.
    const QVariantMap r = makePrinterRecord(form, wantedHostName(form));
    EXPECT_EQ(r.value(PrinterKey::HostName), "192.168.1.20");
    EXPECT_EQ(r.value(PrinterKey::PrinterIPAddress), "192.168.1.20");
    EXPECT_FALSE(r.contains(PrinterKey::PrinterBonjourName));
    EXPECT_FALSE(r.contains(PrinterKey::BonjourInformation));
    EXPECT_EQ(r.value(PrinterKey::BonjourMode), false);
    // With colour off the record counts a single colorant.
    EXPECT_EQ(r.value(PrinterKey::PrinterColorants).toUInt(), 1u);
    EXPECT_EQ(r.value(PrinterKey::PrinterMediaList).toList().size(), 2);
    EXPECT_FALSE(r.contains(PrinterKey::PrinterSizeList)); // only when not empty
    // canSuppliesStatus only says that the printer can report supplies; it puts no level into the
    // record.
    EXPECT_FALSE(r.contains(PrinterKey::SuppliesLevel));
    EXPECT_EQ(r.value(PrinterKey::PrinterPort), 0);
    // The raw port number is stored even though this form picked LPR, whose port value is 0.
    EXPECT_EQ(r.value(PrinterKey::Port9100Number), 9100);
    EXPECT_EQ(r.value(PrinterKey::LPRUserID), "anna");
    // The total catches a key that appears or vanishes without being named above. A key added to
    // the record on purpose has to raise this number.
    EXPECT_EQ(r.size(), 18);

    // Read back, the form is the same.
    const PrinterForm back = printerFormFromRecord(r);
    // Records are compared here, not forms, so the round trip covers only what reaches the record:
    // a form field that is never written to it could be lost unnoticed.
    EXPECT_EQ(makePrinterRecord(back, "192.168.1.20"), r);
}

TEST(PrinterRecord, BonjourRecordNamesTheService)
{
    PrinterForm form;
    form.bonjourMode = true;
    form.bonjourName = "Office Laser";
    form.serviceDict = {{"Domain", "local."}, {"Type", "_pdl-datastream._tcp."}, {"Name", "Office Laser"}};
    // An address is filled in on purpose: in Bonjour mode it must reach neither HostName nor
    // PrinterIPAddress.
    form.address = "ignored";
    const QVariantMap r = makePrinterRecord(form, wantedHostName(form));
    EXPECT_EQ(r.value(PrinterKey::HostName), "Office Laser");
    EXPECT_EQ(r.value(PrinterKey::PrinterBonjourName), "Office Laser");
    EXPECT_EQ(r.value(PrinterKey::BonjourInformation).toMap(), form.serviceDict);
    EXPECT_FALSE(r.contains(PrinterKey::PrinterIPAddress));
}

TEST(PrinterRecord, StoredSettingsReadBackAsStored)
{
    // Stored numbers from 9000 to 9999 are kept, both ends included. Anything else falls back to
    // 9100: 8999 and 10000 just outside, as well as a missing, zero or negative value. A number
    // stored as text is converted first, so "9200" gives 9200.
    const struct {
        QVariant port;
        int expected;
    } ports[] = {{QVariant(), 9100}, {0, 9100},     {9000, 9000}, {9999, 9999},
                 {8999, 9100},       {10000, 9100}, {-1, 9100},   {"9200", 9200}};
    for (const auto &p : ports)
        EXPECT_EQ(storedPort9100(p.port), p.expected) << p.port.toString().toStdString();

    // The LPR data switch shows what is stored; a record without a kind gets one from its list.
    const PrinterForm f = printerFormFromRecord({{PrinterKey::LprData, true}, {PrinterKey::PrinterKind, "ESC/P2"}});
    EXPECT_TRUE(f.lprData);
    EXPECT_EQ(f.kind, 3);
    EXPECT_EQ(f.langDict.keys(), QStringList{"3"});
}

// A record that names no language we know (a printer added without an
// answer, by this or an older version) offers every language the engine
// gives such a printer, so that its language can still be chosen.
TEST(PrinterRecord, RecordNamingNoLanguageOffersEveryOne)
{
    // The expected languages come from the engine itself, asked for kind 0, so this test follows
    // the engine's table when a language is added there.
    QVariantMap every;
    oKarunInformation::makePDLDictionary(every, 0);
    const QVariantMap everyLanguage = every.value(oKarunKey::InformationPrinterLanguage).toMap();
    // Guards the comparison below: if the engine gave nothing, an empty form table would equal it
    // and every case would pass without proving anything.
    ASSERT_GT(everyLanguage.size(), 10);
    // The last case is the same table that setLanguage makes from an empty list, so an entry under
    // "0" counts as naming no language, just like an empty or absent table.
    const struct {
        const char *what;
        QVariantMap record;
    } cases[] = {
        {"empty table", {{PrinterKey::PrinterKindID, 0}, {PrinterKey::PrinterLanguage, QVariantMap()}}},
        {"no table", {{PrinterKey::PrinterKindID, 0}}},
        {"the lone PostScript entry of kind 0",
         {{PrinterKey::PrinterKindID, 0},
          {PrinterKey::PrinterLanguage, QVariantMap{{"0", oKarunInformation::makePrinterDictionary("PS", 0, 300)}}}}},
    };
    for (const auto &c : cases) {
        const PrinterForm f = printerFormFromRecord(c.record);
        EXPECT_EQ(f.langDict, everyLanguage) << c.what;
        EXPECT_EQ(f.kind, 0) << c.what;
    }
    // A printer that named its languages keeps its own table, one entry or more.
    const PrinterForm named = printerFormFromRecord({{PrinterKey::PrinterKind, "ESC/P2"}});
    EXPECT_EQ(named.langDict.keys(), QStringList{"3"});
}

TEST(PrinterRecord, AnswerFillsTheForm)
{
    PrinterForm form;
    // Starts from false so that the true expected below must have been set by
    // applyPrinterInformation; the answer says nothing about duplex.
    form.duplex = false;
    QVariantMap info = information(8);
    info[oKarunKey::InformationColor] = false;
    // One supply without any details is enough to turn on canSuppliesStatus.
    info[oKarunKey::InformationSupplies] = QVariantList{QVariantMap{}};
    info[oKarunKey::InformationManufacture] = "ACME";
    applyPrinterInformation(form, info);
    EXPECT_EQ(form.printerName, "Model");
    EXPECT_EQ(form.kind, 8);
    EXPECT_TRUE(form.duplex); // on unless the printer says otherwise
    EXPECT_EQ(form.colorants, 1u);
    EXPECT_FALSE(form.color);
    EXPECT_TRUE(form.canSuppliesStatus);
    EXPECT_EQ(form.manufacture, "ACME");
    EXPECT_EQ(form.resolution, 300);

    // No kind reported: derived from the list.
    PrinterForm derived;
    // This answer holds only the language text, with neither a kind nor a table, so both are
    // derived from it: kind 1, and entries 1, 2 and 4. It lists no supplies, so canSuppliesStatus
    // stays false.
    applyPrinterInformation(derived, {{oKarunKey::InformationPDL, "ESC/Page-Color,ESC/Page,PostScript"}});
    EXPECT_EQ(derived.kind, 1);
    EXPECT_EQ(derived.langDict.size(), 3);
    EXPECT_FALSE(derived.canSuppliesStatus);
}

TEST(PrinterRecord, CpdlPageQueueFillsOnlyAnEmptyQueue)
{
    // Three forms show both conditions for filling in the queue: kind 12 with an empty queue gets
    // "diveza0", kind 12 with "office" keeps it, and kind 8 leaves an empty queue empty.
    PrinterForm empty;
    applyPrinterInformation(empty, information(12));
    EXPECT_EQ(empty.queueName, "diveza0");
    PrinterForm typed;
    typed.queueName = "office";
    applyPrinterInformation(typed, information(12));
    EXPECT_EQ(typed.queueName, "office");
    PrinterForm other;
    applyPrinterInformation(other, information(8));
    EXPECT_EQ(other.queueName, "");
}

TEST(PrinterRecord, ControlsShownByKind)
{
    // Colour and duplex are hidden separately: kind 100 shows neither, kind 11 hides only duplex.
    // Kind 0, the kind of a printer that named no known language, hides nothing.
    const struct {
        int kind;
        bool color, duplex;
    } cases[] = {{100, false, false}, {11, true, false}, {8, true, true}, {0, true, true}, {12, true, true}};
    for (const auto &c : cases) {
        EXPECT_EQ(kindVisibility(c.kind).color, c.color) << c.kind;
        EXPECT_EQ(kindVisibility(c.kind).duplex, c.duplex) << c.kind;
    }
}

TEST(PrinterRecord, PortPickedDigitByDigit)
{
    // Position 0 is the hundreds digit, 1 the tens and 2 the units. The leading 9 has no position,
    // so single digits picked this way stay within 9000 to 9999, the range storedPort9100 keeps.
    EXPECT_EQ(portDigit(9100, 0), 1);
    EXPECT_EQ(portDigit(9100, 1), 0);
    EXPECT_EQ(portDigit(9100, 2), 0);
    // Each step changes one digit and keeps the rest: 9100 becomes 9900, then 9905, 9975 and 9075.
    // The last step shows that a 0 in the hundreds keeps its place.
    const int hundreds = portWithDigit(9100, 0, 9);
    EXPECT_EQ(hundreds, 9900);
    EXPECT_EQ(portWithDigit(hundreds, 2, 5), 9905);
    EXPECT_EQ(portWithDigit(9905, 1, 7), 9975);
    EXPECT_EQ(portWithDigit(9975, 0, 0), 9075);
}

TEST(PrinterRecord, LprFieldsAndAddressesThatAreRefused)
{
    // Both fields may be empty, and both refuse blanks, control characters and letters outside
    // ASCII. They differ in length: a user name may have 31 characters and a queue name 255, so 32
    // characters pass only as a queue.
    const struct {
        QString text;
        bool queue, user;
    } fields[] = {
        {"", true, true},
        {"lp", true, true},
        {"raw_queue-1", true, true},
        {"with blank", false, false},
        {"line\nbreak", false, false},
        {"tab\t", false, false},
        {"caf\u00e9", false, false},
        {QString(31, 'u'), true, true},
        {QString(32, 'u'), true, false},
        {QString(255, 'q'), true, false},
        {QString(256, 'q'), false, false},
    };
    for (const auto &f : fields) {
        EXPECT_EQ(isValidQueueName(f.text), f.queue) << f.text.toStdString();
        EXPECT_EQ(isValidLprUser(f.text), f.user) << f.text.toStdString();
    }
    // Text made only of digits and dots has to be a full IPv4 address, so "1.2.3" is not taken as
    // a host name, while leading zeros as in "001" pass. A host name may end in a dot, but no part
    // may be empty or start or end with a hyphen. The underscore, fine in a queue name, is refused
    // here.
    const struct {
        const char *address;
        bool valid;
    } addresses[] = {
        {"127.0.0.1", true},    {"192.168.001.20", true},
        {"printer", true},      {"laser-9.office.example", true},
        {"tw-lo.local.", true}, {"", false},
        {"256.1.1.1", false},   {"1.2.3", false},
        {"1.2.3.4.5", false},   {"-printer", false},
        {"printer-", false},    {"a..b", false},
        {"bad host", false},    {"host_name", false},
        {"host/../x", false},   {"printer\n", false},
    };
    for (const auto &a : addresses)
        EXPECT_EQ(isValidPrinterAddress(a.address), a.valid) << a.address;
    // DNS allows 63 characters in one part of a name. The whole name is only 70 long, so it is the
    // 64-character part that gets it refused.
    EXPECT_FALSE(isValidPrinterAddress(QString(64, 'a') + ".local"));
}
