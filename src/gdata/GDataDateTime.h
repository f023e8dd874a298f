#pragma once
// The date-time value of every feed element that carries a time: reads and
// writes RFC 3339 text and keeps what the text said (a time of day or not;
// "Z", a numeric offset, or an unknown offset).
//
// Choices: a text without zone designator, and "-00:00", mean an unknown
// offset, written back as "-00:00". The instant of such a value is read as
// UTC (RFC 3339 section 4.3), not in the machine's own zone. Zones compare by
// value (their id), with a zone derived from the offset when none is stored,
// so a copy equals its original.
#include <QDateTime>
#include <QString>
#include <QTimeZone>

namespace tw {

class GDataDateTime {
public:
    static constexpr int undefined = 2147483647;
    static constexpr int unknownOffset = 2147483647;

    struct Components {
        int era = undefined, year = undefined, month = undefined, day = undefined;
        int hour = undefined, minute = undefined, second = undefined;
        int week = undefined, weekday = undefined, weekdayOrdinal = undefined;
        bool operator==(const Components &) const = default;
    };

    GDataDateTime() = default;
    static GDataDateTime dateTimeWithRFC3339String(const QString &text);
    // That instant seen in the zone (an invalid zone: the machine's zone, offset unknown).
    static GDataDateTime dateTimeWithDate(const QDateTime &date, const QTimeZone &zone);

    void setFromRFC3339String(const QString &text);
    void setFromDate(const QDateTime &date, const QTimeZone &zone);

    QString RFC3339String() const;
    QString stringValue() const { return RFC3339String(); }
    QString description() const;

    QDateTime date() const; // date-only: noon UTC of that day
    // The stored zone; else UTC for a universal value, the fixed zone of a
    // known offset, or an invalid zone.
    QTimeZone timeZone() const;
    void setTimeZone(const QTimeZone &zone);
    void setTimeZone(const QTimeZone &zone, int offsetSeconds);

    bool hasTime() const { return m_components.hour != undefined && m_components.minute != undefined; }
    void setHasTime(bool hasTime);

    int offsetSeconds() const { return m_offsetSeconds; }
    void setOffsetSeconds(int offset) { m_offsetSeconds = offset; }
    bool isUniversalTime() const { return m_isUniversalTime; }
    void setIsUniversalTime(bool universal) { m_isUniversalTime = universal; }
    const Components &dateComponents() const { return m_components; }
    void setDateComponents(const Components &components) { m_components = components; }

    bool isEqual(const GDataDateTime &other) const;
    bool operator==(const GDataDateTime &other) const { return isEqual(other); }
    // Era, year, month, day, hour, minute, second, week, weekday and weekday
    // ordinal alike (an undefined component equals an undefined one).
    static bool doesDateComponentsEqual(const Components &a, const Components &b) { return a == b; }

private:
    Components m_components;
    QTimeZone m_timeZone; // invalid: none stored
    int m_offsetSeconds = unknownOffset;
    bool m_isUniversalTime = false;
};

} // namespace tw
