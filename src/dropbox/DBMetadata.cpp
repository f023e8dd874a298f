/*
 * Builds the metadata, quota and account records from two sources, a JSON reply or a keyed
 * archive, and writes them back to an archive. The JSON constructors use the service's key names,
 * while the archive constructors use a second set that must stay the same as in the matching
 * encodeWithCoder. Nested records, such as a folder's children or an account's quota, are archived
 * as maps of their own and rebuilt through the same constructors. The file name is not stored in
 * either source but worked out from the path at the end of construction.
 */
#include "dropbox/DBMetadata.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace tw {
namespace {

// The three readers below turn a missing key into a default, here a null string, so the
// constructors need no checks of their own.
QString text(const JsonObject &d, QStringView key)
{
    const JsonValue *v = d.find(key);
    return v ? v->textValue() : QString();
}
long long int64(const JsonObject &d, QStringView key)
{
    const JsonValue *v = d.find(key);
    return v ? v->int64Value() : 0;
}
bool truth(const JsonObject &d, QStringView key)
{
    const JsonValue *v = d.find(key);
    return v && v->truthValue();
}

QString decodeString(const KeyedUnarchiver &coder, const QString &key) { return coder.decodeObject(key).toString(); }

} // namespace

// The weekday may be left out and is not compared with the date. The pattern is anchored at both
// ends, so text before or after the date makes it fail.
QDateTime DBMetadata::parseDate(const QString &text)
{
    // A pure parser instead of a per-thread formatter: nothing to share between threads.
    static const QRegularExpression pattern(QStringLiteral(
        "^(?:[A-Za-z]{3}, )?(\\d{1,2}) ([A-Za-z]{3}) (\\d{4}) (\\d{2}):(\\d{2}):(\\d{2}) ([+-])(\\d{2})(\\d{2})$"));
    static const QStringList months = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return {};
    // "Mar" is at index 2 and gives 3. An unknown name gives -1 + 1 = 0, which is refused below.
    // Lowering the case first lets "MAR" match as well.
    const int month = int(months.indexOf(m.captured(2).toLower())) + 1;
    const QDate date(m.captured(3).toInt(), month, m.captured(1).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    const int zoneHours = m.captured(8).toInt(), zoneMinutes = m.captured(9).toInt();
    if (month == 0 || !date.isValid() || !time.isValid() || zoneHours > 23 || zoneMinutes > 59)
        return {};
    // "-0730" gives -(7 * 3600 + 30 * 60) = -27000 seconds, so 10:00:00 there becomes 17:30:00
    // UTC.
    const int offset = (m.captured(7) == u'-' ? -1 : 1) * (zoneHours * 3600 + zoneMinutes * 60);
    return QDateTime(date, time, QTimeZone(offset)).toUTC();
}

DBMetadata::DBMetadata(const JsonObject &d)
{
    m_thumbnailExists = truth(d, u"thumb_exists");
    m_totalBytes = int64(d, u"bytes");
    // The date stays invalid both when the key is missing and when its text does not parse.
    if (d.contains(u"modified"))
        m_lastModifiedDate = parseDate(text(d, u"modified"));
    m_path = text(d, u"path");
    m_isDirectory = truth(d, u"is_dir");
    // The key's presence decides, not the number of children: an empty array gives a list with
    // nothing in it, which callers can tell from no list at all.
    if (const JsonValue *contents = d.find(u"contents")) {
        m_contents.emplace();
        m_contents->reserve(contents->toArray().size());
        // Each child goes through this same constructor, so nested contents are read to whatever
        // depth the reply has.
        for (const JsonValue &child : contents->toArray())
            m_contents->emplace_back(child.toObject());
    }
    m_hash = text(d, u"hash");
    m_humanReadableSize = text(d, u"size");
    m_root = text(d, u"root");
    m_icon = text(d, u"icon");
    m_rev = text(d, u"rev");
    m_revision = int64(d, u"revision");
    m_isDeleted = truth(d, u"is_deleted");
    // Needs m_path, so it must come after the path is read.
    deriveFilename();
}

DBMetadata::DBMetadata(const KeyedUnarchiver &coder)
{
    m_thumbnailExists = coder.decodeBool(QStringLiteral("thumbnailExists"));
    m_totalBytes = coder.decodeInt64(QStringLiteral("totalBytes"));
    m_lastModifiedDate = coder.decodeObject(QStringLiteral("lastModifiedDate")).toDateTime();
    m_path = decodeString(coder, QStringLiteral("path"));
    m_isDirectory = coder.decodeBool(QStringLiteral("isDirectory"));
    // An invalid value leaves the list unset, the counterpart of encodeWithCoder leaving the key
    // out.
    const QVariant contents = coder.decodeObject(QStringLiteral("contents"));
    if (contents.isValid()) {
        m_contents.emplace();
        for (const QVariant &child : contents.toList())
            m_contents->emplace_back(KeyedUnarchiver(child.toMap()));
    }
    m_hash = decodeString(coder, QStringLiteral("hash"));
    m_humanReadableSize = decodeString(coder, QStringLiteral("humanReadableSize"));
    m_root = decodeString(coder, QStringLiteral("root"));
    m_icon = decodeString(coder, QStringLiteral("icon"));
    m_rev = decodeString(coder, QStringLiteral("rev"));
    m_revision = coder.decodeInt64(QStringLiteral("revision"));
    m_isDeleted = coder.decodeBool(QStringLiteral("isDeleted"));
    // The archive holds no file name, so it is derived again here.
    deriveFilename();
}

void DBMetadata::encodeWithCoder(KeyedArchiver &coder) const
{
    coder.encodeBool(QStringLiteral("thumbnailExists"), m_thumbnailExists);
    coder.encodeInt64(QStringLiteral("totalBytes"), m_totalBytes);
    // An invalid date is written as an empty QVariant, whose toDateTime() is an invalid date again
    // when read back.
    coder.encodeObject(QStringLiteral("lastModifiedDate"),
                       m_lastModifiedDate.isValid() ? QVariant(m_lastModifiedDate) : QVariant());
    coder.encodeObject(QStringLiteral("path"), m_path);
    coder.encodeBool(QStringLiteral("isDirectory"), m_isDirectory);
    // Without a list the key is not written at all; writing an empty list instead would lose the
    // difference between an empty folder and a reply without contents.
    if (m_contents) {
        QVariantList children;
        for (const DBMetadata &child : *m_contents)
            children << KeyedArchiver::archive(child);
        coder.encodeObject(QStringLiteral("contents"), children);
    }
    coder.encodeObject(QStringLiteral("hash"), m_hash);
    coder.encodeObject(QStringLiteral("humanReadableSize"), m_humanReadableSize);
    coder.encodeObject(QStringLiteral("root"), m_root);
    coder.encodeObject(QStringLiteral("icon"), m_icon);
    coder.encodeObject(QStringLiteral("rev"), m_rev);
    coder.encodeInt64(QStringLiteral("revision"), m_revision);
    coder.encodeBool(QStringLiteral("isDeleted"), m_isDeleted);
}

// "/Photos/a.jpg" gives "a.jpg" and "/Photos/" gives "Photos". The loop stops at one character, so
// "/" stays "/" instead of becoming empty. A path without a slash is its own name.
void DBMetadata::deriveFilename()
{
    QStringView path(m_path);
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(u'/');
    m_filename = (slash < 0 || path.size() == 1) ? path.toString() : path.mid(slash + 1).toString();
}

bool DBMetadata::operator==(const DBMetadata &other) const
{
    // Two missing revs are both empty and would compare equal without the isEmpty test. No other
    // field is compared, so records with one rev are equal even if only one of them carries
    // contents.
    return this == &other || (!m_rev.isEmpty() && m_rev == other.m_rev);
}

// The total is called "quota" in the reply but "totalBytes" in the archive.
DBQuota::DBQuota(const JsonObject &d) : m_normal(int64(d, u"normal")), m_shared(int64(d, u"shared")), m_total(int64(d, u"quota"))
{
}

DBQuota::DBQuota(const KeyedUnarchiver &coder)
    : m_normal(coder.decodeInt64(QStringLiteral("normalConsumedBytes"))),
      m_shared(coder.decodeInt64(QStringLiteral("sharedConsumedBytes"))), m_total(coder.decodeInt64(QStringLiteral("totalBytes")))
{
}

void DBQuota::encodeWithCoder(KeyedArchiver &coder) const
{
    coder.encodeInt64(QStringLiteral("normalConsumedBytes"), m_normal);
    coder.encodeInt64(QStringLiteral("sharedConsumedBytes"), m_shared);
    coder.encodeInt64(QStringLiteral("totalBytes"), m_total);
}

DBAccountInfo::DBAccountInfo(const JsonObject &d)
{
    m_country = text(d, u"country");
    m_displayName = text(d, u"display_name");
    // Without the key the quota stays unset, which differs from a quota whose numbers are 0.
    if (const JsonValue *quota = d.find(u"quota_info"))
        m_quota = DBQuota(quota->toObject());
    m_userId = text(d, u"uid");
    m_referralLink = text(d, u"referral_link");
}

DBAccountInfo::DBAccountInfo(const KeyedUnarchiver &coder)
{
    m_country = decodeString(coder, QStringLiteral("country"));
    m_displayName = decodeString(coder, QStringLiteral("displayName"));
    const QVariant quota = coder.decodeObject(QStringLiteral("quota"));
    if (quota.isValid())
        m_quota = DBQuota(KeyedUnarchiver(quota.toMap()));
    m_userId = decodeString(coder, QStringLiteral("userId"));
    m_referralLink = decodeString(coder, QStringLiteral("referralLink"));
}

void DBAccountInfo::encodeWithCoder(KeyedArchiver &coder) const
{
    coder.encodeObject(QStringLiteral("country"), m_country);
    coder.encodeObject(QStringLiteral("displayName"), m_displayName);
    // Written only when set, so that an account without a quota does not come back with one of
    // zeros.
    if (m_quota)
        coder.encodeObject(QStringLiteral("quota"), KeyedArchiver::archive(*m_quota));
    coder.encodeObject(QStringLiteral("userId"), m_userId);
    coder.encodeObject(QStringLiteral("referralLink"), m_referralLink);
}

} // namespace tw
