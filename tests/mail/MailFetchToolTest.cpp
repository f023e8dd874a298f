// tools/mailfetch against the fixture Dovecot: texts equal Python's, saved
// attachments equal by SHA-256, and exit codes that name what failed; against
// the scripted peer, a body trickled a byte at a time.
#include "MailPeers.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <gtest/gtest.h>

using namespace tw;
using tw::test::dovecot;

namespace {

using test::u8;

// Runs the tool against the fixture and returns its exit code. The tls flag picks the port and the
// matching option together, since the IMAPS port wants TLS from the first byte and the other one
// an upgrade.
int mailfetch(const QStringList &args, QByteArray *out = nullptr, const QString &password = dovecot().password(),
              bool trusted = true, bool tls = true)
{
    QStringList all{u8("--host"),
                    u8("127.0.0.1"),
                    u8("--port"),
                    QString::number(tls ? dovecot().imapsPort() : dovecot().imapPort()),
                    tls ? u8("--tls") : u8("--starttls"),
                    u8("--user"),
                    u8("alice"),
                    u8("--password-stdin")};
    // Left out, the certificate has no known issuer, which is how the exit code for a failed TLS
    // check is reached.
    if (trusted)
        all << u8("--cafile") << dovecot().caFile();
    // The password goes in as one line on standard input, so it does not show among the program's
    // arguments.
    return test::runWithInput(test::builtProgram(MAILFETCH), all + args, password.toUtf8() + "\n", out);
}

TEST(MailFetchTool, ListsShowsAndSaves)
{
    ASSERT_TRUE(dovecot().started()) << dovecot().error().toStdString();
    QByteArray out;
    ASSERT_EQ(mailfetch({u8("--list")}, &out), 0);
    QStringList names = QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
    QStringList expected = dovecot().manifest().keys();
    names.sort();
    expected.sort();
    EXPECT_EQ(names, expected);

    const QJsonArray inbox = dovecot().manifest()[u8("INBOX")].toArray();
    // Odd UIDs go over TLS and even ones over STARTTLS, so both ways are used. UIDs start at 1, so
    // UID 3 is entry 2 of the manifest.
    for (int uid : {1, 3, 4, 5, 8}) {
        ASSERT_EQ(mailfetch({u8("--show"), u8("INBOX"), QString::number(uid)}, &out, dovecot().password(), true, uid % 2), 0)
            << uid;
        EXPECT_EQ(QString::fromUtf8(out), inbox[uid - 1][u8("plain")].toString()) << uid;
    }
    ASSERT_EQ(mailfetch({u8("--show"), u8("INBOX"), u8("1"), u8("--html")}, &out), 0);
    EXPECT_EQ(QString::fromUtf8(out), inbox[0][u8("html")].toString());

    // Entry 1 of the manifest is UID 2. The manifest names each part as the tool expects it, and
    // every file goes to the same path.
    for (const QJsonValue &v : inbox[1][u8("attachments")].toArray()) {
        const QJsonObject a = v.toObject();
        const QString path = test::tidewrenHome() + u8("/tool-saved");
        ASSERT_EQ(mailfetch({u8("--save"), u8("INBOX"), u8("2"), a[u8("part")].toString(), path}), 0);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex(),
                  a[u8("sha256")].toString().toLatin1());
    }
}

TEST(MailFetchTool, ExitCodesNameTheFailure)
{
    ASSERT_TRUE(dovecot().started()) << dovecot().error().toStdString();
    // Code 3 is a refused login and 4 a certificate that cannot be verified. Code 5 is something
    // that is not there, be it a message, a mailbox or a part, and 2 a command line that lacks its
    // values.
    EXPECT_EQ(mailfetch({u8("--list")}, nullptr, u8("wrong")), 3);
    EXPECT_EQ(mailfetch({u8("--list")}, nullptr, dovecot().password(), false), 4);
    EXPECT_EQ(mailfetch({u8("--show"), u8("INBOX"), u8("9999")}), 5);
    EXPECT_EQ(mailfetch({u8("--show"), u8("Nowhere"), u8("1")}), 5);
    EXPECT_EQ(mailfetch({u8("--save"), u8("INBOX"), u8("2"), u8("9"), u8("x")}), 5);
    EXPECT_EQ(mailfetch({u8("--show")}), 2);
}

} // namespace

// A server that trickles a body a byte at a time cannot keep mailfetch
// running: the reply's deadline ends the fetch, and mailfetch says why.
TEST(MailFetchTool, ATrickledBodyEndsAtItsDeadline)
{
    // The peer's certificate comes from the same test CA that the tool is given, so TLS succeeds
    // and the deadline is left as the cause of the failure.
    const QString ca = test::testCertificateAuthority(u8("ca.pem"));
    test::ScriptPeer peer(u8("trickle"), test::testCertificateAuthority(u8("server.pem")),
                          test::testCertificateAuthority(u8("server.key")));
    ASSERT_TRUE(peer.started());
    QByteArray out;
    // The timeout of 1000 keeps the wait short. Exit code 1 sets this failure apart from codes 2
    // to 5 above.
    EXPECT_EQ(test::runWithInput(test::builtProgram(MAILFETCH),
                                 {u8("--host"), u8("127.0.0.1"), u8("--port"), QString::number(peer.port()), u8("--tls"),
                                  u8("--cafile"), ca, u8("--timeout"), u8("1000"), u8("--user"), u8("u"), u8("--password-stdin"),
                                  u8("--show"), u8("INBOX"), u8("7")},
                                 "p\n", &out),
              1);
    EXPECT_TRUE(out.contains("did not come in time")) << out.toStdString();
}
