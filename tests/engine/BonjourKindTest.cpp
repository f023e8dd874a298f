// The printer kind and information that a Bonjour service's TXT values give.
#include "engine/discovery/oKarunDiscoverPrinter.h"
#include "engine/query/oKarunInformation.h"
#include "support/AvahiPeer.h"

#include <gtest/gtest.h>

#include <optional>

using namespace tw;

namespace {

// One row of the TXT rule table. An optional without a value is a key the service did not send,
// which is kept apart from a key sent with an empty value.
struct KindCase {
    const char *label;
    // The rows are aggregates, so their strings are matched by position: pdl, then product, then
    // usbMFG. All three have one type, and swapping two of them still compiles.
    std::optional<QString> pdl, product, usbMFG;
    int kind;
};

// An absent key becomes a null QString, while a row's empty literal stays empty but not null, so
// both forms reach the rules.
QString orNull(const std::optional<QString> &v) { return v ? *v : QString(); }

} // namespace

// Each row goes through bonjourKindFromTxt with a TXT, model and duplex flag of its own, because
// the call can change the last two. The label names the row that failed.
TEST(BonjourKind, PdlProductAndManufacturerRules)
{
    const QString none;
    // Several rows hold names that contain one another, so they fix which rule wins: "ESCP,ESCPR"
    // is 3 and not 6, and ESCPAGECOLOR is 1 although it contains ESCPAGE. A manufacturer of CASIO
    // outranks the rest: PCL with a Deskjet product would be 9, but gives 12.
    const KindCase cases[] = {
        {"no pdl at all", std::nullopt, std::nullopt, std::nullopt, 4},
        {"no pdl, CASIO", std::nullopt, std::nullopt, QStringLiteral("CASIO"), 12},
        {"empty pdl", QStringLiteral(""), std::nullopt, std::nullopt, 4},
        {"PostScript", QStringLiteral("PostScript"), std::nullopt, std::nullopt, 4},
        {"lower-case postscript", QStringLiteral("application/postscript"), std::nullopt, std::nullopt, 4},
        {"ESCPL2", QStringLiteral("ESCPL2"), std::nullopt, std::nullopt, 6}, // also contains ESCP
        {"ESCPL2 with PostScript", QStringLiteral("ESCPL2,PostScript"), std::nullopt, std::nullopt, 6},
        {"ESCP", QStringLiteral("ESCP"), std::nullopt, std::nullopt, 6},
        {"ESCPR over ESCP", QStringLiteral("ESCP,ESCPR"), std::nullopt, std::nullopt, 3},
        {"ESCPR alone", QStringLiteral("ESCPR1"), std::nullopt, std::nullopt, 3},
        {"LIPS", QStringLiteral("LIPS4"), std::nullopt, std::nullopt, 7},
        {"PCL with a laser product", QStringLiteral("application/postscript,application/vnd.hp-PCL"),
         QStringLiteral("(HP LaserJet 4000)"), std::nullopt, 8},
        {"PCL without product", QStringLiteral("application/postscript,application/vnd.hp-PCL"), std::nullopt, std::nullopt, 9},
        {"PCL with an ink-jet product", QStringLiteral("PCL"), QStringLiteral("(HP Officejet 6500)"), std::nullopt, 9},
        {"PCL with Business Inkjet", QStringLiteral("PCL"), QStringLiteral("Business Inkjet 2800"), std::nullopt, 9},
        {"PCL with Color Inkjet", QStringLiteral("PCL"), QStringLiteral("Color Inkjet cp1700"), std::nullopt, 9},
        {"product rules need PCL", QStringLiteral("LIPS"), QStringLiteral("Deskjet"), std::nullopt, 7},
        {"product case matters", QStringLiteral("PCL"), QStringLiteral("DESKJET 990"), std::nullopt, 8},
        {"DESKJET in pdl", QStringLiteral("DESKJET"), std::nullopt, std::nullopt, 9},
        {"PHOTOSMART in pdl", QStringLiteral("PHOTOSMART"), std::nullopt, std::nullopt, 9},
        {"ESCPAGE", QStringLiteral("ESCPAGE"), std::nullopt, std::nullopt, 2},
        {"ESCPAGECOLOR", QStringLiteral("ESCPAGECOLOR"), std::nullopt, std::nullopt, 1},
        {"ESCPAGES-03 of an unknown model", QStringLiteral("ESCPAGES-03"), QStringLiteral("LP-X"), std::nullopt, 4},
        {"CASIO last", QStringLiteral("PCL"), QStringLiteral("Deskjet"), QStringLiteral("CASIO"), 12},
        {"casio is not CASIO", QStringLiteral("LIPS"), std::nullopt, QStringLiteral("casio"), 7},
    };
    for (const auto &c : cases) {
        BonjourTxt txt;
        txt.pdl = orNull(c.pdl);
        txt.product = orNull(c.product);
        txt.usbMFG = orNull(c.usbMFG);
        // The model has the form that discovery builds, host, space, product; a row without a
        // product leaves just "host " here.
        QString model = QStringLiteral("host ") + txt.product;
        // Starts true so that a rule clearing it would show; no row here may do so, not even the
        // ESCPAGES-03 one, whose model is unknown.
        bool duplex = true;
        EXPECT_EQ(bonjourKindFromTxt(txt, model, duplex), c.kind) << c.label;
        EXPECT_TRUE(duplex) << c.label;
    }
}

// The model and duplex arguments are outputs as well as inputs: a supported model gives kind 11
// and rewrites both.
TEST(BonjourKind, SupportedEscPageSModelTakesItsNameAndLosesDuplex)
{
    BonjourTxt txt;
    txt.pdl = QStringLiteral("ESCPAGES-03");
    txt.product = QStringLiteral("EPSON LP-S5000 Series");
    // The expected name drops the host in front and also " Series" behind, so cutting off the host
    // alone would not pass.
    QString model = QStringLiteral("office.local EPSON LP-S5000 Series");
    bool duplex = true;
    EXPECT_EQ(bonjourKindFromTxt(txt, model, duplex), 11);
    EXPECT_EQ(model, QStringLiteral("EPSON LP-S5000"));
    EXPECT_FALSE(duplex);

    // Without a "pdl" every pdl test matches, so a supported model gives 11 too.
    BonjourTxt bare;
    // The TXT is empty here, product included, so the model can be recognised only from this
    // string.
    model = QStringLiteral("office.local EPSON AL-C1100");
    // Set again because the call above cleared it.
    duplex = true;
    EXPECT_EQ(bonjourKindFromTxt(bare, model, duplex), 11);
    EXPECT_EQ(model, QStringLiteral("EPSON AL-C1100"));
}

namespace {

// These two keys are spelled out, so the test also holds their exact text: under another key,
// value() would give an invalid QVariant that reads as 0 or an empty map.
const QString kLanguageKey = QStringLiteral("oKarun Information Printer Language");
const QString kResolutionKey = QStringLiteral("oKarun Information Resolution");

// Names a service without host or port, so whoever gets this map has to resolve it first.
QVariantMap service(const QString &type, const QString &name)
{
    return {{BonjourKey::Domain, QStringLiteral("local.")}, {BonjourKey::Type, type}, {BonjourKey::Name, name}};
}

} // namespace

// The information of published services: from their TXT values, or from the
// SNMP agent (snmpd) at their resolved address.
TEST(BonjourInformation, ByTypeFromTxtOrFromSnmp)
{
    using tw::test::AvahiPeer;
    AvahiPeer avahi;
    ASSERT_TRUE(avahi.started()) << avahi.error().toStdString();
    tw::test::Peer snmpd(QStringLiteral("snmpd.sh"), {QStringLiteral("color-laser")});
    ASSERT_TRUE(snmpd.started()) << snmpd.error().toStdString();
    SnmpOptions snmp;
    // The agent's script prints its port as its first line. It must be read before `silent` is
    // copied below, so that both sets of options ask the same agent.
    snmp.port = quint16(snmpd.lines().value(0).toUInt());
    snmp.tryTimeoutMs = 2000;
    SnmpOptions silent = snmp; // an agent that never answers
    // An SNMP agent drops requests with a community it does not know, so the query times out; one
    // try of 100 ms keeps that short.
    silent.readCommunity = "not-this-one";
    silent.tries = 1;
    silent.tryTimeoutMs = 100;

    const QString host = AvahiPeer::loopbackHost();
    // All services share the loopback host, so a query to any of them reaches the one snmpd
    // through snmp.port, not through the port published here.
    ASSERT_GE(avahi.publish("Shared USB", "_riousbprint._tcp", 10000, {"pdl=ESCPAGECOLOR", "product=LP-9000C"}, host), 0);
    ASSERT_GE(avahi.publish("Mac Laser @ Office-Mac", "_ipp._tcp", 631,
                            {"rp=printers/mac", "pdl=application/pdf,image/urf", "product=(Laser)"}, host),
              0);
    ASSERT_GE(avahi.publish("Laser 9", "_ipp._tcp", 631, {"pdl=application/postscript"}, host), 0);
    // By its TXT this is PCL without a product, kind 9, which tells an answer from TXT apart from
    // the agent's.
    ASSERT_GE(avahi.publish("Raw", "_pdl-datastream._tcp", 9100, {"pdl=application/vnd.hp-PCL"}, host), 0);

    oKarunDiscoverPrinter d;
    QVariantMap info = d.printerInformation(service(BonjourType::RioUsbPrint, "Shared USB"), snmp);
    EXPECT_EQ(info.value(oKarunKey::InformationModelName).toString(), host + " LP-9000C");
    EXPECT_EQ(info.value(oKarunKey::InformationPDL).toString(), "ESCPAGECOLOR");
    EXPECT_EQ(info.value(oKarunKey::InformationPrinterKind).toInt(), 1);
    EXPECT_EQ(info.value(kResolutionKey).toInt(), 300);
    EXPECT_EQ(info.value(oKarunKey::InformationDuplex), QVariant(true));
    EXPECT_EQ(info.value(oKarunKey::InformationColor), QVariant(true));
    EXPECT_EQ(info.value(kLanguageKey).toMap().size(), 12);

    info = d.printerInformation(service(BonjourType::Ipp, "Mac Laser @ Office-Mac"), snmp);
    EXPECT_EQ(info.value(oKarunKey::InformationModelName).toString(), host + " (Laser)");
    EXPECT_EQ(info.value(oKarunKey::InformationPrinterKind).toInt(), 100);
    EXPECT_EQ(info.value(kResolutionKey).toInt(), 72);
    // Compares the whole map: a shared printer that takes PDF offers one language, keyed by its
    // kind, where the ESCPAGECOLOR printer above has 12.
    EXPECT_EQ(info.value(kLanguageKey).toMap(),
              (QVariantMap{{"100", oKarunInformation::makePrinterDictionary("Shared Printer", 100, 72)}}));
    // The resource path is kept on the discovery object rather than in the returned map, so it is
    // read right after the query that set it.
    EXPECT_EQ(d.rpString(), "printers/mac");

    // An IPP printer that takes no PDF is asked over SNMP instead.
    info = d.printerInformation(service(BonjourType::Ipp, "Laser 9"), snmp);
    EXPECT_EQ(info.value(oKarunKey::InformationModelName).toString(), "Laser 9");
    EXPECT_EQ(info.value(oKarunKey::InformationPrinterKind).toInt(), 8);
    EXPECT_FALSE(info.value(oKarunKey::InformationSupplies).toList().isEmpty());

    // A raw-port printer is asked over SNMP; when that names no model, its TXT decides.
    info = d.printerInformation(service(BonjourType::PdlDatastream, "Raw"), snmp);
    // The service is called "Raw", so "Laser 9" can only be the agent's model name.
    EXPECT_EQ(info.value(oKarunKey::InformationModelName).toString(), "Laser 9");
    info = d.printerInformation(service(BonjourType::PdlDatastream, "Raw"), silent);
    // Without a product the model is the bare host, with no space after it.
    EXPECT_EQ(info.value(oKarunKey::InformationModelName).toString(), host);
    EXPECT_EQ(info.value(oKarunKey::InformationPrinterKind).toInt(), 9);

    // An LPR printer that does not answer SNMP: the query's empty answer.
    ASSERT_GE(avahi.publish("Quiet", "_printer._tcp", 515, {}, host), 0);
    info = d.printerInformation(service(BonjourType::Printer, "Quiet"), silent);
    EXPECT_EQ(info.value(oKarunKey::InformationPrinterKind).toInt(), 0);
    // Asked with contains(), since value() would give an empty string for a missing key and for an
    // empty name alike.
    EXPECT_FALSE(info.contains(oKarunKey::InformationModelName));

    // Shortened only now: the next name is never published, so its lookup has to run out, while
    // the lookups above kept the default.
    d.setTimeout(0.3);
    // The options would reach a working agent, yet a name that does not resolve gives an empty
    // map.
    EXPECT_TRUE(d.printerInformation(service(BonjourType::Printer, "Nobody"), snmp).isEmpty());

    // Supplies of a Bonjour service: resolved by a discovery object of its own.
    EXPECT_EQ(oKarunInformation::printerSupplies(QString(), service(BonjourType::Ipp, "Laser 9"), snmp).size(), 5);
}
