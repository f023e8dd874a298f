/*
 * Encodes byte by byte over the UTF-8 form, so "é" becomes "%C3%A9".
 */
#include "platform/net/PercentEncoding.h"

namespace tw {

namespace {

bool isUnreserved(uchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
        c == '~';
}

} // namespace

// Qt's own encoder always encodes "%", which some of the callers keep.
QString percentEncoded(const QString &text, const QByteArray &kept, const QByteArray &alsoEncoded)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = text.toUtf8();
    QByteArray out;
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const auto c = uchar(ch);
        // kept wins over alsoEncoded when both name a character. NUL and bytes from 128 up are
        // encoded even if kept names them, so no multi-byte character is left half encoded.
        if ((isUnreserved(c) && !alsoEncoded.contains(ch)) || (c && c < 128 && kept.contains(ch))) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return QString::fromLatin1(out);
}

} // namespace tw
