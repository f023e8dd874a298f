#pragma once
// A text encoding of mail: one of the numbered encodings the mail screens
// choose between, or any other charset that ICU knows by its IANA name.
// Decoding is strict: bytes that are not valid in the encoding give a null
// string, never replacement characters, so that callers can fall back.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVariant>

namespace tw {

// The numbers the mail screens and records exchange (our own enum; other
// charsets travel by name).
enum class StringEncoding : int {
    ASCII = 1,
    EUC_JP = 3,
    UTF8 = 4,
    ShiftJIS = 8,
    Unicode = 10, // UTF-16 with a byte-order mark
    ISO2022JP = 21,
};

class TextEncoding {
public:
    TextEncoding() = default; // invalid
    TextEncoding(StringEncoding e);
    // The encoding of an IANA charset name (case-insensitive, as ICU's alias
    // table has it); invalid when ICU has no converter by that name.
    static TextEncoding fromIANAName(QByteArrayView name);
    // The form kept in records: the number for the numbered encodings, else the name.
    static TextEncoding fromVariant(const QVariant &v);
    QVariant toVariant() const;

    bool isValid() const { return !m_converter.isEmpty(); }
    int number() const { return m_number; } // 0 when not one of the numbered
    const QByteArray &converterName() const { return m_converter; }

    // Strict conversions; null string / empty optional on any invalid byte.
    QString decode(QByteArrayView bytes) const;
    bool operator==(const TextEncoding &o) const { return m_converter == o.m_converter; }

private:
    QByteArray m_converter; // ICU converter name
    int m_number = 0;
};

// Bytes whose charset is unknown or wrong (raw 8-bit header lines, a text
// part that does not decode in its declared charset) as text: UTF-8, else
// ISO-2022-JP, else Shift_JIS (Windows code page 932) or EUC-JP when the
// bytes read as Japanese there, else one character a byte (which never
// fails). No C1 control character comes out: see withoutC1Controls.
QString decodeHeaderBytes(QByteArrayView bytes);

// The text with each C1 control character (U+0080 to U+009F) replaced by
// the character Windows code page 1252 gives its byte (what mail programs
// meant by it: quotes, dashes, the euro sign), or U+FFFD where that code
// page has none, so that no control character reaches a page.
QString withoutC1Controls(QString text);

} // namespace tw
