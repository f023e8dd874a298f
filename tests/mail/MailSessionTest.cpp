// The screens' IMAP steps against the fixture Dovecot: paging 172 messages,
// opening a message, saving an attachment, failures that change nothing,
// and a step run on the IMAP worker with its result on the GUI thread.
#include "MailPeers.h"
#include "support/TestSupport.h"
#include "mail/IMAPEngineManager.h"
#include "mail/IMAPUtils.h"
#include "mail/MailAccountManager.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QSemaphore>
#include <QSslCertificate>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace tw;
using tw::test::dovecot;

namespace {

using test::u8;

// The mailbox dictionary that the steps expect. The internal name is what the tests' other
// mailboxes get by with.
IMAPMailbox inbox()
{
    return IMAPMailbox({{IMAPMailboxInternalNameKey, u8("INBOX")}, {IMAPMailboxPathComponentsKey, QStringList{u8("INBOX")}}});
}

// Each test gets a new manager, while the Dovecot behind it is shared by the process, so \Seen
// flags set by one test are still there for the next.
class MailSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running against a server that is not
        // there.
        ASSERT_TRUE(dovecot().started()) << dovecot().error().toStdString();
        manager.addCaCertificates(QSslCertificate::fromPath(dovecot().caFile()));
    }
    IMAPEngineManager manager;
};

// Sorted because a page is ordered by date, not by UID, and the tests care which messages it
// holds. A page without headers gives an empty list.
QList<int> uids(const QVariantMap &page)
{
    QList<int> out;
    for (const QVariant &r : page[PageHeadersKey].toList())
        out << r.toMap()[HeaderRecordUIDKey].toInt();
    std::sort(out.begin(), out.end());
    return out;
}

// Both ends are included: range(148, 172) has 25 numbers.
QList<int> range(int first, int last)
{
    QList<int> out;
    for (int i = first; i <= last; ++i)
        out << i;
    return out;
}

TEST_F(MailSession, PagesNewestFirstWithoutSeen)
{
    const QVariantMap account = dovecot().account();
    const QVariantMap first = manager.mailBoxViewController_Login(account, inbox());
    EXPECT_EQ(first[PageHeadersCountKey].toInt(), 172);
    EXPECT_EQ(uids(first), range(148, 172));
    const QVariantList records = first[PageHeadersKey].toList();
    // Equal dates are allowed, so only a step back in time fails.
    for (qsizetype i = 1; i < records.size(); ++i) // oldest to newest
        EXPECT_LE(records[i - 1].toMap()[HeaderRecordDateKey].toDateTime(), records[i].toMap()[HeaderRecordDateKey].toDateTime());
    // Ties a record's header to its UID: each of these fixture subjects ends in the message's
    // number.
    const QVariantMap r = records[0].toMap();
    EXPECT_EQ(r[HeaderRecordHeaderKey].value<IMAPMessageHeaderPtr>()->subject(),
              u8("Message ") + r[HeaderRecordUIDKey].toString());

    // Start and end are offsets from the newest message, end excluded: 25 to 50 of 172 means 172 -
    // 25 = 147 down to 172 - 49 = 123.
    const QVariantMap second = manager.headerListViewAddheaderList(account, inbox(), 25, 50);
    EXPECT_EQ(uids(second), range(123, 147));
    EXPECT_FALSE(second.contains(PageHeadersCountKey));
    // The end lies past the oldest message and is clamped: 172 - 150 = 22 down to 1. A start of
    // 172 leaves nothing, hence the empty page below.
    const QVariantMap last = manager.headerListViewAddheaderList(account, inbox(), 150, 175);
    EXPECT_EQ(uids(last), range(1, 22));
    EXPECT_TRUE(manager.headerListViewAddheaderList(account, inbox(), 172, 197).isEmpty());

    IMAPMailbox empty({{IMAPMailboxInternalNameKey, u8("Empty")}});
    const QVariantMap none = manager.mailBoxViewController_Login(account, empty);
    // An empty mailbox reports a count of 0 without a header list, which sets it apart from a
    // failed step, whose result is an empty map.
    EXPECT_EQ(none[PageHeadersCountKey].toInt(), 0);
    EXPECT_FALSE(none.contains(PageHeadersKey));
    // Fetching headers must not mark messages as read. The 0 holds as long as no earlier test in
    // this process has opened an INBOX message.
    EXPECT_EQ(dovecot().seenCount(u8("INBOX")).first, 0);

    QVariantMap wrong = account;
    wrong[MailPasswordKey] = u8("wrong");
    EXPECT_TRUE(manager.mailBoxViewController_Login(wrong, inbox()).isEmpty());
    EXPECT_EQ(manager.lastFailure(), IMAPEngine::Failure::Login);
}

TEST_F(MailSession, OpensMessagesAndSavesAttachments)
{
    const QVariantMap account = dovecot().account(false); // STARTTLS on the account's own port
    // The manifest lists messages in sequence order, so want[0] describes UID 1 and want[1] UID 2.
    const QJsonArray want = dovecot().manifest()[u8("INBOX")].toArray();
    QVariantList records;
    // Opening goes by position in this list, and the UID is taken from the record: positions 0 and
    // 1 exist on the server, 9999 does not.
    for (int uid : {1, 7, 9999})
        records << QVariantMap{{HeaderRecordUIDKey, QString::number(uid)}};
    records << QVariantMap{}; // no UID: cannot be opened

    const auto message = manager.headerListViewController_iPad_Login(account, inbox(), 0, records);
    ASSERT_TRUE(message) << manager.lastError().toStdString();
    EXPECT_EQ((*message)[MessagePlainKey].toString(), want[0][u8("plain")].toString());
    EXPECT_EQ((*message)[MessageHTMLKey].toString(), want[0][u8("html")].toString());
    // The structure's index is the UID of the opened message: 1 here and 7 for the second one, not
    // the list position.
    EXPECT_EQ((*message)[MessageStructureKey].value<IMAPMessageStructure>().index(), 1);
    EXPECT_EQ(dovecot().seenCount(u8("INBOX")).first, 1); // stored once the text was decoded

    // An unknown transfer encoding leaves that text out, not the message.
    const auto unknownEncoding = manager.headerListViewController_iPad_Login(account, inbox(), 1, records);
    ASSERT_TRUE(unknownEncoding) << manager.lastError().toStdString();
    EXPECT_FALSE(unknownEncoding->contains(MessagePlainKey));
    EXPECT_EQ((*unknownEncoding)[MessageStructureKey].value<IMAPMessageStructure>().index(), 7);
    // In order: a UID the server does not have, a record without a UID, and a position past the
    // end of the list.
    for (int index : {2, 3, 4}) {
        EXPECT_FALSE(manager.headerListViewController_iPad_Login(account, inbox(), index, records)) << index;
    }
    // The two are UIDs 1 and 7; a message whose text was left out still counts as read.
    EXPECT_EQ(dovecot().seenCount(u8("INBOX")), std::make_pair(2, 172)); // nothing else seen, nothing deleted

    const QJsonObject attachment = want[1][u8("attachments")][0].toObject();
    const QString path = test::tidewrenHome() + u8("/") + attachment[u8("name")].toString();
    // The 2 is the UID and the 0 the position among that message's attachments, which is why
    // want[1] describes it.
    ASSERT_TRUE(manager.fetchAttachment(account, inbox(), 2, 0, path)) << manager.lastError().toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex(),
              attachment[u8("sha256")].toString().toLatin1());
    EXPECT_FALSE(manager.engine()->isOpen()); // the attachment step logs out
}

// Texts that do not decode in their charset (none declared with 8-bit
// bytes, a Latin-1 byte in UTF-8, "unknown-8bit", a broken HTML part beside
// a good plain one) are read as unlabelled bytes and marked; "binary" reads
// as 8bit; every attachment stays reachable; raw Japanese header lines read
// as Japanese.
TEST_F(MailSession, MessagesWhoseTextsDoNotDecodeStillOpen)
{
    const QVariantMap account = dovecot().account();
    const QJsonArray want = dovecot().manifest()[u8("Undecodable")].toArray();
    const IMAPMailbox box({{IMAPMailboxInternalNameKey, u8("Undecodable")}});
    const QVariantMap page = manager.mailBoxViewController_Login(account, box);
    // The manifest is indexed by UID - 1 below, so the mailbox must hold exactly the messages it
    // describes, numbered from 1.
    ASSERT_EQ(page[PageHeadersCountKey].toInt(), want.size());
    QVariantList records;
    for (int uid = 1; uid <= want.size(); ++uid)
        records << QVariantMap{{HeaderRecordUIDKey, QString::number(uid)}};
    for (const QVariant &r : page[PageHeadersKey].toList()) {
        const QVariantMap record = r.toMap();
        // Looked up by UID since the page is in date order, which need not be the manifest's.
        const QJsonObject w = want[record[HeaderRecordUIDKey].toInt() - 1].toObject();
        const auto header = record[HeaderRecordHeaderKey].value<IMAPMessageHeaderPtr>();
        EXPECT_EQ(header->subject(), w[u8("subject")].toString());
        EXPECT_EQ(header->from().join(u8(", ")), w[u8("from")].toString());
        // Only some manifest entries give recipients; the others leave them unchecked.
        if (w.contains(u8("to"))) {
            EXPECT_EQ(header->to().join(u8(", ")), w[u8("to")].toString());
        }
    }
    for (int i = 0; i < want.size(); ++i) {
        const QJsonObject w = want[i].toObject();
        SCOPED_TRACE(w[u8("subject")].toString().toStdString());
        const auto message = manager.headerListViewController_iPad_Login(account, box, i, records);
        ASSERT_TRUE(message) << manager.lastError().toStdString();
        // A missing key and an empty text both read as an empty string here, so a text absent on
        // both sides matches.
        EXPECT_EQ((*message)[MessagePlainKey].toString(), w[u8("plain")].toString());
        EXPECT_EQ((*message)[MessageHTMLKey].toString(), w[u8("html")].toString());
        QStringList guessed;
        for (const QJsonValue &v : w[u8("guessed")].toArray())
            guessed << v.toString();
        // Compares which texts were marked as guessed, order included. A text that decoded as
        // declared must not show up here.
        EXPECT_EQ((*message)[MessageGuessedKey].toStringList(), guessed);
        const QJsonArray attachments = w[u8("attachments")].toArray();
        const auto structure = (*message)[MessageStructureKey].value<IMAPMessageStructure>();
        ASSERT_EQ(structure.attachmentsList().size(), attachments.size());
        for (int k = 0; k < attachments.size(); ++k) {
            // The same path serves each attachment in turn, so a fetch has to replace what the
            // previous one wrote or the hash will not match.
            const QString path = test::tidewrenHome() + u8("/undecodable.bin");
            ASSERT_TRUE(manager.fetchAttachment(account, box, i + 1, k, path)) << manager.lastError().toStdString();
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex(),
                      attachments[k][u8("sha256")].toString().toLatin1());
        }
    }
}

TEST_F(MailSession, StepsRunOnTheWorkerAndReportOnTheGuiThread)
{
    const QVariantMap account = dovecot().account();
    bool done = false;
    QThread *stepThread = nullptr;
    QObject receiver;
    // The first function runs on the worker and uses the manager handed to it; its return value is
    // passed to the second one on the GUI thread. Both capture locals by reference, so the test
    // has to wait for done.
    manager.run<QVariantMap>(
        &receiver,
        [&](IMAPEngineManager &m) {
            stepThread = QThread::currentThread();
            return m.mailBoxViewController_Login(account, inbox());
        },
        [&](QVariantMap page) {
            EXPECT_EQ(QThread::currentThread(), qApp->thread());
            EXPECT_EQ(page[PageHeadersCountKey].toInt(), 172);
            done = true;
        });
    // Waiting this way keeps the event loop turning, which delivers the result; blocking this
    // thread would hold it back.
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, tw::test::workWaitMs()));
    // If the step never ran, stepThread is still null and passes here; the wait above is what
    // catches that.
    EXPECT_NE(stepThread, qApp->thread());
}

// A screen closed while its step runs hears nothing; the worker goes on
// with the next step. Results come back in order, so once the second one
// has come the first would have come before it.
TEST_F(MailSession, AResultForAReceiverThatIsGoneIsDropped)
{
    const QVariantMap account = dovecot().account();
    // Starts at zero, so the first step blocks on the worker until the test releases it.
    QSemaphore receiverGone;
    bool firstDone = false;
    bool secondDone = false;
    auto closed = std::make_unique<QObject>();
    manager.run<bool>(
        closed.get(),
        [&](IMAPEngineManager &m) {
            receiverGone.acquire();
            return !m.mailBoxViewController_Login(account, inbox()).isEmpty();
        },
        [&](bool) { firstDone = true; });
    // The order matters: the receiver is destroyed while the step is still held, and only then may
    // the step finish, so its result is certain to come too late.
    closed.reset();
    receiverGone.release();
    QObject open;
    // Needs no server: it only has to queue behind the first step and report to a receiver that is
    // still there.
    manager.run<bool>(
        &open, [](IMAPEngineManager &) { return true; }, [&](bool) { secondDone = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return secondDone; }, tw::test::workWaitMs()));
    EXPECT_FALSE(firstDone);
}

} // namespace
