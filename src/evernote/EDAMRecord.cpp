/*
 * Moves record fields between Thrift's binary wire format, readable text for descriptions, and the
 * variants of a keyed archive. Reading uses the protocol from makeBinaryProtocol, which rejects
 * bad type bytes and counts; readStruct loops over the fields and hands each to a callback, and
 * the readValue overloads fetch the values. Writing places the writeValue calls between a
 * StructWriter's construction and its finish. A null string or byte array means absent and differs
 * from an empty one, and values coming from the wire or an archive keep that difference.
 */
#include "evernote/EDAMRecord.h"

#include "platform/core/CFormat.h"

#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/protocol/TProtocolException.h>

namespace tw {

using apache::thrift::protocol::TProtocolException;

void EDAMException::encodeBase(KeyedArchiver &coder) const
{
    coder.encodeObject(QStringLiteral("name"), name());
    coder.encodeObject(QStringLiteral("reason"), reason());
}

namespace {

using apache::thrift::protocol::TMessageType;
using apache::thrift::transport::TTransport;

// The binary protocol, except that every type byte read (field, element, key,
// value, message) is checked against the types the protocol knows before it
// becomes a TType or TMessageType: a byte outside the enumeration must never
// be loaded into it.
class CheckedBinaryProtocol final : public apache::thrift::protocol::TBinaryProtocolT<TTransport> {
public:
    explicit CheckedBinaryProtocol(std::shared_ptr<TTransport> transport)
        : TBinaryProtocolT(std::move(transport), edam::kMaxStringSize, edam::kMaxContainerSize, false, false)
    {
    }

    // TProtocol's public reads forward to these _virt methods, so code holding a TProtocol
    // reference gets the checked versions.
    uint32_t readMessageBegin_virt(std::string &name, TMessageType &type, int32_t &seqid) override
    {
        int32_t size = 0;
        uint32_t n = readI32(size);
        int8_t typeByte = 0;
        if (size < 0) {
            // A negative first word is the versioned form: 0x80010002 masks to VERSION_1 and its
            // low byte, 2, is the message type. A word of zero or more is instead the length of
            // the name, and the type byte follows the name.
            if ((size & VERSION_MASK) != VERSION_1)
                throw TProtocolException(TProtocolException::BAD_VERSION, "Bad version identifier");
            typeByte = int8_t(size & 0xff);
            n += readString(name);
        } else {
            n += readStringBody(name, size);
            n += readByte(typeByte);
        }
        if (typeByte < apache::thrift::protocol::T_CALL || typeByte > apache::thrift::protocol::T_ONEWAY)
            throw TProtocolException(TProtocolException::INVALID_DATA, "unknown message type");
        type = TMessageType(typeByte);
        return n + readI32(seqid);
    }

    uint32_t readFieldBegin_virt(std::string &, TType &type, int16_t &id) override
    {
        int8_t typeByte = 0;
        uint32_t n = readByte(typeByte);
        // STOP is a single byte with no field id after it, so reading an id here would eat into
        // the data that follows.
        if (typeByte == apache::thrift::protocol::T_STOP) {
            type = apache::thrift::protocol::T_STOP;
            id = 0;
            return n;
        }
        type = checkedType(typeByte);
        return n + readI16(id);
    }

    uint32_t readListBegin_virt(TType &element, uint32_t &size) override
    {
        const uint32_t n = readType(element) + readCount(size);
        apache::thrift::protocol::TList list(element, size);
        checkReadBytesAvailable(list);
        return n;
    }

    uint32_t readSetBegin_virt(TType &element, uint32_t &size) override
    {
        const uint32_t n = readType(element) + readCount(size);
        apache::thrift::protocol::TSet set(element, size);
        checkReadBytesAvailable(set);
        return n;
    }

    uint32_t readMapBegin_virt(TType &key, TType &value, uint32_t &size) override
    {
        uint32_t n = readType(key);
        n += readType(value);
        n += readCount(size);
        apache::thrift::protocol::TMap map(key, value, size);
        // Compares the smallest size that many pairs could take with what the transport still
        // allows, so an impossible count throws before any element is read.
        checkReadBytesAvailable(map);
        return n;
    }

    // Skipping goes through the checked reads above.
    uint32_t skip_virt(TType type) override { return apache::thrift::protocol::skip(static_cast<TProtocol &>(*this), type); }

private:
    // T_STOP and T_VOID are refused here; readFieldBegin_virt handles STOP itself before it calls
    // this.
    static TType checkedType(int8_t typeByte)
    {
        switch (typeByte) {
        case apache::thrift::protocol::T_BOOL:
        case apache::thrift::protocol::T_BYTE:
        case apache::thrift::protocol::T_DOUBLE:
        case apache::thrift::protocol::T_I16:
        case apache::thrift::protocol::T_I32:
        case apache::thrift::protocol::T_I64:
        case apache::thrift::protocol::T_STRING:
        case apache::thrift::protocol::T_STRUCT:
        case apache::thrift::protocol::T_MAP:
        case apache::thrift::protocol::T_SET:
        case apache::thrift::protocol::T_LIST:
            return TType(typeByte);
        default:
            throw TProtocolException(TProtocolException::INVALID_DATA, "unknown wire type");
        }
    }

    uint32_t readType(TType &type)
    {
        int8_t typeByte = 0;
        const uint32_t n = readByte(typeByte);
        type = checkedType(typeByte);
        return n;
    }

    uint32_t readCount(uint32_t &size)
    {
        int32_t count = 0;
        const uint32_t n = readI32(count);
        // The sign is tested before the conversion, since -1 would become 4294967295. A count of
        // exactly 1,048,576 passes and one more is refused.
        if (count < 0)
            throw TProtocolException(TProtocolException::NEGATIVE_SIZE);
        if (count > container_limit_)
            throw TProtocolException(TProtocolException::SIZE_LIMIT);
        size = uint32_t(count);
        return n;
    }
};

} // namespace

std::shared_ptr<TProtocol> makeBinaryProtocol(std::shared_ptr<TTransport> transport)
{
    return std::make_shared<CheckedBinaryProtocol>(std::move(transport));
}

namespace edam {

namespace {

uint32_t checkedReadCount(uint32_t count)
{
    // The protocol hands the signed count over as unsigned: above INT32_MAX
    // it was negative on the wire.
    if (count > uint32_t(INT32_MAX))
        throw TProtocolException(TProtocolException::NEGATIVE_SIZE);
    if (count > uint32_t(kMaxContainerSize))
        throw TProtocolException(TProtocolException::SIZE_LIMIT);
    return count;
}

QString fromWire(const std::string &s)
{
    // Invalid UTF-8 becomes replacement characters, so such text is not written back byte for
    // byte.
    QString text = QString::fromUtf8(s.data(), qsizetype(s.size()));
    if (text.isNull())
        text = QLatin1String(""); // an empty string read is present, not empty
    return text;
}

QByteArray bytesFromWire(const std::string &s)
{
    // writeField leaves out a null array, so an empty value that was received must become non-null
    // to be written again.
    if (s.empty())
        return QByteArray("");
    return QByteArray(s.data(), qsizetype(s.size()));
}

} // namespace

void readStruct(TProtocol &p, const std::function<bool(int16_t, TType)> &field)
{
    // Counts one nesting level until the function returns or throws, so that deeply nested input
    // hits the protocol's recursion limit instead of exhausting the stack.
    apache::thrift::protocol::TInputRecursionTracker depth(p);
    std::string name;
    p.readStructBegin(name);
    for (;;) {
        TType type = apache::thrift::protocol::T_STOP;
        int16_t id = 0;
        p.readFieldBegin(name, type, id);
        if (type == apache::thrift::protocol::T_STOP)
            break;
        // The callback must consume the whole value when it returns true and nothing when it
        // returns false; otherwise the next field header is read from the wrong place. A repeated
        // id calls it again.
        if (!field(id, type))
            p.skip(type);
        p.readFieldEnd();
    }
    p.readStructEnd();
}

uint32_t readListBegin(TProtocol &p)
{
    TType element;
    uint32_t count = 0;
    p.readListBegin(element, count);
    return checkedReadCount(count);
}

uint32_t readSetBegin(TProtocol &p)
{
    TType element;
    uint32_t count = 0;
    p.readSetBegin(element, count);
    return checkedReadCount(count);
}

uint32_t readMapBegin(TProtocol &p)
{
    TType key;
    TType value;
    uint32_t count = 0;
    p.readMapBegin(key, value, count);
    return checkedReadCount(count);
}

// A count of 1,000,000 reserves 256 and a count of 10 reserves 10; beyond that the container grows
// only as elements arrive.
qsizetype reserveFor(uint32_t count) { return qsizetype(std::min<uint32_t>(count, 256)); }

void readValue(TProtocol &p, bool &v) { p.readBool(v); }
void readValue(TProtocol &p, qint16 &v) { p.readI16(v); }
void readValue(TProtocol &p, qint32 &v) { p.readI32(v); }
void readValue(TProtocol &p, qint64 &v)
{
    // int64_t and qint64 can be different types of the same width, so readI64 may not bind to v
    // directly.
    int64_t value = 0;
    p.readI64(value);
    v = value;
}
void readValue(TProtocol &p, double &v) { p.readDouble(v); }

void readValue(TProtocol &p, QString &v)
{
    std::string s;
    p.readString(s);
    v = fromWire(s);
}

void readValue(TProtocol &p, QByteArray &v)
{
    std::string s;
    p.readBinary(s);
    v = bytesFromWire(s);
}

void writeValue(TProtocol &p, bool v) { p.writeBool(v); }
void writeValue(TProtocol &p, qint16 v) { p.writeI16(v); }
void writeValue(TProtocol &p, qint32 v) { p.writeI32(v); }
void writeValue(TProtocol &p, qint64 v) { p.writeI64(v); }
void writeValue(TProtocol &p, double v) { p.writeDouble(v); }
// Goes out as UTF-8. writeField drops null fields earlier, but a null element of a container does
// get here and is written as an empty string.
void writeValue(TProtocol &p, const QString &v) { p.writeString(v.toStdString()); }
void writeValue(TProtocol &p, const QByteArray &v) { p.writeBinary(v.toStdString()); }

// Reading this back makes a record, not a null pointer, so a null element does not survive a round
// trip.
void writeEmptyStruct(TProtocol &p)
{
    StructWriter w(p, "");
    w.finish();
}

uint32_t checkedCount(qsizetype count)
{
    // Counts are signed 32-bit on the wire; without this test 4,294,967,297 elements would be
    // announced as 1.
    if (count > INT32_MAX)
        throw TProtocolException(TProtocolException::SIZE_LIMIT);
    return uint32_t(count);
}

// The depth tracker is built before the struct begins, so nesting beyond the limit throws with
// nothing of this struct written. Destruction does not end the struct: call finish once, after the
// last field.
StructWriter::StructWriter(TProtocol &p, const char *name) : m_p(p), m_depth(p) { m_p.writeStructBegin(name); }

void StructWriter::finish()
{
    // The binary protocol writes no bytes for a struct's end, so this STOP is what ends the
    // reader's loop.
    m_p.writeFieldStop();
    m_p.writeStructEnd();
}

QString text(bool v) { return QString::number(v ? 1 : 0); }
QString text(qint16 v) { return QString::number(v); }
QString text(qint32 v) { return QString::number(v); }
QString text(qint64 v) { return QString::number(v); }
QString text(double v) { return QString::fromStdString(cformatString("%f", v)); }
QString nullText() { return QStringLiteral("(null)"); }

QString text(const QString &v) { return QLatin1Char('"') + (v.isNull() ? nullText() : v) + QLatin1Char('"'); }

QString text(const QByteArray &v)
{
    // Bytes 01 ff give <01ff>, an empty array gives <> and a null one gives (null), each between
    // the quotes.
    const QString body = v.isNull() ? nullText() : QLatin1Char('<') + QString::fromLatin1(v.toHex()) + QLatin1Char('>');
    return QLatin1Char('"') + body + QLatin1Char('"');
}

Describer::Describer(const char *structName) : m_text(QString::fromLatin1(structName) + QLatin1Char('(')) {}

void Describer::add(const char *name, const QString &valueText)
{
    if (!m_first)
        m_text += QLatin1Char(',');
    m_first = false;
    m_text += QLatin1String(name) + QLatin1Char(':') + valueText;
}

void Describer::secret(const char *name, const QString &value)
{
    // A present but empty credential is shown as hidden too.
    add(name, value.isNull() ? text(value) : QStringLiteral("\"<hidden>\""));
}

QString Describer::finish() { return m_text + QLatin1Char(')'); }

QVariant archived(bool v) { return v; }
// All integer widths are stored as qlonglong, the type the integer unarchive overloads convert
// through.
QVariant archived(qint16 v) { return qlonglong(v); }
QVariant archived(qint32 v) { return qlonglong(v); }
QVariant archived(qint64 v) { return qlonglong(v); }
QVariant archived(double v) { return v; }
// Null becomes an invalid variant, which still holds its place in an archived list and is decoded
// to null again.
QVariant archived(const QString &v) { return v.isNull() ? QVariant() : QVariant(v); }
QVariant archived(const QByteArray &v) { return v.isNull() ? QVariant() : QVariant(v); }

void unarchive(const QVariant &in, QString &v)
{
    v = QString();
    if (in.typeId() == QMetaType::QString) {
        v = in.toString();
        // A variant of string type means the value was present, so a null string inside it is
        // turned into an empty one.
        if (v.isNull())
            v = QLatin1String("");
    }
}

void unarchive(const QVariant &in, QByteArray &v)
{
    v = QByteArray();
    if (in.typeId() == QMetaType::QByteArray) {
        v = in.toByteArray();
        if (v.isNull())
            v = QByteArray("");
    }
}

// canConvert looks at the type and not the content: the text "12" gives 12, while "abc" passes the
// test and still gives 0.
void unarchive(const QVariant &in, qint64 &v) { v = in.canConvert<qlonglong>() ? in.toLongLong() : 0; }

void unarchive(const QVariant &in, qint32 &v) { v = in.canConvert<qlonglong>() ? qint32(in.toLongLong()) : 0; }

} // namespace edam
} // namespace tw
