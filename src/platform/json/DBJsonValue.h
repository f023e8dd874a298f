#pragma once
// A JSON value as the Dropbox client reads and writes it: null, boolean,
// number (the exact decimal text as read), a double (for writing only),
// string, list, or a map that keeps its members in insertion order.
// Copies of a list or map value share the same container, the way object
// references do on the phone platform.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace tw {

class JsonValue;
using JsonArray = std::vector<JsonValue>;
class JsonObject;

class JsonValue {
public:
    enum class Kind { Null, Bool, Number, Real, String, Array, Object };
    struct Number {
        QByteArray text;
    }; // exact decimal text, as read

    JsonValue() = default; // null
    static JsonValue null() { return {}; }
    static JsonValue boolean(bool b)
    {
        JsonValue v;
        v.m_data = b;
        return v;
    }
    static JsonValue number(QByteArray decimalText)
    {
        JsonValue v;
        v.m_data = Number{std::move(decimalText)};
        return v;
    }
    static JsonValue integer(long long n) { return number(QByteArray::number(n)); }
    static JsonValue real(double d)
    {
        JsonValue v;
        v.m_data = d;
        return v;
    }
    static JsonValue string(QString s)
    {
        JsonValue v;
        v.m_data = std::move(s);
        return v;
    }
    static JsonValue array(JsonArray items = {});
    static JsonValue object(JsonObject members);
    static JsonValue object();

    Kind kind() const { return Kind(m_data.index()); }
    bool isNull() const { return kind() == Kind::Null; }
    bool isBool() const { return kind() == Kind::Bool; }
    bool isNumber() const { return kind() == Kind::Number || kind() == Kind::Real; }
    bool isString() const { return kind() == Kind::String; }
    bool isArray() const { return kind() == Kind::Array; }
    bool isObject() const { return kind() == Kind::Object; }

    bool toBool() const { return isBool() && std::get<bool>(m_data); }
    const QByteArray &numberText() const; // empty unless a read number
    double realValue() const { return kind() == Kind::Real ? std::get<double>(m_data) : 0.0; }
    QString toString() const { return isString() ? std::get<QString>(m_data) : QString(); }
    const JsonArray &toArray() const;
    const JsonObject &toObject() const;

    // Foundation's reading rules: a number's 64-bit integer value (saturated,
    // fraction dropped), a string's leading integer, 0 otherwise.
    long long int64Value() const;
    double doubleValue() const;
    // The truth value: booleans as they are, numbers when not 0, strings by
    // their leading character ("Y", "y", "T", "t", 1-9), NO otherwise.
    bool truthValue() const;
    // Strings as they are, numbers as their text; null string otherwise.
    QString textValue() const;

    bool operator==(const JsonValue &other) const;

private:
    std::variant<std::monostate, bool, Number, double, QString, std::shared_ptr<JsonArray>, std::shared_ptr<JsonObject>> m_data;
};

// Members in insertion order; inserting an existing name replaces its value in place.
class JsonObject {
public:
    using Member = std::pair<QString, JsonValue>;

    JsonObject() { m_members.reserve(7); }
    void insert(QString name, JsonValue value);
    const JsonValue *find(QStringView name) const;
    JsonValue value(QStringView name) const; // null when absent
    bool contains(QStringView name) const { return find(name) != nullptr; }
    size_t size() const { return m_members.size(); }
    bool empty() const { return m_members.empty(); }
    const std::vector<Member> &members() const { return m_members; }
    bool operator==(const JsonObject &other) const; // same members, any order

private:
    static constexpr size_t kIndexFrom = 16; // small maps are searched in order
    std::vector<Member> m_members;
    QHash<QString, size_t> m_index;
};

// A JSON value as Qt values: strings, numbers (64-bit or double), booleans,
// lists and maps; null as an invalid QVariant.
QVariant jsonToVariant(const JsonValue &value);

} // namespace tw
