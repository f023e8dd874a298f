// The guard every test runs under: a lookup or a connection outside loopback
// is refused as on a machine without a network, reported, and fails the
// test; loopback is untouched; the programs a test starts are guarded too.
#include "support/OutsideLookups.h"
#include "support/TestSupport.h"

#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <gtest/gtest.h>

using namespace tw::test;

TEST(OutsideLookups, NamesOutsideLoopbackAreRefusedAndReported)
{
    EXPECT_EQ(QHostInfo::fromName(QStringLiteral("www.example.com")).error(), QHostInfo::HostNotFound);
    QNetworkAccessManager web;
    std::unique_ptr<QNetworkReply> reply(web.get(QNetworkRequest(QUrl(QStringLiteral("https://api.example.net/")))));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    ASSERT_TRUE(finished.wait(workWaitMs()));
    EXPECT_EQ(reply->error(), QNetworkReply::HostNotFoundError);
    // The name of an address is its number.
    EXPECT_EQ(QHostInfo::fromName(QStringLiteral("192.0.2.7")).hostName(), QStringLiteral("192.0.2.7"));
    const QByteArray report = takeOutsideLookupReports();
    EXPECT_TRUE(report.contains("looked up www.example.com")) << report.toStdString();
    EXPECT_TRUE(report.contains("looked up api.example.net")) << report.toStdString();
    EXPECT_TRUE(report.contains("looked up the name of 192.0.2.7")) << report.toStdString();

    // "localhost" and numbers are no lookups.
    EXPECT_EQ(QHostInfo::fromName(QStringLiteral("localhost")).error(), QHostInfo::NoError);
    EXPECT_EQ(QHostInfo::fromName(QStringLiteral("127.0.0.1")).error(), QHostInfo::NoError);
    EXPECT_EQ(takeOutsideLookupReports(), QByteArray());
}

TEST(OutsideLookups, OnlyLoopbackIsReachedAndNoNameServerAnywhere)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QTcpSocket near;
    near.connectToHost(QHostAddress::LocalHost, server.serverPort());
    EXPECT_TRUE(near.waitForConnected(workWaitMs())) << near.errorString().toStdString();

    QTcpSocket far;
    far.connectToHost(QHostAddress(QStringLiteral("192.0.2.1")), 80);
    EXPECT_FALSE(far.waitForConnected(workWaitMs()));
    EXPECT_EQ(far.error(), QAbstractSocket::NetworkError) << far.errorString().toStdString();
    QUdpSocket datagrams;
    EXPECT_EQ(datagrams.writeDatagram("x", QHostAddress(QStringLiteral("192.0.2.9")), 9), -1);
    EXPECT_EQ(datagrams.writeDatagram("x", QHostAddress::LocalHost, 53), -1);
    const QByteArray report = takeOutsideLookupReports();
    EXPECT_TRUE(report.contains("connected to 192.0.2.1 port 80")) << report.toStdString();
    EXPECT_TRUE(report.contains("sent to 192.0.2.9 port 9")) << report.toStdString();
    EXPECT_TRUE(report.contains("sent to 127.0.0.1 port 53")) << report.toStdString();
}

// A program of ours that links no test support is guarded through the
// preload; a test program started by a test fails its own test and reports
// into its parent's report.
TEST(OutsideLookups, ProgramsATestStartsAreGuardedAndFailTheirTest)
{
    QByteArray output;
    EXPECT_EQ(runWithInput(tw::test::builtProgram(MAILFETCH),
                           {QStringLiteral("--host"), QStringLiteral("imap.example.org"), QStringLiteral("--user"),
                            QStringLiteral("u"), QStringLiteral("--password-stdin"), QStringLiteral("--list")},
                           "p\n", &output),
              1)
        << output.toStdString();
    EXPECT_EQ(run(tw::test::builtProgram(OUTSIDE_LOOKUP_PROBE), {}, &output), 1) << output.toStdString();
    EXPECT_TRUE(output.contains("[  FAILED  ] Probe.LooksUpANameOutsideLoopback")) << output.toStdString();
    EXPECT_TRUE(output.contains("[       OK ] Probe.StaysOnLoopback")) << output.toStdString();
    const QByteArray report = takeOutsideLookupReports();
    EXPECT_TRUE(report.contains("mailfetch (pid ")) << report.toStdString();
    EXPECT_TRUE(report.contains("looked up imap.example.org")) << report.toStdString();
    EXPECT_TRUE(report.contains("looked up probe.example.com")) << report.toStdString();
}

// A peer's sockets are its own, but its name lookups are watched as ours
// are: a name other than localhost or the machine's, or the name of an
// address that only a name server knows (a Python server's getfqdn of
// 127.0.0.2), is refused and fails the test.
TEST(OutsideLookups, APeersLookupsThatANameServerWouldAnswerAreRefusedAndReported)
{
    const QString script = QStringLiteral(R"(
import socket
def ask(what, f):
    try:
        print(what, f()[0])
    except OSError:
        print(what, "refused")
ask("own", lambda: socket.gethostbyname_ex(socket.gethostname()))
ask("localhost", lambda: socket.gethostbyname_ex("localhost"))
ask("127.0.0.1", lambda: socket.gethostbyaddr("127.0.0.1"))
ask("127.0.0.2", lambda: socket.gethostbyaddr("127.0.0.2"))
ask("name", lambda: socket.gethostbyname_ex("peer.example.com"))
)");
    QByteArray output;
    // The system's own Python: a peer, as its programs are.
    EXPECT_EQ(run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script}, &output), 0) << output.toStdString();
    EXPECT_FALSE(output.contains("own refused")) << output.toStdString();
    EXPECT_FALSE(output.contains("localhost refused")) << output.toStdString();
    EXPECT_FALSE(output.contains("127.0.0.1 refused")) << output.toStdString();
    EXPECT_TRUE(output.contains("127.0.0.2 refused")) << output.toStdString();
    EXPECT_TRUE(output.contains("name refused")) << output.toStdString();
    const QByteArray report = takeOutsideLookupReports();
    EXPECT_TRUE(report.contains("python3")) << report.toStdString();
    EXPECT_TRUE(report.contains("looked up the name of 127.0.0.2")) << report.toStdString();
    EXPECT_TRUE(report.contains("looked up peer.example.com")) << report.toStdString();
    EXPECT_FALSE(report.contains("localhost")) << report.toStdString();
}
