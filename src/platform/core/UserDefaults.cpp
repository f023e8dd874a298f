/*
 * Keeps settings in memory in two layers, stored values over registered defaults, and backs the
 * stored ones with a property list file. Reads go through lookup(), and the typed getters convert
 * what it returns. Changes stay in memory until synchronize() writes them. One mutex guards both
 * maps and a second puts file writes in order.
 */
#include "platform/core/UserDefaults.h"

#include "platform/core/Logging.h"

#include "platform/core/AppHome.h"
#include "platform/core/PropertyList.h"
#include "platform/core/Values.h"

#include <QDateTime>
#include <QFile>

namespace tw {

UserDefaults &UserDefaults::standard()
{
    static UserDefaults defaults(AppHome::libraryPreferences() + QStringLiteral("/tidewren.plist"));
    return defaults;
}

UserDefaults::UserDefaults(QString path) : m_path(std::move(path)) { reload(); }

namespace {

// Renames a settings file that cannot be read to "<name>.damaged-<UTC time>"
// beside it, so that the next write does not overwrite what it still holds.
void keepDamagedFile(const QString &path, const QString &reason)
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = QStringLiteral("%1.damaged-%2").arg(path, stamp);
    // A name already taken gets a counter: the second file set aside within one second ends in -2,
    // the next in -3.
    for (int n = 2; QFile::exists(aside); ++n)
        aside = QStringLiteral("%1.damaged-%2-%3").arg(path, stamp).arg(n);
    if (QFile::rename(path, aside))
        qCWarning(lcPlatform, "The settings file %s cannot be read (%s); it was kept as %s and the settings start empty.",
                  qUtf8Printable(path), qUtf8Printable(reason), qUtf8Printable(aside));
    else
        qCWarning(lcPlatform, "The settings file %s cannot be read (%s) nor kept aside; the settings start empty.",
                  qUtf8Printable(path), qUtf8Printable(reason));
}

} // namespace

// Replaces the stored values with the file's, so changes not yet synchronized are lost. A missing
// or unreadable file leaves them empty; registered defaults are untouched.
void UserDefaults::reload()
{
    QVariantMap values;
    if (QFile::exists(m_path)) {
        QString error;
        const auto root = readPropertyListFile(m_path, &error);
        if (root && root->typeId() == QMetaType::QVariantMap)
            values = root->toMap();
        else
            keepDamagedFile(m_path, root ? QStringLiteral("no dictionary") : error);
    }
    // Taken only for the swap, so readers do not wait for the file.
    std::lock_guard lock(m_mutex);
    m_values = values;
}

QVariant UserDefaults::lookup(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_values.constFind(key);
    if (it != m_values.constEnd())
        return *it;
    // A key in neither layer gives an invalid QVariant.
    return m_registered.value(key);
}

QVariant UserDefaults::objectForKey(const QString &key) const { return lookup(key); }
QString UserDefaults::stringForKey(const QString &key) const { return stringValue(lookup(key)); }
long long UserDefaults::integerForKey(const QString &key) const { return longLongValue(lookup(key)); }
double UserDefaults::doubleForKey(const QString &key) const { return doubleValue(lookup(key)); }
bool UserDefaults::boolForKey(const QString &key) const { return boolValue(lookup(key)); }
QVariantList UserDefaults::arrayForKey(const QString &key) const
{
    const QVariant v = lookup(key);
    // A value of another type gives an empty list and is not converted.
    return isArray(v) ? v.toList() : QVariantList();
}
QVariantMap UserDefaults::dictionaryForKey(const QString &key) const
{
    const QVariant v = lookup(key);
    return isDictionary(v) ? v.toMap() : QVariantMap();
}

bool UserDefaults::hasKey(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    // Looks at stored values only; a registered default does not count.
    return m_values.contains(key);
}

void UserDefaults::setObject(const QVariant &value, const QString &key)
{
    std::lock_guard lock(m_mutex);
    // Storing an invalid value removes the key, which lets its registered default show again.
    if (value.isValid())
        m_values.insert(key, value);
    else
        m_values.remove(key);
}

void UserDefaults::removeObjectForKey(const QString &key) { setObject(QVariant(), key); }

void UserDefaults::registerDefaults(const QVariantMap &defaults)
{
    std::lock_guard lock(m_mutex);
    // Merges into earlier registrations; a key registered twice takes the later value.
    m_registered.insert(defaults);
}

QVariantMap UserDefaults::dictionaryRepresentation() const
{
    std::lock_guard lock(m_mutex);
    QVariantMap all = m_registered;
    // Inserted second so that stored values replace defaults with the same key.
    all.insert(m_values);
    return all;
}

bool UserDefaults::synchronize()
{
    // Taken before the snapshot: otherwise a thread with an older snapshot could write last and
    // undo a newer save. m_mutex is released before the write, so getters and setters do not wait
    // for the disk.
    std::lock_guard writeLock(m_writeMutex);
    QVariantMap snapshot;
    {
        std::lock_guard lock(m_mutex);
        snapshot = m_values;
    }
    return writePropertyListFile(m_path, snapshot);
}

} // namespace tw
