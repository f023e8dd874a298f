#pragma once
// The text decoders of mail: base64 with the standard and the mailbox-name
// alphabets, modified UTF-7 mailbox names (RFC 3501), RFC 2047 encoded words
// in header values, RFC 2231 parameter values, and quoted-printable bodies.
//
// Malformed input never loses the text around it: a QP escape that is not
// two hex digits, an encoded word that is incomplete, names an unknown
// charset or holds bytes invalid in it, all stay as they were written.
// Decoding goes by length, so a decoded NUL byte ends nothing.
#include "mail/TextEncoding.h"

#include <QByteArray>
#include <QString>
#include <cstddef>

namespace tw {

// The base64 core: decodes count characters into out (which must hold
// base64DecodedLength(count) bytes); characters outside the alphabet are
// skipped and "=" ends the input. Returns the number of whole bytes decoded.
size_t base64DecodeWithAlphabet(const char *in, size_t count, unsigned char *out, const char *alphabet);
// The buffer a decode of count characters needs: ceil(count * 6 / 8); 0 when it does not fit 32 bits.
uint32_t base64DecodedLength(size_t count);
size_t base64DecodeStandard(const char *in, size_t count, unsigned char *out);
size_t base64DecodeModified(const char *in, size_t count, unsigned char *out);

class IMAPUtils {
public:
    // CR and LF (and anything outside the alphabet) are skipped.
    static QByteArray decodeBase64(QByteArrayView text);
    // A null string for a null input; "&-" is "&"; an odd trailing byte of a run is dropped.
    static QString decodeModifiedUTF7(const QString &text);
    // RFC 2047: white space between two adjacent encoded words is dropped.
    static QString decodeHeaderString(const QString &text);
    // RFC 2231 extended value "charset'language'%XX..." (a value without
    // the two quotes is returned as it stands).
    static QString decodeRFC2231Value(const QString &value);
    // Quoted-printable bytes to bytes: "=XX" escapes, soft line breaks.
    static QByteArray decodeQuotedPrintableBytes(QByteArrayView text);
    // The same, read as text in the encoding; null when the bytes are not valid in it.
    static QString decodeQuotedPrintable(QByteArrayView text, const TextEncoding &encoding);
};

// Incremental decoders for bodies that arrive in pieces (attachments):
// each feed() returns the bytes it could complete, finish() the rest.
class Base64Stream {
public:
    QByteArray feed(QByteArrayView piece);
    QByteArray finish();
    // Whether the text fed so far ends with a whole group of four
    // characters, or with its padding ("="): not cut inside a group.
    bool endsWhole() const { return m_ended || m_pending.isEmpty(); }

private:
    QByteArray m_pending; // fewer than four alphabet characters
    bool m_ended = false;
};

class QuotedPrintableStream {
public:
    QByteArray feed(QByteArrayView piece);
    QByteArray finish();

private:
    QByteArray m_pending; // a tail that may be the start of an escape
};

} // namespace tw
