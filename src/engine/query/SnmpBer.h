#pragma once
// SNMP version 1 messages (RFC 1157) in BER (ITU-T X.690): the records of one
// message, their encoding, and a decoder that bounds every length it reads by
// the element that holds it and answers malformed input with an error.
#include <QByteArray>
#include <cstdint>
#include <vector>

namespace tw {

using SnmpOid = std::vector<quint32>;

inline constexpr int kSnmpMaxOidLength = 128; // sub-identifiers in one object identifier
inline constexpr int kSnmpMaxMessageSize = 10000; // bytes of one datagram, sent or received

// Value types (one BER tag byte each).
enum SnmpType : quint8 {
    SnmpInteger = 0x02,
    SnmpOctetString = 0x04,
    SnmpNull = 0x05,
    SnmpObjectIdentifier = 0x06,
    SnmpSequence = 0x30,
    SnmpIpAddress = 0x40,
    SnmpCounter = 0x41,
    SnmpGauge = 0x42,
    SnmpTimeTicks = 0x43,
    SnmpOpaque = 0x44,
    SnmpCounter64 = 0x50,
};

// PDU types.
enum SnmpPduType : quint8 {
    SnmpGetRequest = 0xA0,
    SnmpGetNextRequest = 0xA1,
    SnmpGetResponse = 0xA2,
    SnmpSetRequest = 0xA3,
};

// One variable binding. Which value field holds the value follows from the
// type: intValue for INTEGER; uintValue for Counter, Gauge and TimeTicks;
// value64 for the 64-bit counter; bytes for OCTET STRING, Opaque, IpAddress
// (4 bytes) and, as read, any other type.
struct SnmpVarBind {
    SnmpOid oid;
    quint8 type = SnmpNull;
    qint32 intValue = 0;
    quint32 uintValue = 0;
    quint64 value64 = 0;
    QByteArray bytes;
};

struct SnmpPdu {
    qint32 version = 0; // 0: SNMP version 1
    QByteArray community;
    quint8 type = SnmpGetRequest;
    qint32 requestId = 0;
    qint32 errorStatus = 0;
    qint32 errorIndex = 0;
    std::vector<SnmpVarBind> bindings;
};

// The whole message; empty when an object identifier cannot be encoded or the
// message would exceed kSnmpMaxMessageSize.
QByteArray snmpEncode(const SnmpPdu &pdu);
// False for anything that is not one well-formed message; pdu is then
// unspecified. Bytes after the message are ignored.
bool snmpDecode(const QByteArray &datagram, SnmpPdu &pdu);

namespace ber {

// Definite lengths: short form below 128, else 0x81 to 0x84 and the bytes.
void appendLength(QByteArray &out, quint32 length);
// The shortest two's-complement form, so that 128 is 02 02 00 80.
void appendInteger(QByteArray &out, quint8 tag, qint64 value);
// Non-negative, with a leading 0x00 when the top bit would be set.
void appendUnsigned(QByteArray &out, quint8 tag, quint64 value);
// The content bytes of an object identifier; false for fewer than two
// sub-identifiers, more than kSnmpMaxOidLength, or a first pair BER cannot hold.
bool appendOidContent(QByteArray &out, const SnmpOid &oid);

// Reads BER elements from a byte range that it never leaves.
class Reader {
public:
    Reader() = default;
    Reader(const char *begin, const char *end) : m_p(begin), m_end(end) {}
    explicit Reader(const QByteArray &bytes) : Reader(bytes.constData(), bytes.constData() + bytes.size()) {}

    bool atEnd() const { return m_p == m_end; }
    qsizetype remaining() const { return m_end - m_p; }
    // The next tag byte without consuming it; false at the end.
    bool peekTag(quint8 &tag) const;
    // Tag and length of the next element; the content must lie within the range.
    bool readHeader(quint8 &tag, quint32 &length);
    // An element with the expected tag; gives a reader over its content.
    bool enter(quint8 expectedTag, Reader &content);
    bool readInteger(quint8 expectedTag, qint32 &value);
    bool readOctets(quint8 expectedTag, QByteArray &value);
    bool readOid(SnmpOid &oid);
    // A binding value of any type, into the field its type uses.
    bool readValue(SnmpVarBind &binding);

private:
    bool take(quint32 length, const char *&content);

    const char *m_p = nullptr;
    const char *m_end = nullptr;
};

// Content decoders, exposed for tests.
bool decodeSigned(const char *p, quint32 length, qint64 &value); // 1 to 8 bytes
bool decodeUnsigned(const char *p, quint32 length, int maxBits, quint64 &value);
bool decodeOidContent(const char *p, quint32 length, SnmpOid &oid);

} // namespace ber
} // namespace tw
