/*
 * Ties the mail UI tests to the fixture Dovecot, the keyring and the settings store, partly in the
 * process and partly through command line tools. The TLS and preset helpers change process-wide
 * state, so what they set outlasts the test that called them. The doveadm helpers act as user
 * alice with the fixture's own conf file and report a failed command as a gtest expectation, so
 * their callers run on. addGmailAccount works through the form by clicks and types Dovecot's
 * password, so the Gmail preset has to lead to Dovecot before it is called.
 */
#include "MailClientSupport.h"

#include "mail/MailAccountManager.h"
#include "mail/ui/MailProviders.h"
#include "platform/core/AppHome.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/core/UserDefaults.h"
#include "support/ClickDriver.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>

namespace tw::test {

SessionBusPeer &keyringBus()
{
    // Built on the first call and kept until the process ends, so callers share one bus and one
    // unlocked keyring.
    static SessionBusPeer bus(SessionBusPeer::Keyring::Unlocked);
    return bus;
}

void trustDovecotCA(bool trust, const DovecotPeer &server)
{
    // Copied on the first call, before this function has changed the default. Each call starts
    // from this copy, so trusting twice does not pile up certificates, and trust = false brings
    // back the configuration found at the first call.
    static const QSslConfiguration original = QSslConfiguration::defaultConfiguration();
    QSslConfiguration config = original;
    if (trust)
        config.addCaCertificates(QSslCertificate::fromPath(server.caFile()));
    // Qt applies the default to connections made from now on; one that is already open keeps the
    // configuration it started with.
    QSslConfiguration::setDefaultConfiguration(config);
}

void pointPresetsAtDovecot()
{
    MailProviders::registerDefaults();
    for (const char *name : {"Gmail", "Aol"}) {
        UserDefaults::standard().setObject(QStringLiteral("127.0.0.1"), QStringLiteral("MailProviderServer%1").arg(name));
        UserDefaults::standard().setObject(dovecot().imapsPort(), QStringLiteral("MailProviderPort%1").arg(name));
    }
}

QVariantMap dovecotAccount(const QString &address, const QString &title, const DovecotPeer &server)
{
    QVariantMap account = server.account(true);
    account[MailAddressKey] = address;
    account[MailTitleKey] = title;
    account[MailIconImageNameKey] = QStringLiteral("mailpre_other.png");
    return account;
}

QByteArray dovecotLog()
{
    QFile f(dovecot().dir() + QStringLiteral("/log"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void createMailbox(const QString &name)
{
    const QStringList conf{QStringLiteral("-c"), dovecot().dir() + QStringLiteral("/conf")};
    QByteArray out;
    // The status command doubles as the test for existence: exit code 0 means the mailbox is
    // there, and creating it again would fail.
    if (run(QStringLiteral("doveadm"), conf + QStringList{"mailbox", "status", "-u", "alice", "messages", name}, &out) == 0)
        return;
    EXPECT_EQ(run(QStringLiteral("doveadm"), conf + QStringList{"mailbox", "create", "-u", "alice", name}, &out), 0)
        << out.toStdString();
}

void saveMessage(const QString &mailbox, const QByteArray &message)
{
    const QStringList conf{QStringLiteral("-c"), dovecot().dir() + QStringLiteral("/conf")};
    QByteArray out;
    EXPECT_EQ(runWithInput(QStringLiteral("doveadm"), conf + QStringList{"save", "-u", "alice", "-m", mailbox}, message, &out), 0)
        << out.toStdString();
}

int dovecotLoginCount()
{
    int count = 0;
    for (const QByteArray &line : dovecotLog().split('\n'))
        if (line.contains("imap-login:") && line.contains("user=<") && !line.contains("user=<>"))
            ++count;
    return count;
}

QString keyringPassword(const QString &address)
{
    QByteArray out;
    run(QStringLiteral("secret-tool"), {QStringLiteral("lookup"), QStringLiteral("service"), address}, &out);
    return QString::fromUtf8(out);
}

QString settingsAsPython()
{
    // Python reads the file, not this process's memory, so pending settings have to be written out
    // first.
    UserDefaults::standard().synchronize();
    QByteArray out;
    run(QStringLiteral("python3"),
        {QStringLiteral("-c"), QStringLiteral("import plistlib,sys; print(plistlib.load(open(sys.argv[1],'rb')))"),
         AppHome::libraryPreferences() + QStringLiteral("/tidewren.plist")},
        &out);
    return QString::fromUtf8(out);
}

::testing::AssertionResult addGmailAccount(ClickDriver &person)
{
    const auto text = [](const char *key) { return localizedString(QString::fromLatin1(key)); };
    if (!person.tap(QStringLiteral("+")) || !person.untilSees(QStringLiteral("Gmail")) || !person.tap(QStringLiteral("Gmail")) ||
        !person.untilSees(text("Save")))
        return ::testing::AssertionFailure() << "no Gmail form";
    // "Save" can be seen while the form is still sliding in; typing waits until its fields rest.
    person.waitForStillScreen();
    if (!person.typeInto(QStringLiteral("name@gmail.com"), QStringLiteral("alice")) ||
        !person.tapNth(text("Required"), 0)) // the password field, above the title's
        return ::testing::AssertionFailure() << "the form's fields did not take the typing";
    person.type(dovecot().password());
    if (!person.tap(text("Save")) || !person.untilGone(text("Save")) || !person.untilSees(QStringLiteral("Gmail")))
        return ::testing::AssertionFailure() << "the account was not saved: " << person.visibleTexts().join(u'|').toStdString();
    person.waitForStillScreen();
    return ::testing::AssertionSuccess();
}

} // namespace tw::test
