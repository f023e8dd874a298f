// The printer query and the supplies walk against snmpd (net-snmp) on
// loopback, serving the printers of tests/peers/snmpd/.
#include "engine/query/TWStatus.h"
#include "engine/query/oKarunInformation.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace tw;

namespace {

// Both keys are spelled out as text. A misspelt one would not fail by itself: the map would answer
// with an invalid QVariant, which reads as 0 or as an empty map.
const QString kSnmpdLanguageKey = QStringLiteral("oKarun Information Printer Language");
const QString kSnmpdResolutionKey = QStringLiteral("oKarun Information Resolution");

// Runs the peer script with the profile name as its argument. The port is known only from the
// script's first output line; with no line, value(0) is empty and converts to 0, which
// START_SNMPD's port check catches.
struct Snmpd {
    explicit Snmpd(const char *profile) : peer(QStringLiteral("snmpd.sh"), {QString::fromLatin1(profile)}) {}
    SnmpOptions options() const
    {
        SnmpOptions o;
        o.port = quint16(peer.lines().value(0).toUInt());
        o.tryTimeoutMs = 2000;
        return o;
    }
    tw::test::Peer peer;
};

// This has to be a macro: a failed ASSERT returns from the function it stands in, so within a
// helper it would leave only the helper and the test would go on without an agent.
#define START_SNMPD(name, profile)                                                                                               \
    Snmpd name(profile);                                                                                                         \
    ASSERT_TRUE(name.peer.started()) << name.peer.error().toStdString();                                                         \
    ASSERT_GT(name.options().port, 0)

// The tables below fill this by position: {"Cyan Toner", "cyan", 1, 3, 3, 19, 100, 80} is colorant
// index 1, class 3, type 3, unit 19, capacity 100, level 80.
struct Supply {
    const char *description;
    const char *colorant;
    int colorantIndex, supplyClass, type, unit, max, level;
};

void expectSupplies(const QVariantList &supplies, const std::vector<Supply> &expected)
{
    // The sizes must match before the loop indexes the list. A failure here returns from this
    // helper only, and the calling test continues.
    ASSERT_EQ(size_t(supplies.size()), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const QVariantMap s = supplies[int(i)].toMap();
        const Supply &e = expected[i];
        // Eight is the number of keys read below. Without this check a missing key could pass,
        // since it reads as 0 or as empty text, which some rows expect.
        EXPECT_EQ(s.size(), 8);
        EXPECT_EQ(s.value(prtMarkerSuppliesDescription).toString(), e.description);
        EXPECT_EQ(s.value(prtMarkerColorantValue).toString(), e.colorant) << e.description;
        EXPECT_EQ(s.value(prtMarkerSuppliesColorantIndex).toInt(), e.colorantIndex) << e.description;
        EXPECT_EQ(s.value(prtMarkerSuppliesClass).toInt(), e.supplyClass) << e.description;
        EXPECT_EQ(s.value(prtMarkerSuppliesType).toInt(), e.type) << e.description;
        EXPECT_EQ(s.value(prtMarkerSuppliesSupplyUnit).toInt(), e.unit) << e.description;
        EXPECT_EQ(s.value(prtMarkerSuppliesMaxCapacity).toInt(), e.max) << e.description;
        EXPECT_EQ(s.value(prtMarkerSuppliesLevel).toInt(), e.level) << e.description;
    }
}

// Rows are compared in this order. The negative capacity and levels, such as -3 for the yellow
// toner, must come through as signed values.
const std::vector<Supply> kColorLaserSupplies = {
    {"Cyan Toner", "cyan", 1, 3, 3, 19, 100, 80},     {"Magenta Toner", "magenta", 2, 3, 3, 19, 100, 60},
    {"Yellow Toner", "yellow", 3, 3, 3, 19, 100, -3}, {"Black Toner", "black", 4, 3, 3, 19, 100, 10},
    {"Waste Toner Box", "", 0, 4, 4, 19, -2, -3},
};

} // namespace

TEST(SnmpPeer, ColourLaserInformationAndSupplies)
{
    START_SNMPD(snmpd, "color-laser");
    const QVariantMap info = oKarunInformation::printerInformation(QStringLiteral("127.0.0.1"), snmpd.options());
    EXPECT_EQ(info.value(oKarunKey::InformationModelName).toString(), "Laser 9");
    EXPECT_EQ(info.value(oKarunKey::InformationManufacture).toString(), "ACME");
    EXPECT_EQ(info.value(oKarunKey::InformationPDL).toString(), "PCL 6 Emulation\nPostScript 3 Emulation\nPCL\nPOSTSCRIPT\n");
    EXPECT_EQ(info.value(oKarunKey::InformationPrinterKind).toInt(), 8);
    EXPECT_EQ(info.value(kSnmpdResolutionKey).toInt(), 300);
    EXPECT_EQ(info.value(oKarunKey::InformationDuplex), QVariant(true));
    EXPECT_EQ(info.value(oKarunKey::InformationColor), QVariant(true));
    const QVariantMap languages = info.value(kSnmpdLanguageKey).toMap();
    // A QMap lists its keys in sorted order, here as text, so the expected list does not depend on
    // the order of the printer's answers.
    EXPECT_EQ(languages.keys(), QStringList({"4", "8", "9"}));
    EXPECT_EQ(oKarunInformation::pdlNameFromKind(languages, 9), "PCL3GUI");
    expectSupplies(info.value(oKarunKey::InformationSupplies).toList(), kColorLaserSupplies);
    expectSupplies(TWStatus::getSupply(QStringLiteral("127.0.0.1"), snmpd.options()), kColorLaserSupplies);
}

TEST(SnmpPeer, TablesWithoutTheDeviceLevelAreReadByTheSecondWalk)
{
    START_SNMPD(snmpd, "flat-inkjet");
    // The colorant names are asked for under device 1, which this printer lacks.
    expectSupplies(TWStatus::getSupply(QStringLiteral("127.0.0.1"), snmpd.options()),
                   {{"Black Ink", "", 1, 3, 6, 19, 100, 45}, {"Tri-color Ink", "", 2, 3, 6, 19, 100, 20}});
    const QVariantMap info = oKarunInformation::printerInformation(QStringLiteral("127.0.0.1"), snmpd.options());
    EXPECT_EQ(info.value(oKarunKey::InformationModelName).toString(), "HP Photosmart Flat 2");
    EXPECT_EQ(info.value(oKarunKey::InformationDuplex), QVariant(false));
    EXPECT_EQ(info.value(oKarunKey::InformationColor), QVariant(true));
    // Tested with contains(), because value() would give the same empty text for an absent key as
    // for an empty one.
    EXPECT_FALSE(info.contains(oKarunKey::InformationPDL));
    EXPECT_EQ(info.value(oKarunKey::InformationPrinterKind).toInt(), 9);
    EXPECT_EQ(info.value(kSnmpdLanguageKey).toMap().size(), 12);
    EXPECT_EQ(info.value(oKarunKey::InformationSupplies).toList().size(), 2);
}

TEST(SnmpPeer, SystemNameAndRequestIdsWithTheTopBitSet)
{
    START_SNMPD(snmpd, "color-laser");
    const QVariantMap info = oKarunInformation::printerInformationSub(QStringLiteral("127.0.0.1"), true, snmpd.options());
    EXPECT_EQ(info.value(oKarunKey::InformationModelName).toString(), "laser9");
    EXPECT_EQ(info.value(oKarunKey::InformationPrinterKind).toInt(), 0);
    EXPECT_FALSE(info.contains(oKarunKey::InformationSupplies));

    auto handle = SnmpHandle::open(QStringLiteral("127.0.0.1"), snmpd.options());
    ASSERT_TRUE(handle);
    // SNMP encodes integers as signed bytes. 128 is 0x80, so it needs a zero byte in front (00 80)
    // or it reads back as -128; 32768 and 8388608 are the same case at two and three bytes.
    // INT32_MAX is the upper end of the range.
    for (qint32 id : {128, 255, 32768, 65535, 8388608, INT32_MAX}) {
        handle->requestId = id;
        const auto name = snmpGet(*handle, snmpOid("1.3.6.1.2.1.1.5.0"));
        ASSERT_TRUE(name.has_value()) << id;
        EXPECT_EQ(snmpText(*name), "laser9");
    }
}

TEST(SnmpPeer, AnotherCommunityGetsNoAnswer)
{
    START_SNMPD(snmpd, "color-laser");
    SnmpOptions wrong = snmpd.options();
    wrong.readCommunity = "secret";
    // An agent drops a request with an unknown community silently, so each query ends only when
    // its waiting time is used up. One short try keeps that brief.
    wrong.tryTimeoutMs = 100;
    wrong.tries = 1;
    const QVariantMap info = oKarunInformation::printerInformation(QStringLiteral("127.0.0.1"), wrong);
    EXPECT_EQ(info.value(oKarunKey::InformationPrinterKind).toInt(), 0);
    EXPECT_FALSE(info.contains(oKarunKey::InformationModelName));
    EXPECT_TRUE(TWStatus::getSupply(QStringLiteral("127.0.0.1"), wrong).isEmpty());
}

TEST(SnmpPeer, SuppliesOfABonjourServiceGoToItsResolvedAddress)
{
    START_SNMPD(snmpd, "color-laser");
    const QVariantMap service{{"Domain", "local."}, {"Type", "_printer._tcp."}, {"Name", "Laser 9"}};
    QVariantMap asked;
    // The resolver outlives this call and refers to the local variable asked, so it must be taken
    // out before the test returns. A failure inside expectSupplies does not skip that last line.
    oKarunInformation::setBonjourAddressResolver([&](const QVariantMap &s) {
        asked = s;
        return QStringLiteral("127.0.0.1");
    });
    expectSupplies(oKarunInformation::printerSupplies(QString(), service, snmpd.options()), kColorLaserSupplies);
    EXPECT_EQ(asked, service);
    oKarunInformation::setBonjourAddressResolver(nullptr);
}
