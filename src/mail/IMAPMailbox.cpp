/*
 * Turns the server's LIST and SELECT replies into mailbox objects, an order for showing them and
 * message counts. parseListResponse makes one map per mailbox with depth 0, reconstructMailboxList
 * then needs the complete list to set the real depths, and the IMAPMailbox constructor reads the
 * finished map. mailboxTreeOrder works on the objects instead and finds parents again from the
 * wire names and separators. Wire names are kept beside the decoded display names throughout.
 */
#include "mail/IMAPMailbox.h"

#include "mail/IMAPResponse.h"
#include "mail/IMAPUtils.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace tw {

QList<QVariantMap> IMAPMailboxUtils::parseListResponse(const QList<QByteArray> &responses)
{
    QList<QVariantMap> out;
    for (const QByteArray &r : responses) {
        // Lines that do not parse or have another shape are skipped, so other untagged replies may
        // be mixed in. A NIL delimiter is accepted and means a flat name.
        const auto v = IMAPParser::parse(r);
        // * LIST (flags) delimiter name
        if (!v || v->size() != 5 || !v->at(0).isAtom("*") || !v->at(1).isAtom("LIST") || !v->at(2).isList() ||
            !(v->at(3).isText() || v->at(3).isNil()) || !v->at(4).isText())
            continue;
        QVariantMap m;
        QStringList flags;
        for (const IMAPValue &f : v->at(2).items)
            flags << QString::fromLatin1(f.text);
        const QString separator = v->at(3).isNil() ? QStringLiteral("NIL") : QString::fromUtf8(v->at(3).text);
        const QString wireName = QString::fromUtf8(v->at(4).text);
        m[IMAPMailboxSeparatorKey] = separator;
        m[IMAPMailboxInternalNameKey] = wireName;
        m[IMAPMailboxFlagsKey] = flags;
        const QString name = IMAPUtils::decodeModifiedUTF7(wireName);
        // The path holds decoded names: "Work/2024" with separator "/" gives Work and 2024, while
        // a mailbox without a separator is a single component.
        m[IMAPMailboxPathComponentsKey] = v->at(3).isNil() || separator.isEmpty() ? QStringList{name} : name.split(separator);
        m[IMAPMailboxMailboxDepthKey] = 0;
        out << m;
    }
    return out;
}

void IMAPMailboxUtils::reconstructMailboxList(QList<QVariantMap> &list)
{
    // All paths are collected first because a server may list a child before its parent.
    QSet<QStringList> listed;
    for (const QVariantMap &m : list)
        listed.insert(m[IMAPMailboxPathComponentsKey].toStringList());
    for (QVariantMap &m : list) {
        const QStringList path = m[IMAPMailboxPathComponentsKey].toStringList();
        int depth = 0;
        // Only ancestors that are themselves listed count. If "a" and "a/b/c" are listed but "a/b"
        // is not, "a/b/c" gets depth 1, not 2.
        for (qsizetype k = 1; k < path.size(); ++k)
            depth += listed.contains(path.first(k)) ? 1 : 0;
        m[IMAPMailboxMailboxDepthKey] = depth;
    }
}

IMAPMailbox::IMAPMailbox(const QVariantMap &d)
    : m_internalName(d[IMAPMailboxInternalNameKey].toString()), m_depth(d[IMAPMailboxMailboxDepthKey].toInt()),
      m_flags(d[IMAPMailboxFlagsKey].toStringList())
{
    const QStringList path = d[IMAPMailboxPathComponentsKey].toStringList();
    m_displayName = path.isEmpty() ? QString() : path.last();
    const QString separator = d[IMAPMailboxSeparatorKey].toString();
    // "NIL" is the marker parseListResponse stores for no separator; taken literally, it would
    // later be used to split names.
    if (separator != QLatin1String("NIL"))
        m_separator = separator;
}

bool IMAPMailbox::hasFlag(const char *flag) const
{
    for (const QString &f : m_flags)
        if (f.compare(QLatin1StringView(flag), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Either flag is enough to rule a mailbox out; one without flags counts as selectable.
bool IMAPMailbox::isSelectable() const { return !hasFlag("\\Noselect") && !hasFlag("\\NonExistent"); }

bool IMAPMailbox::isSent() const { return hasFlag("\\Sent"); }

// Only the two names are archived, so a decoded mailbox has lost its flags, depth and separator.
// Both functions must use the same keys.
QVariantMap IMAPMailbox::encode() const
{
    return {{QStringLiteral("DisplayNameCoder"), m_displayName}, {QStringLiteral("InternalNameCoder"), m_internalName}};
}

IMAPMailbox IMAPMailbox::decode(const QVariantMap &archive)
{
    IMAPMailbox m;
    m.m_displayName = archive[QStringLiteral("DisplayNameCoder")].toString();
    m.m_internalName = archive[QStringLiteral("InternalNameCoder")].toString();
    return m;
}

namespace {

// The mailbox's path by the server's separator.
QStringList mailboxPath(const IMAPMailbox &mailbox)
{
    // Splitting on an empty separator would cut the name into single characters, so the name stays
    // whole.
    return mailbox.separator().isEmpty() ? QStringList{mailbox.internalName()}
                                         : mailbox.internalName().split(mailbox.separator());
}

// IMAP treats the name INBOX without regard to case.
bool isInbox(const IMAPMailbox &mailbox) { return mailbox.internalName().compare(u"INBOX", Qt::CaseInsensitive) == 0; }

} // namespace

QList<IMAPMailbox> mailboxTreeOrder(const QList<IMAPMailbox> &list)
{
    QHash<QStringList, qsizetype> listed;
    // Filled from the end so that, when a path is listed twice, the first entry overwrites the
    // later one and receives the children.
    for (qsizetype i = list.size() - 1; i >= 0; --i)
        listed.insert(mailboxPath(list[i]), i);
    // Each mailbox's children, and the mailboxes at the top, in the server's order.
    QList<QList<qsizetype>> children(list.size());
    QList<qsizetype> top;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QStringList path = mailboxPath(list[i]);
        qsizetype parent = -1;
        // Tries the longest proper prefix first, so an unlisted level is passed over and the
        // nearest listed ancestor becomes the parent. A parent's path is always shorter than its
        // child's, so no cycle can arise and each mailbox is output once.
        for (qsizetype k = path.size() - 1; k > 0 && parent < 0; --k)
            parent = listed.value(path.first(k), -1);
        (parent < 0 ? top : children[parent]) << i;
    }
    std::stable_partition(top.begin(), top.end(), [&](qsizetype i) { return isInbox(list[i]); });
    // Depth first, without recursion: a server may nest mailboxes deeply.
    QList<IMAPMailbox> ordered;
    // The stack is popped from its end, so siblings are pushed in reverse to come out in order.
    // For Work/2024, INBOX, Work the result is INBOX, Work, Work/2024.
    QList<qsizetype> pending(top.crbegin(), top.crend());
    while (!pending.isEmpty()) {
        const qsizetype i = pending.takeLast();
        ordered << list[i];
        pending.append(QList<qsizetype>(children[i].crbegin(), children[i].crend()));
    }
    return ordered;
}

IMAPSelectInfo::IMAPSelectInfo(const QList<QByteArray> &responses)
{
    for (const QByteArray &r : responses) {
        // "* 172 EXISTS" splits into three words and sets the mail count to 172; a line such as "*
        // FLAGS (...)" fails the number test below. If a count is repeated, the last one stands.
        const QList<QByteArray> words = r.trimmed().split(' ');
        if (words.size() < 3 || words[0] != "*")
            continue;
        bool ok = false;
        const int n = words[1].toInt(&ok);
        if (!ok || n < 0)
            continue;
        if (words[2].compare("EXISTS", Qt::CaseInsensitive) == 0)
            m_mailCount = n;
        else if (words[2].compare("RECENT", Qt::CaseInsensitive) == 0)
            m_recentMailCount = n;
    }
}

} // namespace tw
