// printjob --discover against a private avahi-daemon.
#include "support/AvahiPeer.h"

#include <gtest/gtest.h>

using tw::test::AvahiPeer;

// Publishes five services on a private avahi daemon, runs the real printjob binary against it and
// checks the text it prints: one tab-separated line per service with name, type, address and port,
// kind and, where the TXT record has one, rp. Malformed command lines are then tried as well.
TEST(PrintjobDiscover, ListsServicesWithKindAddressAndRp)
{
    AvahiPeer avahi;
    ASSERT_TRUE(avahi.started()) << avahi.error().toStdString();
    const QString host = AvahiPeer::loopbackHost();
    ASSERT_GE(avahi.publish("LPR One", "_printer._tcp", 515, {"rp=lp1", "pdl=LIPS"}, host), 0);
    ASSERT_GE(avahi.publish("Raw Two", "_pdl-datastream._tcp", 9100, {"pdl=ESCPR1"}, host), 0);
    ASSERT_GE(avahi.publish("USB Three", "_riousbprint._tcp", 10000, {"usb_MFG=CASIO"}, host), 0);
    ASSERT_GE(avahi.publish("Laser @ Mac", "_ipp._tcp", 631, {"rp=printers/laser", "pdl=application/pdf"}, host), 0);
    // The space in this rp has to reach the listing unchanged, as "rp a b".
    ASSERT_GE(avahi.publish("Spaced Rp", "_ipp._tcp", 631, {"rp=a b", "pdl=application/postscript"}, host), 0);

    QByteArray output;
    ASSERT_EQ(tw::test::run(tw::test::builtProgram(PRINTJOB_BINARY), {"--discover", "2"}, &output), 0) << output.toStdString();
    const QString text = QString::fromUtf8(output);
    // Lines are looked up one by one, so their order is free. The closing newline matters: "kind
    // 3\n" also proves that a service without rp gets no rp column.
    for (const char *line : {
             "LPR One\t_printer._tcp.\t127.0.0.1:515\tkind 7\trp lp1\n",
             "Raw Two\t_pdl-datastream._tcp.\t127.0.0.1:9100\tkind 3\n",
             "USB Three\t_riousbprint._tcp.\t127.0.0.1:10000\tkind 12\n",
             "Laser @ Mac\t_ipp._tcp.\t127.0.0.1:631\tkind 100\trp printers/laser\n",
             "Spaced Rp\t_ipp._tcp.\t127.0.0.1:631\tkind 4\trp a b\n",
         })
        EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << line << "in:\n" << output.toStdString();
    // Five newlines for five services, so a duplicate or stray line fails even when every expected
    // line is present.
    EXPECT_EQ(text.count('\n'), 5);

    // A bad argument must end in status 2 with the usage text; 1e12 is a number, yet is refused
    // like "x".
    for (const QStringList &args :
         {QStringList{"--discover", "x"}, QStringList{"--discover", "1", "2"}, QStringList{"--discover", "-1"},
          QStringList{"--discover", "nan"}, QStringList{"--discover", "1e12"}}) {
        EXPECT_EQ(tw::test::run(tw::test::builtProgram(PRINTJOB_BINARY), args, &output), 2) << args.join(' ').toStdString();
        EXPECT_TRUE(output.contains("usage: printjob --discover [SECONDS]"));
    }
}
