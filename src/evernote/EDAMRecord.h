#pragma once
// The base of every Evernote record and the field operations that the
// generated record classes (EDAMRecords.h) are made of.
//
// A field is a value and an is-set flag. The C++ type of the value fixes its
// wire type: bool 2, qint16 6, qint32 8, qint64 10, double 4, QString and
// QByteArray 11 (text through writeString, bytes through writeBinary), a
// record (std::shared_ptr) 12, and the containers EDAMList 15, EDAMSet 14,
// EDAMMap 13. Object values can be empty: a null QString or QByteArray, a null
// record pointer, a container without value (std::nullopt).
#include "platform/core/KeyedArchiver.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <thrift/protocol/TProtocol.h>
#include <thrift/transport/TTransport.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace tw {

using apache::thrift::protocol::TProtocol;
using apache::thrift::protocol::TType;

template <class T> using EDAMList = std::optional<QList<T>>;
template <class T> using EDAMSet = std::optional<QSet<T>>;
template <class K, class V> using EDAMMap = std::optional<QMap<K, V>>;

class EDAMRecord : public KeyedCoding {
public:
    // The name handed to the protocol and opening description().
    virtual const char *structName() const = 0;
    virtual void read(TProtocol &p) = 0;
    virtual void write(TProtocol &p) const = 0;
    virtual QString description() const = 0;
};

// The service's exceptions: records that can be thrown. Their name is their
// class name and their reason "unknown", whatever their fields hold.
class EDAMException : public std::exception, public EDAMRecord {
public:
    QString name() const { return QString::fromLatin1(structName()); }
    QString reason() const { return QStringLiteral("unknown"); }
    const char *what() const noexcept override { return "unknown"; }

protected:
    void encodeBase(KeyedArchiver &coder) const;
};

// A binary protocol with strict reading and writing off, which refuses a
// string longer than kMaxStringSize and a container of more than
// kMaxContainerSize elements before allocating anything for it.
std::shared_ptr<TProtocol> makeBinaryProtocol(std::shared_ptr<apache::thrift::transport::TTransport> transport);

namespace edam {

inline constexpr int32_t kMaxStringSize = 64 * 1024 * 1024;
inline constexpr int32_t kMaxContainerSize = 1024 * 1024;

// ---- Wire types ----
constexpr TType wireType(const bool *) { return apache::thrift::protocol::T_BOOL; }
constexpr TType wireType(const qint16 *) { return apache::thrift::protocol::T_I16; }
constexpr TType wireType(const qint32 *) { return apache::thrift::protocol::T_I32; }
constexpr TType wireType(const qint64 *) { return apache::thrift::protocol::T_I64; }
constexpr TType wireType(const double *) { return apache::thrift::protocol::T_DOUBLE; }
constexpr TType wireType(const QString *) { return apache::thrift::protocol::T_STRING; }
constexpr TType wireType(const QByteArray *) { return apache::thrift::protocol::T_STRING; }
template <class R> constexpr TType wireType(const std::shared_ptr<R> *) { return apache::thrift::protocol::T_STRUCT; }
template <class T> constexpr TType wireType(const EDAMList<T> *) { return apache::thrift::protocol::T_LIST; }
template <class T> constexpr TType wireType(const EDAMSet<T> *) { return apache::thrift::protocol::T_SET; }
template <class K, class V> constexpr TType wireType(const EDAMMap<K, V> *) { return apache::thrift::protocol::T_MAP; }
template <class T> constexpr TType wireTypeOf() { return wireType(static_cast<const T *>(nullptr)); }

// ---- Emptiness: numbers are never empty ----
template <class T> bool isEmpty(const T &) { return false; }
inline bool isEmpty(const QString &v) { return v.isNull(); }
inline bool isEmpty(const QByteArray &v) { return v.isNull(); }
template <class R> bool isEmpty(const std::shared_ptr<R> &v) { return !v; }
template <class T> bool isEmpty(const std::optional<T> &v) { return !v.has_value(); }

// ---- Reading ----
// Reads one struct: calls field(id, type) for every field before STOP; a
// field it does not take (false) is skipped.
void readStruct(TProtocol &p, const std::function<bool(int16_t, TType)> &field);
// Element counts of containers, refused when negative or too large.
uint32_t readListBegin(TProtocol &p);
uint32_t readSetBegin(TProtocol &p);
uint32_t readMapBegin(TProtocol &p);
// The capacity reserved for an announced count: never more than a small
// number, whatever the peer announces.
qsizetype reserveFor(uint32_t count);

void readValue(TProtocol &p, bool &v);
void readValue(TProtocol &p, qint16 &v);
void readValue(TProtocol &p, qint32 &v);
void readValue(TProtocol &p, qint64 &v);
void readValue(TProtocol &p, double &v);
void readValue(TProtocol &p, QString &v);
void readValue(TProtocol &p, QByteArray &v);

template <class R> void readValue(TProtocol &p, std::shared_ptr<R> &v)
{
    auto record = std::make_shared<R>();
    record->read(p);
    v = std::move(record);
}

// Reads count elements into a QList or QSet.
template <class C> C readElements(TProtocol &p, uint32_t count)
{
    C items;
    items.reserve(reserveFor(count));
    for (uint32_t i = 0; i < count; ++i) {
        typename C::value_type element{};
        readValue(p, element);
        items << std::move(element);
    }
    return items;
}

template <class T> void readValue(TProtocol &p, EDAMList<T> &v)
{
    v = readElements<QList<T>>(p, readListBegin(p));
    p.readListEnd();
}

template <class T> void readValue(TProtocol &p, EDAMSet<T> &v)
{
    v = readElements<QSet<T>>(p, readSetBegin(p));
    p.readSetEnd();
}

template <class K, class V> void readValue(TProtocol &p, EDAMMap<K, V> &v)
{
    const uint32_t n = readMapBegin(p);
    QMap<K, V> map;
    for (uint32_t i = 0; i < n; ++i) {
        K key{};
        V value{};
        readValue(p, key);
        readValue(p, value);
        map.insert(std::move(key), std::move(value));
    }
    p.readMapEnd();
    v = std::move(map);
}

// Reads a field of the type's wire type into value and flag; false (nothing
// read) for any other wire type.
template <class T> bool readField(TProtocol &p, TType type, T &value, bool &isSet)
{
    if (type != wireTypeOf<T>())
        return false;
    readValue(p, value);
    isSet = true;
    return true;
}

// ---- Writing ----
void writeValue(TProtocol &p, bool v);
void writeValue(TProtocol &p, qint16 v);
void writeValue(TProtocol &p, qint32 v);
void writeValue(TProtocol &p, qint64 v);
void writeValue(TProtocol &p, double v);
void writeValue(TProtocol &p, const QString &v);
void writeValue(TProtocol &p, const QByteArray &v);
// An empty record inside a container is written as an empty struct, so that
// the announced count stays true.
void writeEmptyStruct(TProtocol &p);
uint32_t checkedCount(qsizetype count);

template <class R> void writeValue(TProtocol &p, const std::shared_ptr<R> &v)
{
    if (v)
        v->write(p);
    else
        writeEmptyStruct(p);
}

template <class T> void writeValue(TProtocol &p, const EDAMList<T> &v)
{
    p.writeListBegin(wireTypeOf<T>(), checkedCount(v->size()));
    for (const T &element : *v)
        writeValue(p, element);
    p.writeListEnd();
}

// Elements in the set's own order.
template <class T> void writeValue(TProtocol &p, const EDAMSet<T> &v)
{
    p.writeSetBegin(wireTypeOf<T>(), checkedCount(v->size()));
    for (const T &element : *v)
        writeValue(p, element);
    p.writeSetEnd();
}

template <class K, class V> void writeValue(TProtocol &p, const EDAMMap<K, V> &v)
{
    p.writeMapBegin(wireTypeOf<K>(), wireTypeOf<V>(), checkedCount(v->size()));
    for (auto it = v->cbegin(); it != v->cend(); ++it) {
        writeValue(p, it.key());
        writeValue(p, it.value());
    }
    p.writeMapEnd();
}

// Writes the field unless its value is empty; true when it was written.
template <class T> bool writeField(TProtocol &p, const char *name, int16_t id, const T &value)
{
    if (isEmpty(value))
        return false;
    p.writeFieldBegin(name, wireTypeOf<T>(), id);
    writeValue(p, value);
    p.writeFieldEnd();
    return true;
}

// Struct begin on construction; finish() writes STOP and struct end.
class StructWriter {
public:
    StructWriter(TProtocol &p, const char *name);
    void finish();

private:
    TProtocol &m_p;
    apache::thrift::protocol::TOutputRecursionTracker m_depth;
};

// ---- Description ----
QString text(bool v);
QString text(qint16 v);
QString text(qint32 v);
QString text(qint64 v);
QString text(double v);
QString text(const QString &v); // between double quotes
QString text(const QByteArray &v); // hex bytes between double quotes
QString nullText();

template <class R> QString text(const std::shared_ptr<R> &v) { return v ? v->description() : nullText(); }

template <class C> QString joinedText(const C &items, char open, char close)
{
    QStringList parts;
    for (const auto &element : items)
        parts.append(text(element));
    return QLatin1Char(open) + parts.join(QLatin1Char(',')) + QLatin1Char(close);
}
template <class T> QString text(const EDAMList<T> &v) { return v ? joinedText(*v, '[', ']') : nullText(); }
template <class T> QString text(const EDAMSet<T> &v) { return v ? joinedText(*v, '{', '}') : nullText(); }

template <class K, class V> QString text(const EDAMMap<K, V> &v)
{
    if (!v)
        return nullText();
    QStringList parts;
    for (auto it = v->cbegin(); it != v->cend(); ++it)
        parts.append(text(it.key()) + QLatin1Char(':') + text(it.value()));
    return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
}

// "Name(" then "a:1,b:\"x\"" then ")".
class Describer {
public:
    explicit Describer(const char *structName);
    template <class T> void field(const char *name, const T &value) { add(name, text(value)); }
    // A credential: only whether it is empty is shown.
    void secret(const char *name, const QString &value);
    QString finish();

private:
    void add(const char *name, const QString &valueText);
    QString m_text;
    bool m_first = true;
};

// ---- Archiving ----
QVariant archived(bool v);
QVariant archived(qint16 v);
QVariant archived(qint32 v);
QVariant archived(qint64 v);
QVariant archived(double v);
QVariant archived(const QString &v);
QVariant archived(const QByteArray &v);
template <class R> QVariant archived(const std::shared_ptr<R> &v)
{
    return v ? QVariant(KeyedArchiver::archive(*v)) : QVariant();
}
// Lists and sets are archived as lists.
template <class C> QVariant archivedElements(const C &items)
{
    QVariantList out;
    for (const auto &element : items)
        out.append(archived(element));
    return out;
}
template <class T> QVariant archived(const EDAMList<T> &v) { return v ? archivedElements(*v) : QVariant(); }
template <class T> QVariant archived(const EDAMSet<T> &v) { return v ? archivedElements(*v) : QVariant(); }
template <class K, class V> QVariant archived(const EDAMMap<K, V> &v)
{
    if (!v)
        return QVariant();
    QVariantMap out;
    for (auto it = v->cbegin(); it != v->cend(); ++it)
        out.insert(it.key(), archived(it.value()));
    return out;
}

// Decoding an object value: a value of the wrong kind reads as empty.
void unarchive(const QVariant &in, QString &v);
void unarchive(const QVariant &in, QByteArray &v);
void unarchive(const QVariant &in, qint64 &v);
void unarchive(const QVariant &in, qint32 &v);
template <class R> void unarchive(const QVariant &in, std::shared_ptr<R> &v)
{
    v.reset();
    if (in.typeId() == QMetaType::QVariantMap)
        v = std::make_shared<R>(KeyedUnarchiver(in.toMap()));
}
template <class C> void unarchiveElements(const QVariant &in, std::optional<C> &v)
{
    v.reset();
    if (in.typeId() != QMetaType::QVariantList)
        return;
    C items;
    for (const QVariant &element : in.toList()) {
        typename C::value_type value{};
        unarchive(element, value);
        items << std::move(value);
    }
    v = std::move(items);
}
template <class T> void unarchive(const QVariant &in, EDAMList<T> &v) { unarchiveElements(in, v); }
template <class T> void unarchive(const QVariant &in, EDAMSet<T> &v) { unarchiveElements(in, v); }
template <class K, class V> void unarchive(const QVariant &in, EDAMMap<K, V> &v)
{
    v.reset();
    if (in.typeId() != QMetaType::QVariantMap)
        return;
    QMap<K, V> map;
    const QVariantMap m = in.toMap();
    for (auto it = m.cbegin(); it != m.cend(); ++it) {
        V value{};
        unarchive(it.value(), value);
        map.insert(it.key(), std::move(value));
    }
    v = std::move(map);
}

// Numbers and booleans through the coder operation of their kind; objects
// through encodeObject. Enumerated fields use encodeInt / decodeInt instead
// (the generated code says so).
inline void encode(KeyedArchiver &c, const QString &key, bool v) { c.encodeBool(key, v); }
inline void encode(KeyedArchiver &c, const QString &key, qint16 v) { c.encodeInt(key, v); }
inline void encode(KeyedArchiver &c, const QString &key, qint32 v) { c.encodeInt32(key, v); }
inline void encode(KeyedArchiver &c, const QString &key, qint64 v) { c.encodeInt64(key, v); }
inline void encode(KeyedArchiver &c, const QString &key, double v) { c.encodeDouble(key, v); }
template <class T> void encode(KeyedArchiver &c, const QString &key, const T &v) { c.encodeObject(key, archived(v)); }

inline void decode(const KeyedUnarchiver &c, const QString &key, bool &v) { v = c.decodeBool(key); }
inline void decode(const KeyedUnarchiver &c, const QString &key, qint16 &v) { v = qint16(c.decodeInt(key)); }
inline void decode(const KeyedUnarchiver &c, const QString &key, qint32 &v) { v = c.decodeInt32(key); }
inline void decode(const KeyedUnarchiver &c, const QString &key, qint64 &v) { v = c.decodeInt64(key); }
inline void decode(const KeyedUnarchiver &c, const QString &key, double &v) { v = c.decodeDouble(key); }
template <class T> void decode(const KeyedUnarchiver &c, const QString &key, T &v) { unarchive(c.decodeObject(key), v); }

} // namespace edam
} // namespace tw
