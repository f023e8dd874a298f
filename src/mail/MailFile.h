#pragma once
// A mail read from its message bytes (an .eml file): the header, the plain
// and HTML bodies, and the attachments, decoded.
//
// Reading: header fields unfolded and their encoded words decoded; bodies
// in 7bit, 8bit, binary, quoted-printable or base64; multipart/alternative,
// mixed, related (and any other multipart) walked depth first. The first
// text/plain and the first text/html part that are not attachments are the
// bodies, read in their charset by its IANA name (UTF-8, else ISO-2022-JP,
// else Latin-1 when the charset is missing, unknown or wrong); every other
// leaf part is an attachment, named by its Content-Disposition filename or
// its Content-Type name (RFC 2231 and RFC 2047 forms decoded).
//
// Bounds: the bytes, the number of parts and the nesting depth are limited;
// a mail past a limit, bytes without a header field (an empty file, a
// picture), a multipart without any delimiter line and a base64 body with
// characters outside the alphabet are errors. A multipart whose
// closing delimiter is missing (a truncated mail) ends with its last part,
// and an attachment there is cut (see MailAttachment::cut).
#include "mail/IMAPMessageHeader.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace tw {

struct MailAttachment {
    QString fileName; // as the mail names it; may be empty or unsafe as a path
    QByteArray mimeType; // lower case, "application/octet-stream" when the part names none
    QByteArray charset; // of a text part, as written
    QByteArray data; // decoded
    // Why the attachment is not whole, empty when it is: the mail ends before
    // its multipart's closing delimiter, its base64 stops mid-quantum, or it
    // is shorter than the size its Content-Disposition states.
    QString cut;
};

struct MailFile {
    IMAPMessageHeader header;
    QString plainText; // null when the mail has none
    QString htmlText; // null when the mail has none
    std::vector<MailAttachment> attachments;
};

struct MailFileLimits {
    qsizetype maxBytes = 64 * 1024 * 1024;
    int maxParts = 1000;
    int maxDepth = 16;
};

// The mail, or nothing with a message in *error.
std::optional<MailFile> readMailFile(QByteArrayView bytes, QString *error, const MailFileLimits &limits = {});

// A name from a mail as one file-name component: the part after the last
// "/" or "\"; empty (refused) when that is "", "." or "..", holds a control
// character or is longer than 255 bytes in UTF-8.
QString safeAttachmentName(const QString &name);

// Writes the attachment into the folder under its safe name (or
// "attachment" when it has none), with the extension of its type added when
// the name has none; answers the file's path, or an empty string with a
// message in *error. The file never lands outside the folder; an attachment
// that is cut is not written.
QString saveAttachment(const MailAttachment &attachment, const QString &folder, QString *error);

} // namespace tw
