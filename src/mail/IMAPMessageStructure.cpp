/*
 * Sorts the parts of a message into the plain text, the HTML text and the attachments.
 * fromResponse parses a FETCH reply and finds the structure in it; fromValue then sends a
 * Collector through the tree, where walk numbers the nested parts and leaf turns each end part
 * into a record. Parts are visited depth first in reply order, which decides which text comes
 * first and which part is last. A failure at one part discards the whole result.
 */
#include "mail/IMAPMessageStructure.h"

#include "mail/IMAPUtils.h"
#include "mail/TextEncoding.h"

#include <QMap>

namespace tw {

namespace {

using Params = QMap<QString, QString>; // names in lower case

QString text(const IMAPValue &v) { return decodeHeaderBytes(v.text); }

Params params(const IMAPValue &list)
{
    // Names and values alternate in the list. A trailing name without a value is dropped, a
    // repeated name keeps its last value, and a value without items gives an empty map.
    Params p;
    for (qsizetype i = 0; i + 1 < list.items.size(); i += 2)
        p.insert(text(list.items[i]).toLower(), text(list.items[i + 1]));
    return p;
}

// A parameter value by RFC 2231 (whole, or in numbered pieces) or RFC 2047.
QString paramValue(const Params &p, const QString &name)
{
    // The extended form wins over numbered pieces, and those win over the plain parameter.
    if (p.contains(name + u'*'))
        return IMAPUtils::decodeRFC2231Value(p[name + u'*']);
    if (p.contains(name + u"*0*"_qs) || p.contains(name + u"*0"_qs)) {
        QString joined;
        const bool encoded = p.contains(name + u"*0*"_qs);
        // Pieces are joined up to the first missing number and decoded once at the end, so a
        // character may be split across two of them. When the first piece is encoded, a plain
        // piece is percent-encoded to survive that decoding: "50%" goes in as "50%25" and comes
        // out as "50%".
        for (int i = 0; i < IMAPMessageStructure::kMaxParts; ++i) {
            const QString base = name + u'*' + QString::number(i);
            if (p.contains(base + u'*'))
                joined += p[base + u'*'];
            else if (p.contains(base))
                joined += encoded ? QString::fromLatin1(p[base].toUtf8().toPercentEncoding()) : p[base];
            else
                break;
        }
        return encoded ? IMAPUtils::decodeRFC2231Value(joined) : joined;
    }
    return p.contains(name) ? IMAPUtils::decodeHeaderString(p[name]) : QString();
}

int encodingNumber(const QByteArray &name)
{
    static const std::pair<const char *, TransferEncoding> kNames[] = {
        {"7BIT", TransferEncoding::SevenBit},
        {"BASE64", TransferEncoding::Base64},
        {"QUOTED-PRINTABLE", TransferEncoding::QuotedPrintable},
        {"8BIT", TransferEncoding::EightBit},
        {"BINARY", TransferEncoding::EightBit}}; // the bytes as they stand, like 8bit
    for (auto [n, e] : kNames)
        if (name.compare(n, Qt::CaseInsensitive) == 0)
            return int(e);
    // No TransferEncoding has the value 0, so leaf can take it as unknown and leave the encoding
    // key out.
    return 0;
}

// Holds the state of one walk and adds to what it has, so each message needs a new one.
struct Collector {
    QVariantMap plain, html;
    QList<QVariantMap> attachments;
    int parts = 0;
    QByteArray boundary;
    QString lastPart;

    bool walk(const IMAPValue &body, const QString &spec)
    {
        // Multiparts count towards the limit as well as leaves, and going past it fails the walk
        // instead of cutting the list short.
        if (!body.isList() || body.items.isEmpty() || ++parts > IMAPMessageStructure::kMaxParts)
            return false;
        if (body.items[0].isList()) {
            // After the loop n is the number of children and also the index of the subtype. With
            // two children, items 0 and 1 are parts, 2 is the subtype and 3, at(n + 1), the
            // parameters.
            int n = 0;
            for (const IMAPValue &child : body.items) {
                if (!child.isList())
                    break;
                ++n;
                // Children of the outermost multipart are "1", "2" and so on, and those inside "2"
                // are "2.1", "2.2". A message that is no multipart has the single part "1".
                if (!walk(child, spec.isEmpty() ? QString::number(n) : spec + u'.' + QString::number(n)))
                    return false;
            }
            // The subtype, then (in BODYSTRUCTURE) the parameters.
            if (spec.isEmpty() && body.at(n + 1).isList())
                boundary = params(body.at(n + 1)).value(u"boundary"_qs).toUtf8();
            return true;
        }
        return leaf(body, spec.isEmpty() ? u"1"_qs : spec);
    }

    bool leaf(const IMAPValue &b, const QString &spec)
    {
        // Encoding and size are read at indexes 5 and 6, so a part with fewer than seven fields is
        // malformed.
        if (b.items.size() < 7 || !b.at(0).isText() || !b.at(1).isText())
            return false;
        const QString type = (text(b.at(0)) + u'/' + text(b.at(1))).toLower();
        const Params typeParams = params(b.at(2));
        QVariantMap record{{IMAPStructureMimeTypeKey, type}, {IMAPStructurePartSpecifierKey, spec}};
        if (const int e = encodingNumber(b.at(5).text))
            record[IMAPStructureEncodingKey] = e;
        record[IMAPStructureContentLengthKey] = b.at(6).text.toLongLong();
        const bool isText = type.startsWith(u"text/"_qs);
        const bool isMessage = type == u"message/rfc822"_qs;
        if (isText) {
            const QString charset = typeParams.value(u"charset"_qs, u"us-ascii"_qs);
            const TextEncoding enc = TextEncoding::fromIANAName(charset.toLatin1());
            if (enc.isValid())
                record[IMAPStructureCharSetKey] = enc.toVariant();
        }
        // Extension data follows the basic fields: body-fld-md5, then the disposition.
        const qsizetype extension = isText ? 8 : isMessage ? 10 : 7;
        // The disposition is at index 9 for text, which adds a line count, at 11 for
        // message/rfc822, which adds envelope, structure and line count, and at 8 otherwise. When
        // the reply ends earlier, at() returns a default value instead of reading past the end.
        const IMAPValue &disposition = b.at(extension + 1);
        const bool markedAttachment =
            disposition.isList() && disposition.at(0).text.compare("attachment", Qt::CaseInsensitive) == 0;
        QString name;
        if (disposition.isList()) {
            const Params dispositionParams = params(disposition.at(1));
            name = paramValue(dispositionParams, u"filename"_qs);
            bool stated = false;
            const qint64 size = dispositionParams.value(u"size"_qs).toLongLong(&stated);
            if (stated && size >= 0)
                record[IMAPStructureStatedSizeKey] = size;
        }
        lastPart = spec;
        if (name.isEmpty())
            name = paramValue(typeParams, u"name"_qs);
        // A stored record is never empty, so isEmpty() tells whether that text is already taken.
        if (isText && !markedAttachment && plain.isEmpty() && type == u"text/plain"_qs) {
            plain = record;
        } else if (isText && !markedAttachment && html.isEmpty() && type == u"text/html"_qs) {
            html = record;
        } else {
            record[IMAPStructureFileNameKey] = name.isEmpty() ? u"attachment-"_qs + spec : name;
            attachments << record;
        }
        return true;
    }
};

} // namespace

std::optional<IMAPMessageStructure> IMAPMessageStructure::fromValue(const IMAPValue &body, int uid)
{
    Collector c;
    if (!c.walk(body, QString()))
        return std::nullopt;
    IMAPMessageStructure s;
    s.m_plain = c.plain;
    s.m_html = c.html;
    s.m_attachments = c.attachments;
    s.m_index = uid;
    s.m_boundary = c.boundary;
    s.m_lastPart = c.lastPart;
    return s;
}

std::optional<IMAPMessageStructure> IMAPMessageStructure::fromResponse(QByteArrayView response, int uid)
{
    const auto values = IMAPParser::parse(response);
    if (!values)
        return std::nullopt;
    // BODYSTRUCTURE is tried first because it carries the extension data, from which the boundary
    // and the disposition come. body points into values, which has to live until fromValue
    // returns.
    const IMAPValue *body = IMAPParser::fetchItem(*values, "BODYSTRUCTURE");
    if (!body)
        body = IMAPParser::fetchItem(*values, "BODY");
    return body ? fromValue(*body, uid) : std::nullopt;
}

} // namespace tw
