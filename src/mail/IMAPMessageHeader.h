#pragma once
// The parsed header of one mail: who sent it, to whom, its subject and date.
// The mail pages print from, to, subject and date; cc, bcc and userData ride
// along for the mail screens. No field holds a C1 control character.
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

namespace tw {

class IMAPMessageHeader {
public:
    IMAPMessageHeader() = default;
    // A header block as text (a message's header lines; text before the
    // first field line, such as the FETCH line of a reply, is ignored).
    static IMAPMessageHeader fromResponseString(const QString &header);
    // Raw header bytes, each line read as decodeHeaderBytes reads it.
    static IMAPMessageHeader fromHeaderBytes(QByteArrayView bytes);

    // The unfolded value of the first field of that name (compared without
    // regard to case), encoded words decoded; empty when there is none.
    static QString pickFieldValue(const QString &name, const QString &header);
    // The same, not decoded.
    static QString rawFieldValue(const QString &name, const QString &header);
    // The addresses of a raw field value, split at commas outside quotes,
    // angle brackets and comments, each decoded and trimmed; empty ones dropped.
    static QStringList arrayFromFieldValue(const QString &rawValue);
    // An RFC 5322 date (weekday optional, comments dropped, two- and
    // three-digit years, obsolete zone names); invalid when it does not parse.
    static QDateTime parseDate(const QString &value);

    const QStringList &from() const { return m_from; } // addresses in header order
    void setFrom(const QStringList &v) { m_from = v; }
    const QStringList &to() const { return m_to; }
    void setTo(const QStringList &v) { m_to = v; }
    const QStringList &cc() const { return m_cc; }
    void setCc(const QStringList &v) { m_cc = v; }
    const QStringList &bcc() const { return m_bcc; }
    void setBcc(const QStringList &v) { m_bcc = v; }
    const QString &subject() const { return m_subject; } // null when the mail has none
    void setSubject(const QString &v) { m_subject = v; }
    const QDateTime &date() const { return m_date; } // invalid when the mail has none
    void setDate(const QDateTime &v) { m_date = v; }
    const QVariant &userData() const { return m_userData; }
    void setUserData(const QVariant &v) { m_userData = v; }

private:
    QStringList m_from, m_to, m_cc, m_bcc;
    QString m_subject;
    QDateTime m_date;
    QVariant m_userData;
};

using IMAPMessageHeaderPtr = std::shared_ptr<IMAPMessageHeader>;

} // namespace tw
