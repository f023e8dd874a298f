#pragma once
// Foundation's reading rules over Qt values: an absent key reads as 0, NO,
// 0.0 or nil; numbers and strings answer intValue / floatValue / boolValue the
// way the phone platform reads them.
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace tw {

// Leading blanks, an optional sign, digits up to the first non-digit; 0 when
// none. Saturates at the int range.
int intValue(const QString &s);
long long longLongValue(const QString &s);
// Leading blanks, then the longest prefix that reads as a decimal number
// (sign, digits, point, exponent); no hexadecimal, "inf" or "nan".
double doubleValue(const QString &s);
// YES for a leading "Y", "y", "T", "t" or a digit 1-9 (after blanks, signs and zeros).
bool boolValue(const QString &s);

// Numbers beyond the int range saturate, as strings do.
int intValue(const QVariant &v);
long long longLongValue(const QVariant &v);
double doubleValue(const QVariant &v);
inline float floatValue(const QVariant &v) { return float(doubleValue(v)); }
bool boolValue(const QVariant &v);
// nil for absent or non-string values, except numbers which read as their text.
QString stringValue(const QVariant &v);

// Dictionary reads; an absent key behaves like a message to nil.
inline int intForKey(const QVariantMap &m, const QString &k) { return intValue(m.value(k)); }
inline double doubleForKey(const QVariantMap &m, const QString &k) { return doubleValue(m.value(k)); }
inline float floatForKey(const QVariantMap &m, const QString &k) { return floatValue(m.value(k)); }
inline bool boolForKey(const QVariantMap &m, const QString &k) { return boolValue(m.value(k)); }
inline QString stringForKey(const QVariantMap &m, const QString &k) { return stringValue(m.value(k)); }
inline QVariantMap mapForKey(const QVariantMap &m, const QString &k) { return m.value(k).toMap(); }
inline QVariantList listForKey(const QVariantMap &m, const QString &k) { return m.value(k).toList(); }

bool isNumber(const QVariant &v); // integer, real or boolean
bool isBoolean(const QVariant &v);
bool isInteger(const QVariant &v);
bool isReal(const QVariant &v);
bool isString(const QVariant &v);
bool isDictionary(const QVariant &v);
bool isArray(const QVariant &v);

} // namespace tw
