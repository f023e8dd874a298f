// A server chain checked against given authorities only, with the test CA
// of tests/peers/test-ca.sh: right name or address, wrong ones, a foreign
// authority, a self-made certificate, nothing at all.
#include "platform/net/CertificateChain.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace tw;
using tw::test::testCertificateAuthority;

namespace {

QList<QSslCertificate> load(const char *file)
{
    // fromPath gives an empty list when nothing can be read, which the size checks in the test
    // turn into a failure.
    return QSslCertificate::fromPath(testCertificateAuthority(QString::fromLatin1(file)));
}

} // namespace

TEST(CertificateChain, VerifiesAgainstTheGivenAuthoritiesOnly)
{
    const QList<QSslCertificate> ca = load("ca.pem"), server = load("server.pem"), other = load("other.pem");
    // Exactly one certificate per file, so a row whose chain is just server offers the leaf and no
    // issuer.
    ASSERT_EQ(ca.size(), 1);
    ASSERT_EQ(server.size(), 1);
    ASSERT_EQ(other.size(), 1);
    struct Case {
        const char *what;
        // The chain is what the server sends, leaf first (server + ca); authorities are the only
        // roots that may vouch for it.
        QList<QSslCertificate> chain, authorities;
        QString host;
        // The expected verdict on chain and host together: other.pem passes for other.invalid but
        // fails for localhost under the same authority.
        bool trusted;
    };
    const Case cases[] = {
        {"address in the certificate", server, ca, QStringLiteral("127.0.0.1"), true},
        {"name in the certificate", server, ca, QStringLiteral("localhost"), true},
        {"name with an intermediate given", server + ca, ca, QStringLiteral("localhost"), true},
        {"another address", server, ca, QStringLiteral("127.0.0.2"), false},
        {"another name", server, ca, QStringLiteral("example.com"), false},
        {"other name only", other, ca, QStringLiteral("other.invalid"), true},
        {"other for localhost", other, ca, QStringLiteral("localhost"), false},
        {"no authority", server, {}, QStringLiteral("127.0.0.1"), false},
        {"the leaf as its own authority", server, server, QStringLiteral("127.0.0.1"), false},
        {"the authority as the server", ca, ca, QStringLiteral("127.0.0.1"), false},
        {"no chain", {}, ca, QStringLiteral("127.0.0.1"), false},
        {"no host", server, ca, QString(), false},
    };
    // EXPECT lets the remaining rows run after a failure, and what names the row that failed.
    for (const Case &c : cases)
        EXPECT_EQ(verifyCertificateChain(c.chain, c.authorities, c.host), c.trusted) << c.what;
}
