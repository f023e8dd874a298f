// The screens' IMAP steps against the fixture Dovecot: paging 172 messages,
// opening a message, saving an attachment, failures that change nothing,
// and a step run on the IMAP worker with its result on the GUI thread.
#include "MailPeers.h"
#include "mail/IMAPEngineManager.h"
#include "mail/IMAPUtils.h"
#include "mail/MailAccountManager.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QSslCertificate>
#include <gtest/gtest.h>

using namespace tw;
using tw::test::dovecot;

namespace {

QString u8(const char *s) { return QString::fromUtf8(s); }

IMAPMailbox inbox()
{
    return IMAPMailbox({{IMAPMailboxInternalNameKey, u8("INBOX")}, {IMAPMailboxPathComponentsKey, QStringList{u8("INBOX")}}});
}

class MailSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dovecot().started()) << dovecot().error().toStdString();
        manager.addCaCertificates(QSslCertificate::fromPath(dovecot().caFile()));
    }
    IMAPEngineManager manager;
};

QList<int> uids(const QVariantMap &page)
{
    QList<int> out;
    for (const QVariant &r : page[PageHeadersKey].toList())
        out << r.toMap()[HeaderRecordUIDKey].toInt();
    std::sort(out.begin(), out.end());
    return out;
}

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
    for (qsizetype i = 1; i < records.size(); ++i)   // oldest to newest
        EXPECT_LE(records[i - 1].toMap()[HeaderRecordDateKey].toDateTime(), records[i].toMap()[HeaderRecordDateKey].toDateTime());
    const QVariantMap r = records[0].toMap();
    EXPECT_EQ(r[HeaderRecordHeaderKey].value<IMAPMessageHeaderPtr>()->subject(),
              u8("Message ") + r[HeaderRecordUIDKey].toString());

    const QVariantMap second = manager.headerListViewAddheaderList(account, inbox(), 25, 50);
    EXPECT_EQ(uids(second), range(123, 147));
    EXPECT_FALSE(second.contains(PageHeadersCountKey));
    const QVariantMap last = manager.headerListViewAddheaderList(account, inbox(), 150, 175);
    EXPECT_EQ(uids(last), range(1, 22));
    EXPECT_TRUE(manager.headerListViewAddheaderList(account, inbox(), 172, 197).isEmpty());

    IMAPMailbox empty({{IMAPMailboxInternalNameKey, u8("Empty")}});
    const QVariantMap none = manager.mailBoxViewController_Login(account, empty);
    EXPECT_EQ(none[PageHeadersCountKey].toInt(), 0);
    EXPECT_FALSE(none.contains(PageHeadersKey));
    EXPECT_EQ(dovecot().seenCount(u8("INBOX")).first, 0);

    QVariantMap wrong = account;
    wrong[MailPasswordKey] = u8("wrong");
    EXPECT_TRUE(manager.mailBoxViewController_Login(wrong, inbox()).isEmpty());
    EXPECT_EQ(manager.lastFailure(), IMAPEngine::Failure::Login);
}

TEST_F(MailSession, OpensMessagesAndSavesAttachments)
{
    const QVariantMap account = dovecot().account(false);   // STARTTLS on the account's own port
    const QJsonArray want = dovecot().manifest()[u8("INBOX")].toArray();
    QVariantList records;
    for (int uid : {1, 7, 9999})
        records << QVariantMap{{HeaderRecordUIDKey, QString::number(uid)}};
    records << QVariantMap{};   // no UID: cannot be opened

    const auto message = manager.headerListViewController_iPad_Login(account, inbox(), 0, records);
    ASSERT_TRUE(message) << manager.lastError().toStdString();
    EXPECT_EQ((*message)[MessagePlainKey].toString(), want[0][u8("plain")].toString());
    EXPECT_EQ((*message)[MessageHTMLKey].toString(), want[0][u8("html")].toString());
    EXPECT_EQ((*message)[MessageStructureKey].value<IMAPMessageStructure>().index(), 1);
    EXPECT_EQ(dovecot().seenCount(u8("INBOX")).first, 1);   // stored once the text was decoded

    for (int index : {1, 2, 3, 4}) {
        EXPECT_FALSE(manager.headerListViewController_iPad_Login(account, inbox(), index, records)) << index;
    }
    EXPECT_EQ(dovecot().seenCount(u8("INBOX")), std::make_pair(1, 172));   // nothing seen, nothing deleted

    const QJsonObject attachment = want[1][u8("attachments")][0].toObject();
    const QString path = test::tidewrenHome() + u8("/") + attachment[u8("name")].toString();
    ASSERT_TRUE(manager.fetchAttachment(account, inbox(), 2, 0, path)) << manager.lastError().toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex(),
              attachment[u8("sha256")].toString().toLatin1());
    EXPECT_FALSE(manager.engine()->isOpen());   // the attachment step logs out
}

TEST_F(MailSession, StepsRunOnTheWorkerAndReportOnTheGuiThread)
{
    const QVariantMap account = dovecot().account();
    bool done = false;
    QThread *stepThread = nullptr;
    manager.run<QVariantMap>(
        [&](IMAPEngineManager &m) {
            stepThread = QThread::currentThread();
            return m.mailBoxViewController_Login(account, inbox());
        },
        [&](QVariantMap page) {
            EXPECT_EQ(QThread::currentThread(), qApp->thread());
            EXPECT_EQ(page[PageHeadersCountKey].toInt(), 172);
            done = true;
        });
    QElapsedTimer t;
    t.start();
    while (!done && t.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(done);
    EXPECT_NE(stepThread, qApp->thread());
}

} // namespace
