/*
 * Runs the Dropbox fake as a child process on this machine and writes the settings that send the
 * Dropbox and Google clients to local fakes instead of the real services. The Dropbox constructor
 * lays out the served files, starts the peer, reads its two ports and stores them as host
 * settings, so it has to run before a client reads those settings. Afterwards tests follow the
 * fake's link page through linkAnswer and read its log through requests. A hook run after each
 * test drops the sign-ins that live as long as the process.
 */
#include "CloudFakes.h"

#include "cloud/DropboxManager.h"
#include "cloud/GoogleDocsManager.h"
#include "dropbox/DropboxSettings.h"
#include "gdata/GDataFake.h"
#include "gdata/GDataServiceGoogleDocs.h"
#include "gdata/GTMOAuth2Settings.h"
#include "platform/core/UserDefaults.h"
#include "platform/net/URLConnection.h"
#include "support/TestIsolation.h"

#include <QDir>
#include <QRegularExpression>
#include <QSslCertificate>

namespace tw::test {
namespace {

// What one test signed in to, the next does not find: the manager makes the
// process-wide Dropbox session again from the settings (read afresh by
// then), and the document service, which keeps its sign-in, is made again
// on its next use.
const bool g_signInsForgotten = resetAfterEachTest([] {
    // A session is made again only where one exists, so a test that never used Dropbox does not
    // get one here.
    if (DBSession::sharedSession())
        DropboxManager::sharedManager().makeSharedSession();
    GoogleDocsManager::sharedManager().setDocsServiceTicket(nullptr);
    GoogleDocsManager::sharedManager().setDocsService(nullptr);
});

} // namespace

DropboxFake::DropboxFake(const QList<std::pair<QString, QByteArray>> &files)
{
    // Made even for an empty file list, as the peer is given this folder to serve.
    QDir().mkpath(tree());
    // The paths are simply appended, so each needs its leading slash: "/Notes.txt" lands in
    // "tree/Notes.txt" under the temporary folder.
    for (const auto &[path, bytes] : files)
        writeFile(tree() + path, bytes);
    const QString key = DropboxSettings::appKey() + u':' + DropboxSettings::appSecret();
    m_peer = std::make_unique<Peer>(
        QStringLiteral("python-https.sh"),
        QStringList{QStringLiteral("/usr/bin/python3"), sourceDir() + QStringLiteral("/tests/peers/dropbox-fake.py"), tree(),
                    m_dir.filePath(QStringLiteral("requests.log")), testCertificateAuthority(QStringLiteral("server.pem")),
                    testCertificateAuthority(QStringLiteral("server.key")), key, QStringLiteral("tok1:ts1"),
                    QStringLiteral("revoked1:x")});
    // The peer prints one port per line: first the one for the API and the web pages, then the one
    // for file contents. Without both, no setting is written.
    if (!started() || m_peer->lines().size() < 2)
        return;
    const QString api = QStringLiteral("127.0.0.1:") + m_peer->lines()[0].trimmed();
    UserDefaults &defaults = UserDefaults::standard();
    defaults.setObject(api, QString::fromLatin1(DropboxSettings::kAPIHostKey));
    defaults.setObject(api, QString::fromLatin1(DropboxSettings::kWebHostKey));
    defaults.setObject(QStringLiteral("127.0.0.1:") + m_peer->lines()[1].trimmed(),
                       QString::fromLatin1(DropboxSettings::kContentHostKey));
    // The fake's HTTPS certificate is accepted only once the test authority is known to the
    // client's connections.
    URLConnection::addTrustedCertificates(QSslCertificate::fromPath(testCertificateAuthority(QStringLiteral("ca.pem"))));
}

QString DropboxFake::error() const { return m_peer ? m_peer->error() : QStringLiteral("not started"); }

QString DropboxFake::linkAnswer(const QUrl &linkPage, const QString &token) const
{
    QByteArray page;
    run(QStringLiteral("curl"),
        {QStringLiteral("-s"), QStringLiteral("--cacert"), testCertificateAuthority(QStringLiteral("ca.pem")),
         linkPage.toString()},
        &page);
    // For the token tok1 this finds the link with the id "allow-tok1" and captures its href. The
    // token goes into the pattern as it is, so it has to be plain letters and digits.
    const QRegularExpression link(QStringLiteral("id=\"allow-%1\" href=\"([^\"]+)\"").arg(token));
    const QRegularExpressionMatch match = link.match(QString::fromUtf8(page));
    // The href is HTML text, where an ampersand is written as an entity: "a=1&amp;b=2" has to
    // become "a=1&b=2" before it is used as a URL.
    return match.hasMatch() ? match.captured(1).replace(QStringLiteral("&amp;"), QStringLiteral("&")) : QString();
}

QList<QJsonObject> DropboxFake::requests(const QString &pathPrefix) const
{
    // The log is read again on each call, so a test can poll this until a request turns up.
    return jsonLines(m_dir.filePath(QStringLiteral("requests.log")), pathPrefix);
}

void configureGoogleDocs(const GDataFake &fake)
{
    const QString host = fake.url(QStringLiteral("/")).authority();
    UserDefaults &defaults = UserDefaults::standard();
    defaults.setObject(host, QString::fromLatin1(GTMOAuth2Settings::kAccountsHostKey));
    defaults.setObject(host, QString::fromLatin1(GTMOAuth2Settings::kAPIHostKey));
    defaults.setObject(host, QString::fromLatin1(GDataServiceGoogleDocs::kDocsHostKey));
    defaults.setObject(QStringLiteral("127.0.0.1"), QString::fromLatin1(GTMOAuth2Settings::kProviderDomainKey));
    defaults.setObject(QStringLiteral("tidewren-test-client"), QString::fromLatin1(GTMOAuth2Settings::kClientIDKey));
    defaults.setObject(QStringLiteral("tidewren-test-secret"), QString::fromLatin1(GTMOAuth2Settings::kClientSecretKey));
}

} // namespace tw::test
