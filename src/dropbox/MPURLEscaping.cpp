/*
 * Escapes text through percentEncoded() and reverses it with a decoder that refuses malformed
 * input. percentUnescape() gathers raw bytes with hexDigit() and converts them together; the
 * dotted-address check is independent.
 */
#include "dropbox/MPURLEscaping.h"

#include "platform/net/PercentEncoding.h"

#include <QStringDecoder>
#include <QStringList>

namespace tw {
namespace {

int hexDigit(char16_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

QString stringByAddingURIPercentEscapes(const QString &text) { return percentEncoded(text); }

// "/" is left as it is and "~" is escaped, so "a/b~" becomes "a/b%7E".
QString escapeDropboxPath(const QString &path) { return percentEncoded(path, "/", "~"); }

QString percentUnescape(const QString &text)
{
    if (!text.contains(u'%'))
        return text.isNull() ? QString() : text;
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'%') {
            bytes += QString(text[i]).toUtf8();
            continue;
        }
        if (i + 2 >= text.size())
            return {};
        const int hi = hexDigit(text[i + 1].unicode());
        const int lo = hexDigit(text[i + 2].unicode());
        if (hi < 0 || lo < 0)
            return {};
        // "%C3%A9" adds 12 * 16 + 3 = 195, then 169: two bytes of one character, so decoding has
        // to wait for the loop's end.
        bytes += char(hi * 16 + lo);
        i += 2;
    }
    // Stateless makes a sequence cut off at the end an error instead of holding it for a later
    // call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString out = decoder(bytes);
    if (decoder.hasError())
        return {};
    return out;
}

bool isIPAddress(const QString &text)
{
    const QStringList parts = text.split(u'.');
    if (parts.size() != 4)
        return false;
    for (const QString &part : parts) {
        if (part.isEmpty() || part.size() > 3)
            return false;
        for (QChar c : part)
            if (c < u'0' || c > u'9')
                return false;
        if (part.toInt() > 254)
            return false;
    }
    return true;
}

} // namespace tw
