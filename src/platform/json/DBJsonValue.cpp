/*
 * Builds, reads, compares and converts JSON values held in a variant whose index gives the kind.
 * Lists and maps sit behind shared pointers, so copying a value copies no elements. The readers
 * look at kind() first and answer zero, false or something empty when it does not fit. Maps keep
 * their members in a vector for the order and, once large enough, add a hash of positions that
 * insert() and find() both use.
 */
#include "platform/json/DBJsonValue.h"

#include "platform/core/Values.h"

#include <QVariantList>
#include <QVariantMap>

#include <cmath>
#include <limits>

namespace tw {

JsonValue JsonValue::array(JsonArray items)
{
    JsonValue v;
    v.m_data = std::make_shared<JsonArray>(std::move(items));
    return v;
}

JsonValue JsonValue::object(JsonObject members)
{
    JsonValue v;
    v.m_data = std::make_shared<JsonObject>(std::move(members));
    return v;
}

JsonValue JsonValue::object() { return object(JsonObject()); }

const QByteArray &JsonValue::numberText() const
{
    static const QByteArray empty;
    return kind() == Kind::Number ? std::get<Number>(m_data).text : empty;
}

const JsonArray &JsonValue::toArray() const
{
    static const JsonArray empty;
    return isArray() ? *std::get<std::shared_ptr<JsonArray>>(m_data) : empty;
}

const JsonObject &JsonValue::toObject() const
{
    static const JsonObject empty;
    return isObject() ? *std::get<std::shared_ptr<JsonObject>>(m_data) : empty;
}

long long JsonValue::int64Value() const
{
    switch (kind()) {
    case Kind::Bool:
        return toBool() ? 1 : 0;
    case Kind::String:
        return longLongValue(toString());
    case Kind::Real:
    case Kind::Number: {
        // Plain digits are read as an integer, since a double would turn 9007199254740993 into
        // 9007199254740992. Text such as 1.5e3, and a Real with its empty text, goes on to the
        // double path, where 1.5e3 gives 1500.
        const QByteArray &text = numberText();
        bool plain = kind() == Kind::Number && !text.isEmpty();
        for (char c : text)
            if (!(c == '-' || (c >= '0' && c <= '9')))
                plain = false;
        if (plain)
            return longLongValue(QString::fromLatin1(text));
        const double d = doubleValue();
        if (std::isnan(d))
            return 0;
        // The bound is 2^63, because the largest long long, 2^63 - 1, has no exact double. Casting
        // a double outside the range is undefined, so both ends are clamped before the cast.
        if (d >= 9.2233720368547758e18)
            return std::numeric_limits<long long>::max();
        if (d <= -9.2233720368547758e18)
            return std::numeric_limits<long long>::min();
        return static_cast<long long>(d);
    }
    default:
        return 0;
    }
}

double JsonValue::doubleValue() const
{
    switch (kind()) {
    case Kind::Bool:
        return toBool() ? 1.0 : 0.0;
    case Kind::Real:
        return realValue();
    case Kind::Number:
        return numberText().toDouble();
    case Kind::String:
        return tw::doubleValue(toString());
    default:
        return 0.0;
    }
}

bool JsonValue::truthValue() const
{
    switch (kind()) {
    case Kind::Bool:
        return toBool();
    case Kind::Number:
    case Kind::Real:
        return doubleValue() != 0.0;
    case Kind::String:
        return boolValue(toString());
    default:
        return false;
    }
}

QString JsonValue::textValue() const
{
    switch (kind()) {
    case Kind::String:
        return toString();
    case Kind::Number:
        return QString::fromLatin1(numberText());
    case Kind::Real:
        // Seventeen significant digits are enough for a double to read back unchanged; 0.1 comes
        // out as 0.10000000000000001.
        return QString::number(realValue(), 'g', 17);
    default:
        return {};
    }
}

bool JsonValue::operator==(const JsonValue &other) const
{
    if (kind() != other.kind())
        return false;
    switch (kind()) {
    case Kind::Null:
        return true;
    case Kind::Bool:
        return toBool() == other.toBool();
    case Kind::Number:
        // Numbers are equal only when their texts match, so 1 and 1.0 differ. A Number never
        // equals a Real, because the kinds were compared first.
        return numberText() == other.numberText();
    case Kind::Real:
        return realValue() == other.realValue();
    case Kind::String:
        return toString() == other.toString();
    case Kind::Array:
        return toArray() == other.toArray();
    case Kind::Object:
        return toObject() == other.toObject();
    }
    return false;
}

void JsonObject::insert(QString name, JsonValue value)
{
    if (m_members.size() < kIndexFrom) {
        for (Member &m : m_members)
            if (m.first == name) {
                m.second = std::move(value);
                return;
            }
        m_members.emplace_back(std::move(name), std::move(value));
        // The sixteenth member builds the index for all positions so far; from then on this method
        // and find() use the hash. Members are never removed or reordered, so a stored position
        // stays right.
        if (m_members.size() == kIndexFrom)
            for (size_t i = 0; i < m_members.size(); ++i)
                m_index.insert(m_members[i].first, i);
        return;
    }
    auto it = m_index.constFind(name);
    if (it != m_index.constEnd()) {
        m_members[*it].second = std::move(value);
        return;
    }
    m_index.insert(name, m_members.size());
    m_members.emplace_back(std::move(name), std::move(value));
}

const JsonValue *JsonObject::find(QStringView name) const
{
    if (m_members.size() < kIndexFrom) {
        for (const Member &m : m_members)
            if (m.first == name)
                return &m.second;
        return nullptr;
    }
    auto it = m_index.constFind(name.toString());
    return it == m_index.constEnd() ? nullptr : &m_members[*it].second;
}

JsonValue JsonObject::value(QStringView name) const
{
    const JsonValue *v = find(name);
    return v ? *v : JsonValue();
}

bool JsonObject::operator==(const JsonObject &other) const
{
    if (size() != other.size())
        return false;
    // Names are unique within a map and the sizes match, so looking up the members of one side in
    // the other is enough.
    for (const Member &m : m_members) {
        const JsonValue *v = other.find(m.first);
        if (!v || !(*v == m.second))
            return false;
    }
    return true;
}

QVariant jsonToVariant(const JsonValue &value)
{
    switch (value.kind()) {
    case JsonValue::Kind::Bool:
        return value.toBool();
    case JsonValue::Kind::String:
        return value.toString();
    case JsonValue::Kind::Number: {
        const QByteArray &text = value.numberText();
        bool ok = false;
        // Text that is not a whole 64-bit number, such as 1.5 or a value past the range, fails
        // here and becomes a double.
        const qlonglong n = text.toLongLong(&ok);
        return ok ? QVariant(n) : QVariant(text.toDouble());
    }
    case JsonValue::Kind::Real:
        return value.realValue();
    case JsonValue::Kind::Array: {
        QVariantList list;
        for (const JsonValue &item : value.toArray())
            list << jsonToVariant(item);
        return list;
    }
    case JsonValue::Kind::Object: {
        // QVariantMap sorts by key, so the insertion order ends here. A null member stays as a key
        // with an invalid QVariant.
        QVariantMap map;
        for (const auto &member : value.toObject().members())
            map.insert(member.first, jsonToVariant(member.second));
        return map;
    }
    case JsonValue::Kind::Null:
        break;
    }
    return {};
}

} // namespace tw
