// Bonjour printer discovery: the pure helpers by table, and browsing and
// resolving against a real avahi-daemon on a private bus.
#include "engine/discovery/oKarunDiscoverPrinter.h"
#include "support/TestSupport.h"
#include "platform/core/NotificationCenter.h"
#include "platform/net/DnsSd.h"
#include "support/AvahiPeer.h"

#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

using namespace tw;
using tw::test::AvahiPeer;

namespace {

// Builds a service record in the form the discovery both takes and hands out, so the tests use it
// as input and as the expected value of serviceAtIndex(). The type is stored exactly as given: a
// caller that wants the dotted form must pass the dot itself.
QVariantMap info(const QString &type, const QString &name, const QString &domain = QStringLiteral("local."))
{
    return {{BonjourKey::Domain, domain}, {BonjourKey::Type, type}, {BonjourKey::Name, name}};
}

} // namespace

TEST(BonjourHelpers, CategoryDomainAndHost)
{
    // An invalid variant gives 0, while an empty map gives 1, the same as a record whose type is
    // neither of the two with a category of their own. So 0 means no record at all, not an unknown
    // type.
    EXPECT_EQ(oKarunDiscoverPrinter::bonjourCategory(QVariant()), 0);
    EXPECT_EQ(oKarunDiscoverPrinter::bonjourCategory(info(BonjourType::RioUsbPrint, "A")), 2);
    EXPECT_EQ(oKarunDiscoverPrinter::bonjourCategory(info(BonjourType::Ipp, "A")), 3);
    EXPECT_EQ(oKarunDiscoverPrinter::bonjourCategory(info(BonjourType::Printer, "A")), 1);
    EXPECT_EQ(oKarunDiscoverPrinter::bonjourCategory(info(BonjourType::PdlDatastream, "A")), 1);
    EXPECT_EQ(oKarunDiscoverPrinter::bonjourCategory(QVariantMap{}), 1);
    // The stored forms carry the trailing dot; an undotted type is another type.
    EXPECT_EQ(oKarunDiscoverPrinter::bonjourCategory(info("_ipp._tcp", "A")), 1);
    EXPECT_EQ(oKarunDiscoverPrinter::bonjourDomain(info(BonjourType::Ipp, "A")), QStringLiteral("local."));

    // The host is what follows the first " @ ", blanks included, so "A @ B @ C" gives "B @ C" and
    // "Laser@Office-Mac" gives nothing. Only the IPP type is split; the same name under the
    // printer type yields an empty host.
    const struct {
        QString type, name, host;
    } hosts[] = {
        {BonjourType::Ipp, "Laser @ Office-Mac", "Office-Mac"},
        {BonjourType::Ipp, "Laser", ""},
        {BonjourType::Ipp, "A @ B @ C", "B @ C"},
        {BonjourType::Ipp, "Laser@Office-Mac", ""},
        {BonjourType::Printer, "Laser @ Office-Mac", ""},
    };
    for (const auto &h : hosts) {
        const QString host = oKarunDiscoverPrinter::bonjourHost(info(h.type, h.name));
        EXPECT_EQ(host, h.host) << h.name.toStdString();
        // QString compares null and empty as equal, so the check above would pass for either. This
        // one pins that a missing host is empty and not null.
        EXPECT_FALSE(host.isNull());
    }
}

TEST(BonjourHelpers, ProtocolTokensRefuseControlsOnly)
{
    // Refused are null, empty, and values with a control character anywhere: below U+0020, U+007F,
    // or U+0080 to U+009F. U+2028 passes because it is a separator, not a control. The NUL case is
    // appended as a QChar since a plain literal would end at it.
    const struct {
        QString value;
        bool safe;
    } cases[] = {
        {"ipp/printer", true},
        {"printers/Laser_9", true},
        {"caf\u00e9", true},
        {"a b", true},
        {"Canon MP490 series C0958C", true},
        {"x\u2028y", true},
        {"", false},
        {QString(), false},
        {"q\r\nDELETE /", false},
        {"a\tb", false},
        {"a\nb", false},
        {QStringLiteral("x") + QChar(0), false},
        {"x\u001f", false},
        {"x\u007f", false},
        {"x\u0085y", false},
        {"x\u009f", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isSafeProtocolToken(c.value), c.safe) << c.value.toStdString();
}

TEST(BonjourHelpers, FreshObjectAndEmptyList)
{
    oKarunDiscoverPrinter d;
    EXPECT_FALSE(d.isRun());
    EXPECT_TRUE(d.flag());
    EXPECT_DOUBLE_EQ(d.timeOut(), 5.0);
    d.setTimeout(1.0);
    EXPECT_DOUBLE_EQ(d.timeOut(), 1.0);
    EXPECT_EQ(d.serviceCount(), 0);
    EXPECT_TRUE(d.nameAtIndex(0).isNull());
    EXPECT_TRUE(d.serviceAtIndex(0).isEmpty());
    // A name that is not found gives the count of services, not -1; with an empty list that is 0.
    // Callers must compare the index with serviceCount() before using it.
    EXPECT_EQ(d.serviceIndex("x"), 0);
    EXPECT_TRUE(d.rpString().isNull());
    // No service named: no resolution at all.
    int port = 7;
    EXPECT_TRUE(d.printerAddressSub({}, &port).isNull());
}

// GoogleTest builds a new fixture for each test, so each has its own peer. The fatal assertion in
// SetUp keeps the test body from running when the peer did not start.
class DiscoveryPeerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(peer.started()) << peer.error().toStdString(); }
    AvahiPeer peer;
};

TEST_F(DiscoveryPeerTest, FindsEveryTypeAndDropsRemovedServicesWithUpdates)
{
    oKarunDiscoverPrinter d;
    int updates = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(
        oKarunDiscoverPrinterUpdateListNotification, [&](const Notification &) { ++updates; }, &d);
    ASSERT_TRUE(d.startDiscover(15));
    EXPECT_TRUE(d.isRun());

    const struct {
        const char *name, *type;
        int port;
    } services[] = {
        {"LPR One", "_printer._tcp", 515},
        {"Raw Two", "_pdl-datastream._tcp", 9100},
        {"USB Three", "_riousbprint._tcp", 10000},
        {"Laser @ Office-Mac", "_ipp._tcp", 631},
    };
    // Ids are kept in the order of the table, so ids[0] is "LPR One" and ids[1] is "Raw Two" in
    // the removals below. A negative id means the service was not published.
    std::vector<int> ids;
    for (const auto &s : services)
        ids.push_back(peer.publish(s.name, s.type, s.port, {QStringLiteral("rp=queue"), QStringLiteral("pdl=PCL")}));
    ASSERT_TRUE(std::all_of(ids.begin(), ids.end(), [](int id) { return id >= 0; })) << peer.error().toStdString();
    // Not a printer type: never listed.
    ASSERT_GE(peer.publish("Web", "_http._tcp", 80), 0);

    // qWaitFor runs the event loop while it waits, which lets the browse results arrive. The order
    // of arrival is not fixed, so the loop below looks each service up by name.
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.serviceCount() == 4; }, tw::test::workWaitMs())) << d.serviceCount();
    EXPECT_GT(updates, 0);
    for (const auto &s : services) {
        const int i = d.serviceIndex(s.name);
        ASSERT_LT(i, d.serviceCount()) << s.name;
        EXPECT_EQ(d.nameAtIndex(i), QString::fromUtf8(s.name));
        // Published as "_ipp._tcp", listed as "_ipp._tcp.": the listed type carries the trailing
        // dot, and the domain is "local.".
        EXPECT_EQ(d.serviceAtIndex(i), info(QString::fromLatin1(s.type) + '.', s.name));
    }
    EXPECT_TRUE(d.nameAtIndex(d.serviceCount()).isNull());
    EXPECT_TRUE(d.serviceAtIndex(-1).isEmpty());

    const int before = updates;
    peer.unpublish(ids[1]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.serviceCount() == 3; }, tw::test::workWaitMs()));
    // Three services are left at indexes 0 to 2, so 3 is the answer for a name that is gone.
    EXPECT_EQ(d.serviceIndex("Raw Two"), 3);
    EXPECT_GT(updates, before);

    // A browser that keeps running sees the removal the stopped discovery must not.
    std::vector<DnsSdBrowser::Event> witnessed;
    DnsSdBrowser witness(QStringLiteral("_printer._tcp."), [&](const DnsSdBrowser::Event &e) { witnessed.push_back(e); });
    QString error;
    ASSERT_TRUE(witness.start(&error)) << error.toStdString();
    const auto witnessedLprOne = [&](DnsSdBrowser::Event::Kind kind) {
        return std::any_of(witnessed.begin(), witnessed.end(), [&](const DnsSdBrowser::Event &e) {
            return e.kind == kind && e.service.name == QStringLiteral("LPR One");
        });
    };
    // The witness must know the service before it is withdrawn, or it would have no removal to
    // report and the later wait would run out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return witnessedLprOne(DnsSdBrowser::Event::Added); }, tw::test::workWaitMs()));
    d.stopDiscover();
    EXPECT_FALSE(d.isRun());
    const int stopped = updates;
    peer.unpublish(ids[0]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return witnessedLprOne(DnsSdBrowser::Event::Removed); }, tw::test::workWaitMs()));
    // Stopping keeps the list as it was: "LPR One" is still counted though it has been withdrawn.
    // Once the witness has seen the removal, an unchanged count and no further update show that
    // the stopped discovery ignored it.
    EXPECT_EQ(d.serviceCount(), 3);
    EXPECT_EQ(updates, stopped);
}

TEST_F(DiscoveryPeerTest, ResolvesAddressPortAndTxtValues)
{
    ASSERT_GE(peer.publish("Shared USB", "_riousbprint._tcp", 10000,
                           {"rp=usb1", "pdl=ESCPAGECOLOR", "product=(LP-9000C)", "USB_MFG=CASIO"}, AvahiPeer::loopbackHost()),
              0)
        << peer.error().toStdString();
    oKarunDiscoverPrinter d;
    d.setTimeout(5.0);
    int port = 0;
    // The address is returned and the port written through the pointer; the TXT values and host
    // name stay in the object for the accessors read below, until another resolution replaces
    // them.
    const QString address = d.printerAddressSub(info(BonjourType::RioUsbPrint, "Shared USB"), &port);
    EXPECT_TRUE(d.result());
    EXPECT_EQ(address, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(port, 10000);
    EXPECT_EQ(d.address(), address);
    EXPECT_EQ(d.rpString(), QStringLiteral("usb1"));
    EXPECT_EQ(d.pdl(), QStringLiteral("ESCPAGECOLOR"));
    EXPECT_EQ(d.product(), QStringLiteral("(LP-9000C)"));
    // TXT keys are matched without regard to case: "USB_MFG" is "usb_MFG".
    EXPECT_EQ(d.manufacture(), QStringLiteral("CASIO"));
    EXPECT_EQ(d.hostName(), AvahiPeer::loopbackHost());

    // A stored record with an undotted type or an empty domain still resolves.
    EXPECT_EQ(d.printerAddressSub(info("_riousbprint._tcp", "Shared USB", ""), &port), QStringLiteral("127.0.0.1"));
}

TEST_F(DiscoveryPeerTest, UnsafeRpIsNotHandedOnAndMissingValuesAreNull)
{
    ASSERT_GE(peer.publish("Bad Rp", "_ipp._tcp", 631, {"rp=printers/a\r\nHost: evil"}, AvahiPeer::loopbackHost()), 0);
    // A real USB-shared queue's name, blanks and all.
    ASSERT_GE(peer.publish("Spaced Rp", "_riousbprint._tcp", 10000, {"rp=Canon MP490 series C0958C"}, AvahiPeer::loopbackHost()),
              0);
    ASSERT_GE(peer.publish("Bare", "_printer._tcp", 515, {"pdl="}, AvahiPeer::loopbackHost()), 0);
    // One object resolves all three services in turn, so each null below also shows that the value
    // of the service before was not carried over.
    oKarunDiscoverPrinter d;
    int port = 0;
    EXPECT_EQ(d.printerAddressSub(info(BonjourType::Ipp, "Bad Rp"), &port), QStringLiteral("127.0.0.1"));
    // The line break makes the rp value fail as a protocol token, yet the address still resolves:
    // only the value is withheld, not the printer.
    EXPECT_TRUE(d.rpString().isNull());
    EXPECT_EQ(d.printerAddressSub(info(BonjourType::RioUsbPrint, "Spaced Rp"), &port), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(d.rpString(), QStringLiteral("Canon MP490 series C0958C"));
    EXPECT_EQ(d.printerAddressSub(info(BonjourType::Printer, "Bare"), &port), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(d.rpString().isNull());
    EXPECT_TRUE(d.product().isNull());
    EXPECT_TRUE(d.manufacture().isNull());
    // "pdl=" with nothing after it gives an empty string, while a key that is absent gives null,
    // so isNull() tells the two apart.
    EXPECT_FALSE(d.pdl().isNull()); // present but empty
    EXPECT_TRUE(d.pdl().isEmpty());
}

TEST_F(DiscoveryPeerTest, UnknownServiceAnswersNilAndForgetsTheLastResults)
{
    ASSERT_GE(peer.publish("Known", "_printer._tcp", 515, {"rp=lp"}, AvahiPeer::loopbackHost()), 0);
    oKarunDiscoverPrinter d;
    // A published service resolves at once, but a busy machine gets room;
    // only the unknown name waits out the short limit.
    d.setTimeout(5.0);
    int port = 0;
    ASSERT_FALSE(d.printerAddress(info(BonjourType::Printer, "Known"), &port).isNull());
    EXPECT_EQ(d.rpString(), QStringLiteral("lp"));
    d.setTimeout(0.5);
    EXPECT_TRUE(d.printerAddress(info(BonjourType::Printer, "Unknown"), &port).isNull());
    // result() is true here just as after a successful resolution, so it does not say that a
    // printer was found. The null address and the port of -1 do.
    EXPECT_TRUE(d.result());
    // The variable still held what the first call left in it; writing -1 keeps the port of "Known"
    // from being taken for this service's.
    EXPECT_EQ(port, -1);
    EXPECT_TRUE(d.rpString().isNull());
    EXPECT_TRUE(d.address().isEmpty());
}
