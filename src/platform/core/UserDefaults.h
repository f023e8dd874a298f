#pragma once
// The settings store: typed values held in memory, visible at once to every
// thread, written atomically as an XML property list on synchronize() and at
// quit. Registered defaults answer reads of absent keys and are never written.
// A settings file that cannot be read is renamed aside with the time
// ("<name>.damaged-<yyyyMMdd-HHmmss>"), said on stderr, and the store starts empty.
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <mutex>

namespace tw {

class UserDefaults {
public:
    // Library/Preferences/tidewren.plist under the application home.
    static UserDefaults &standard();

    explicit UserDefaults(QString path);

    QVariant objectForKey(const QString &key) const; // invalid when absent
    QString stringForKey(const QString &key) const; // nil unless a string (numbers read as text)
    long long integerForKey(const QString &key) const;
    double doubleForKey(const QString &key) const;
    float floatForKey(const QString &key) const { return float(doubleForKey(key)); }
    bool boolForKey(const QString &key) const;
    QVariantList arrayForKey(const QString &key) const;
    QVariantMap dictionaryForKey(const QString &key) const;
    bool hasKey(const QString &key) const; // stored, not registered

    void setObject(const QVariant &value, const QString &key); // an invalid value removes
    void setInteger(long long value, const QString &key) { setObject(QVariant(qlonglong(value)), key); }
    void setDouble(double value, const QString &key) { setObject(QVariant(value), key); }
    void setBool(bool value, const QString &key) { setObject(QVariant(value), key); }
    void removeObjectForKey(const QString &key);

    void registerDefaults(const QVariantMap &defaults);
    QVariantMap dictionaryRepresentation() const;

    bool synchronize(); // writes the stored values; false when the file cannot be written
    void reload(); // rereads the file, dropping unsaved changes
    QString path() const { return m_path; }

private:
    QVariant lookup(const QString &key) const;

    const QString m_path;
    mutable std::mutex m_mutex;
    std::mutex m_writeMutex; // keeps snapshots reaching the file in order
    QVariantMap m_values;
    QVariantMap m_registered;
};

} // namespace tw
