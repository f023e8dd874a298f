#pragma once
// Helpers shared by the feed client: control-character filtering, numbers
// with infinities, the four strengths of percent-encoding, key=value reply
// parsing and dotted version comparison. Every character set is spelled out
// here, so the written XML and query URLs are the same on every machine.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

namespace tw {

class GDataUtilities {
public:
    // Removes C0 controls but TAB, LF and CR, DEL, and C1 controls but NEL
    // (U+0085): the characters XML 1.0 cannot carry or that no feed text
    // means. Format characters (soft hyphen, BOM, bidi marks) are text and stay.
    static QString stringWithControlsFilteredForString(const QString &s);
    static bool isFilteredControl(char16_t c);

    // Decimal only (no inf, nan or hex floats), after leading blanks; 0 when
    // the text starts with no number.
    static double doubleValue(const QString &s);
    // nil for empty; "INF"/"-INF" (any case) give infinities when the decimal
    // reading is zero.
    static std::optional<double> doubleNumberOrInfForString(const QString &s);

    // (1) the characters not legal in a URL: all but ALPHA DIGIT -._~ and !*'();:@&=+$,/?%#[]
    static QString stringByURLEncodingString(const QString &s);
    // (2) all but ALPHA DIGIT -._~
    static QString stringByURLEncodingForURI(const QString &s);
    // (3) as (2), with a blank written as "+"
    static QString stringByURLEncodingStringParameter(const QString &s);
    // (4) byte-wise: bytes below 32, "%" and above 126 as %XX
    static QString stringByPercentEncodingUTF8ForString(const QString &s);

    // "key=value" lines; lines without "=" or with an empty value are skipped.
    static std::optional<QMap<QString, QString>> dictionaryWithResponseString(const QString &s);
    static std::optional<QMap<QString, QString>> dictionaryWithResponseData(const QByteArray &data);

    // Up to four dot-separated integers, missing parts 0: -1, 0 or 1.
    static int compareVersion(const QString &a, const QString &b);

    static QString MIMETypeForFileAtPath(const QString &path, const QString &defaultMIMEType);

    // Members whose value (by the getter) equals the given one, in order.
    template <class List, class Value, class Get> static List objectsFromArray(const List &list, const Value &value, Get get)
    {
        List result;
        for (const auto &item : list)
            if (equalOrBothNil(get(item), value))
                result.append(item);
        return result;
    }
    template <class List, class Value, class Get>
    static typename List::value_type firstObjectFromArray(const List &list, const Value &value, Get get)
    {
        for (const auto &item : list)
            if (equalOrBothNil(get(item), value))
                return item;
        return {};
    }

    static bool equalOrBothNil(const QString &a, const QString &b) { return a.isNull() == b.isNull() && a == b; }
    template <class T> static bool equalOrBothNil(const T &a, const T &b) { return a == b; }
};

} // namespace tw
