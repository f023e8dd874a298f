#pragma once
// Every Evernote record class with its fields, and a sample value of every
// field type (the list itself is generated from EDAM.records).
#include "evernote/EDAMRecords.h"

#include <functional>
#include <vector>

namespace tw::test {

struct FieldInfo {
    int16_t id;
    const char *name;
    TType type;
};

struct RecordInfo {
    enum Kind { Struct, Exception, Args, Result };
    const char *className;
    const char *structName;
    Kind kind;
    std::vector<FieldInfo> fields; // in declaration order
    std::function<std::shared_ptr<EDAMRecord>()> make;
    std::function<std::shared_ptr<EDAMRecord>()> makeSample; // every field set
    std::function<std::shared_ptr<EDAMRecord>(const KeyedUnarchiver &)> fromCoder;
};

const std::vector<RecordInfo> &catalog();

// Sample<T>::make(seed): a value of T that differs with the seed; records
// have every field set (specialised in the generated catalog).
template <class T> struct Sample;
template <> struct Sample<bool> {
    static bool make(int seed) { return seed % 2 == 1; }
};
template <> struct Sample<qint16> {
    static qint16 make(int seed) { return qint16(-300 - seed); }
};
template <> struct Sample<qint32> {
    static qint32 make(int seed) { return -70000 - seed; }
};
template <> struct Sample<qint64> {
    static qint64 make(int seed) { return (qint64(1) << 40) + seed; }
};
template <> struct Sample<double> {
    static double make(int seed) { return seed + 0.25; }
};
template <> struct Sample<QString> {
    static QString make(int seed) { return QStringLiteral("t\u00e9xt %1").arg(seed); }
};
template <> struct Sample<QByteArray> {
    static QByteArray make(int seed) { return QByteArray("\xff\x00\x80", 3) + QByteArray::number(seed); }
};
template <class T> struct Sample<EDAMList<T>> {
    static EDAMList<T> make(int seed) { return QList<T>{Sample<T>::make(seed), Sample<T>::make(seed + 1)}; }
};
// One element: the order of a set's elements on the wire is its own.
template <class T> struct Sample<EDAMSet<T>> {
    static EDAMSet<T> make(int seed) { return QSet<T>{Sample<T>::make(seed)}; }
};
template <class K, class V> struct Sample<EDAMMap<K, V>> {
    static EDAMMap<K, V> make(int seed)
    {
        return QMap<K, V>{{Sample<K>::make(seed), Sample<V>::make(seed)}, {Sample<K>::make(seed + 1), Sample<V>::make(seed + 1)}};
    }
};

} // namespace tw::test
