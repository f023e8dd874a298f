#pragma once
// Keyed archiving: an object writes its values under string keys into a
// KeyedArchiver and is rebuilt from a KeyedUnarchiver over the same keys.
// Integers of every width are kept as 64-bit numbers; an empty object value
// (nil) is kept as an invalid QVariant, so "present but empty" and "absent"
// stay apart. archivedData() stores the keys as an XML property list.
#include <QByteArray>
#include <QString>
#include <QVariant>
#include <optional>

namespace tw {

class KeyedArchiver;

// Something that can be archived by keys.
class KeyedCoding {
public:
    virtual ~KeyedCoding() = default;
    virtual void encodeWithCoder(KeyedArchiver &coder) const = 0;
};

class KeyedArchiver {
public:
    void encodeObject(const QString &key, const QVariant &value) { m_values.insert(key, value); }
    void encodeBool(const QString &key, bool value) { m_values.insert(key, value); }
    void encodeInt(const QString &key, int value) { m_values.insert(key, qlonglong(value)); }
    void encodeInt32(const QString &key, qint32 value) { m_values.insert(key, qlonglong(value)); }
    void encodeInt64(const QString &key, qint64 value) { m_values.insert(key, qlonglong(value)); }
    void encodeDouble(const QString &key, double value) { m_values.insert(key, value); }

    const QVariantMap &values() const { return m_values; }
    // Empty when a string holds a character that XML cannot hold.
    QByteArray archivedData() const;

    // The keys and values of one object, for nesting it inside another.
    static QVariantMap archive(const KeyedCoding &object);

private:
    QVariantMap m_values;
};

class KeyedUnarchiver {
public:
    explicit KeyedUnarchiver(QVariantMap values) : m_values(std::move(values)) {}
    // nullopt when the data is no archive.
    static std::optional<KeyedUnarchiver> fromData(const QByteArray &data);

    bool containsValueForKey(const QString &key) const { return m_values.contains(key); }
    // An invalid QVariant for an absent key or an empty object.
    QVariant decodeObject(const QString &key) const { return m_values.value(key); }
    // 0 / false for an absent key or a value of another kind.
    bool decodeBool(const QString &key) const;
    int decodeInt(const QString &key) const { return int(decodeInt64(key)); }
    qint32 decodeInt32(const QString &key) const { return qint32(decodeInt64(key)); }
    qint64 decodeInt64(const QString &key) const;
    double decodeDouble(const QString &key) const;

    const QVariantMap &values() const { return m_values; }

private:
    QVariantMap m_values;
};

} // namespace tw
