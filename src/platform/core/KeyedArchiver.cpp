/*
 * Turns an object's keyed values into property-list bytes and back. On the way out, archivedData()
 * passes the whole value tree through toStorable(), which swaps invalid values for a marker
 * dictionary; fromData() parses the bytes and undoes the swap with fromStored(). Both walk the
 * tree with rebuild(). The number decoders fall back to zero or false rather than fail.
 */
#include "platform/core/KeyedArchiver.h"

#include "platform/core/PropertyList.h"

#include <functional>

namespace tw {

namespace {

// Property lists have no nil: an empty object value travels as this one-key
// dictionary.
const QString kNullKey = QStringLiteral("$null");

// Rebuilds nested dictionaries and lists, giving every value to replace
// first; what it returns stands for the value.
QVariant rebuild(const QVariant &value, const std::function<std::optional<QVariant>(const QVariant &)> &replace)
{
    // Asked before descending, so a marker dictionary is replaced as a whole and a replacement is
    // not walked again.
    if (std::optional<QVariant> replaced = replace(value))
        return *replaced;
    if (value.typeId() == QMetaType::QVariantMap) {
        QVariantMap out;
        const QVariantMap in = value.toMap();
        for (auto it = in.begin(); it != in.end(); ++it)
            out.insert(it.key(), rebuild(it.value(), replace));
        return out;
    }
    if (value.typeId() == QMetaType::QVariantList) {
        QVariantList out;
        for (const QVariant &v : value.toList())
            out.append(rebuild(v, replace));
        return out;
    }
    return value;
}

QVariant toStorable(const QVariant &value)
{
    return rebuild(value, [](const QVariant &v) -> std::optional<QVariant> {
        if (!v.isValid())
            return QVariant(QVariantMap{{kNullKey, true}});
        return std::nullopt;
    });
}

QVariant fromStored(const QVariant &value)
{
    return rebuild(value, [](const QVariant &v) -> std::optional<QVariant> {
        // The size check keeps a larger dictionary that merely contains the marker key as ordinary
        // data.
        if (v.typeId() == QMetaType::QVariantMap && v.toMap().size() == 1 && v.toMap().contains(kNullKey))
            return QVariant();
        return std::nullopt;
    });
}

// QVariant itself would convert the text "12" to 12; this check makes the decoders give 0 for it.
// An absent key yields an invalid QVariant, which fails here too.
bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

} // namespace

QByteArray KeyedArchiver::archivedData() const { return writePropertyList(toStorable(m_values)).value_or(QByteArray()); }

QVariantMap KeyedArchiver::archive(const KeyedCoding &object)
{
    // A fresh coder keeps the nested object's keys apart from the outer one's. Invalid values stay
    // as they are here; the outer archivedData() converts them at any depth.
    KeyedArchiver coder;
    object.encodeWithCoder(coder);
    return coder.m_values;
}

std::optional<KeyedUnarchiver> KeyedUnarchiver::fromData(const QByteArray &data)
{
    const std::optional<QVariant> root = readPropertyList(data);
    if (!root || root->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return KeyedUnarchiver(fromStored(*root).toMap());
}

bool KeyedUnarchiver::decodeBool(const QString &key) const
{
    const QVariant v = m_values.value(key);
    return isNumber(v) && v.toBool();
}

qint64 KeyedUnarchiver::decodeInt64(const QString &key) const
{
    const QVariant v = m_values.value(key);
    return isNumber(v) ? v.toLongLong() : 0;
}

double KeyedUnarchiver::decodeDouble(const QString &key) const
{
    const QVariant v = m_values.value(key);
    return isNumber(v) ? v.toDouble() : 0.0;
}

} // namespace tw
