/*
 * Converts between RFC 3339 text, QDateTime and calendar components that are kept with an offset,
 * a zone and a universal-time flag. The components hold the time as written and not an instant, so
 * it can be written back with its own offset; date() works out the instant through timeZone().
 * Parsing reports no error: it stops at the first part that doesn't fit and keeps what it has. An
 * unknown offset is a state of its own, distinct from zero.
 */
#include "gdata/GDataDateTime.h"

#include <QStringView>
#include <climits>
#include <cmath>

namespace tw {

namespace {

bool isUTCZone(const QTimeZone &zone)
{
    // Compared by id because the offset is not enough: Europe/London is at zero in winter, yet
    // setFromDate() leaves its flag clear and it is written "+00:00", not "Z".
    static const QByteArray names[] = {"UTC", "Universal", "Etc/UTC", "Etc/Universal", "Etc/Zulu", "Zulu"};
    if (!zone.isValid())
        return false;
    for (const QByteArray &name : names)
        if (zone.id() == name)
            return true;
    return false;
}

// Reads items the way the original scanner did: white space is skipped
// before every item; integers saturate.
class Scanner {
public:
    explicit Scanner(const QString &text) : m_text(text) {}

    // On failure the outputs are untouched and only blanks are skipped. The digit count includes
    // leading zeros, so "0530" gives 530 with a count of 4.
    bool scanInt(int *value, int *digits = nullptr)
    {
        skipBlanks();
        int i = m_pos;
        bool negative = false;
        if (i < m_text.size() && (m_text[i] == u'+' || m_text[i] == u'-'))
            negative = m_text[i++] == u'-';
        const int digitsStart = i;
        long long v = 0;
        // The cap of 2^40 is beyond int, so an overlong number still clamps to the int limits
        // below, and ten times the cap fits a long long. The test against 128 keeps out digits of
        // other scripts, which isDigit() accepts.
        for (; i < m_text.size() && m_text[i].isDigit() && m_text[i].unicode() < 128; ++i)
            v = std::min<long long>(v * 10 + (m_text[i].unicode() - u'0'), 1LL << 40);
        if (i == digitsStart)
            return false;
        if (digits)
            *digits = i - digitsStart;
        v = negative ? -v : v;
        *value = int(std::clamp<long long>(v, INT_MIN, INT_MAX));
        m_pos = i;
        return true;
    }

    // Takes "9", "9.25" and ".5" but no exponent; a sign or a point without a digit fails.
    bool scanDouble(double *value)
    {
        skipBlanks();
        int i = m_pos;
        if (i < m_text.size() && (m_text[i] == u'+' || m_text[i] == u'-'))
            ++i;
        int digits = 0;
        while (i < m_text.size() && m_text[i] >= u'0' && m_text[i] <= u'9')
            ++i, ++digits;
        if (i < m_text.size() && m_text[i] == u'.') {
            ++i;
            while (i < m_text.size() && m_text[i] >= u'0' && m_text[i] <= u'9')
                ++i, ++digits;
        }
        if (!digits)
            return false;
        *value = m_text.mid(m_pos, i - m_pos).toDouble();
        m_pos = i;
        return true;
    }

    // Takes the longest run of characters from the set, and fails if there is none.
    bool scanCharacters(QStringView set, QString *run = nullptr)
    {
        skipBlanks();
        int i = m_pos;
        while (i < m_text.size() && set.contains(m_text[i]))
            ++i;
        if (i == m_pos)
            return false;
        if (run)
            *run = m_text.mid(m_pos, i - m_pos);
        m_pos = i;
        return true;
    }

private:
    void skipBlanks()
    {
        while (m_pos < m_text.size() && m_text[m_pos].isSpace())
            ++m_pos;
    }

    // Held by reference, so the text must outlive the scanner.
    const QString &m_text;
    int m_pos = 0;
};

} // namespace

GDataDateTime GDataDateTime::dateTimeWithRFC3339String(const QString &text)
{
    GDataDateTime value;
    value.setFromRFC3339String(text);
    return value;
}

GDataDateTime GDataDateTime::dateTimeWithDate(const QDateTime &date, const QTimeZone &zone)
{
    GDataDateTime value;
    value.setFromDate(date, zone);
    return value;
}

void GDataDateTime::setFromRFC3339String(const QString &text)
{
    Components c;
    // Negative means that no seconds were read, which becomes undefined below.
    double seconds = -1;
    QString designator;
    int offsetHours = 0, offsetMinutes = 0, offsetDigits = 0;
    Scanner s(text);
    const bool date =
        s.scanInt(&c.year) && s.scanCharacters(u"-") && s.scanInt(&c.month) && s.scanCharacters(u"-") && s.scanInt(&c.day);
    const bool time = date && s.scanCharacters(u"Tt ") && s.scanInt(&c.hour) && s.scanCharacters(u":") && s.scanInt(&c.minute) &&
        s.scanCharacters(u":");
    bool offsetColon = false;
    // With "Z" the scan for offset hours fails and ends the chain, but the designator is already
    // stored. Minutes are read only after a colon.
    if (time && s.scanDouble(&seconds) && s.scanCharacters(u"+-zZ", &designator) && s.scanInt(&offsetHours, &offsetDigits) &&
        (offsetColon = s.scanCharacters(u":")))
        s.scanInt(&offsetMinutes);
    // "+0530" (the basic form, without the colon) is hours and minutes, not 530 hours.
    const bool basicOffset = !offsetColon && offsetDigits == 4;
    if (basicOffset) {
        // Taken before the hours are divided: 530 gives 30 minutes, then 5 hours.
        offsetMinutes = offsetHours % 100;
        offsetHours /= 100;
    }
    // Fractions are dropped, so 9.75 becomes 9. The bound keeps the conversion within int.
    c.second = seconds < 0 || !std::isfinite(seconds) ? undefined : int(std::min(seconds, double(INT_MAX - 1)));

    m_components = c;
    m_timeZone = QTimeZone();
    m_isUniversalTime = false;
    if (designator.compare(u"Z", Qt::CaseInsensitive) == 0) {
        m_isUniversalTime = true;
        m_offsetSeconds = 0;
    } else if (designator.isEmpty() || (basicOffset && (offsetHours > 23 || offsetMinutes > 59))) {
        m_offsetSeconds = unknownOffset;
    } else {
        long long offset = (long long)offsetHours * 3600 + (long long)offsetMinutes * 60;
        if (designator == u"-")
            offset = -offset;
        // RFC 3339 writes "-00:00" when the local offset is not known, while "+00:00" is a real
        // zero.
        if (offset == 0 && designator == u"-")
            m_offsetSeconds = unknownOffset;
        else
            m_offsetSeconds = int(std::clamp<long long>(offset, INT_MIN, INT_MAX - 1));
    }
}

void GDataDateTime::setFromDate(const QDateTime &date, const QTimeZone &zone)
{
    // Without a valid zone the components are in local time, but the offset is recorded as
    // unknown.
    const QDateTime seen = zone.isValid() ? date.toTimeZone(zone) : date.toLocalTime();
    Components c;
    c.year = seen.date().year();
    c.month = seen.date().month();
    c.day = seen.date().day();
    c.hour = seen.time().hour();
    c.minute = seen.time().minute();
    c.second = seen.time().second();
    m_components = c;
    m_isUniversalTime = false;
    m_offsetSeconds = zone.isValid() ? zone.offsetFromUtc(date) : unknownOffset;
    if (m_offsetSeconds == 0 && isUTCZone(zone))
        m_isUniversalTime = true;
    m_timeZone = zone;
}

QString GDataDateTime::RFC3339String() const
{
    const Components &c = m_components;
    QString timeString;
    if (hasTime()) {
        QString zone;
        if (m_isUniversalTime) {
            zone = QStringLiteral("Z");
        } else if (m_offsetSeconds == unknownOffset) {
            zone = QStringLiteral("-00:00");
        } else {
            const long long seconds = std::llabs((long long)m_offsetSeconds);
            // Whole days are taken off: 90000 seconds give 25 - 24 = 1 hour. The sign is printed
            // separately, so -19800 becomes "-05:30".
            const long long hours = seconds / 3600 - (seconds / 86400) * 24;
            const long long minutes = (seconds / 60) % 60;
            zone = QString::asprintf("%s%02lld:%02lld", m_offsetSeconds < 0 ? "-" : "+", hours, minutes);
        }
        timeString = QString::asprintf("T%02ld:%02ld:%02ld", long(c.hour), long(c.minute), long(c.second)) + zone;
    }
    return QString::asprintf("%04ld-%02ld-%02ld", long(c.year), long(c.month), long(c.day)) + timeString;
}

QString GDataDateTime::description() const
{
    return QStringLiteral("GDataDateTime %1: {%2}")
        .arg(QString::asprintf("%p", static_cast<const void *>(this)), RFC3339String());
}

QDateTime GDataDateTime::date() const
{
    const Components &c = m_components;
    const QDate day(c.year, c.month, c.day);
    // Noon UTC falls on the same calendar day in zones less than twelve hours from UTC.
    if (!hasTime())
        return QDateTime(day, QTime(12, 0, 0), QTimeZone::utc());
    // If no zone is known, the components are read as UTC. QTime has no second 60, so 23:59:60 is
    // taken as 23:59:59 plus one second, midnight of the next day.
    const QTimeZone zone = timeZone();
    // A leap second (":60") is the first instant of the next minute.
    if (c.second == 60)
        return QDateTime(day, QTime(c.hour, c.minute, 59), zone.isValid() ? zone : QTimeZone::utc()).addSecs(1);
    const QTime time(c.hour, c.minute, c.second == undefined ? 0 : c.second);
    return QDateTime(day, time, zone.isValid() ? zone : QTimeZone::utc());
}

QTimeZone GDataDateTime::timeZone() const
{
    // A zone that was set comes before the bare offset, since it can also carry daylight-saving
    // rules.
    if (m_timeZone.isValid())
        return m_timeZone;
    if (m_isUniversalTime)
        return QTimeZone::utc();
    if (m_offsetSeconds != unknownOffset)
        return QTimeZone(m_offsetSeconds);
    return QTimeZone();
}

void GDataDateTime::setTimeZone(const QTimeZone &zone)
{
    // Stored before date() is called, because date() reads it through timeZone(). The components
    // stay as they are, and the offset is the one the new zone has at that time.
    m_timeZone = zone;
    m_offsetSeconds = zone.isValid() ? zone.offsetFromUtc(date()) : unknownOffset;
}

void GDataDateTime::setTimeZone(const QTimeZone &zone, int offsetSeconds)
{
    m_timeZone = zone;
    m_offsetSeconds = offsetSeconds;
}

void GDataDateTime::setHasTime(bool hasTimeNow)
{
    if (hasTimeNow == hasTime())
        return;
    // An added time starts at midnight. In both directions the offset and the flag are reset, as
    // they belonged to the previous state.
    if (hasTimeNow) {
        m_components.hour = m_components.minute = m_components.second = 0;
    } else {
        m_components.hour = m_components.minute = m_components.second = undefined;
        m_timeZone = QTimeZone();
    }
    m_offsetSeconds = unknownOffset;
    m_isUniversalTime = false;
}

bool GDataDateTime::isEqual(const GDataDateTime &other) const
{
    if (this == &other)
        return true;
    const QTimeZone a = timeZone(), b = other.timeZone();
    // Compares what is written, not the instant: 10:00Z and 12:00+02:00 are unequal, and so are a
    // named zone and a bare offset that agree in seconds, because their ids differ.
    const bool sameZone = a.isValid() == b.isValid() && (!a.isValid() || a.id() == b.id());
    return m_offsetSeconds == other.m_offsetSeconds && m_isUniversalTime == other.m_isUniversalTime && sameZone &&
        doesDateComponentsEqual(m_components, other.m_components);
}

} // namespace tw
