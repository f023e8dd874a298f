#pragma once
// The mail tests' peers: the fixture Dovecot (tests/peers/dovecot.sh) with
// what Python's email package read from each fixture message, and the
// scripted IMAP peer (tests/peers/imap-script.py).
#include "mail/IMAPEngine.h"
#include "support/TestSupport.h"

#include <QJsonObject>
#include <memory>

namespace tw::test {

class DovecotPeer {
public:
    // separator: between mailbox levels, "/" or "." (the manifest names
    // mailboxes with "/" all the same).
    explicit DovecotPeer(const QString &separator = QStringLiteral("/"));
    bool started() const { return m_peer.started(); }
    QString error() const { return m_peer.error(); }
    int imapPort() const { return m_peer.value(QStringLiteral("IMAP_PORT")).toInt(); }
    int imapsPort() const { return m_peer.value(QStringLiteral("IMAPS_PORT")).toInt(); }
    QString dir() const { return m_peer.value(QStringLiteral("DIR")); }
    QString password() const { return m_peer.value(QStringLiteral("PASSWORD")); }
    QString caFile() const { return dir() + QStringLiteral("/ca/ca.pem"); }
    // Mailbox name -> array of message descriptions, in sequence order.
    const QJsonObject &manifest() const { return m_manifest; }
    // An engine for alice over implicit TLS (or STARTTLS) that trusts the run's CA.
    std::unique_ptr<IMAPEngine> engine(bool implicitTLS = true) const;
    // The account dictionary of alice.
    QVariantMap account(bool implicitTLS = true) const;
    // The number of messages of a mailbox that carry \Seen, and how many there are.
    std::pair<int, int> seenCount(const QString &mailbox) const;
    // Makes a mailbox of alice holding the messages as they stand, in order; whether doveadm did.
    bool addMailbox(const QString &mailbox, const QList<QByteArray> &messages) const;

private:
    Peer m_peer;
    QJsonObject m_manifest;
};

// The shared Dovecot of a test process, started on first use.
DovecotPeer &dovecot();
// The shared Dovecot that separates mailbox levels with ".", started on first use.
DovecotPeer &dottedDovecot();

class ScriptPeer {
public:
    // scenario as imap-script.py knows it; cert/key for TLS from the start.
    explicit ScriptPeer(const QString &scenario, const QString &cert = {}, const QString &key = {});
    bool started() const { return m_peer.started(); }
    int port() const { return m_peer.lines().value(0).toInt(); }
    QByteArray received() const; // every line the peer read

private:
    QString m_log;
    Peer m_peer;
};

} // namespace tw::test
