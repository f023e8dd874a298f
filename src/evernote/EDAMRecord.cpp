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

std::shared_ptr<TProtocol> makeBinaryProtocol(std::shared_ptr<apache::thrift::transport::TTransport> transport)
{
    return std::make_shared<apache::thrift::protocol::TBinaryProtocol>(
        std::move(transport), edam::kMaxStringSize, edam::kMaxContainerSize, false, false);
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
    QString text = QString::fromUtf8(s.data(), qsizetype(s.size()));
    if (text.isNull())
        text = QLatin1String("");   // an empty string read is present, not empty
    return text;
}

QByteArray bytesFromWire(const std::string &s)
{
    if (s.empty())
        return QByteArray("");
    return QByteArray(s.data(), qsizetype(s.size()));
}

} // namespace

void readStruct(TProtocol &p, const std::function<bool(int16_t, TType)> &field)
{
    apache::thrift::protocol::TInputRecursionTracker depth(p);
    std::string name;
    p.readStructBegin(name);
    for (;;) {
        TType type = apache::thrift::protocol::T_STOP;
        int16_t id = 0;
        p.readFieldBegin(name, type, id);
        if (type == apache::thrift::protocol::T_STOP)
            break;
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

qsizetype reserveFor(uint32_t count)
{
    return qsizetype(std::min<uint32_t>(count, 256));
}

void readValue(TProtocol &p, bool &v) { p.readBool(v); }
void readValue(TProtocol &p, qint16 &v) { p.readI16(v); }
void readValue(TProtocol &p, qint32 &v) { p.readI32(v); }
void readValue(TProtocol &p, qint64 &v)
{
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
void writeValue(TProtocol &p, const QString &v) { p.writeString(v.toStdString()); }
void writeValue(TProtocol &p, const QByteArray &v) { p.writeBinary(v.toStdString()); }

void writeEmptyStruct(TProtocol &p)
{
    StructWriter w(p, "");
    w.finish();
}

uint32_t checkedCount(qsizetype count)
{
    if (count > INT32_MAX)
        throw TProtocolException(TProtocolException::SIZE_LIMIT);
    return uint32_t(count);
}

StructWriter::StructWriter(TProtocol &p, const char *name) : m_p(p), m_depth(p)
{
    m_p.writeStructBegin(name);
}

void StructWriter::finish()
{
    m_p.writeFieldStop();
    m_p.writeStructEnd();
}

QString text(bool v) { return QString::number(v ? 1 : 0); }
QString text(qint16 v) { return QString::number(v); }
QString text(qint32 v) { return QString::number(v); }
QString text(qint64 v) { return QString::number(v); }
QString text(double v) { return QString::fromStdString(cformatString("%f", v)); }
QString nullText() { return QStringLiteral("(null)"); }

QString text(const QString &v)
{
    return QLatin1Char('"') + (v.isNull() ? nullText() : v) + QLatin1Char('"');
}

QString text(const QByteArray &v)
{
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
    add(name, value.isNull() ? text(value) : QStringLiteral("\"<hidden>\""));
}

QString Describer::finish()
{
    return m_text + QLatin1Char(')');
}

QVariant archived(bool v) { return v; }
QVariant archived(qint16 v) { return qlonglong(v); }
QVariant archived(qint32 v) { return qlonglong(v); }
QVariant archived(qint64 v) { return qlonglong(v); }
QVariant archived(double v) { return v; }
QVariant archived(const QString &v) { return v.isNull() ? QVariant() : QVariant(v); }
QVariant archived(const QByteArray &v) { return v.isNull() ? QVariant() : QVariant(v); }

void unarchive(const QVariant &in, QString &v)
{
    v = QString();
    if (in.typeId() == QMetaType::QString) {
        v = in.toString();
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

void unarchive(const QVariant &in, qint64 &v)
{
    v = in.canConvert<qlonglong>() ? in.toLongLong() : 0;
}

void unarchive(const QVariant &in, qint32 &v)
{
    v = in.canConvert<qlonglong>() ? qint32(in.toLongLong()) : 0;
}

} // namespace edam
} // namespace tw
