/*
 * Turns records into bytes, hex text or archive maps, and fills records from bytes, so that tests
 * can compare exact forms. Both directions go through a buffer in memory, and reading can switch
 * to Thrift's plain binary protocol.
 */
#pragma once
// Writing records to bytes and reading them back through the binary protocol
// that the application uses.
#include "evernote/EDAMRecords.h"

#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <ostream>

// GoogleTest finds PrintTo through the namespace of the argument's type, so these have to stand
// where Qt declares its classes.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QByteArray &b, std::ostream *os) { *os << b.toHex().toStdString(); }
QT_END_NAMESPACE

namespace tw::test {

inline QByteArray bytesOf(const EDAMRecord &record)
{
    auto buffer = std::make_shared<apache::thrift::transport::TMemoryBuffer>();
    record.write(*makeBinaryProtocol(buffer));
    return QByteArray::fromStdString(buffer->getBufferAsString());
}

inline QString hexOf(const EDAMRecord &record) { return QString::fromLatin1(bytesOf(record).toHex()); }

// Reads bytes into the record through the given kind of protocol.
inline void readBytes(EDAMRecord &record, const QByteArray &bytes, bool withLimits = true)
{
    auto buffer = std::make_shared<apache::thrift::transport::TMemoryBuffer>();
    buffer->write(reinterpret_cast<const uint8_t *>(bytes.constData()), uint32_t(bytes.size()));
    // With false, the reading is done by Thrift's TBinaryProtocol with its own defaults.
    if (withLimits)
        record.read(*makeBinaryProtocol(buffer));
    else
        record.read(*std::make_shared<apache::thrift::protocol::TBinaryProtocol>(buffer));
}

inline void readHex(EDAMRecord &record, const char *hex, bool withLimits = true)
{
    // fromHex skips characters that are not hex digits, so text with spaces can be passed as it
    // is.
    readBytes(record, QByteArray::fromHex(hex), withLimits);
}

inline QVariantMap archiveOf(const EDAMRecord &record) { return KeyedArchiver::archive(record); }

} // namespace tw::test
