#pragma once
// The IMAP steps of the mail screens. Every step logs in afresh on a new
// connection, selects the mailbox and fetches what its screen shows: the
// 25 newest headers, the next older 25, one message's structure and texts,
// or one attachment into a file.
//
// The step functions block; the screens run them through run(), which
// queues them on the manager's one IMAP worker thread (so steps never
// overlap and never block the GUI) and hands each result to the GUI thread
// with dispatchToMain, while the screen that asked still lives. The engine of the last step stays logged in until
// logout() or the next step.
//
// A header record holds "HEADER" (IMAPMessageHeaderPtr), "UID" (string) and
// "DATE" (QDateTime), each present when known. Pages come sorted from the
// oldest date to the newest; undated records count as oldest.
#include "mail/IMAPEngine.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/ThreadHandOff.h"

#include <QObject>
#include <QPointer>
#include <QThread>
#include <QVariantMap>
#include <functional>
#include <memory>

namespace tw {

inline const QString HeaderRecordHeaderKey = QStringLiteral("HEADER");
inline const QString HeaderRecordUIDKey = QStringLiteral("UID");
inline const QString HeaderRecordDateKey = QStringLiteral("DATE");
inline const QString PageHeadersKey = QStringLiteral("headers");
inline const QString PageHeadersCountKey = QStringLiteral("headersCount");
inline const QString MessageStructureKey = QStringLiteral("structure");
inline const QString MessageHeaderKey = QStringLiteral("header");
inline const QString MessageHTMLKey = QStringLiteral("html");
inline const QString MessagePlainKey = QStringLiteral("plain");
// The keys of the texts ("html", "plain") that were not valid in their
// declared charset and were read as unlabelled bytes instead.
inline const QString MessageGuessedKey = QStringLiteral("guessed");

class IMAPEngineManager {
public:
    static constexpr int kPageSize = 25;

    IMAPEngineManager();
    ~IMAPEngineManager(); // waits for the running step

    // CAs trusted besides the system's for every connection (tests, mailfetch --cafile).
    void addCaCertificates(const QList<QSslCertificate> &cas) { m_cas += cas; }
    // Silence limit of the engines, in ms.
    void setTimeout(int ms) { m_timeout = ms; }
    std::shared_ptr<IMAPEngine> engine() const { return m_engine; }
    QString lastError() const { return m_engine ? m_engine->lastError() : QString(); }
    IMAPEngine::Failure lastFailure() const { return m_engine ? m_engine->lastFailure() : IMAPEngine::Failure::None; }

    // A new engine for the account ("MailServer", "UseSSL", "PortNumber" when
    // set, "NoEncryption", "PinnedCertificateSHA256"), logged in with
    // "UserName" and "MailPassword".
    bool mailViewController_Login(const QVariantMap &account);
    // The newest page with "headersCount"; no "headers" when there are none.
    QVariantMap mailBoxViewController_Login(const QVariantMap &account, const IMAPMailbox &mailbox);
    // The page older than the currentCount newest messages.
    QVariantMap headerListViewAddheaderList(const QVariantMap &account, const IMAPMailbox &mailbox, int currentCount,
                                            int addHeaderCount);
    // One message: "structure", "header", "html" and "plain" (texts when not
    // empty) and "guessed"; a text that cannot be read at all (an unknown
    // transfer encoding) is left out. nullopt when login or the message
    // fails or the connection breaks; \Seen is stored once the texts are read.
    std::optional<QVariantMap> headerListViewController_iPad_Login(const QVariantMap &account, const IMAPMailbox &mailbox,
                                                                   int mailIndex, const QVariantList &headersList);
    // One attachment of the message with that UID, saved at path.
    bool fetchAttachment(const QVariantMap &account, const IMAPMailbox &mailbox, int uid, int attachmentIndex,
                         const QString &path);
    bool logout();

    static bool compareHeaderRecordsByDate(const QVariantMap &a, const QVariantMap &b);

    // Runs step on the IMAP worker and done(result) on the GUI thread, unless
    // receiver is gone by then. Called on the GUI thread.
    template <class Result>
    void run(QObject *receiver, std::function<Result(IMAPEngineManager &)> step, std::function<void(Result)> done)
    {
        postHandOff(m_context.get(),
                    [this, receiver = QPointer<QObject>(receiver), step = std::move(step), done = std::move(done)] {
                        Result r = step(*this);
                        dispatchToMain(receiver, [done, r = std::move(r)] { done(r); });
                    });
    }

private:
    bool loginAndSelect(const QVariantMap &account, const IMAPMailbox &mailbox, int *count);
    QVariantList page(int headersFirst, int headersCount, int uidsFirst, int uidsCount);

    std::shared_ptr<IMAPEngine> m_engine;
    QList<QSslCertificate> m_cas;
    int m_timeout = 10000;
    QThread m_thread;
    std::unique_ptr<HandOffReceiver> m_context; // lives in m_thread
};

} // namespace tw

Q_DECLARE_METATYPE(tw::IMAPMessageHeaderPtr)
Q_DECLARE_METATYPE(tw::IMAPMessageStructure)
