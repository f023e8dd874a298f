#pragma once
// Printers for the setup tests: snmpd serving a profile of tests/peers/snmpd/
// on loopback, and a silent one (a UDP port that is bound and never answers).
#include "engine/query/Snmp.h"
#include "support/TestSupport.h"

#include <QUdpSocket>

namespace tw::test {

struct SnmpdPrinter {
    explicit SnmpdPrinter(const char *profile) : peer(QStringLiteral("snmpd.sh"), {QString::fromLatin1(profile)}) {}
    SnmpOptions options() const
    {
        SnmpOptions o;
        o.port = quint16(peer.lines().value(0).toUInt());
        o.tryTimeoutMs = 2000;
        return o;
    }
    Peer peer;
};

struct SilentPrinter {
    SilentPrinter() { socket.bind(QHostAddress::LocalHost, 0); }
    SnmpOptions options() const
    {
        SnmpOptions o;
        o.port = socket.localPort();
        o.tries = 1;
        o.tryTimeoutMs = 300;
        return o;
    }
    QUdpSocket socket;
};

} // namespace tw::test

#define START_SNMPD(name, profile)                                                                                               \
    tw::test::SnmpdPrinter name(profile);                                                                                        \
    ASSERT_TRUE(name.peer.started()) << name.peer.error().toStdString();                                                         \
    ASSERT_GT(name.options().port, 0)
