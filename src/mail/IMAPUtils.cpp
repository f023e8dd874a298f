/*
 * Turns the encoded text of mail into bytes and strings. One base64 loop serves both alphabets,
 * and one quoted-printable scanner serves whole texts as well as streams, with `final` telling it
 * whether more bytes may follow. An encoded word of a header is split into charset, letter and
 * payload, and its payload goes through those same decoders before the charset makes text of it.
 * The two stream classes keep in m_pending what they cannot decode yet, so the pieces must be fed
 * in order and finish() called after the last one.
 */
#include "mail/IMAPUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace tw {

namespace {

const char kStandard[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const char kModified[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+,";

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

QByteArray decodeWith(QByteArrayView text, const char *alphabet)
{
    // The core may write into the byte after the last whole one, so the buffer is sized for that
    // and then cut to the count returned: "TW" gets 3 bytes and keeps 1.
    QByteArray out(qsizetype(base64DecodedLength(size_t(text.size()))) + 1, '\0');
    out.resize(qsizetype(
        base64DecodeWithAlphabet(text.data(), size_t(text.size()), reinterpret_cast<unsigned char *>(out.data()), alphabet)));
    return out;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Decodes quoted-printable from in into out. Without `final`, stops before
// a tail whose meaning depends on bytes not yet seen and returns how much
// was consumed; with it, consumes everything.
qsizetype decodeQP(QByteArrayView in, QByteArray &out, bool final)
{
    const qsizetype n = in.size();
    qsizetype i = 0;
    while (i < n) {
        const char c = in[i];
        if (c == '=') {
            qsizetype j = i + 1;
            while (j < n && isBlank(in[j]))
                ++j; // transport padding before a soft break
            // Line breaks are tried before hex digits. The other way round, "= " and a line feed
            // would fail as an escape and the "=" would stay in the text.
            if (j < n && in[j] == '\n') {
                i = j + 1;
                continue;
            }
            if (j + 1 < n && in[j] == '\r' && in[j + 1] == '\n') {
                i = j + 2;
                continue;
            }
            if (j >= n && final) {
                i = n; // a last "=" is a soft break before the end
                continue;
            }
            // More input may still turn this into a soft break, so the "=" is left unconsumed for
            // the next call.
            if (!final && (j >= n || (in[j] == '\r' && j + 1 >= n)))
                return i;
            if (i + 2 < n || (i + 2 == n && final)) {
                // "=41" gives 4 and 1, so 4 * 16 + 1 = 65, the letter A. A digit missing at the
                // end counts as -1, which sends the "=" to the literal case below.
                const int hi = i + 1 < n ? hexValue(in[i + 1]) : -1;
                const int lo = i + 2 < n ? hexValue(in[i + 2]) : -1;
                if (hi >= 0 && lo >= 0) {
                    out.append(char(hi * 16 + lo));
                    i += 3;
                    continue;
                }
            } else if (!final) {
                return i;
            }
            out.append('='); // not an escape: kept as written
            ++i;
            continue;
        }
        if (isBlank(c)) {
            qsizetype j = i;
            while (j < n && isBlank(in[j]))
                ++j;
            // Blanks at the end of a piece may turn out to be trailing ones, or may stand before
            // more text. They wait until the next byte decides, and so do blanks before a CR whose
            // LF has not arrived.
            if (j >= n && !final)
                return i;
            const bool lineEnd = j >= n || in[j] == '\n' || (in[j] == '\r' && j + 1 < n && in[j + 1] == '\n');
            if (!final && in[j] == '\r' && j + 1 >= n)
                return i;
            if (!lineEnd)
                out.append(in.sliced(i, j - i));
            i = j; // trailing white space of a line is not part of the text
            continue;
        }
        out.append(c);
        ++i;
    }
    return i;
}

struct EncodedWord {
    qsizetype end = -1; // index after "?=", or -1 when no encoded word starts here
    QString text; // null when the word cannot be decoded
};

// An RFC 2047 word starting at "=?" at `at`.
EncodedWord readEncodedWord(const QString &s, qsizetype at)
{
    EncodedWord w;
    // For "=?utf-8?B?SGk=?=" at 0, q1 is 7, the letter is at 8, the payload starts at 10, close is
    // 14 and end is 16; the result is "Hi".
    const qsizetype q1 = s.indexOf(u'?', at + 2);
    if (q1 < 0 || q1 + 2 >= s.size() || s[q1 + 2] != u'?')
        return w;
    // The search starts after the third "?". From that "?" itself, a Q payload such as "=41" would
    // seem to close the word at once.
    const qsizetype close = s.indexOf(u"?="_qs, q1 + 3);
    if (close < 0)
        return w;
    const QString charset = s.mid(at + 2, q1 - at - 2);
    const QString encoded = s.mid(q1 + 3, close - q1 - 3);
    if (charset.isEmpty() || charset.contains(u' ') || encoded.contains(u'\n') || encoded.contains(u'\r'))
        return w;
    w.end = close + 2;
    // A language may follow the charset after a star: "utf-8*en" is looked up as "utf-8".
    const TextEncoding enc = TextEncoding::fromIANAName(charset.section(u'*', 0, 0).toLatin1());
    if (!enc.isValid())
        return w;
    const QByteArray raw = encoded.toLatin1();
    const QChar letter = s[q1 + 1].toUpper();
    if (letter == u'B') {
        w.text = enc.decode(IMAPUtils::decodeBase64(raw));
    } else if (letter == u'Q') {
        QByteArray q = raw;
        q.replace('_', ' ');
        w.text = enc.decode(IMAPUtils::decodeQuotedPrintableBytes(q));
    }
    return w;
}

} // namespace

uint32_t base64DecodedLength(size_t count)
{
    // Rounding up leaves room for a started byte: 4 characters need 3 bytes, and 6 need 4.5, so 5.
    const double n = std::ceil(double(count) * 6.0 * 0.125);
    return n > double(std::numeric_limits<uint32_t>::max()) ? 0 : uint32_t(n);
}

size_t base64DecodeWithAlphabet(const char *in, size_t count, unsigned char *out, const char *alphabet)
{
    if (!out)
        return 0;
    signed char value[256];
    std::fill(std::begin(value), std::end(value), -1);
    for (int k = 0; k < 64; ++k)
        value[static_cast<unsigned char>(alphabet[k])] = static_cast<signed char>(k);
    // n counts finished bytes and phase is the place in the group of four. "TWFu" has the values
    // 19, 22, 5 and 46: 76 | 1 = 77, 96 | 1 = 97 and 64 | 46 = 110, which is "Man". A skipped
    // character leaves phase alone, so line breaks may fall inside a group.
    size_t n = 0;
    int phase = 0;
    for (size_t i = 0; i < count; ++i) {
        const unsigned char c = static_cast<unsigned char>(in[i]);
        if (c == '=')
            break;
        const int v = value[c];
        if (v < 0)
            continue;
        switch (phase) {
        case 0:
            out[n] = static_cast<unsigned char>(v << 2);
            break;
        case 1:
            out[n++] |= static_cast<unsigned char>(v >> 4);
            out[n] = static_cast<unsigned char>(v << 4);
            break;
        case 2:
            out[n++] |= static_cast<unsigned char>(v >> 2);
            out[n] = static_cast<unsigned char>(v << 6);
            break;
        case 3:
            out[n++] |= static_cast<unsigned char>(v);
            break;
        }
        phase = (phase + 1) % 4;
    }
    return n;
}

size_t base64DecodeStandard(const char *in, size_t count, unsigned char *out)
{
    return base64DecodeWithAlphabet(in, count, out, kStandard);
}

size_t base64DecodeModified(const char *in, size_t count, unsigned char *out)
{
    return base64DecodeWithAlphabet(in, count, out, kModified);
}

QByteArray IMAPUtils::decodeBase64(QByteArrayView text) { return decodeWith(text, kStandard); }

QString IMAPUtils::decodeModifiedUTF7(const QString &text)
{
    if (text.isNull())
        return {};
    // Starts empty but not null, so that an empty name stays distinct from a null one.
    QString result = QStringLiteral("");
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype amp = text.indexOf(u'&', i);
        if (amp < 0) {
            result += QStringView(text).mid(i);
            break;
        }
        result += QStringView(text).mid(i, amp - i);
        qsizetype dash = text.indexOf(u'-', amp + 1);
        // A run without its "-" reaches to the end of the text, and i then passes the end and
        // stops the loop.
        if (dash < 0)
            dash = text.size();
        const QByteArray run = QStringView(text).mid(amp + 1, dash - amp - 1).toUtf8();
        if (run.isEmpty()) {
            result += u'&';
        } else {
            const QByteArray bytes = decodeWith(run, kModified);
            // The bytes are UTF-16 units, high byte first: "&AOk-" decodes to 0x00 0xE9, which is
            // U+00E9. A character outside the 16-bit range arrives as two units and is appended as
            // such.
            for (qsizetype k = 0; k + 1 < bytes.size(); k += 2)
                result += QChar(char16_t((uchar(bytes[k]) << 8) | uchar(bytes[k + 1])));
        }
        i = dash + 1;
    }
    return result;
}

QString IMAPUtils::decodeHeaderString(const QString &text)
{
    if (text.isEmpty())
        return text;
    QString result;
    qsizetype i = 0;
    bool afterWord = false; // the last thing appended was a decoded word
    while (i < text.size()) {
        const qsizetype start = text.indexOf(u"=?"_qs, i);
        if (start < 0) {
            result += QStringView(text).mid(i);
            break;
        }
        const QStringView between = QStringView(text).mid(i, start - i);
        const EncodedWord w = readEncodedWord(text, start);
        if (w.end < 0) {
            // Only the "=?" is passed over, so a proper word that begins later in the same text is
            // still found.
            result += QStringView(text).mid(i, start + 2 - i);
            i = start + 2;
            afterWord = false;
            continue;
        }
        // The gap goes only when the words on both sides were decoded. Beside a word that stays as
        // written, its white space stays too.
        if (!(afterWord && !w.text.isNull() && between.trimmed().isEmpty()))
            result += between;
        if (w.text.isNull())
            result += QStringView(text).mid(start, w.end - start);
        else
            result += w.text;
        afterWord = !w.text.isNull();
        i = w.end;
    }
    return result;
}

QString IMAPUtils::decodeRFC2231Value(const QString &value)
{
    const qsizetype q1 = value.indexOf(u'\'');
    const qsizetype q2 = q1 < 0 ? -1 : value.indexOf(u'\'', q1 + 1);
    if (q2 < 0)
        return value;
    // For "utf-8''na%C3%AFve" the charset is "utf-8", the language between the quotes is empty and
    // the bytes after them read "naïve". An unknown charset is read as UTF-8.
    const TextEncoding enc = TextEncoding::fromIANAName(value.left(q1).toLatin1());
    const QByteArray bytes = QByteArray::fromPercentEncoding(value.mid(q2 + 1).toLatin1());
    const QString decoded = enc.isValid() ? enc.decode(bytes) : TextEncoding(StringEncoding::UTF8).decode(bytes);
    return decoded.isNull() ? value : decoded;
}

QByteArray IMAPUtils::decodeQuotedPrintableBytes(QByteArrayView text)
{
    QByteArray out;
    out.reserve(text.size());
    decodeQP(text, out, true);
    return out;
}

QString IMAPUtils::decodeQuotedPrintable(QByteArrayView text, const TextEncoding &encoding)
{
    // An empty body must not look like a failed decode, which is reported as a null string.
    if (text.isEmpty())
        return QStringLiteral("");
    return encoding.decode(decodeQuotedPrintableBytes(text));
}

QByteArray Base64Stream::feed(QByteArrayView piece)
{
    if (m_ended)
        return {};
    for (char c : piece) {
        if (c == '=') {
            m_ended = true;
            break;
        }
        // Only alphabet characters are stored, as a line break in m_pending would upset the count
        // of four. strchr() also finds the terminating NUL, hence the second test.
        if (std::strchr(kStandard, c) && c != '\0')
            m_pending.append(c);
    }
    // With "TWF" pending and "uTQ" fed, whole is 4: "TWFu" is decoded now and "TQ" waits.
    const qsizetype whole = m_pending.size() / 4 * 4; // four characters are three bytes
    QByteArray out = decodeWith(QByteArrayView(m_pending).first(whole), kStandard);
    m_pending.remove(0, whole);
    return out;
}

QByteArray Base64Stream::finish()
{
    // Two characters left over give one byte and three give two; a single one gives none.
    QByteArray out = decodeWith(m_pending, kStandard);
    m_pending.clear();
    return out;
}

QByteArray QuotedPrintableStream::feed(QByteArrayView piece)
{
    m_pending.append(piece);
    QByteArray out;
    // Removes just what the scanner consumed. A piece that ends in "=4" leaves those two
    // characters, and a "1" at the start of the next completes the escape.
    m_pending.remove(0, decodeQP(m_pending, out, false));
    return out;
}

QByteArray QuotedPrintableStream::finish()
{
    QByteArray out;
    decodeQP(m_pending, out, true);
    m_pending.clear();
    return out;
}

} // namespace tw
