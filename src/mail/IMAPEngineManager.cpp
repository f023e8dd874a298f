/*
 * Turns one screen request into a run of blocking IMAP calls and packs the answers into QVariant
 * maps. Page, message and attachment steps start with loginAndSelect, which replaces m_engine with
 * a newly logged-in engine and reports the message count; the fetches that follow use that same
 * m_engine, so they must come after it. A failed login gives an empty, null or false result, and
 * its reason stays readable through lastFailure and lastError. Since the steps share m_engine,
 * they must run one after another, which the single worker thread ensures for those started
 * through run().
 */
#include "mail/IMAPEngineManager.h"

#include "mail/MailAccountManager.h"

#include <algorithm>

namespace tw {

IMAPEngineManager::IMAPEngineManager() : m_context(std::make_unique<HandOffReceiver>())
{
    m_thread.setObjectName(QStringLiteral("IMAP worker"));
    // Moved before the thread starts, while it still belongs to the constructing thread, so that
    // steps posted to it run in the worker's event loop.
    m_context->moveToThread(&m_thread);
    m_thread.start();
}

IMAPEngineManager::~IMAPEngineManager()
{
    // quit() takes effect only once the step in progress has returned to the event loop, and
    // wait() blocks until then; without both, the context and engine could be destroyed under a
    // running step.
    m_thread.quit();
    m_thread.wait();
    // The context and the last engine were used on the worker; it has stopped.
    m_context.reset();
}

bool IMAPEngineManager::mailViewController_Login(const QVariantMap &account)
{
    auto engine = std::make_shared<IMAPEngine>(account.value(MailServerKey).toString(), account.value(MailUseSSLKey).toBool());
    // A missing, non-numeric or out-of-range port leaves the default the engine took from the SSL
    // choice.
    if (const int port = account.value(MailPortNumberKey).toInt(); port > 0 && port < 65536)
        engine->setPort(port);
    engine->setAllowPlaintext(account.value(MailNoEncryptionKey).toBool());
    engine->setPinnedSha256(account.value(MailPinnedCertificateKey).toByteArray());
    engine->addCaCertificates(m_cas);
    engine->setTimeout(m_timeout);
    // Stored before the login is tried, so that lastError and lastFailure describe this attempt
    // even when it fails. The settings above must precede loginWithUserID, which opens the
    // connection itself.
    m_engine = engine;
    return engine->loginWithUserID(account.value(MailUserNameKey).toString(), account.value(MailPasswordKey).toString());
}

bool IMAPEngineManager::loginAndSelect(const QVariantMap &account, const IMAPMailbox &mailbox, int *count)
{
    *count = 0;
    if (!mailViewController_Login(account))
        return false;
    // The return value speaks for the login alone: a mailbox that cannot be selected leaves the
    // count at 0 and still gives true.
    if (const auto info = m_engine->selectMailbox(mailbox))
        *count = info->mailCount();
    return true;
}

bool IMAPEngineManager::compareHeaderRecordsByDate(const QVariantMap &a, const QVariantMap &b)
{
    const QDateTime da = a.value(HeaderRecordDateKey).toDateTime();
    const QDateTime db = b.value(HeaderRecordDateKey).toDateTime();
    // Two undated records compare as equal, which std::stable_sort needs for a consistent order;
    // they then keep their reply order.
    if (!da.isValid() || !db.isValid())
        return !da.isValid() && db.isValid();
    return da < db;
}

QVariantList IMAPEngineManager::page(int headersFirst, int headersCount, int uidsFirst, int uidsCount)
{
    if (headersCount <= 0)
        return {};
    const auto headers = m_engine->fetchMessageHeadersInRange(headersFirst, headersCount);
    // The UID range may be wider than the header range, as the surplus is ignored. If this fetch
    // fails the headers are still returned, but such rows cannot be opened later for want of a
    // UID.
    const auto uids = m_engine->fetchMessageUIDInRange(uidsFirst, uidsCount);
    if (!headers)
        return {};
    QList<QVariantMap> records;
    for (const IMAPFetchedHeader &h : *headers) {
        // Paired by sequence number, so that an extra untagged line in one reply pairs nothing wrongly.
        QVariantMap r{{HeaderRecordHeaderKey, QVariant::fromValue(h.header)}};
        if (uids && uids->contains(h.sequence))
            r[HeaderRecordUIDKey] = uids->value(h.sequence);
        if (h.header->date().isValid())
            r[HeaderRecordDateKey] = h.header->date();
        records << r;
    }
    std::stable_sort(records.begin(), records.end(), compareHeaderRecordsByDate);
    QVariantList out;
    for (const QVariantMap &r : records)
        out << r;
    return out;
}

QVariantMap IMAPEngineManager::mailBoxViewController_Login(const QVariantMap &account, const IMAPMailbox &mailbox)
{
    int n = 0;
    if (!loginAndSelect(account, mailbox, &n))
        return {};
    QVariantMap result{{PageHeadersCountKey, n}};
    // With 100 messages this asks for 76 to 100; with 10 it starts at 1 and asks for 10; with none
    // the count is 0 and page returns at once.
    const int first = std::max(1, n - kPageSize + 1);
    const QVariantList headers = page(first, n - first + 1, first, n - first + 1);
    if (!headers.isEmpty())
        result[PageHeadersKey] = headers;
    return result;
}

QVariantMap IMAPEngineManager::headerListViewAddheaderList(const QVariantMap &account, const IMAPMailbox &mailbox,
                                                           int currentCount, int addHeaderCount)
{
    int n = 0;
    if (!loginAndSelect(account, mailbox, &n))
        return {};
    QVariantList headers;
    // Fewer than 25 older messages remain, so the page runs from message 1. Otherwise
    // addHeaderCount sets the start: with n = 100 and addHeaderCount = 50, messages 51 to 75 are
    // fetched.
    if (n - currentCount < kPageSize)
        headers = page(1, n - currentCount, 1, n);
    else
        headers = page(n - addHeaderCount + 1, kPageSize, n - addHeaderCount + 1, kPageSize);
    return headers.isEmpty() ? QVariantMap() : QVariantMap{{PageHeadersKey, headers}};
}

std::optional<QVariantMap> IMAPEngineManager::headerListViewController_iPad_Login(const QVariantMap &account,
                                                                                  const IMAPMailbox &mailbox, int mailIndex,
                                                                                  const QVariantList &headersList)
{
    int n = 0;
    if (!loginAndSelect(account, mailbox, &n) || mailIndex < 0 || mailIndex >= headersList.size())
        return std::nullopt;
    const QVariantMap record = headersList[mailIndex].toMap();
    bool ok = false;
    const int uid = record.value(HeaderRecordUIDKey).toString().toInt(&ok);
    if (!ok)
        return std::nullopt; // a row without a UID cannot be opened
    const auto structure = m_engine->fetchMessageStructure(uid);
    if (!structure)
        return std::nullopt;
    QVariantMap message{{MessageStructureKey, QVariant::fromValue(*structure)}};
    if (record.contains(HeaderRecordHeaderKey))
        message[MessageHeaderKey] = record.value(HeaderRecordHeaderKey);
    // A text that does not decode leaves the rest of the message, its
    // attachments included, readable; only a lost connection ends the step.
    QStringList guessed;
    const auto addText = [&](const QVariantMap &part, const QString &key) {
        if (part.isEmpty())
            return true;
        bool wasGuessed = false;
        const QString text = m_engine->fetchMessageTextAtIndex(uid, part, &wasGuessed);
        if (!text.isEmpty())
            message[key] = text;
        if (wasGuessed)
            guessed << key;
        return m_engine->isOpen();
    };
    // An unreadable HTML text still lets the plain one be tried; a closed connection skips it and
    // drops the whole message.
    if (!addText(structure->HTMLTextDict(), MessageHTMLKey) || !addText(structure->plainTextDict(), MessagePlainKey))
        return std::nullopt;
    if (!guessed.isEmpty())
        message[MessageGuessedKey] = guessed;
    // The result is ignored on purpose of the return value: the message is shown even if the flag
    // could not be stored.
    m_engine->markSeen(uid);
    return message;
}

bool IMAPEngineManager::fetchAttachment(const QVariantMap &account, const IMAPMailbox &mailbox, int uid, int attachmentIndex,
                                        const QString &path)
{
    int n = 0;
    if (!loginAndSelect(account, mailbox, &n))
        return false;
    const auto structure = m_engine->fetchMessageStructure(uid);
    const bool saved = structure && m_engine->fetchAttachmentAtIndex(attachmentIndex, *structure, path);
    // Closes the connection whether or not the file was saved, so no logged-in engine remains
    // after this step.
    m_engine->logout();
    return saved;
}

bool IMAPEngineManager::logout() { return m_engine && m_engine->logout(); }

} // namespace tw
