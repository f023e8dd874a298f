// printjob --query against snmpd: what the printer screens will receive.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using tw::test::Peer;

TEST(PrintjobQuery, PrintsInformationLanguagesAndSupplies)
{
    Peer snmpd(QStringLiteral("snmpd.sh"), {QStringLiteral("color-laser")});
    ASSERT_TRUE(snmpd.started()) << snmpd.error().toStdString();
    QByteArray output;
    // The first line the peer reports is passed on as the SNMP port. With no line at all, value(0)
    // yields an empty argument, so the run fails here with its output shown.
    ASSERT_EQ(tw::test::run(tw::test::builtProgram(PRINTJOB_BINARY),
                            {"--query", "127.0.0.1", "--snmp-port", snmpd.lines().value(0)}, &output),
              0)
        << output.toStdString();
    const QString text = QString::fromUtf8(output);
    // Each entry is searched for anywhere in the output, so the order of entries is not checked.
    // Lines joined in one entry must follow each other exactly, as the heading with (3) and its
    // three language rows do. Of the five supplies, only rows 1 and 5 are compared; row 5 expects
    // the negative level and maximum printed unchanged.
    for (const char *line : {
             "  oKarun Information Model Name = \"Laser 9\"\n",
             "  oKarun Information Manufacture = \"ACME\"\n",
             "  oKarun Information Duplex = YES\n",
             "  oKarun Information Printer Kind = 8\n",
             "oKarun Information Printer Language (3):\n    4  PS              300 dpi\n"
             "*   8  PCL             300 dpi\n    9  PCL3GUI         300 dpi\n",
             "oKarun Information Supplies (5, in table order):\n"
             "  1. \"Cyan Toner\" colorant \"cyan\" (index 1), level 80 of 100, unit 19, class 3, type 3\n",
             "  5. \"Waste Toner Box\" colorant \"\" (index 0), level -3 of -2, unit 19, class 4, type 4\n",
         })
        EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << line << "\nin:\n" << output.toStdString();
}

TEST(PrintjobQuery, BadArgumentsShowUsage)
{
    // In turn: no address, a port that is not a number, and --port, which print jobs accept but a
    // query does not.
    for (const QStringList &args : {QStringList{"--query"}, QStringList{"--query", "127.0.0.1", "--snmp-port", "x"},
                                    QStringList{"--query", "127.0.0.1", "--port", "161"}}) {
        QByteArray output;
        EXPECT_EQ(tw::test::run(tw::test::builtProgram(PRINTJOB_BINARY), args, &output), 2) << args.join(' ').toStdString();
        EXPECT_TRUE(output.contains("usage: printjob --query ADDRESS [--snmp-port P]"));
    }
}
