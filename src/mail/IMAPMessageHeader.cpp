/*
 * Turns the header block of a mail into its addresses, subject and date. Bytes enter through
 * fromHeaderBytes, which decodes them line by line and hands the text to fromResponseString. That
 * looks each field up by name, then passes the raw value to the address splitter, the word decoder
 * or the date parser. Addresses are split before their encoded words are decoded, so a comma that
 * comes out of an encoded name cannot cut an address in two. The functions share no state, and
 * each lookup unfolds the header anew.
 */
#include "mail/IMAPMessageHeader.h"

#include "mail/IMAPUtils.h"
#include "mail/TextEncoding.h"

#include <QTimeZone>

namespace tw {

namespace {

// The unfolded field lines of a header block: CRLF before white space is
// removed and the white space kept (RFC 5322 unfolding).
QStringList unfoldedLines(const QString &header)
{
    QStringList lines;
    for (QStringView line : QStringView(header).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        // Blank lines ahead of the first kept line are skipped, so a block that starts with an
        // empty line is still read.
        if (line.isEmpty()) {
            if (!lines.isEmpty())
                break; // the blank line ends the header
            continue;
        }
        // line[0] exists because empty lines were dealt with above. "Subject: a" followed by " b"
        // becomes "Subject: a b"; an indented line with nothing before it stands as a line of its
        // own.
        if ((line[0] == u' ' || line[0] == u'\t') && !lines.isEmpty())
            lines.last() += line;
        else
            lines << line.toString();
    }
    return lines;
}

// Removes (comments), nested ones included, outside quoted strings.
QString withoutComments(const QString &s)
{
    QString out;
    int depth = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        // A backslash and the character after it are stepped over as one, so \( opens no comment
        // and \" ends no quoted string. Outside comments the pair is kept with its backslash.
        if (c == u'\\' && i + 1 < s.size()) {
            if (!depth)
                out += s.mid(i, 2);
            ++i;
        } else if (quoted) {
            out += c;
            quoted = c != u'"';
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')' && depth) {
            --depth;
            // The space keeps neighbours apart: "5(x)Feb" becomes "5 Feb", which parseDate can
            // still split into tokens.
            if (!depth)
                out += u' ';
        } else if (!depth) {
            out += c;
            quoted = c == u'"';
        }
    }
    return out;
}

int monthNumber(QStringView m)
{
    // The result is 1 to 12, or 0 for no match, which parseDate rejects. The whole word is
    // compared, so "January" gives 0.
    static const char *const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    for (int i = 0; i < 12; ++i)
        if (m.compare(QLatin1StringView(kMonths[i]), Qt::CaseInsensitive) == 0)
            return i + 1;
    return 0;
}

// Seconds east of UTC of a zone; false when it is no zone.
bool zoneOffset(QStringView z, int *seconds)
{
    if (z.size() == 5 && (z[0] == u'+' || z[0] == u'-')) {
        bool ok = false;
        // For "+0530" v is 530: 530 / 100 gives 5 hours and 530 % 100 gives 30 minutes, so 19800
        // seconds.
        const int v = z.mid(1).toInt(&ok);
        if (!ok || v % 100 >= 60 || v / 100 > 23)
            return false;
        *seconds = (z[0] == u'-' ? -1 : 1) * ((v / 100) * 3600 + (v % 100) * 60);
        return true;
    }
    static const struct {
        const char *name;
        int hours;
    } kZones[] = {{"UT", 0},   {"GMT", 0},  {"Z", 0},    {"EST", -5}, {"EDT", -4}, {"CST", -6},
                  {"CDT", -5}, {"MST", -7}, {"MDT", -6}, {"PST", -8}, {"PDT", -7}};
    for (const auto &zone : kZones)
        if (z.compare(QLatin1StringView(zone.name), Qt::CaseInsensitive) == 0) {
            *seconds = zone.hours * 3600;
            return true;
        }
    // Obsolete military zones carry no reliable offset (RFC 5322 4.3): UTC.
    if (z.size() == 1 && z[0].isLetter()) {
        *seconds = 0;
        return true;
    }
    return false;
}

} // namespace

QDateTime IMAPMessageHeader::parseDate(const QString &value)
{
    QString s = withoutComments(value).simplified();
    const qsizetype comma = s.indexOf(u',');
    // The longest English weekday, "Wednesday", puts its comma at index 9. A comma further on is
    // not taken for the end of a weekday.
    if (comma >= 0 && comma <= 9)
        s = s.mid(comma + 1).trimmed(); // the weekday
    const QStringList t = s.split(u' ', Qt::SkipEmptyParts);
    if (t.size() < 4)
        return {};
    bool okDay = false, okYear = false;
    const int day = t[0].toInt(&okDay);
    const int month = monthNumber(t[1]);
    int year = t[2].toInt(&okYear);
    if (!okDay || !month || !okYear || year < 0)
        return {};
    // 24 becomes 2024, 99 becomes 1999, and the three-digit 103 becomes 2003.
    if (t[2].size() == 2)
        year += year < 50 ? 2000 : 1900;
    else if (t[2].size() == 3)
        year += 1900;
    const QStringList hms = t[3].split(u':');
    if (hms.size() < 2 || hms.size() > 3)
        return {};
    // okS starts out true because the seconds may be missing, as in "10:30".
    bool okH = false, okM = false, okS = true;
    const int h = hms[0].toInt(&okH), m = hms[1].toInt(&okM);
    const int sec = hms.size() == 3 ? hms[2].toInt(&okS) : 0;
    if (!okH || !okM || !okS)
        return {};
    int offset = 0;
    // Without a fifth token the time counts as UTC, while a zone that zoneOffset does not know
    // makes the whole date invalid.
    if (t.size() >= 5 && !zoneOffset(t[4], &offset))
        return {};
    const QDate date(year, month, day);
    // QTime accepts seconds up to 59, so a leap second of 60 is lowered rather than costing the
    // mail its date.
    const QTime time(h, m, sec == 60 ? 59 : sec);
    if (!date.isValid() || !time.isValid())
        return {};
    // The offset says how far the stated time is ahead of UTC: 10:30 with +0200 becomes 08:30 UTC.
    return QDateTime(date, time, Qt::OffsetFromUTC, offset).toUTC();
}

QString IMAPMessageHeader::rawFieldValue(const QString &name, const QString &header)
{
    for (const QString &line : unfoldedLines(header)) {
        const qsizetype colon = line.indexOf(u':');
        // Skips lines without a colon and lines with nothing in front of it.
        if (colon <= 0)
            continue;
        if (QStringView(line).first(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return QStringLiteral("");
}

QString IMAPMessageHeader::pickFieldValue(const QString &name, const QString &header)
{
    return IMAPUtils::decodeHeaderString(rawFieldValue(name, header)).trimmed();
}

QStringList IMAPMessageHeader::arrayFromFieldValue(const QString &rawValue)
{
    QStringList out;
    auto keep = [&out](const QString &element) {
        const QString decoded = IMAPUtils::decodeHeaderString(element.trimmed()).trimmed();
        if (!decoded.isEmpty())
            out << decoded;
    };
    QString current;
    bool quoted = false;
    int angle = 0, comment = 0;
    for (qsizetype i = 0; i < rawValue.size(); ++i) {
        const QChar c = rawValue[i];
        // i++ here and the loop's own step together pass both characters, so an escaped quote or
        // bracket changes none of the counters.
        if (c == u'\\' && i + 1 < rawValue.size()) {
            current += rawValue.mid(i++, 2);
            continue;
        }
        if (quoted) {
            quoted = c != u'"';
        } else if (c == u'"' && !comment) {
            quoted = true;
        } else if (c == u'(') {
            ++comment;
        } else if (c == u')' && comment) {
            --comment;
        } else if (c == u'<' && !comment) {
            ++angle;
        } else if (c == u'>' && angle && !comment) {
            // A stray ">" is ignored; a negative count would stop the later commas from splitting.
            --angle;
        } else if (c == u',' && !angle && !comment) {
            // The value "a, b" <c>, d with its quotes splits into "a, b" <c> and d, because the
            // first comma is quoted.
            keep(current);
            current.clear();
            continue;
        }
        current += c;
    }
    // The last element has no comma behind it and is added here.
    keep(current);
    return out;
}

IMAPMessageHeader IMAPMessageHeader::fromResponseString(const QString &header)
{
    // Encoded words may declare ISO-8859-1 for bytes of code page 1252.
    const auto addresses = [&header](const QString &name) {
        QStringList list = arrayFromFieldValue(rawFieldValue(name, header));
        for (QString &address : list)
            address = withoutC1Controls(std::move(address));
        return list;
    };
    IMAPMessageHeader h;
    h.m_from = addresses(u"From"_qs);
    h.m_to = addresses(u"To"_qs);
    h.m_cc = addresses(u"Cc"_qs);
    h.m_bcc = addresses(u"Bcc"_qs);
    h.m_subject = withoutC1Controls(pickFieldValue(u"Subject"_qs, header));
    h.m_date = parseDate(rawFieldValue(u"Date"_qs, header));
    return h;
}

IMAPMessageHeader IMAPMessageHeader::fromHeaderBytes(QByteArrayView bytes)
{
    // Each line alone: one field in Latin-1 must not spoil a UTF-8 neighbour.
    QString text;
    for (QByteArrayView rest = bytes; !rest.isEmpty();) {
        // The line feed stays with its line, since unfoldedLines splits there later. Each pass
        // takes at least one byte, and a last line without a line feed is taken whole.
        const qsizetype lf = rest.indexOf('\n');
        const QByteArrayView line = lf < 0 ? rest : rest.first(lf + 1);
        text += decodeHeaderBytes(line);
        rest = rest.sliced(line.size());
    }
    return fromResponseString(text);
}

} // namespace tw
