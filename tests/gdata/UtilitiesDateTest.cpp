// Text rules of the feed client (control filter, numbers, percent-encoding,
// versions, replies) and RFC 3339 date-time values, against python3's
// urllib.parse and datetime where they exist.
#include "GDataTestSupport.h"
#include "gdata/GDataDateTime.h"
#include "gdata/GDataUtilities.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <gtest/gtest.h>

using namespace tw;

namespace {

// Text helpers and GDataDateTime are checked against two sources of truth: tables written into the
// tests, and the answers of Python scripts. This helper runs a script once with all the arguments
// of a test and reads one JSON value from each non-blank output line, so the scripts must answer
// in argument order for the callers to pair texts and answers by index. Each line is wrapped in
// brackets before parsing, which lets it be any JSON value and not just an object or array. A
// wrong number of lines is a non-fatal failure, and the callers' loops therefore stop at the
// shorter list.
QList<QJsonValue> oracleLines(const QString &script, const QStringList &args)
{
    QList<QJsonValue> lines;
    for (const QByteArray &line : test::runOracle(script, args).split('\n'))
        if (!line.trimmed().isEmpty())
            lines.append(QJsonDocument::fromJson("[" + line + "]").array().at(0));
    EXPECT_EQ(lines.size(), args.size());
    return lines;
}

} // namespace

TEST(Utilities, ControlCharactersFilter)
{
    // Tab, line feed, carriage return, U+0085 and U+00AD stay, while the other control characters
    // go. The literals are split before "b" because a hex escape takes in every hex digit that
    // follows, and b is one.
    EXPECT_EQ(GDataUtilities::stringWithControlsFilteredForString(QString::fromUtf16(u"a\x0001\x000B\x000C\x007F\x0085\x0090"
                                                                                     u"b\t\n\r\x00AD")),
              QString::fromUtf16(u"a\x0085"
                                 u"b\t\n\r\x00AD"));
    const QString clean = QStringLiteral("plain text");
    // Comparing the data pointers shows that a string with nothing to filter comes back sharing
    // its buffer, not as an equal copy.
    EXPECT_EQ(GDataUtilities::stringWithControlsFilteredForString(clean).constData(), clean.constData()) << "returned itself";
    EXPECT_TRUE(GDataUtilities::stringWithControlsFilteredForString(QString()).isNull());
}

TEST(Utilities, NumbersWithInfinities)
{
    struct Case {
        const char *text;
        double value;
    } cases[] = {
        {"-INF", -HUGE_VAL}, {"INF", HUGE_VAL},   {"inf", HUGE_VAL}, {"0", 0},    {"2.5", 2.5},
        {" 42abc", 42},      {"1e400", HUGE_VAL}, {"nan", 0},        {"0x10", 0}, {"infinity", 0},
        {"-1.5e2", -150},    {"7e", 7},           {".5", 0.5},
    };
    for (const auto &c : cases) {
        // The longest numeric start of the text counts: " 42abc" gives 42, "7e" gives 7 because
        // the exponent has no digits, and "0x10" stops at the x and gives 0. Infinity comes from
        // the short spellings in the table or from overflow, as with 1e400; "infinity" and "nan"
        // give 0 and not a missing value.
        const auto value = GDataUtilities::doubleNumberOrInfForString(QString::fromLatin1(c.text));
        ASSERT_TRUE(value.has_value()) << c.text;
        EXPECT_EQ(*value, c.value) << c.text;
    }
    EXPECT_FALSE(GDataUtilities::doubleNumberOrInfForString(QString()).has_value());
    EXPECT_FALSE(GDataUtilities::doubleNumberOrInfForString(QStringLiteral("")).has_value());
}

TEST(Utilities, PercentEncodingMatchesUrllib)
{
    const QStringList texts = {
        QStringLiteral("a b&c=d"),
        QStringLiteral("100%"),
        QString::fromUtf8("é ü/?#[]"),
        QStringLiteral("-._~!*'();:@+$,"),
        QString::fromUtf8("日本\t\n|{}\\^`\""),
        QStringLiteral("plain"),
    };
    QStringList hex;
    // The texts travel as hex of their UTF-8 bytes, so tabs, newlines, quotes and non-ASCII
    // characters reach the script unchanged by the command line.
    for (const QString &t : texts)
        hex << QString::fromLatin1(t.toUtf8().toHex());
    const QList<QJsonValue> expected = oracleLines(QStringLiteral("quote.py"), hex);
    for (int i = 0; i < texts.size() && i < expected.size(); ++i) {
        // The script answers each text with an array of four strings, one for each encoder below
        // and in this order.
        const QJsonArray e = expected[i].toArray();
        EXPECT_EQ(GDataUtilities::stringByURLEncodingString(texts[i]), e[0].toString()) << texts[i].toStdString();
        EXPECT_EQ(GDataUtilities::stringByURLEncodingForURI(texts[i]), e[1].toString()) << texts[i].toStdString();
        EXPECT_EQ(GDataUtilities::stringByURLEncodingStringParameter(texts[i]), e[2].toString()) << texts[i].toStdString();
        EXPECT_EQ(GDataUtilities::stringByPercentEncodingUTF8ForString(texts[i]), e[3].toString()) << texts[i].toStdString();
    }
    // A percent sign is itself escaped, to %25, so text that is already encoded would be encoded
    // again. The é becomes its two UTF-8 bytes, C3 A9.
    EXPECT_EQ(GDataUtilities::stringByPercentEncodingUTF8ForString(QString::fromUtf8("%é")), QString("%25%C3%A9"));
    // The parameter form writes a blank as a plus sign.
    EXPECT_EQ(GDataUtilities::stringByURLEncodingStringParameter(QStringLiteral("a b&")), QString("a+b%26"));
}

TEST(Utilities, VersionsAndReplies)
{
    struct Case {
        const char *a, *b;
        int result;
    } cases[] = {
        {"1.2", "1.2.0.0", 0}, {"1.10", "1.9", 1}, {"1.9", "1.10", -1},   {"", "0", 0},
        {"2", "1.99", 1},      {"3.0", "2.0", 1},  {"1.0.0.0.5", "1", 0},
    };
    // Parts compare as numbers, so 1.10 is above 1.9, and missing parts count as zero. Only the
    // first four parts matter, which is why 1.0.0.0.5 equals 1.
    for (const auto &c : cases)
        EXPECT_EQ(GDataUtilities::compareVersion(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.result)
            << c.a << " " << c.b;

    // A line is split at its first equals sign, so "abc=d" survives as a value. Lines without a
    // sign or without a value are dropped, and a later line replaces an earlier one with the same
    // key, which leaves two entries.
    const auto reply =
        GDataUtilities::dictionaryWithResponseString(QStringLiteral("Auth=abc=d\nnoequals\nEmpty=\nAuth2=x\nAuth2=y"));
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->value(QStringLiteral("Auth")), QString("abc=d"));
    EXPECT_EQ(reply->value(QStringLiteral("Auth2")), QString("y"));
    EXPECT_EQ(reply->size(), 2);
    EXPECT_FALSE(GDataUtilities::dictionaryWithResponseString(QString()).has_value());
}

TEST(DateTime, ParsesLikeFromisoformat)
{
    // text, universal, offset known, written back
    struct Case {
        const char *text;
        bool universal;
        // False both for a text without an offset and for -00:00, which RFC 3339 reserves for a
        // time whose local offset is unknown.
        bool offsetKnown;
        // The form written back drops fractions of a second, puts a colon into the offset and
        // writes an unknown offset as -00:00.
        const char *written;
    } cases[] = {
        {"2011-03-04T05:06:07Z", true, true, "2011-03-04T05:06:07Z"},
        {"2011-03-04T05:06:07.123-08:00", false, true, "2011-03-04T05:06:07-08:00"},
        {"2011-03-04T05:06:07+05:30", false, true, "2011-03-04T05:06:07+05:30"},
        {"2011-03-04T05:06:07-00:00", false, false, "2011-03-04T05:06:07-00:00"},
        {"1999-12-31T23:59:59.999999+14:00", false, true, "1999-12-31T23:59:59+14:00"},
        {"2011-03-04T05:06:07", false, false, "2011-03-04T05:06:07-00:00"},
        // The basic form of an offset: hours and minutes without the colon.
        {"2011-03-04T05:06:07+0530", false, true, "2011-03-04T05:06:07+05:30"},
        {"2011-03-04T05:06:07-0800", false, true, "2011-03-04T05:06:07-08:00"},
    };
    QStringList texts;
    for (const auto &c : cases)
        texts << QString::fromLatin1(c.text);
    const QList<QJsonValue> oracle = oracleLines(QStringLiteral("dates.py"), texts);
    for (int i = 0; i < texts.size() && i < oracle.size(); ++i) {
        const QJsonObject e = oracle[i].toObject();
        const GDataDateTime value = GDataDateTime::dateTimeWithRFC3339String(texts[i]);
        const auto &c = value.dateComponents();
        SCOPED_TRACE(texts[i].toStdString());
        // The components are the clock fields as they stand in the text, not converted to UTC:
        // 05:06:07-08:00 keeps hour 5, and only date() below applies the offset.
        EXPECT_EQ(c.year, e["year"].toInt());
        EXPECT_EQ(c.month, e["month"].toInt());
        EXPECT_EQ(c.day, e["day"].toInt());
        EXPECT_EQ(c.hour, e["hour"].toInt());
        EXPECT_EQ(c.minute, e["minute"].toInt());
        EXPECT_EQ(c.second, e["second"].toInt());
        EXPECT_EQ(value.isUniversalTime(), cases[i].universal);
        if (cases[i].offsetKnown)
            EXPECT_EQ(value.offsetSeconds(), e["offset"].toInt());
        else
            EXPECT_EQ(value.offsetSeconds(), GDataDateTime::unknownOffset) << "ours: unknown offset, read as UTC";
        // The cast cuts off any fraction, which for these instants after 1970 is the same as
        // rounding down to the whole second.
        EXPECT_EQ(value.date().toSecsSinceEpoch(), qint64(e["instant"].toDouble()));
        EXPECT_EQ(value.RFC3339String(), QString::fromLatin1(cases[i].written));
    }
}

TEST(DateTime, EdgeCases)
{
    const GDataDateTime dateOnly = GDataDateTime::dateTimeWithRFC3339String(QStringLiteral("2011-03-04"));
    EXPECT_FALSE(dateOnly.hasTime());
    EXPECT_EQ(dateOnly.RFC3339String(), QString("2011-03-04"));
    // A value without a time stands for noon UTC of its day. That instant has the same calendar
    // date in zones from UTC-12 up to just short of UTC+12.
    EXPECT_EQ(dateOnly.date(), QDateTime(QDate(2011, 3, 4), QTime(12, 0), QTimeZone::utc()));

    // RFC 3339 allows the separator and the zone letter in lower case.
    const GDataDateTime lower = GDataDateTime::dateTimeWithRFC3339String(QStringLiteral("2011-03-04t05:06:07z"));
    EXPECT_TRUE(lower.hasTime());
    EXPECT_TRUE(lower.isUniversalTime());

    const GDataDateTime blank = GDataDateTime::dateTimeWithRFC3339String(QStringLiteral("2011-03-04 05:06:07Z"));
    EXPECT_FALSE(blank.hasTime()) << "a blank is skipped, not taken as the separator";

    const GDataDateTime garbage = GDataDateTime::dateTimeWithRFC3339String(QStringLiteral("not a date"));
    // Text that cannot be parsed raises no error; it gives a value whose components are all in
    // their default state, so callers have to look at the fields.
    EXPECT_EQ(garbage.dateComponents(), GDataDateTime::Components());
    EXPECT_EQ(garbage.offsetSeconds(), GDataDateTime::unknownOffset);

    const QDateTime instant(QDate(2011, 3, 4), QTime(5, 6, 7), QTimeZone::utc());
    EXPECT_EQ(GDataDateTime::dateTimeWithDate(instant, QTimeZone::utc()).RFC3339String(), QString("2011-03-04T05:06:07Z"));
    const QTimeZone london("Europe/London"); // zero offset in winter, another name
    ASSERT_TRUE(london.isValid());
    // Z is kept for universal time. A zone that merely has a zero offset on that day is written as
    // +00:00.
    EXPECT_EQ(GDataDateTime::dateTimeWithDate(instant, london).RFC3339String(), QString("2011-03-04T05:06:07+00:00"));
    const QTimeZone tokyo("Asia/Tokyo");
    // The instant is converted to the zone's clock: 05:06:07 UTC plus nine hours is 14:06:07.
    EXPECT_EQ(GDataDateTime::dateTimeWithDate(instant, tokyo).RFC3339String(), QString("2011-03-04T14:06:07+09:00"));

    GDataDateTime wide = GDataDateTime::dateTimeWithRFC3339String(QStringLiteral("2011-03-04T05:06:07Z"));
    wide.setIsUniversalTime(false);
    // 26 h 30 min is written as +02:30, and the -49 h below as -01:00. The clock fields stay as
    // they were, since setting an offset does not convert the time.
    wide.setOffsetSeconds(26 * 3600 + 30 * 60);
    EXPECT_EQ(wide.RFC3339String(), QString("2011-03-04T05:06:07+02:30")) << "hours modulo 24";
    wide.setOffsetSeconds(-(49 * 3600));
    EXPECT_EQ(wide.RFC3339String(), QString("2011-03-04T05:06:07-01:00"));

    GDataDateTime toggled = GDataDateTime::dateTimeWithRFC3339String(QStringLiteral("2011-03-04T05:06:07+01:00"));
    // Turning the time off discards it for good. Turning it on again gives midnight with an
    // unknown offset, and neither 05:06:07 nor +01:00 returns.
    toggled.setHasTime(false);
    EXPECT_EQ(toggled.RFC3339String(), QString("2011-03-04"));
    toggled.setHasTime(true);
    EXPECT_EQ(toggled.RFC3339String(), QString("2011-03-04T00:00:00-00:00"));

    GDataDateTime zoned = GDataDateTime::dateTimeWithRFC3339String(QStringLiteral("2011-07-04T05:06:07Z"));
    zoned.setIsUniversalTime(false);
    zoned.setTimeZone(QTimeZone("America/New_York"));
    // The offset is worked out for the value's own date: in July New York is on daylight time,
    // four hours behind UTC, where a winter date would give five.
    EXPECT_EQ(zoned.offsetSeconds(), -4 * 3600);
}

// A leap second is the first instant of the next minute (and is written
// back as it was read); a four-digit offset that is no time of day is an
// unknown offset, not hundreds of hours.
TEST(DateTime, LeapSecondsAndBasicOffsets)
{
    const GDataDateTime leap = GDataDateTime::dateTimeWithRFC3339String(QStringLiteral("2016-12-31T23:59:60Z"));
    EXPECT_EQ(leap.date(), QDateTime(QDate(2017, 1, 1), QTime(0, 0), QTimeZone::utc()));
    // The second 60 stays in the components, so writing gives the text back, while date() carries
    // it over into the next minute, here the next year.
    EXPECT_EQ(leap.RFC3339String(), QString("2016-12-31T23:59:60Z"));
    // The same leap second seen from nine hours east: 08:59:60 there is 23:59:60 UTC on the day
    // before.
    const GDataDateTime leapEast = GDataDateTime::dateTimeWithRFC3339String(QStringLiteral("2017-01-01T08:59:60+09:00"));
    EXPECT_EQ(leapEast.date().toUTC(), QDateTime(QDate(2017, 1, 1), QTime(0, 0), QTimeZone::utc()));

    // Each text breaks one limit: 2599 has an hour above 23, and 0960 has a minute above 59.
    for (const char *text : {"2011-03-04T05:06:07+2599", "2011-03-04T05:06:07+0960"}) {
        const GDataDateTime odd = GDataDateTime::dateTimeWithRFC3339String(QString::fromLatin1(text));
        EXPECT_EQ(odd.offsetSeconds(), GDataDateTime::unknownOffset) << text;
    }
}

TEST(DateTime, CopiesEqualTheirOriginal)
{
    // The texts cover universal time, a known offset, an unknown offset and a bare date, which
    // take different paths to their zone.
    for (const char *text : {"2011-03-04T05:06:07Z", "2011-03-04T05:06:07+05:30", "2011-03-04T05:06:07-00:00", "2011-03-04"}) {
        const GDataDateTime original = GDataDateTime::dateTimeWithRFC3339String(QString::fromLatin1(text));
        GDataDateTime copy = original;
        EXPECT_TRUE(copy.isEqual(original)) << text;
        // The copy form of the original platform: the derived zone stored explicitly.
        copy.setTimeZone(original.timeZone(), original.offsetSeconds());
        // Equality must not depend on whether the zone was stored explicitly or derived from the
        // offset, so the copy still matches here.
        EXPECT_TRUE(copy.isEqual(original)) << text;
    }
    // The clock fields are identical and only the offsets differ, by half an hour, which is enough
    // to make the values unequal.
    const GDataDateTime a = GDataDateTime::dateTimeWithRFC3339String(QStringLiteral("2011-03-04T05:06:07+05:30"));
    const GDataDateTime b = GDataDateTime::dateTimeWithRFC3339String(QStringLiteral("2011-03-04T05:06:07+05:00"));
    EXPECT_FALSE(a.isEqual(b));
}

// Component sets compare field by field, the week fields too, and an
// undefined field equals only an undefined one.
TEST(DateTime, DateComponentsCompareEveryField)
{
    using Components = GDataDateTime::Components;
    const Components date = GDataDateTime::dateTimeWithRFC3339String(QStringLiteral("2011-03-04")).dateComponents();
    EXPECT_TRUE(GDataDateTime::doesDateComponentsEqual(date, date));
    EXPECT_TRUE(GDataDateTime::doesDateComponentsEqual(Components(), Components()));
    // Pointers to members let one loop change each listed field in turn. The year goes from 2011
    // to 1, while the fields a bare date leaves undefined, such as the week, become defined.
    for (int Components::*field : {&Components::era, &Components::year, &Components::second, &Components::week,
                                   &Components::weekday, &Components::weekdayOrdinal}) {
        // A fresh copy in each round keeps the difference to a single field, so a comparison that
        // skips that field fails here.
        Components other = date;
        other.*field = 1;
        EXPECT_FALSE(GDataDateTime::doesDateComponentsEqual(date, other));
    }
}
