// DNS-SD browse and resolve against a real avahi-daemon on a private bus.
#include "platform/net/DnsSd.h"
#include "support/TestSupport.h"
#include "support/AvahiPeer.h"

#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <limits>
#include <thread>

using namespace tw;
using tw::test::AvahiPeer;

namespace {

// The optional keeps an absent key apart from one present without a value; comparing it with a
// QByteArray fails when it is empty.
std::optional<QByteArray> txt(const DnsSdTxtRecord &record, const char *key) { return record.value(key); }

// GoogleTest builds a new fixture for each test, so each has its own daemon and no service
// published by one is seen by the next. A failed assertion in SetUp skips the test body.
class DnsSdPeerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(peer.started()) << peer.error().toStdString(); }
    AvahiPeer peer;
};

} // namespace

TEST(DnsSdTxt, KeysIgnoreCaseFirstEntryWinsAndBareKeysArePresent)
{
    DnsSdTxtRecord r;
    r.append("usb_MFG", "CASIO");
    // The same key in another case: lookups must go on giving CASIO, not this later value.
    r.append("USB_mfg", "other");
    r.append("duplex", {});
    EXPECT_EQ(txt(r, "usb_MFG"), QByteArray("CASIO"));
    EXPECT_EQ(txt(r, "USB_MFG"), QByteArray("CASIO"));
    EXPECT_TRUE(r.contains("DUPLEX"));
    // Passes only if the key is there: an empty value equals QByteArray(), an absent key would
    // not.
    EXPECT_EQ(txt(r, "duplex"), QByteArray());
    EXPECT_FALSE(r.contains("rp"));
}

TEST(DnsSdNames, TypesAndDomainsKeepTheirTrailingDot)
{
    EXPECT_EQ(dnsSdWithDot(QStringLiteral("_ipp._tcp")), QStringLiteral("_ipp._tcp."));
    EXPECT_EQ(dnsSdWithDot(QStringLiteral("local.")), QStringLiteral("local."));
    // Empty stays empty and does not become a lone dot.
    EXPECT_EQ(dnsSdWithDot(QString()), QString());
}

TEST(DnsSdNoDaemon, BrowseAndResolveFailWithoutCrashing)
{
    // No socket exists at this path, so connecting to the system bus fails. It has to be set
    // before the calls below look for the bus.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + tw::test::tidewrenHome().toUtf8() + "/no-bus");
    QString error;
    EXPECT_FALSE(dnsSdResolve({QStringLiteral("X"), QStringLiteral("_ipp._tcp."), QStringLiteral("local.")}, 1.0, &error));
    EXPECT_FALSE(error.isEmpty());
    DnsSdBrowser browser(QStringLiteral("_ipp._tcp."), [](const DnsSdBrowser::Event &) {});
    // A failed start must leave the browser stopped, and its destructor then runs on an object
    // that never browsed.
    EXPECT_FALSE(browser.start(&error));
    EXPECT_FALSE(browser.isRunning());
}

TEST_F(DnsSdPeerTest, ResolveGivesHostIPv4AddressPortAndTxt)
{
    // Published without the trailing dot and resolved below with it. A negative result means the
    // daemon did not take the service; the loopback host is what makes the address and host name
    // below predictable.
    ASSERT_GE(peer.publish(QStringLiteral("Raw Printer"), QStringLiteral("_pdl-datastream._tcp"), 9123,
                           {QStringLiteral("pdl=application/postscript,PCL"), QStringLiteral("product=(Laser 9)"),
                            QStringLiteral("note=caf\u00e9")},
                           AvahiPeer::loopbackHost()),
              0)
        << peer.error().toStdString();
    QString error;
    const auto r = dnsSdResolve(
        {QStringLiteral("Raw Printer"), QStringLiteral("_pdl-datastream._tcp."), QStringLiteral("local.")}, 5.0, &error);
    ASSERT_TRUE(r) << error.toStdString();
    EXPECT_EQ(r->address, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(r->hostName, QStringLiteral("tw-lo.local"));
    EXPECT_EQ(r->port, 9123);
    EXPECT_EQ(txt(r->txt, "pdl"), QByteArray("application/postscript,PCL"));
    EXPECT_EQ(txt(r->txt, "product"), QByteArray("(Laser 9)"));
    // TXT values are raw bytes, so the accented letter comes back as its two UTF-8 bytes.
    EXPECT_EQ(txt(r->txt, "note"), QStringLiteral("caf\u00e9").toUtf8());
    EXPECT_FALSE(r->txt.contains("rp"));
    // A limit beyond any clock still waits for the answer.
    for (double limit : {std::numeric_limits<double>::infinity(), 1e300}) {
        // Neither limit fits an integer count of milliseconds, so converting it without a bound
        // would be undefined.
        const auto unbounded = dnsSdResolve(
            {QStringLiteral("Raw Printer"), QStringLiteral("_pdl-datastream._tcp."), QStringLiteral("local.")}, limit);
        ASSERT_TRUE(unbounded) << limit;
        EXPECT_EQ(unbounded->port, 9123);
    }
    // The daemon's own host resolves to the namespace's address.
    ASSERT_GE(peer.publish(QStringLiteral("On Peer"), QStringLiteral("_printer._tcp"), 515, {}), 0);
    // An empty domain has to resolve as well. The limit is in seconds, the test's wait in
    // milliseconds, hence the division.
    const auto own =
        dnsSdResolve({QStringLiteral("On Peer"), QStringLiteral("_printer._tcp."), {}}, tw::test::workWaitMs() / 1000.0);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->hostName, QStringLiteral("tw-peer.local"));
    EXPECT_EQ(own->port, 515);
}

TEST_F(DnsSdPeerTest, UnknownOrVanishedServiceFailsWithinTheTimeout)
{
    QString error;
    // Nobody was never published, so no answer can come: the call has to give up by itself and say
    // why.
    EXPECT_FALSE(dnsSdResolve({QStringLiteral("Nobody"), QStringLiteral("_ipp._tcp."), QStringLiteral("local.")}, 0.5, &error));
    EXPECT_FALSE(error.isEmpty());

    // The id is kept because unpublish withdraws by id, not by name.
    const int id = peer.publish(QStringLiteral("Gone"), QStringLiteral("_ipp._tcp"), 631, {QStringLiteral("rp=x")});
    ASSERT_GE(id, 0);
    const DnsSdService gone{QStringLiteral("Gone"), QStringLiteral("_ipp._tcp."), QStringLiteral("local.")};
    // Withdraw the service while a resolution of it is under way.
    auto pending = std::async(std::launch::async, [&] { return dnsSdResolve(gone, 1.0); });
    peer.unpublish(id);
    pending.get(); // either outcome, but no crash and no hang
    // The daemon forgets the withdrawn records within about a second (a busy
    // machine gets more room).
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dnsSdResolve(gone, 0.5); }, tw::test::workWaitMs()));
}

TEST_F(DnsSdPeerTest, ResolvesFromManyThreadsAtOnce)
{
    ASSERT_GE(peer.publish(QStringLiteral("Shared"), QStringLiteral("_ipp._tcp"), 631, {QStringLiteral("rp=printers/a")},
                           AvahiPeer::loopbackHost()),
              0);
    // Futures from std::async wait for their task when destroyed, so a failed assertion in the
    // loop below still leaves no thread running behind the test.
    std::vector<std::future<std::optional<DnsSdResolution>>> all;
    for (int i = 0; i < 8; ++i)
        all.push_back(std::async(std::launch::async, [] {
            // Eight at once on a busy machine: the test's own limit, used only if something is wrong.
            return dnsSdResolve({QStringLiteral("Shared"), QStringLiteral("_ipp._tcp."), QStringLiteral("local.")},
                                tw::test::workWaitMs() / 1000.0);
        }));
    for (auto &f : all) {
        const auto r = f.get();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->address, QStringLiteral("127.0.0.1"));
        // Address and TXT data are both checked, so a resolution that returned with only one of
        // them would fail.
        EXPECT_EQ(txt(r->txt, "rp"), QByteArray("printers/a"));
    }
}

TEST_F(DnsSdPeerTest, BrowserReportsAddedAndRemovedServicesOnItsThread)
{
    // Filled by the callback and read by the test without a lock, which holds only while callbacks
    // run on this thread; otherThread checks just that.
    std::vector<DnsSdBrowser::Event> events;
    const auto self = std::this_thread::get_id();
    bool otherThread = false;
    DnsSdBrowser browser(QStringLiteral("_ipp._tcp."), [&](const DnsSdBrowser::Event &e) {
        otherThread |= std::this_thread::get_id() != self;
        events.push_back(e);
    });
    QString error;
    // Browsing starts before anything is published, so the Added event below reports a service
    // that appeared later.
    ASSERT_TRUE(browser.start(&error)) << error.toStdString();
    const auto has = [&](DnsSdBrowser::Event::Kind kind, const QString &name) {
        for (const auto &e : events)
            if (e.kind == kind && e.service.name == name)
                return true;
        return false;
    };
    const int id = peer.publish(QStringLiteral("Laser @ Office-Mac"), QStringLiteral("_ipp._tcp"), 631);
    ASSERT_GE(id, 0);
    // A service of another type, published before the wait, which the loop below must not find
    // among the events.
    ASSERT_GE(peer.publish(QStringLiteral("Not IPP"), QStringLiteral("_printer._tcp"), 515), 0);
    // qWaitFor processes this thread's events while it waits, so the callback can run here; a
    // plain sleep would keep it from being called.
    ASSERT_TRUE(QTest::qWaitFor([&] { return has(DnsSdBrowser::Event::Added, QStringLiteral("Laser @ Office-Mac")); },
                                tw::test::workWaitMs()));
    EXPECT_FALSE(otherThread);
    for (const auto &e : events) {
        // AllForNow marks a point in the browsing and is not about one service, so its service
        // fields are not compared.
        if (e.kind == DnsSdBrowser::Event::AllForNow)
            continue;
        EXPECT_EQ(e.service.type, QStringLiteral("_ipp._tcp."));
        EXPECT_EQ(e.service.domain, QStringLiteral("local."));
        EXPECT_NE(e.service.name, QStringLiteral("Not IPP"));
    }
    peer.unpublish(id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return has(DnsSdBrowser::Event::Removed, QStringLiteral("Laser @ Office-Mac")); },
                                tw::test::workWaitMs()));
    browser.stop();
    // Counted after stop, so that any event delivered later shows as a larger size.
    const size_t seen = events.size();
    // A browser still running sees what the stopped one would have seen.
    std::vector<DnsSdBrowser::Event> witnessed;
    DnsSdBrowser witness(QStringLiteral("_ipp._tcp."), [&](const DnsSdBrowser::Event &e) { witnessed.push_back(e); });
    ASSERT_TRUE(witness.start(&error)) << error.toStdString();
    const int after = peer.publish(QStringLiteral("After Stop"), QStringLiteral("_ipp._tcp"), 631);
    ASSERT_GE(after, 0);
    const auto witnessedEvent = [&](DnsSdBrowser::Event::Kind kind) {
        return std::any_of(witnessed.begin(), witnessed.end(), [&](const DnsSdBrowser::Event &e) {
            return e.kind == kind && e.service.name == QStringLiteral("After Stop");
        });
    };
    // Added has to be seen before the service is withdrawn, or it could vanish unannounced and the
    // wait for Removed would never end well.
    ASSERT_TRUE(QTest::qWaitFor([&] { return witnessedEvent(DnsSdBrowser::Event::Added); }, tw::test::workWaitMs()));
    peer.unpublish(after);
    ASSERT_TRUE(QTest::qWaitFor([&] { return witnessedEvent(DnsSdBrowser::Event::Removed); }, tw::test::workWaitMs()));
    // The witness has by now seen the service come and go, so an unchanged count means that stop
    // ended delivery, not that the news was still on its way.
    EXPECT_EQ(events.size(), seen);
}
