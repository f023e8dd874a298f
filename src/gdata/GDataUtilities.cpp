/*
 * Small text helpers that work from fixed character sets and rules, independent of the machine's
 * locale. The encoders differ only in the characters they hand to percentEncoded to be kept.
 * Number reading finds the extent of the number itself and leaves just the conversion to the C
 * library.
 */
#include "gdata/GDataUtilities.h"

#include "platform/core/Values.h"
#include "platform/net/PercentEncoding.h"

#include <QStringList>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace tw {

bool GDataUtilities::isFilteredControl(char16_t c)
{
    if (c < 0x20)
        return c != u'\t' && c != u'\n' && c != u'\r';
    return c >= 0x7F && c <= 0x9F && c != 0x85;
}

QString GDataUtilities::stringWithControlsFilteredForString(const QString &s)
{
    if (s.isNull())
        return s;
    qsizetype i = 0;
    while (i < s.size() && !isFilteredControl(s[i].unicode()))
        ++i;
    // Text without such characters is returned as it is, with no copy built character by
    // character.
    if (i == s.size())
        return s;
    QString result = s.left(i);
    for (; i < s.size(); ++i)
        if (!isFilteredControl(s[i].unicode()))
            result += s[i];
    return result;
}

double GDataUtilities::doubleValue(const QString &s)
{
    const QByteArray bytes = s.toLatin1();
    int i = 0;
    while (i < bytes.size() && (bytes[i] == ' ' || (bytes[i] >= '\t' && bytes[i] <= '\r')))
        ++i;
    // The scan cuts out the longest decimal prefix, so the C library never sees its own extras: "
    // -1.5e3kg" yields "-1.5e3", read as -1500, and "0x1F" stops after "0".
    const int start = i;
    if (i < bytes.size() && (bytes[i] == '+' || bytes[i] == '-'))
        ++i;
    int digits = 0;
    while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9')
        ++i, ++digits;
    if (i < bytes.size() && bytes[i] == '.') {
        ++i;
        while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9')
            ++i, ++digits;
    }
    // Digits may stand on either side of the point, but one is needed: ".5" is a number, "." and
    // "-" are not.
    if (digits == 0)
        return 0.0;
    if (i < bytes.size() && (bytes[i] == 'e' || bytes[i] == 'E')) {
        // The exponent counts only when a digit follows, so "2e+" is read as 2.
        int j = i + 1;
        if (j < bytes.size() && (bytes[j] == '+' || bytes[j] == '-'))
            ++j;
        if (j < bytes.size() && bytes[j] >= '0' && bytes[j] <= '9') {
            while (j < bytes.size() && bytes[j] >= '0' && bytes[j] <= '9')
                ++j;
            i = j;
        }
    }
    // Made once and kept for the life of the process; it fixes "." as the decimal point whatever
    // locale is set.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    const QByteArray number = bytes.mid(start, i - start);
    return strtod_l(number.constData(), nullptr, cLocale);
}

std::optional<double> GDataUtilities::doubleNumberOrInfForString(const QString &s)
{
    if (s.isEmpty())
        return std::nullopt;
    const double value = doubleValue(s);
    // The infinity words contain no digits and so read as 0, which is why only zeros are compared.
    // The whole text must match: " INF" stays 0, as does other text without a number.
    if (value == 0.0) {
        if (s.compare(QLatin1String("INF"), Qt::CaseInsensitive) == 0)
            return HUGE_VAL;
        if (s.compare(QLatin1String("-INF"), Qt::CaseInsensitive) == 0)
            return -HUGE_VAL;
    }
    return value;
}

QString GDataUtilities::stringByURLEncodingString(const QString &s) { return percentEncoded(s, "!*'();:@&=+$,/?%#[]"); }

QString GDataUtilities::stringByURLEncodingForURI(const QString &s) { return percentEncoded(s); }

// "a b+c" becomes "a+b%2Bc": the blank is kept by the encoder and replaced afterwards.
QString GDataUtilities::stringByURLEncodingStringParameter(const QString &s)
{
    // A "+" in the text is encoded, so every "+" left stands for a blank.
    return percentEncoded(s, " ").replace(u' ', u'+');
}

QString GDataUtilities::stringByPercentEncodingUTF8ForString(const QString &s)
{
    // A null string stays null instead of turning into an empty one.
    if (s.isNull())
        return s;
    static const QByteArray printableButPercent = [] {
        QByteArray kept;
        for (char c = 32; c < 127; ++c)
            if (c != '%')
                kept += c;
        return kept;
    }();
    return percentEncoded(s, printableButPercent);
}

std::optional<QMap<QString, QString>> GDataUtilities::dictionaryWithResponseString(const QString &s)
{
    if (s.isNull())
        return std::nullopt;
    QMap<QString, QString> result;
    for (const QString &line : s.split(u'\n')) {
        // The first "=" splits the line, so "a=b=c" gives key "a" with value "b=c". A key that
        // occurs again replaces the earlier value.
        const int equals = line.indexOf(u'=');
        if (equals < 0 || equals + 1 >= line.size())
            continue;
        result.insert(line.left(equals), line.mid(equals + 1));
    }
    return result;
}

std::optional<QMap<QString, QString>> GDataUtilities::dictionaryWithResponseData(const QByteArray &data)
{
    return dictionaryWithResponseString(QString::fromUtf8(data));
}

int GDataUtilities::compareVersion(const QString &a, const QString &b)
{
    const QStringList partsA = a.split(u'.');
    const QStringList partsB = b.split(u'.');
    for (int i = 0; i < 4; ++i) {
        const int x = i < partsA.size() ? intValue(partsA[i]) : 0;
        const int y = i < partsB.size() ? intValue(partsB[i]) : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

QString GDataUtilities::MIMETypeForFileAtPath(const QString &, const QString &defaultMIMEType) { return defaultMIMEType; }

} // namespace tw
