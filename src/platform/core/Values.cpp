/*
 * Reads text and QVariants as numbers, booleans and strings, with 0, false or a null string as the
 * answer where nothing can be read. The string overloads parse by hand, character by character,
 * and leave only the final conversion of a decimal to strtod. The QVariant overloads look at the
 * stored type first: strings go to the string overloads, numbers are converted directly. The int
 * versions clamp the result of the long long ones, so both follow the same parsing rules.
 */
#include "platform/core/Values.h"

#include <QDateTime>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace tw {

namespace {

bool isBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v'; }

int skipBlanks(const QString &s)
{
    int i = 0;
    while (i < s.size() && isBlank(s[i]))
        ++i;
    return i;
}

} // namespace

long long longLongValue(const QString &s)
{
    int i = skipBlanks(s);
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
        negative = s[i++] == u'-';
    long long value = 0;
    for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) {
        const int digit = s[i].unicode() - u'0';
        // The test comes before the multiplication because signed overflow is undefined. With
        // 922337203685477580 read so far, a next digit of 7 still fits and 8 saturates; for a
        // negative number that gives LLONG_MIN, which is then the exact value.
        if (value > (LLONG_MAX - digit) / 10)
            return negative ? LLONG_MIN : LLONG_MAX;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

namespace {
// Narrowing without the clamp would keep only the low bits; 3000000000 becomes 2147483647 instead.
int saturatedInt(long long v) { return int(std::clamp<long long>(v, INT_MIN, INT_MAX)); }
} // namespace

int intValue(const QString &s) { return saturatedInt(longLongValue(s)); }

namespace {

int skipDigits(const QString &s, int i)
{
    while (i < s.size() && s[i] >= u'0' && s[i] <= u'9')
        ++i;
    return i;
}

// The end of the decimal number at i: sign, digits, a point and digits, an
// exponent with digits; i itself when there is none. No hexadecimal, no
// "inf" or "nan", which strtod would also accept.
int decimalEnd(const QString &s, int i)
{
    const int start = i;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
        ++i;
    const int intStart = i;
    i = skipDigits(s, i);
    bool digits = i > intStart;
    if (i < s.size() && s[i] == u'.') {
        const int fracStart = i + 1;
        const int fracEnd = skipDigits(s, fracStart);
        // A point needs a digit on at least one side: "5." and ".5" are numbers, "." is not.
        if (digits || fracEnd > fracStart) {
            digits = true;
            i = fracEnd;
        }
    }
    if (!digits)
        return start;
    if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
        int e = i + 1;
        if (e < s.size() && (s[e] == u'+' || s[e] == u'-'))
            ++e;
        const int expEnd = skipDigits(s, e);
        // An exponent without digits is left out of the number: in "2e+" the end stays after the
        // 2.
        if (expEnd > e)
            i = expEnd;
    }
    return i;
}

} // namespace

double doubleValue(const QString &s)
{
    const int start = skipBlanks(s);
    const QByteArray bytes = s.mid(start, decimalEnd(s, start) - start).toLatin1();
    if (bytes.isEmpty())
        return 0.0;
    // strtod takes its decimal point from the current locale, and under one that uses a comma
    // "1.5" would read as 1. uselocale changes this thread only, so other threads keep their
    // locale, and the previous one must be put back before returning.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    const locale_t previous = uselocale(cLocale);
    const double value = std::strtod(bytes.constData(), nullptr);
    uselocale(previous);
    return value;
}

bool boolValue(const QString &s)
{
    int i = skipBlanks(s);
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
        ++i;
    // The first character after the zeros decides: "007" is true, while "0.5" stops at the point
    // and is false.
    while (i < s.size() && s[i] == u'0')
        ++i;
    if (i >= s.size())
        return false;
    const QChar c = s[i];
    return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
}

bool isBoolean(const QVariant &v) { return v.typeId() == QMetaType::Bool; }

// Bool is not in the list, so a boolean does not count as an integer; isNumber adds it back.
bool isInteger(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isReal(const QVariant &v) { return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float; }
bool isNumber(const QVariant &v) { return isBoolean(v) || isInteger(v) || isReal(v); }
bool isString(const QVariant &v) { return v.typeId() == QMetaType::QString; }
bool isDictionary(const QVariant &v) { return v.typeId() == QMetaType::QVariantMap; }
// QVariant gives a QStringList a type id of its own, so it has to be named beside the general
// list.
bool isArray(const QVariant &v) { return v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList; }

long long longLongValue(const QVariant &v)
{
    if (isString(v))
        return longLongValue(v.toString());
    if (isReal(v)) {
        const double d = v.toDouble();
        // Only NaN differs from itself; casting it to an integer would be undefined.
        if (d != d)
            return 0;
        // A cast from beyond the long long range is undefined too. The cut at 9.2e18 lies a little
        // inside the limit of about 9.223e18, so 9.21e18 already reads as LLONG_MAX.
        if (d >= 9.2e18)
            return LLONG_MAX;
        if (d <= -9.2e18)
            return LLONG_MIN;
        return (long long)d;
    }
    if (isNumber(v))
        return v.toLongLong();
    return 0;
}

int intValue(const QVariant &v) { return saturatedInt(longLongValue(v)); }

double doubleValue(const QVariant &v)
{
    if (isString(v))
        return doubleValue(v.toString());
    if (isNumber(v))
        return v.toDouble();
    return 0.0;
}

bool boolValue(const QVariant &v)
{
    if (isString(v))
        return boolValue(v.toString());
    // Compared as a double, because 0.5 would become 0, and so false, as an integer. The text
    // "0.5" is false all the same.
    if (isReal(v))
        return v.toDouble() != 0.0;
    if (isNumber(v))
        return v.toLongLong() != 0;
    return false;
}

QString stringValue(const QVariant &v)
{
    if (isString(v))
        return v.toString();
    // Handled before the other numbers, since QVariant would write a boolean as "true" or "false".
    if (isBoolean(v))
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (isNumber(v))
        return v.toString();
    return QString();
}

} // namespace tw
