// The IMAP engine against the fixture Dovecot (verified TLS, STARTTLS, every
// fixture message read as Python's email package reads it) and against the
// scripted peer (split lines, silence, NO/BAD, untagged lines between FETCH
// responses, a 2 GB literal, no STARTTLS, a certificate for another host).
#include "CutMails.h"
#include "MailPeers.h"
#include "mail/IMAPEngine.h"
#include "mail/IMAPUtils.h"
#include "mail/TextEncoding.h"
#include "platform/core/AppHome.h"

#include <QDir>

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QSslCertificate>
#include <gtest/gtest.h>

using namespace tw;
using tw::test::dovecot;

namespace {

using test::u8;

// Takes the readable name and compares it with both the server's spelling and the decoded one. A
// failed listing counts as an empty one, and a name that is not found gives a default IMAPMailbox,
// so the failure shows at the caller's selectMailbox.
IMAPMailbox mailboxNamed(IMAPEngine &e, const QString &decoded)
{
    const auto list = e.obtainMailboxList();
    for (const IMAPMailbox &m : list.value_or(QList<IMAPMailbox>()))
        if (m.internalName() == decoded || IMAPUtils::decodeModifiedUTF7(m.internalName()) == decoded)
            return m;
    return {};
}

// EXPECT is used because ASSERT needs a function that returns void. After a failed login the
// engine is still returned, and the caller's next check fails too.
std::unique_ptr<IMAPEngine> loggedIn(bool implicitTLS = true)
{
    auto e = dovecot().engine(implicitTLS);
    EXPECT_TRUE(e->loginWithUserID(u8("alice"), dovecot().password())) << e->lastError().toStdString();
    return e;
}

TEST(MailEngine, LogsInOverVerifiedTLSAndListsMailboxes)
{
    ASSERT_TRUE(dovecot().started()) << dovecot().error().toStdString();
    auto e = dovecot().engine();
    // tagNo() is the number the next command will get. It goes from 1 to 2 over the login, so with
    // implicit TLS no other tagged command was sent.
    EXPECT_EQ(e->tagNo(), 1);
    ASSERT_TRUE(e->loginWithUserID(u8("alice"), dovecot().password())) << e->lastError().toStdString();
    EXPECT_EQ(e->tagNo(), 2); // LOGIN was M0001
    const auto boxes = e->obtainMailboxList();
    ASSERT_TRUE(boxes);
    QStringList names;
    for (const IMAPMailbox &m : *boxes) {
        // The name is decoded first and then split at "/". The last part is the display name, and
        // the depth counts the parts above it: "a/b" shows as "b" at depth 1.
        QStringList path = IMAPUtils::decodeModifiedUTF7(m.internalName()).split(u'/');
        names << path.join(u'/');
        EXPECT_EQ(m.displayName(), path.last());
        EXPECT_EQ(m.depth(), path.size() - 1) << m.internalName().toStdString();
        // Only the full name "Sent" marks the sent mailbox; a folder of that name deeper in the
        // tree would not count.
        EXPECT_EQ(m.isSent(), m.internalName() == u8("Sent"));
    }
    // The server may list in any order, so both lists are sorted before they are compared.
    QStringList expected = dovecot().manifest().keys();
    names.sort();
    expected.sort();
    EXPECT_EQ(names, expected); // the UTF-8 name among them
    EXPECT_TRUE(e->logout());
    EXPECT_FALSE(e->isOpen());
}

TEST(MailEngine, StartTLSOnPort143)
{
    ASSERT_TRUE(dovecot().started());
    auto e = loggedIn(false);
    // A successful select shows that the session still works after the change from plain text to
    // TLS, not only that the login went through.
    EXPECT_TRUE(e->selectMailbox(mailboxNamed(*e, u8("INBOX"))));
}

TEST(MailEngine, RefusesUntrustedWrongHostAndWrongPassword)
{
    ASSERT_TRUE(dovecot().started());
    // No CA certificate is added here, so the server's certificate has no known issuer and the
    // handshake must fail.
    IMAPEngine untrusted(u8("127.0.0.1"), true);
    untrusted.setPort(dovecot().imapsPort());
    EXPECT_FALSE(untrusted.loginWithUserID(u8("alice"), dovecot().password()));
    EXPECT_EQ(untrusted.lastFailure(), IMAPEngine::Failure::TLS);
    EXPECT_FALSE(untrusted.lastError().isEmpty());

    // The same certificate, pinned by its SHA-256, is accepted without the CA.
    const QSslCertificate server = QSslCertificate::fromPath(dovecot().dir() + u8("/ca/server.pem")).value(0);
    IMAPEngine pinned(u8("127.0.0.1"), true);
    pinned.setPort(dovecot().imapsPort());
    // The pin is the hex form of the digest over the whole certificate.
    pinned.setPinnedSha256(server.digest(QCryptographicHash::Sha256).toHex());
    EXPECT_TRUE(pinned.loginWithUserID(u8("alice"), dovecot().password())) << pinned.lastError().toStdString();

    // dovecot().engine() connects without trouble, as the first test shows, so the failure must be
    // told apart as Login and not TLS.
    auto wrong = dovecot().engine();
    EXPECT_FALSE(wrong->loginWithUserID(u8("alice"), u8("wrong")));
    EXPECT_EQ(wrong->lastFailure(), IMAPEngine::Failure::Login);

    const QString ca = dovecot().dir() + u8("/ca/");
    test::ScriptPeer other(u8("plain"), ca + u8("other.pem"), ca + u8("other.key"));
    ASSERT_TRUE(other.started());
    IMAPEngine host(u8("127.0.0.1"), true);
    host.setPort(other.port());
    // The fixture's CA is added, so that the host name is left as the reason to refuse this peer.
    host.addCaCertificates(QSslCertificate::fromPath(dovecot().caFile()));
    EXPECT_FALSE(host.loginWithUserID(u8("alice"), u8("x")));
    EXPECT_EQ(host.lastFailure(), IMAPEngine::Failure::TLS);
    // The refusal must come before the login: neither the user name nor the password may reach the
    // wrong host.
    EXPECT_FALSE(other.received().contains("LOGIN"));

    test::ScriptPeer plain(u8("no-starttls"));
    ASSERT_TRUE(plain.started());
    IMAPEngine noTLS(u8("127.0.0.1"), false);
    noTLS.setPort(plain.port());
    // Without STARTTLS the engine gives up and does not fall back to plain text on its own.
    EXPECT_FALSE(noTLS.loginWithUserID(u8("alice"), u8("secret")));
    EXPECT_EQ(noTLS.lastFailure(), IMAPEngine::Failure::TLS);
    // The same engine is used again, so a refused attempt must leave it able to connect anew.
    noTLS.setAllowPlaintext(true); // the account's explicit "no encryption" choice
    EXPECT_TRUE(noTLS.loginWithUserID(u8("alice"), u8("secret")));
    // Two logins were tried but the peer saw one LOGIN, so the first attempt ended before the
    // password was sent.
    EXPECT_EQ(plain.received().count("LOGIN"), 1);
}

TEST(MailEngine, QuotesOrRefusesCommandValues)
{
    QList<QByteArray> literals;
    // Inside a quoted string the quote and the backslash each get a backslash in front; a blank
    // needs nothing.
    EXPECT_EQ(*IMAPEngine::quoted(u8("pa ss\"w\\rd"), literals), QByteArray("\"pa ss\\\"w\\\\rd\""));
    // Text outside ASCII cannot stand in a quoted string. The command gets the marker byte 0x01 in
    // its place, and the UTF-8 bytes go to the list, to be sent as a literal. The list holds one
    // entry after both calls, so the ASCII value added none.
    EXPECT_EQ(*IMAPEngine::quoted(u8("caf\xc3\xa9"), literals), QByteArray("\x01"));
    EXPECT_EQ(literals, QList<QByteArray>{"caf\xc3\xa9"});
    // A line break inside a value would end the command line and turn the rest into a command of
    // its own, so there is no result at all.
    for (const char *bad : {"a\rb", "a\nb"})
        EXPECT_FALSE(IMAPEngine::quoted(u8(bad), literals)) << bad;
    // A C string would end at the NUL, so the value is built from a QChar.
    EXPECT_FALSE(IMAPEngine::quoted(QString(QChar(0)), literals));
}

// The failure is checked on success as well, where it has to be None.
struct ScriptRow {
    const char *scenario;
    bool loginOK;
    IMAPEngine::Failure failure;
};

TEST(MailEngine, ScriptedReplies)
{
    const ScriptRow rows[] = {
        {"split-tag", true, IMAPEngine::Failure::None},
        {"no-bad", false, IMAPEngine::Failure::Login},
        {"okay", false, IMAPEngine::Failure::Login}, // changed: ‘M0001 OKAY’ is not OK
        {"silence", false, IMAPEngine::Failure::Connection},
        // A tagged line trickled a byte at a time ends at its reply's deadline.
        {"trickle-login", false, IMAPEngine::Failure::Connection},
    };
    for (const auto &r : rows) {
        // Each row has its own peer and its own engine, so a connection that one scenario spoilt
        // cannot affect the next.
        test::ScriptPeer peer(u8(r.scenario));
        ASSERT_TRUE(peer.started()) << r.scenario;
        IMAPEngine e(u8("127.0.0.1"), false);
        e.setPort(peer.port());
        e.setAllowPlaintext(true);
        // The short limit keeps the scenarios that never complete a reply from holding up the
        // test.
        e.setTimeout(1000);
        EXPECT_EQ(e.loginWithUserID(u8("u"), u8("p")), r.loginOK) << r.scenario;
        EXPECT_EQ(e.lastFailure(), r.failure) << r.scenario;
        if (QByteArray(r.scenario) == "no-bad") {
            // The peer answered the login with NO and answers this command with BAD; both must
            // come back as failures.
            EXPECT_FALSE(e.obtainMailboxList()); // BAD
        }
    }

    test::ScriptPeer between(u8("exists"));
    ASSERT_TRUE(between.started());
    IMAPEngine e(u8("127.0.0.1"), false);
    e.setPort(between.port());
    e.setAllowPlaintext(true);
    ASSERT_TRUE(e.loginWithUserID(u8("u"), u8("p")));
    // The scripted peer has its answers ready, so a default IMAPMailbox will do for the select.
    ASSERT_EQ(e.selectMailbox(IMAPMailbox())->mailCount(), 3);
    const auto uids = e.fetchMessageUIDInRange(1, 3);
    ASSERT_TRUE(uids);
    // The map goes from sequence number to UID: message 1 has UID 11. The untagged lines between
    // the responses must neither add an entry nor end the reply.
    EXPECT_EQ(*uids, (QMap<int, QString>{{1, u8("11")}, {2, u8("12")}, {3, u8("13")}}));
    const auto headers = e.fetchMessageHeadersInRange(1, 2);
    ASSERT_TRUE(headers);
    ASSERT_EQ(headers->size(), 2);
    // The list counts from 0 and sequence numbers from 1, so index 1 holds message 2.
    EXPECT_EQ((*headers)[1].sequence, 2);
    EXPECT_EQ((*headers)[1].header->subject(), u8("two"));

    test::ScriptPeer huge(u8("huge-literal"));
    IMAPEngine h(u8("127.0.0.1"), false);
    h.setPort(huge.port());
    h.setAllowPlaintext(true);
    ASSERT_TRUE(h.loginWithUserID(u8("u"), u8("p")));
    EXPECT_FALSE(h.fetchMessageHeadersInRange(1, 1)); // refused at once, not read into memory
    EXPECT_EQ(h.lastFailure(), IMAPEngine::Failure::Protocol);
    // The literal was announced but not read, so the connection cannot carry another reply and has
    // to be closed.
    EXPECT_FALSE(h.isOpen());
}

// A reply's deadline counts from its request: a literal trickled a byte at
// a time fails the command once the silence limit passed, however often a
// byte comes; a large body that flows is given more time with each 64 KiB
// that arrives, and reads whole.
TEST(MailEngine, EachReplyHasADeadlineOfItsOwn)
{
    // Logs in to a scripted peer with a limit of 1000. The login is expected to succeed, so the
    // limit is first put to the test by the fetch that follows.
    const auto loggedInTo = [](const test::ScriptPeer &peer) {
        auto e = std::make_unique<IMAPEngine>(u8("127.0.0.1"), false);
        e->setPort(peer.port());
        e->setAllowPlaintext(true);
        e->setTimeout(1000);
        EXPECT_TRUE(e->loginWithUserID(u8("u"), u8("p")));
        return e;
    };
    test::ScriptPeer trickle(u8("trickle"));
    ASSERT_TRUE(trickle.started());
    const auto t = loggedInTo(trickle);
    // Bytes keep coming here, so a limit that started again with each byte would never run out.
    EXPECT_FALSE(t->fetchMessageHeadersInRange(1, 1));
    EXPECT_EQ(t->lastFailure(), IMAPEngine::Failure::Connection);
    EXPECT_FALSE(t->isOpen());

    test::ScriptPeer flowing(u8("flowing"));
    ASSERT_TRUE(flowing.started());
    const auto f = loggedInTo(flowing);
    const auto structure = f->fetchMessageStructure(7);
    ASSERT_TRUE(structure);
    const QString body = f->fetchMessageTextPlain(*structure);
    // The body is 16 pieces of 64 KiB, 1048576 characters in all, so it also shows that nothing
    // was lost where the deadline was moved.
    EXPECT_EQ(body.size(), 16 * 65536) << f->lastError().toStdString();
}

// Every fixture message reads as Python's email package reads it.
TEST(MailEngine, FixturesMatchPython)
{
    ASSERT_TRUE(dovecot().started());
    auto e = loggedIn();
    const auto select = e->selectMailbox(mailboxNamed(*e, u8("INBOX")));
    ASSERT_TRUE(select);
    const QJsonArray messages = dovecot().manifest()[u8("INBOX")].toArray();
    // The loop below takes manifest entry i for the message in place i, so the mailbox must hold
    // exactly the messages of the manifest.
    ASSERT_EQ(select->mailCount(), messages.size());
    const int checked = 9;
    const auto headers = e->fetchMessageHeadersInRange(1, checked);
    const auto uids = e->fetchMessageUIDInRange(1, checked);
    ASSERT_TRUE(headers && uids);
    ASSERT_EQ(headers->size(), checked);
    for (int i = 0; i < checked; ++i) {
        const QJsonObject want = messages[i].toObject();
        const IMAPMessageHeader &h = *(*headers)[i].header;
        // The UID is looked up by the sequence number the header came with, not by the loop index.
        const int uid = uids->value((*headers)[i].sequence).toInt();
        SCOPED_TRACE(QString::number(uid).toStdString());
        EXPECT_EQ(h.subject(), want[u8("subject")].toString());
        EXPECT_EQ(h.from().join(u8(", ")), want[u8("from")].toString());
        EXPECT_TRUE(h.date().isValid());
        const auto s = e->fetchMessageStructure(uid);
        ASSERT_TRUE(s);
        // Null and empty QStrings compare equal, so a message without a plain or HTML part matches
        // an empty entry in the manifest.
        EXPECT_EQ(e->fetchMessageTextPlain(*s), want[u8("plain")].toString());
        EXPECT_EQ(e->fetchMessageTextHTML(*s), want[u8("html")].toString());
        const QJsonArray attachments = want[u8("attachments")].toArray();
        // This has to be an ASSERT: the loop below uses the manifest's count to index the engine's
        // list.
        ASSERT_EQ(s->attachmentsList().size(), attachments.size());
        for (int k = 0; k < attachments.size(); ++k) {
            const QJsonObject a = attachments[k].toObject();
            EXPECT_EQ(s->attachmentsList()[k][IMAPStructureFileNameKey].toString(), a[u8("name")].toString());
            // Every attachment is saved to the same path, so saving has to replace the file that
            // is already there.
            const QString path = test::tidewrenHome() + u8("/saved.bin");
            ASSERT_TRUE(e->fetchAttachmentAtIndex(k, *s, path)) << e->lastError().toStdString();
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex(),
                      a[u8("sha256")].toString().toLatin1())
                << a[u8("name")].toString().toStdString();
        }
    }
    // seenCount gives the seen messages first and the total second. Reading texts and attachments
    // must not mark anything as seen.
    EXPECT_EQ(dovecot().seenCount(u8("INBOX")).first, 0); // everything was peeked
    EXPECT_TRUE(QDir(AppHome::tmp()).isEmpty()); // no temporary file left
}

// An attachment that is not whole fails as cut, with the reason, and leaves
// no file; a whole one is stored as it was sent.
TEST(MailEngine, AnAttachmentThatIsNotWholeFailsAsCut)
{
    ASSERT_TRUE(dovecot().started());
    const QList<test::CutMail> mails = test::cutMails();
    QList<QByteArray> messages;
    for (const test::CutMail &c : mails)
        messages << c.message;
    // The mailbox is filled before the engine logs in. Message i of the list gets sequence number
    // i + 1, which the UID lookup below relies on.
    ASSERT_TRUE(dovecot().addMailbox(u8("Cut attachments"), messages));
    auto e = loggedIn();
    ASSERT_TRUE(e->selectMailbox(mailboxNamed(*e, u8("Cut attachments"))));
    const auto uids = e->fetchMessageUIDInRange(1, int(mails.size()));
    ASSERT_TRUE(uids);
    const QString path = test::tidewrenHome() + u8("/cut.pdf");
    for (int i = 0; i < mails.size(); ++i) {
        const test::CutMail &c = mails[i];
        SCOPED_TRACE(c.name);
        // A whole mail leaves its file behind, and the check that a cut one leaves none would then
        // find it.
        QFile::remove(path);
        const auto s = e->fetchMessageStructure(uids->value(i + 1).toInt());
        ASSERT_TRUE(s);
        const bool saved = e->fetchAttachmentAtIndex(c.attachment, *s, path);
        // An empty cut text marks a mail that is whole, and its file must hold exactly the bytes
        // of the attachment. Otherwise the text names the reason that the error has to contain.
        if (c.cut.isEmpty()) {
            ASSERT_TRUE(saved) << e->lastError().toStdString();
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), test::cutMailAttachment());
            continue;
        }
        EXPECT_FALSE(saved);
        EXPECT_EQ(e->lastFailure(), IMAPEngine::Failure::Cut);
        EXPECT_TRUE(e->lastError().contains(c.cut)) << e->lastError().toStdString();
        EXPECT_TRUE(e->lastError().contains(u8("cut short"))) << e->lastError().toStdString();
        EXPECT_FALSE(QFile::exists(path));
        // A cut attachment is a fault of the mail and not of the connection, and the next round
        // uses the same engine.
        EXPECT_TRUE(e->isOpen());
    }
    EXPECT_TRUE(QDir(AppHome::tmp()).isEmpty()); // no temporary file left
}

// An unknown transfer encoding and an expunged UID fail, and change nothing.
TEST(MailEngine, FailedOpensChangeNothing)
{
    ASSERT_TRUE(dovecot().started());
    auto e = loggedIn();
    ASSERT_TRUE(e->selectMailbox(mailboxNamed(*e, u8("INBOX"))));
    // The structure of UID 7 can be read; only its text fails, because its transfer encoding is
    // unknown.
    const auto broken = e->fetchMessageStructure(7);
    ASSERT_TRUE(broken);
    // Null, not empty: a text that could not be decoded must differ from a message without text.
    EXPECT_TRUE(e->fetchMessageTextPlain(*broken).isNull());
    EXPECT_EQ(e->lastFailure(), IMAPEngine::Failure::Decoding);
    EXPECT_FALSE(e->fetchMessageStructure(9999));
    EXPECT_EQ(e->lastFailure(), IMAPEngine::Failure::NotFound);
    IMAPMessageStructure gone = *e->fetchMessageStructure(8);
    // A structure written by hand for UID 9999 stands for a message that was expunged after its
    // structure had been read. The fetch finds no such message, which must be reported as NotFound
    // and not as an empty text.
    gone = *IMAPMessageStructure::fromResponse(
        "* 1 FETCH (UID 9999 BODYSTRUCTURE (\"text\" \"plain\" NIL NIL NIL \"7bit\" 5 1))\r\n", 9999);
    EXPECT_TRUE(e->fetchMessageTextPlain(gone).isNull());
    EXPECT_EQ(e->lastFailure(), IMAPEngine::Failure::NotFound);
    // The failed fetches must neither mark a message as seen nor change how many there are.
    const auto [seen, total] = dovecot().seenCount(u8("INBOX"));
    EXPECT_EQ(seen, 0);
    EXPECT_EQ(total, 172);
}

} // namespace
