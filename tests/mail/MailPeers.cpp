/*
 * Starts the mail servers that the tests talk to and hands out what a test needs to reach them.
 * The Dovecot peer is started by its constructor, which then loads the manifest; engines and
 * account dictionaries are built from the ports, password and CA file it reports, while doveadm
 * changes or inspects mailboxes behind the client's back. The two shared Dovecots live as long as
 * the process, so flags and mailboxes carry over between its tests. The scripted peer writes what
 * it reads to a log, which received() reads back.
 */
#include "MailPeers.h"

#include <QFile>
#include <QJsonDocument>
#include <QSslCertificate>
#include <QTemporaryFile>

namespace tw::test {

DovecotPeer::DovecotPeer(const QString &separator) : m_peer(QStringLiteral("dovecot.sh"), {separator})
{
    // The folder is known once m_peer has run. If the file does not open, the manifest stays
    // empty, so callers check started() first.
    QFile f(dir() + QStringLiteral("/manifest.json"));
    if (f.open(QIODevice::ReadOnly))
        m_manifest = QJsonDocument::fromJson(f.readAll()).object();
}

std::unique_ptr<IMAPEngine> DovecotPeer::engine(bool implicitTLS) const
{
    auto e = std::make_unique<IMAPEngine>(QStringLiteral("127.0.0.1"), implicitTLS);
    e->setPort(implicitTLS ? imapsPort() : imapPort());
    // The server's certificate comes from the run's own CA, which the system store does not hold.
    e->addCaCertificates(QSslCertificate::fromPath(caFile()));
    return e;
}

QVariantMap DovecotPeer::account(bool implicitTLS) const
{
    // UseSSL and the port have to agree: the IMAPS port for TLS from the start, the plain port for
    // STARTTLS.
    return {{QStringLiteral("MailAddress"), QStringLiteral("alice@example.org")},
            {QStringLiteral("UserName"), QStringLiteral("alice")},
            {QStringLiteral("MailPassword"), password()},
            {QStringLiteral("MailServer"), QStringLiteral("127.0.0.1")},
            {QStringLiteral("PortNumber"), implicitTLS ? imapsPort() : imapPort()},
            {QStringLiteral("UseSSL"), implicitTLS}};
}

// Stops at the first doveadm call that fails, so a false result can leave the mailbox behind with
// some of its messages.
bool DovecotPeer::addMailbox(const QString &mailbox, const QList<QByteArray> &messages) const
{
    const QStringList doveadm = {QStringLiteral("-c"), dir() + QStringLiteral("/conf")};
    const QStringList user = {QStringLiteral("-u"), QStringLiteral("alice")};
    QByteArray out;
    if (run(QStringLiteral("doveadm"),
            doveadm + QStringList{QStringLiteral("mailbox"), QStringLiteral("create")} + user + QStringList{mailbox}, &out) != 0)
        return false;
    for (const QByteArray &m : messages) {
        if (runWithInput(QStringLiteral("doveadm"),
                         doveadm + QStringList{QStringLiteral("save")} + user + QStringList{QStringLiteral("-m"), mailbox}, m,
                         &out) != 0)
            return false;
    }
    return true;
}

std::pair<int, int> DovecotPeer::seenCount(const QString &mailbox) const
{
    QByteArray out;
    run(QStringLiteral("doveadm"),
        {QStringLiteral("-c"), dir() + QStringLiteral("/conf"), QStringLiteral("fetch"), QStringLiteral("-u"),
         QStringLiteral("alice"), QStringLiteral("uid flags"), QStringLiteral("mailbox"), mailbox, QStringLiteral("all")},
        &out);
    // Counted in the printed text: each message prints one "uid: " field, and a read one has \Seen
    // among its flags. Two read messages out of 172 give {2, 172}.
    return {int(out.count("\\Seen")), int(out.count("uid: "))};
}

DovecotPeer &dovecot()
{
    // Built on the first call, so a test program that never asks for it starts no server.
    static DovecotPeer peer;
    return peer;
}

DovecotPeer &dottedDovecot()
{
    static DovecotPeer peer(QStringLiteral("."));
    return peer;
}

ScriptPeer::ScriptPeer(const QString &scenario, const QString &cert, const QString &key)
    : m_log([] {
          // Creates a log with a unique name and keeps the file after the QTemporaryFile is gone.
          // m_log is declared before m_peer and so is set first; the peer's command line needs its
          // name.
          QTemporaryFile f(tidewrenHome() + QStringLiteral("/script-XXXXXX.log"));
          f.setAutoRemove(false);
          f.open();
          return f.fileName();
      }()),
      m_peer(QStringLiteral("python-https.sh"),
             QStringList{QStringLiteral("python3"), sourceDir() + QStringLiteral("/tests/peers/imap-script.py"), scenario,
                         QStringLiteral("--log"), m_log} +
                 (cert.isEmpty() ? QStringList() : QStringList{QStringLiteral("--cert"), cert, QStringLiteral("--key"), key}))
{
}

QByteArray ScriptPeer::received() const
{
    QFile f(m_log);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace tw::test
