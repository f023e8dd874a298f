#pragma once
// Mailboxes as the LIST reply names them, and the counts of a SELECT reply.
//
// The mailbox dictionary keeps the name as it travels on the wire (modified
// UTF-7, without the quoting of the reply): SELECT quotes it again. A
// mailbox's depth is the number of its ancestors that the reply lists, and
// its display name is the last component of its path, so "a/b" without "a"
// shows "b" at depth 0. Flags such as \Noselect and \Sent are kept.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace tw {

inline const QString IMAPMailboxSeparatorKey = QStringLiteral("IMAPMailboxSeparatorKey");
inline const QString IMAPMailboxInternalNameKey = QStringLiteral("IMAPMailboxInternalNameKey");
inline const QString IMAPMailboxPathComponentsKey = QStringLiteral("IMAPMailboxPathComponentsKey");
inline const QString IMAPMailboxMailboxDepthKey = QStringLiteral("IMAPMailboxMailboxDepthKey");
inline const QString IMAPMailboxChildrenKey = QStringLiteral("IMAPMailboxChildrenKey");
inline const QString IMAPMailboxFlagsKey = QStringLiteral("IMAPMailboxFlagsKey");

class IMAPMailboxUtils {
public:
    // One dictionary per untagged LIST response, in reply order; other lines are skipped.
    static QList<QVariantMap> parseListResponse(const QList<QByteArray> &responses);
    // Sets every dictionary's depth to the number of its listed ancestors.
    static void reconstructMailboxList(QList<QVariantMap> &list);
};

class IMAPMailbox {
public:
    IMAPMailbox() = default;
    explicit IMAPMailbox(const QVariantMap &dictionary);

    const QString &internalName() const { return m_internalName; } // modified UTF-7, unquoted
    const QString &displayName() const { return m_displayName; }
    // The hierarchy delimiter the server gave in LIST; empty when it gave none (NIL).
    const QString &separator() const { return m_separator; }
    int depth() const { return m_depth; }
    const QStringList &flags() const { return m_flags; }
    bool isSelectable() const; // not \Noselect or \NonExistent
    bool isSent() const; // the \Sent special use (RFC 6154)
    const QList<IMAPMailbox> &children() const { return m_children; } // always empty
    const QVariant &userData() const { return m_userData; }
    void setUserData(const QVariant &v) { m_userData = v; }

    // Archive form under "DisplayNameCoder" and "InternalNameCoder".
    QVariantMap encode() const;
    static IMAPMailbox decode(const QVariantMap &archive);

private:
    bool hasFlag(const char *flag) const;

    QString m_internalName, m_displayName, m_separator;
    int m_depth = 0;
    QStringList m_flags;
    QList<IMAPMailbox> m_children;
    QVariant m_userData;
};

// The mailboxes in the order of a tree: INBOX first, then the others in
// the server's order, each followed by its children (in the server's order)
// and theirs. A mailbox's parent is its nearest ancestor by the server's
// separator that the list holds; one without any stands at the top.
QList<IMAPMailbox> mailboxTreeOrder(const QList<IMAPMailbox> &list);

class IMAPSelectInfo {
public:
    IMAPSelectInfo() = default;
    // Reads "* n EXISTS" and "* n RECENT" among the untagged responses.
    explicit IMAPSelectInfo(const QList<QByteArray> &responses);
    int mailCount() const { return m_mailCount; }
    int recentMailCount() const { return m_recentMailCount; }

private:
    int m_mailCount = 0;
    int m_recentMailCount = 0;
};

} // namespace tw
