#pragma once
// The mail client's screens against the fixture Dovecot and a real
// gnome-keyring: the session bus with its keyring (started before the
// first D-Bus call of the process), Dovecot's CA trusted by every
// connection, and the provider presets pointed at Dovecot on loopback.
#include "mail/MailPeers.h"
#include "support/SessionBus.h"

#include <gtest/gtest.h>

#include <QString>
#include <QVariantMap>

namespace tw::test {

SessionBusPeer &keyringBus();

// Trusts the run's CA of server in every TLS connection of the process (or
// stops trusting any).
void trustDovecotCA(bool trust, const DovecotPeer &server = dovecot());
// The Gmail and Aol. presets reach Dovecot's TLS port on 127.0.0.1.
void pointPresetsAtDovecot();
// An "Other" account of alice at Dovecot (implicit TLS), titled title.
QVariantMap dovecotAccount(const QString &address, const QString &title, const DovecotPeer &server = dovecot());
// How many logins (accepted or refused) Dovecot's log holds; the peer
// start-up probes, which never name a user, do not count.
int dovecotLoginCount();
// Dovecot's log.
QByteArray dovecotLog();
// Makes alice's mailbox of that name, unless it exists.
void createMailbox(const QString &name);
// Saves a message (its whole text) into alice's mailbox.
void saveMessage(const QString &mailbox, const QByteArray &message);
// The password the keyring holds for the address (empty when none).
QString keyringPassword(const QString &address);
// The application's settings file as Python's plistlib reads it.
QString settingsAsPython();

class ClickDriver;
// From the account list on screen: Add, Gmail, alice and Dovecot's
// password typed, Save, and the form gone once the login check passed.
::testing::AssertionResult addGmailAccount(ClickDriver &person);

} // namespace tw::test
