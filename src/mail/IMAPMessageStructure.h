#pragma once
// The MIME parts of one message, read from its BODYSTRUCTURE, sorted into
// the plain text to show, the HTML text to show and the attachments.
//
// Each part is a record (a dictionary with the keys below) that says which
// part to fetch ("BODY.PEEK[<specifier>]") and how to decode it. The first
// text/plain and the first text/html that are not marked as attachments
// are the texts; every other leaf part is an attachment with a file name:
// the disposition's "filename", else the type's "name" (RFC 2047 or 2231),
// else "attachment-<specifier>". A message/rfc822 part is one attachment;
// its envelope and inner parts are not listed. At most 1,000 parts are read.
#include "mail/IMAPResponse.h"

#include <QList>
#include <QString>
#include <QVariantMap>

namespace tw {

inline const QString IMAPStructureMimeTypeKey = QStringLiteral("IMAPStructureMimeTypeKey");
inline const QString IMAPStructureEncodingKey = QStringLiteral("IMAPStructureEncodingKey");
inline const QString IMAPStructureContentLengthKey = QStringLiteral("IMAPStructureContentLengthKey");
inline const QString IMAPStructureCharSetKey = QStringLiteral("IMAPStructureCharSetKey");
inline const QString IMAPStructureFileNameKey = QStringLiteral("IMAPStructureFileNameKey");
inline const QString IMAPStructurePartSpecifierKey = QStringLiteral("IMAPStructurePartSpecifierKey");
// The decoded size a Content-Disposition states ("size="), when it states one.
inline const QString IMAPStructureStatedSizeKey = QStringLiteral("IMAPStructureStatedSizeKey");

inline const QString ResultDataPlainTextKey = QStringLiteral("ResultDataPlainTextKey");
inline const QString ResultDataHTMLTextKey = QStringLiteral("ResultDataHTMLTextKey");
inline const QString ResultDataAttachmentsKey = QStringLiteral("ResultDataAttachmentsKey");

// Values of IMAPStructureEncodingKey.
enum class TransferEncoding : int { Base64 = 2, QuotedPrintable = 3, SevenBit = 4, EightBit = 5 };

class IMAPMessageStructure {
public:
    static constexpr int kMaxParts = 1000;

    IMAPMessageStructure() = default;
    // From the untagged FETCH response carrying BODYSTRUCTURE (or BODY);
    // nullopt when it holds none or it is malformed.
    static std::optional<IMAPMessageStructure> fromResponse(QByteArrayView response, int uid);
    // From the body structure value itself.
    static std::optional<IMAPMessageStructure> fromValue(const IMAPValue &body, int uid);

    const QVariantMap &plainTextDict() const { return m_plain; } // empty when none
    const QVariantMap &HTMLTextDict() const { return m_html; }
    const QList<QVariantMap> &attachmentsList() const { return m_attachments; }
    int index() const { return m_index; } // the message's UID
    // What tells a message cut short: the boundary of its outermost
    // multipart (empty when it is none), whose closing delimiter ends a
    // whole message; the specifier of its last part, the one a cut ends;
    // and its size (RFC822.SIZE, 0 when unknown).
    const QByteArray &boundary() const { return m_boundary; }
    const QString &lastPartSpecifier() const { return m_lastPart; }
    qint64 messageSize() const { return m_size; }
    void setMessageSize(qint64 size) { m_size = size; }

private:
    QVariantMap m_plain, m_html;
    QList<QVariantMap> m_attachments;
    int m_index = 0;
    QByteArray m_boundary;
    QString m_lastPart;
    qint64 m_size = 0;
};

} // namespace tw
