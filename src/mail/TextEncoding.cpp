#include "mail/TextEncoding.h"

#include <QStringDecoder>

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace tw {

namespace {

struct Numbered {
    StringEncoding number;
    const char *converter;
};

// The Japanese converters are the ones mail programs actually produce
// (Windows code page 932 for Shift_JIS and its ISO-2022-JP sibling).
const Numbered kNumbered[] = {
    {StringEncoding::ASCII, "US-ASCII"},       {StringEncoding::EUC_JP, "EUC-JP"},  {StringEncoding::UTF8, "UTF-8"},
    {StringEncoding::ShiftJIS, "windows-31j"}, {StringEncoding::Unicode, "UTF-16"}, {StringEncoding::ISO2022JP, "ISO-2022-JP"},
};

struct ConverterCloser {
    void operator()(UConverter *c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter openStrict(const QByteArray &name)
{
    UErrorCode status = U_ZERO_ERROR;
    Converter c(ucnv_open(name.constData(), &status));
    if (U_FAILURE(status))
        return nullptr;
    ucnv_setToUCallBack(c.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    return U_FAILURE(status) ? nullptr : std::move(c);
}

// ICU's canonical name of an alias, or empty.
QByteArray canonical(const QByteArray &name)
{
    UErrorCode status = U_ZERO_ERROR;
    const char *c = ucnv_getCanonicalName(name.constData(), "IANA", &status);
    if (U_FAILURE(status) || !c) {
        status = U_ZERO_ERROR;
        c = ucnv_getAlias(name.constData(), 0, &status);
    }
    return U_SUCCESS(status) && c ? QByteArray(c) : QByteArray();
}

} // namespace

TextEncoding::TextEncoding(StringEncoding e)
{
    for (const auto &n : kNumbered)
        if (n.number == e) {
            m_converter = n.converter;
            m_number = int(e);
        }
}

TextEncoding TextEncoding::fromIANAName(QByteArrayView name)
{
    const QByteArray trimmed = name.trimmed().toByteArray();
    if (trimmed.isEmpty() || trimmed.size() > 64 || trimmed.contains('\0'))
        return {};
    const QByteArray c = canonical(trimmed);
    if (c.isEmpty())
        return {};
    for (const auto &n : kNumbered)
        if (canonical(n.converter) == c || (n.number == StringEncoding::ShiftJIS && canonical("Shift_JIS") == c))
            return TextEncoding(n.number);
    TextEncoding t;
    t.m_converter = trimmed;
    // Korean mail is written in the Windows superset of EUC-KR (the euro sign and more).
    if (c == canonical("EUC-KR"))
        t.m_converter = "windows-949-2000";
    if (!openStrict(t.m_converter))
        return {};
    return t;
}

TextEncoding TextEncoding::fromVariant(const QVariant &v)
{
    if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray)
        return fromIANAName(v.toByteArray());
    bool ok = false;
    const int n = v.toInt(&ok);
    return ok ? TextEncoding(StringEncoding(n)) : TextEncoding();
}

QVariant TextEncoding::toVariant() const
{
    if (!isValid())
        return {};
    return m_number ? QVariant(m_number) : QVariant(QString::fromLatin1(m_converter));
}

QString TextEncoding::decode(QByteArrayView bytes) const
{
    if (!isValid())
        return {};
    if (bytes.isEmpty())
        return QStringLiteral("");
    if (m_number == int(StringEncoding::UTF8)) {
        // Qt's UTF-8 decoder is faster than ICU's and as strict with the check.
        auto toUtf16 = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString s = toUtf16(bytes);
        return toUtf16.hasError() ? QString() : s;
    }
    Converter c = openStrict(m_converter);
    if (!c)
        return {};
    std::vector<UChar> out(size_t(bytes.size()) * 2 + 16);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(c.get(), out.data(), int32_t(out.size()), bytes.data(), int32_t(bytes.size()), &status);
    if (U_FAILURE(status))
        return {};
    QString s(reinterpret_cast<const QChar *>(out.data()), n);
    return s.isNull() ? QStringLiteral("") : s;
}

namespace {

// Windows code page 1252 at 0x80..0x9F; U+FFFD where it defines nothing.
constexpr char16_t kCp1252High[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                      0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

bool isC1(char16_t c) { return c >= 0x80 && c <= 0x9F; }

// A decoding that reads as Japanese: some kana or kanji, and nothing from
// the private-use area or the C1 controls (what a Western text read in a
// Japanese code page tends to give).
bool readsAsJapanese(const QString &s)
{
    bool japanese = false;
    for (const QChar ch : s) {
        const char16_t c = ch.unicode();
        if (isC1(c) || (c >= 0xE000 && c <= 0xF8FF) || c == 0xFFFD)
            return false;
        japanese = japanese || (c >= 0x3040 && c <= 0x30FF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xFF01 && c <= 0xFF5E);
    }
    return japanese;
}

QString japaneseReading(QByteArrayView bytes)
{
    // Shift_JIS lead bytes 0x81..0x9F are what a one-byte reading turns into
    // C1 controls; without one of them the bytes are rather Western text.
    const bool hasC1Bytes = std::any_of(bytes.begin(), bytes.end(), [](char b) { return isC1(uchar(b)); });
    if (hasC1Bytes) {
        const QString s = TextEncoding(StringEncoding::ShiftJIS).decode(bytes);
        if (readsAsJapanese(s))
            return s;
    }
    const QString s = TextEncoding(StringEncoding::EUC_JP).decode(bytes);
    return readsAsJapanese(s) ? s : QString();
}

} // namespace

QString withoutC1Controls(QString text)
{
    for (QChar &ch : text)
        if (isC1(ch.unicode()))
            ch = QChar(kCp1252High[ch.unicode() - 0x80]);
    return text;
}

QString decodeHeaderBytes(QByteArrayView bytes)
{
    QString s = TextEncoding(StringEncoding::UTF8).decode(bytes);
    if (s.isNull())
        s = TextEncoding(StringEncoding::ISO2022JP).decode(bytes);
    if (s.isNull())
        s = japaneseReading(bytes);
    if (s.isNull())
        s = QString::fromLatin1(bytes.data(), bytes.size());
    return withoutC1Controls(std::move(s));
}

} // namespace tw
