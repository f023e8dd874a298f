/*
 * Reads the bytes of a mail into its header, body texts and attachments, and writes an attachment
 * to a folder. MailReader walks the tree of parts: readEntity() decodes a single part or hands a
 * multipart to readMultipart(), which cuts it at its delimiters and sends each piece through
 * readPart() back to readEntity(), one level deeper. The results gather in m_mail, while m_parts
 * counts over the whole tree. The first error ends the walk and the mail is refused, whereas an
 * attachment that is merely cut short is kept with the reason, and saveAttachment() then declines
 * to write it.
 */
#include "mail/MailFile.h"

#include "mail/IMAPUtils.h"
#include "mail/TextEncoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSaveFile>

#include <algorithm>

namespace tw {

namespace {

// A structured header value: "type/subtype; name=value; ..." with its
// parameters by lower-case name, RFC 2231 continuations and charsets joined
// and decoded.
struct FieldValue {
    QString value;
    // One value for each name: a later parameter of the same name replaces the earlier one.
    QMap<QString, QString> params;
};

// The quoted string starting at s[i] (after its opening quote); i ends past the closing quote.
QString quotedString(const QString &s, qsizetype &i)
{
    QString out;
    for (; i < s.size() && s[i] != u'"'; ++i) {
        // A backslash makes the next character plain text, so an escaped quote does not end the
        // string. Without a closing quote i ends at size + 1, so callers must compare it with "<".
        if (s[i] == u'\\' && i + 1 < s.size())
            ++i;
        out += s[i];
    }
    ++i;
    return out;
}

FieldValue parseFieldValue(const QString &raw)
{
    FieldValue f;
    qsizetype semicolon = raw.indexOf(u';');
    f.value = raw.left(semicolon < 0 ? raw.size() : semicolon).trimmed().toLower();
    // RFC 2231: name*N or name*N* pieces, and name* alone.
    struct Piece {
        // Place of the piece in the joined value; 0 for a bare "name*".
        int index;
        bool encoded;
        QString text;
    };
    QMap<QString, std::vector<Piece>> pieces;
    qsizetype i = semicolon < 0 ? raw.size() : semicolon + 1;
    while (i < raw.size()) {
        const qsizetype eq = raw.indexOf(u'=', i);
        if (eq < 0)
            break;
        QString name = raw.mid(i, eq - i).trimmed().toLower();
        i = eq + 1;
        while (i < raw.size() && raw[i].isSpace())
            ++i;
        QString value;
        if (i < raw.size() && raw[i] == u'"') {
            ++i;
            value = quotedString(raw, i);
            // The next semicolon is looked for only after the closing quote, so one inside the
            // quotes, as in "a;b.txt", belongs to the value.
            const qsizetype next = raw.indexOf(u';', i);
            i = next < 0 ? raw.size() : next + 1;
        } else {
            const qsizetype next = raw.indexOf(u';', i);
            value = raw.mid(i, (next < 0 ? raw.size() : next) - i).trimmed();
            i = next < 0 ? raw.size() : next + 1;
        }
        const qsizetype star = name.indexOf(u'*');
        if (star < 0) {
            f.params.insert(name, value);
            continue;
        }
        const QString base = name.left(star);
        const QString rest = name.mid(star + 1);
        // "filename*" leaves an empty rest and is encoded with index 0, "filename*1*" leaves "1*"
        // and is encoded with index 1, and "filename*0" leaves "0" and is plain.
        Piece piece{0, rest.endsWith(u'*') || rest.isEmpty(), value};
        if (!rest.isEmpty()) {
            bool ok = false;
            piece.index = QStringView(rest).chopped(rest.endsWith(u'*') ? 1 : 0).toInt(&ok);
            // A piece whose number is unreadable or out of range is dropped alone; the others of
            // its name are still joined.
            if (!ok || piece.index < 0 || piece.index > 999)
                continue;
        }
        pieces[base].push_back(piece);
    }
    for (auto it = pieces.begin(); it != pieces.end(); ++it) {
        std::vector<Piece> &list = it.value();
        // Pieces may come in any order and are sorted as numbers, so 10 follows 2. Those with
        // equal numbers keep their order in the header.
        std::stable_sort(list.begin(), list.end(), [](const Piece &a, const Piece &b) { return a.index < b.index; });
        QString joined;
        for (const Piece &p : list)
            joined += p.text;
        // Joined before decoding, since the charset stands in the first piece only and one
        // character can be split over two: "utf-8''na%C3" and "%AFve.txt" give "naïve.txt". This
        // runs after the plain parameters were inserted, so "filename*" wins over "filename".
        f.params.insert(it.key(), list.front().encoded ? IMAPUtils::decodeRFC2231Value(joined) : joined);
    }
    return f;
}

bool isBase64Char(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Base64 that holds only the alphabet, white space and final padding, in a
// length that whole bytes can have; *whole is false when it stops inside a
// quantum without its padding.
bool isCleanBase64(QByteArrayView text, bool *whole)
{
    qsizetype count = 0;
    bool padding = false;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        if (c == '=') {
            padding = true;
            continue;
        }
        // Text after the padding is damage, as "=" can only end the data. *whole is not set on
        // this path, so the caller must test the result first.
        if (padding || !isBase64Char(c))
            return false;
        ++count;
    }
    *whole = padding || count % 4 == 0;
    // One character over a group holds 6 bits, too few for a byte: 5 characters are refused. 6
    // without padding pass with *whole false, since the 2 extra ones do make a byte.
    return count % 4 != 1;
}

// The words of a cut attachment.
QString cutShort(const QString &why) { return QStringLiteral("the attachment is cut short: %1").arg(why); }

QString decodeText(const QByteArray &bytes, const QByteArray &charset)
{
    if (!charset.isEmpty()) {
        const TextEncoding encoding = TextEncoding::fromIANAName(charset);
        if (encoding.isValid()) {
            // The stated charset is only a first try. When it is unknown, or the bytes are not
            // valid in it, the fallback below reads them instead.
            const QString s = encoding.decode(bytes);
            if (!s.isNull())
                return s;
        }
    }
    return decodeHeaderBytes(bytes);
}

// The extension that a file of the type needs to be read as that type.
QString extensionForType(const QByteArray &type)
{
    static const std::pair<const char *, const char *> kTypes[] = {
        {"application/pdf", "pdf"}, {"image/jpeg", "jpg"},  {"image/png", "png"},  {"image/gif", "gif"},
        {"image/bmp", "bmp"},       {"image/tiff", "tiff"}, {"text/html", "html"}, {"text/plain", "txt"},
    };
    for (const auto &[name, extension] : kTypes)
        if (type == name)
            return QString::fromLatin1(extension);
    return {};
}

// Made for a single mail: read() moves m_mail out, and m_parts is not reset.
class MailReader {
public:
    explicit MailReader(const MailFileLimits &limits) : m_limits(limits) {}

    std::optional<MailFile> read(QByteArrayView bytes, QString *error)
    {
        // Checked before any scanning, so an oversized input costs no work.
        if (bytes.size() > m_limits.maxBytes)
            return fail(error, QStringLiteral("the mail is larger than %1 bytes").arg(m_limits.maxBytes));
        const auto [header, body] = splitEntity(bytes);
        if (!hasHeaderField(header))
            return fail(error, QStringLiteral("the file holds no mail: it has no header field"));
        m_mail.header = IMAPMessageHeader::fromHeaderBytes(header);
        if (!readEntity(header, body, 0, false))
            return fail(error, m_error);
        return std::move(m_mail);
    }

private:
    std::optional<MailFile> fail(QString *error, const QString &message)
    {
        if (error)
            *error = message;
        return std::nullopt;
    }

    // Whether the header holds a field, "Name: value" with a name of
    // printable characters, and no NUL: an empty file, or bytes of another
    // kind (a picture, an archive), hold no mail.
    static bool hasHeaderField(QByteArrayView header)
    {
        if (header.contains('\0'))
            return false;
        for (qsizetype start = 0; start < header.size();) {
            const qsizetype end = header.indexOf('\n', start);
            const QByteArrayView line = header.sliced(start, (end < 0 ? header.size() : end) - start);
            const qsizetype colon = line.indexOf(':');
            // One such line is enough. The name may hold no blank, so neither a folded line that
            // starts with a space nor a line like "From x 12:00" counts as a field.
            if (colon > 0 && std::all_of(line.begin(), line.begin() + colon, [](char c) { return c > ' ' && c < 127; }))
                return true;
            if (end < 0)
                break;
            start = end + 1;
        }
        return false;
    }

    // Header and body of an entity, split at the first empty line.
    static std::pair<QByteArrayView, QByteArrayView> splitEntity(QByteArrayView bytes)
    {
        if (bytes.startsWith("\r\n"))
            return {{}, bytes.sliced(2)};
        if (bytes.startsWith("\n"))
            return {{}, bytes.sliced(1)};
        const qsizetype crlf = bytes.indexOf("\r\n\r\n"), lf = bytes.indexOf("\n\n");
        if (crlf < 0 && lf < 0)
            return {bytes, {}};
        // The earlier of the two kinds of empty line ends the header, so a body with the other
        // kind of line break is not split in its middle. The header keeps its last line break: in
        // "A: b\r\n\r\nHi" crlf is 4, the header has 6 bytes and the body starts at 8.
        if (lf < 0 || (crlf >= 0 && crlf < lf))
            return {bytes.first(crlf + 2), bytes.sliced(crlf + 4)};
        return {bytes.first(lf + 1), bytes.sliced(lf + 2)};
    }

    // unclosed: the entity is the last of a multipart whose closing delimiter never came.
    bool readEntity(QByteArrayView header, QByteArrayView body, int depth, bool unclosed)
    {
        // Multiparts count as well as their parts, so the "part 3" of an error message is the
        // third entity met on the walk, not the third attachment.
        if (++m_parts > m_limits.maxParts)
            return setError(QStringLiteral("the mail has more than %1 parts").arg(m_limits.maxParts));
        if (depth > m_limits.maxDepth)
            return setError(QStringLiteral("the mail's parts nest deeper than %1 levels").arg(m_limits.maxDepth));
        const QString text = decodeHeaderBytes(header);
        // The type comes first because a multipart is only a container: its body goes to
        // readMultipart() undecoded.
        const FieldValue type = parseFieldValue(IMAPMessageHeader::rawFieldValue(QStringLiteral("Content-Type"), text));
        if (type.value.startsWith(u"multipart/"))
            return readMultipart(type, body, depth);
        const FieldValue disposition =
            parseFieldValue(IMAPMessageHeader::rawFieldValue(QStringLiteral("Content-Disposition"), text));
        const QString encoding =
            IMAPMessageHeader::rawFieldValue(QStringLiteral("Content-Transfer-Encoding"), text).trimmed().toLower();
        QByteArray data;
        bool whole = true;
        if (encoding == u"base64") {
            // A damaged body fails the whole mail. One that only stops early clears `whole` and is
            // dealt with below as a cut.
            if (!isCleanBase64(body, &whole))
                return setError(QStringLiteral("part %1: the base64 body is damaged").arg(m_parts));
            data = IMAPUtils::decodeBase64(body);
        } else if (encoding == u"quoted-printable") {
            data = IMAPUtils::decodeQuotedPrintableBytes(body);
        } else {
            // Any other encoding, or none, leaves the bytes as they are.
            data = body.toByteArray();
        }
        const QByteArray mime = type.value.isEmpty() ? QByteArray("text/plain") : type.value.toLatin1();
        // The disposition's file name goes before the type's name, which serves only when the
        // first is missing or empty.
        QString name = disposition.params.value(QStringLiteral("filename"));
        if (name.isEmpty())
            name = type.params.value(QStringLiteral("name"));
        if (name.contains(QLatin1StringView("=?")))
            name = IMAPUtils::decodeHeaderString(name);
        const QByteArray charset = type.params.value(QStringLiteral("charset")).toLatin1();
        // A name is enough to make a part an attachment, even a text part without a disposition.
        const bool attached = disposition.value == u"attachment" || !name.isEmpty();
        if (!attached && mime == "text/plain" && m_mail.plainText.isNull()) {
            m_mail.plainText = decodeText(data, charset);
            return true;
        }
        if (!attached && mime == "text/html" && m_mail.htmlText.isNull()) {
            m_mail.htmlText = decodeText(data, charset);
            return true;
        }
        bool stated = false;
        const qint64 size = disposition.params.value(QStringLiteral("size")).toLongLong(&stated);
        QString cut;
        // The first reason that applies is kept. A missing or unreadable size skips only the
        // second test, and more bytes than stated are no cut. A part that was never closed counts
        // as cut even when it reaches its stated size.
        if (!whole)
            cut = cutShort(QStringLiteral("its base64 text stops inside a group of four characters"));
        else if (stated && data.size() < size)
            cut = cutShort(QStringLiteral("it holds %1 of the %2 bytes its part states").arg(data.size()).arg(size));
        else if (unclosed)
            cut = cutShort(QStringLiteral("the mail ends before the closing boundary of its part"));
        // A part without a type was treated as plain text up to here, but as an attachment it is
        // labelled as plain bytes, since nothing stated what it holds.
        m_mail.attachments.push_back(
            {name, type.value.isEmpty() ? QByteArray("application/octet-stream") : mime, charset, data, cut});
        return true;
    }

    bool readMultipart(const FieldValue &type, QByteArrayView body, int depth)
    {
        const QByteArray boundary = type.params.value(QStringLiteral("boundary")).toUtf8();
        // With an empty boundary the delimiter would be a bare "--", which ordinary text may well
        // hold at the start of a line.
        if (boundary.isEmpty() || boundary.size() > 200)
            return setError(QStringLiteral("part %1: a multipart without a usable boundary").arg(m_parts));
        const QByteArray delimiter = "--" + boundary;
        // partStart is -1 until the first delimiter, so text before that is not read as a part.
        // The loop ends at the closing delimiter, which leaves out the text after it as well.
        qsizetype pos = 0, partStart = -1;
        bool closed = false;
        while (!closed) {
            const qsizetype at = body.indexOf(delimiter, pos);
            if (at < 0)
                break;
            // Set before the tests below, so that a match they reject is stepped over by one byte
            // and the search cannot find it again.
            pos = at + 1;
            if (at > 0 && body[at - 1] != '\n')
                continue;
            qsizetype after = at + delimiter.size();
            const bool close = body.sliced(after).startsWith("--");
            if (close)
                after += 2;
            qsizetype lineEnd = body.indexOf('\n', after);
            if (lineEnd < 0)
                lineEnd = body.size();
            // Only white space may follow the boundary on its line.
            const QByteArrayView padding = body.sliced(after, lineEnd - after);
            // Without this test the boundary "b1" would also match the line "--b10" of an inner
            // multipart and cut the part there.
            if (std::any_of(padding.begin(), padding.end(), [](char c) { return c != ' ' && c != '\t' && c != '\r'; }))
                continue;
            // A delimiter ends the part before it, so each part is read when the next delimiter
            // turns up.
            if (partStart >= 0 && !readPart(body.sliced(partStart, at - partStart), depth, false))
                return false;
            closed = close;
            // A delimiter line at the very end may lack its line feed. lineEnd + 1 would then lie
            // past the end, and the limit makes it an empty part instead.
            partStart = std::min(lineEnd + 1, body.size());
            pos = partStart;
        }
        if (partStart < 0)
            return setError(QStringLiteral("part %1: the multipart has no delimiter line").arg(m_parts));
        // A truncated mail: the last part runs to its end. (A closed
        // multipart that ends a part which was not closed is whole.)
        return closed || readPart(body.sliced(partStart), depth, true);
    }

    bool readPart(QByteArrayView part, int depth, bool unclosed)
    {
        // The line break before a delimiter belongs to the delimiter.
        if (part.endsWith('\n'))
            part.chop(1);
        // At most one line break is removed, LF first and then its CR, so "Hi\r\n\r\n" keeps one:
        // an empty last line is content.
        if (part.endsWith('\r'))
            part.chop(1);
        const auto [header, body] = splitEntity(part);
        return readEntity(header, body, depth + 1, unclosed);
    }

    bool setError(const QString &message)
    {
        m_error = message;
        return false;
    }

    MailFileLimits m_limits;
    MailFile m_mail;
    int m_parts = 0;
    QString m_error;
};

} // namespace

std::optional<MailFile> readMailFile(QByteArrayView bytes, QString *error, const MailFileLimits &limits)
{
    return MailReader(limits).read(bytes, error);
}

QString safeAttachmentName(const QString &name)
{
    // Both separators count on every platform, so "..\\docs\\a.txt" becomes "a.txt". A name that
    // ends in a separator leaves nothing and is refused.
    const qsizetype slash = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    const QString base = name.mid(slash + 1);
    // The length is measured in UTF-8 bytes, not characters: 128 letters of two bytes each make
    // 256 and are too long.
    if (base.isEmpty() || base == u"." || base == u".." || base.toUtf8().size() > 255)
        return {};
    for (const QChar c : base)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control)
            return {};
    return base;
}

QString saveAttachment(const MailAttachment &attachment, const QString &folder, QString *error)
{
    QString name = safeAttachmentName(attachment.fileName);
    if (name.isEmpty())
        name = QStringLiteral("attachment");
    const QString extension = extensionForType(attachment.mimeType);
    // Only a name without a suffix is completed: "scan" of type image/png becomes "scan.png",
    // while "scan.dat" stays.
    if (!extension.isEmpty() && QFileInfo(name).suffix().isEmpty())
        name += u'.' + extension;
    const QDir dir(folder);
    const QString path = dir.filePath(name);
    // One component: the file's folder is the folder itself.
    if (QFileInfo(path).absolutePath() != QFileInfo(folder).absoluteFilePath()) {
        if (error)
            *error = QStringLiteral("the attachment name %1 is not a file name").arg(attachment.fileName);
        return {};
    }
    // Tested before the file is opened, so a cut attachment leaves nothing in the folder and
    // replaces nothing there.
    if (!attachment.cut.isEmpty()) {
        if (error)
            *error = attachment.cut;
        return {};
    }
    // QSaveFile writes to a temporary file and puts it in place on commit(). A failed or short
    // write therefore leaves an existing file of that name as it was, and a success replaces it.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(attachment.data) != attachment.data.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("cannot write the attachment %1: %2").arg(name, file.errorString());
        return {};
    }
    return path;
}

} // namespace tw
