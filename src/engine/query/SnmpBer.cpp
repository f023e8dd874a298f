/*
 * Turns SNMP messages into BER bytes and back. Encoding works from the inside out: a length stands
 * before its content, so snmpEncode finishes each binding, then the list, the PDU body and the
 * message before wrapping it in the next element. Decoding works from the outside in: snmpDecode
 * enters the message, and each Reader it obtains covers just the content of one element, which
 * bounds the reads nested inside it. Input that does not fit is answered with an empty array or
 * false.
 */
#include "engine/query/SnmpBer.h"

namespace tw {
namespace ber {

void appendLength(QByteArray &out, quint32 length)
{
    if (length < 0x80) {
        out.append(char(length));
        return;
    }
    // Finds the fewest bytes that hold the length; 300 gives a count of 2 and is written as 82 01
    // 2C. Stopping at 4 also avoids a shift by 32, which is undefined for a 32-bit value.
    int count = 1;
    while (count < 4 && (length >> (8 * count)) != 0)
        ++count;
    out.append(char(0x80 | count));
    for (int i = count - 1; i >= 0; --i)
        out.append(char((length >> (8 * i)) & 0xFF));
}

void appendInteger(QByteArray &out, quint8 tag, qint64 value)
{
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = (quint64(value) >> (8 * (7 - i))) & 0xFF;
    // Stopping at index 7 keeps one byte for 0 and -1. For -129 the bytes end in FF 7F, and that
    // FF stays because 7F alone would read as 127.
    int first = 0;
    // Drop a leading byte while the next one still carries the same sign.
    while (first < 7 &&
           ((bytes[first] == 0x00 && !(bytes[first + 1] & 0x80)) || (bytes[first] == 0xFF && (bytes[first + 1] & 0x80))))
        ++first;
    out.append(char(tag));
    appendLength(out, quint32(8 - first));
    out.append(reinterpret_cast<const char *>(bytes + first), 8 - first);
}

void appendUnsigned(QByteArray &out, quint8 tag, quint64 value)
{
    QByteArray content;
    for (int i = 7; i >= 0; --i)
        content.append(char((value >> (8 * i)) & 0xFF));
    while (content.size() > 1 && content.at(0) == 0)
        content.remove(0, 1);
    // BER integers are signed, so 200, the single byte C8, is written as 00 C8 to keep it from
    // reading as negative.
    if (quint8(content.at(0)) & 0x80)
        content.prepend('\0');
    out.append(char(tag));
    appendLength(out, quint32(content.size()));
    out.append(content);
}

// Splits the value into groups of 7 bits, lowest first, then writes them in reverse with the top
// bit set on all but the last. 300 gives the groups 2C and 02 and is written as 82 2C. Ten groups
// are enough for 64 bits.
static void appendBase128(QByteArray &out, quint64 value)
{
    char groups[10];
    int count = 0;
    do {
        groups[count++] = char(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    for (int i = count - 1; i >= 0; --i)
        out.append(char(groups[i] | (i > 0 ? 0x80 : 0)));
}

bool appendOidContent(QByteArray &out, const SnmpOid &oid)
{
    // The first two sub-identifiers share one number, so 1.3 becomes 43. Below a first value of 2
    // the second must stay under 40, or 0.43 would read back as 1.3. The sum is formed in 64 bits
    // because 2 followed by a large number can pass 32 bits.
    if (oid.size() < 2 || oid.size() > size_t(kSnmpMaxOidLength) || oid[0] > 2 || (oid[0] < 2 && oid[1] >= 40))
        return false;
    const quint64 first = quint64(oid[0]) * 40 + oid[1];
    if (first > 0xFFFFFFFFu)
        return false;
    appendBase128(out, first);
    for (size_t i = 2; i < oid.size(); ++i)
        appendBase128(out, oid[i]);
    return true;
}

bool decodeSigned(const char *p, quint32 length, qint64 &value)
{
    if (length < 1 || length > 8)
        return false;
    // Starting from all ones for a negative number extends its sign: FF 7F gives -129. The shift
    // is done unsigned, as shifting a negative value left is undefined before C++20.
    qint64 v = (quint8(p[0]) & 0x80) ? -1 : 0;
    for (quint32 i = 0; i < length; ++i)
        v = qint64((quint64(v) << 8) | quint8(p[i]));
    value = v;
    return true;
}

bool decodeUnsigned(const char *p, quint32 length, int maxBits, quint64 &value)
{
    if (length < 1)
        return false;
    // Leading zeros are skipped before the size check, so 00 FF FF FF FF still fits 32 bits. The
    // last byte is kept, so a lone 00 gives 0.
    quint32 i = 0;
    while (i + 1 < length && p[i] == 0)
        ++i;
    if (length - i > quint32(maxBits / 8))
        return false;
    quint64 v = 0;
    for (; i < length; ++i)
        v = (v << 8) | quint8(p[i]);
    value = v;
    return true;
}

bool decodeOidContent(const char *p, quint32 length, SnmpOid &oid)
{
    oid.clear();
    quint32 i = 0;
    while (i < length) {
        if (quint8(p[i]) == 0x80) // a sub-identifier never starts with an empty group
            return false;
        quint64 v = 0;
        int bytes = 0;
        bool last = false;
        while (i < length && !last) {
            const quint8 b = quint8(p[i++]);
            v = (v << 7) | (b & 0x7F);
            last = !(b & 0x80);
            // Checked after each byte, so a sub-identifier past 32 bits is refused before v could
            // overflow.
            if (++bytes > 5 || v > 0xFFFFFFFFu)
                return false;
        }
        if (!last)
            return false;
        if (oid.empty()) {
            // Undoes the joining in appendOidContent: 43 gives 1.3 and 85 gives 2.5, as from 80 up
            // the first is 2.
            const quint32 x = v < 40 ? 0 : v < 80 ? 1 : 2;
            oid.push_back(x);
            oid.push_back(quint32(v - 40 * x));
        } else {
            oid.push_back(quint32(v));
        }
        if (oid.size() > size_t(kSnmpMaxOidLength))
            return false;
    }
    return !oid.empty();
}

bool Reader::peekTag(quint8 &tag) const
{
    if (m_p >= m_end)
        return false;
    tag = quint8(*m_p);
    return true;
}

bool Reader::take(quint32 length, const char *&content)
{
    if (qsizetype(length) > remaining())
        return false;
    content = m_p;
    m_p += length;
    return true;
}

bool Reader::readHeader(quint8 &tag, quint32 &length)
{
    if (remaining() < 2)
        return false;
    const char *p = m_p;
    tag = quint8(*p++);
    if ((tag & 0x1F) == 0x1F) // multi-byte tags are not part of SNMP
        return false;
    const quint8 first = quint8(*p++);
    quint32 len = first;
    if (first & 0x80) {
        const int count = first & 0x7F;
        // A count of 0 is the indefinite form, which is refused, and more than 4 bytes would not
        // fit len. Longer forms than needed are accepted, so 81 05 reads as 5.
        if (count < 1 || count > 4 || m_end - p < count)
            return false;
        len = 0;
        for (int i = 0; i < count; ++i)
            len = (len << 8) | quint8(*p++);
    }
    if (qsizetype(len) > m_end - p)
        return false;
    m_p = p;
    length = len;
    return true;
}

bool Reader::enter(quint8 expectedTag, Reader &content)
{
    const char *saved = m_p;
    quint8 tag;
    quint32 length;
    const char *p;
    // readHeader has already moved past the header when the tag turns out wrong, so the saved
    // position is restored and the caller can try another tag.
    if (!readHeader(tag, length) || tag != expectedTag || !take(length, p)) {
        m_p = saved;
        return false;
    }
    content = Reader(p, p + length);
    return true;
}

bool Reader::readInteger(quint8 expectedTag, qint32 &value)
{
    Reader content;
    qint64 v;
    // Decoded in 64 bits and then checked, so a value padded to more than 4 bytes is accepted if
    // it fits 32 bits.
    if (!enter(expectedTag, content) || !decodeSigned(content.m_p, quint32(content.remaining()), v) || v < INT32_MIN ||
        v > INT32_MAX)
        return false;
    value = qint32(v);
    return true;
}

bool Reader::readOctets(quint8 expectedTag, QByteArray &value)
{
    Reader content;
    if (!enter(expectedTag, content))
        return false;
    value = QByteArray(content.m_p, content.remaining());
    return true;
}

bool Reader::readOid(SnmpOid &oid)
{
    Reader content;
    return enter(SnmpObjectIdentifier, content) && decodeOidContent(content.m_p, quint32(content.remaining()), oid);
}

bool Reader::readValue(SnmpVarBind &binding)
{
    quint8 tag;
    quint32 length;
    const char *p;
    if (!readHeader(tag, length) || !take(length, p))
        return false;
    binding.type = tag;
    switch (tag) {
    case SnmpInteger: {
        qint64 v;
        if (!decodeSigned(p, length, v) || v < INT32_MIN || v > INT32_MAX)
            return false;
        binding.intValue = qint32(v);
        return true;
    }
    case SnmpNull:
        return length == 0;
    case SnmpIpAddress:
        if (length != 4)
            return false;
        binding.bytes = QByteArray(p, 4);
        return true;
    case SnmpCounter:
    case SnmpGauge:
    case SnmpTimeTicks: {
        quint64 v;
        if (!decodeUnsigned(p, length, 32, v))
            return false;
        binding.uintValue = quint32(v);
        return true;
    }
    case SnmpCounter64:
        return decodeUnsigned(p, length, 64, binding.value64);
    default: // OCTET STRING, Opaque and anything else: the bytes as they came
        binding.bytes = QByteArray(p, length);
        return true;
    }
}

} // namespace ber

namespace {

// Constructed elements and object identifiers use the long form 0x81 n, as
// printers expect; the general long form only past 255 bytes.
void appendWrapped(QByteArray &out, quint8 tag, const QByteArray &content)
{
    out.append(char(tag));
    // The single length byte holds up to 255, so 5 bytes of content get 81 05, while 256 get 82 01
    // 00 from appendLength.
    if (content.size() < 256) {
        out.append(char(0x81));
        out.append(char(content.size()));
    } else {
        ber::appendLength(out, quint32(content.size()));
    }
    out.append(content);
}

bool appendValue(QByteArray &out, const SnmpVarBind &b)
{
    switch (b.type) {
    case SnmpInteger:
        ber::appendInteger(out, b.type, b.intValue);
        return true;
    case SnmpNull:
        out.append(char(SnmpNull));
        out.append('\0');
        return true;
    case SnmpIpAddress:
        if (b.bytes.size() != 4)
            return false;
        break;
    case SnmpCounter:
    case SnmpGauge:
    case SnmpTimeTicks:
        ber::appendUnsigned(out, b.type, b.uintValue);
        return true;
    case SnmpCounter64:
        ber::appendUnsigned(out, b.type, b.value64);
        return true;
    default:
        break;
    }
    out.append(char(b.type));
    ber::appendLength(out, quint32(b.bytes.size()));
    out.append(b.bytes);
    return true;
}

} // namespace

QByteArray snmpEncode(const SnmpPdu &pdu)
{
    QByteArray list;
    for (const SnmpVarBind &b : pdu.bindings) {
        QByteArray oid;
        QByteArray binding;
        if (!ber::appendOidContent(oid, b.oid))
            return {};
        appendWrapped(binding, SnmpObjectIdentifier, oid);
        if (!appendValue(binding, b))
            return {};
        appendWrapped(list, SnmpSequence, binding);
        // Stops a long list of bindings early; the check at the end covers the whole message with
        // its headers and community.
        if (list.size() > kSnmpMaxMessageSize)
            return {};
    }
    QByteArray body;
    ber::appendInteger(body, SnmpInteger, pdu.requestId);
    ber::appendInteger(body, SnmpInteger, pdu.errorStatus);
    ber::appendInteger(body, SnmpInteger, pdu.errorIndex);
    appendWrapped(body, SnmpSequence, list);

    QByteArray message;
    ber::appendInteger(message, SnmpInteger, pdu.version);
    message.append(char(SnmpOctetString));
    ber::appendLength(message, quint32(pdu.community.size()));
    message.append(pdu.community);
    appendWrapped(message, pdu.type, body);

    QByteArray out;
    appendWrapped(out, SnmpSequence, message);
    return out.size() > kSnmpMaxMessageSize ? QByteArray() : out;
}

bool snmpDecode(const QByteArray &datagram, SnmpPdu &pdu)
{
    ber::Reader all(datagram);
    ber::Reader message;
    if (!all.enter(SnmpSequence, message) || !message.readInteger(SnmpInteger, pdu.version) ||
        !message.readOctets(SnmpOctetString, pdu.community))
        return false;
    quint8 type;
    // Accepts constructed context-specific tags, the class that holds the PDU types: A2 passes and
    // 30 does not. Whether it is the type awaited is left to the caller.
    if (!message.peekTag(type) || (type & 0xE0) != 0xA0)
        return false;
    ber::Reader body;
    ber::Reader list;
    // The atEnd checks refuse extra bytes after the PDU and after the binding list.
    if (!message.enter(type, body) || !message.atEnd() || !body.readInteger(SnmpInteger, pdu.requestId) ||
        !body.readInteger(SnmpInteger, pdu.errorStatus) || !body.readInteger(SnmpInteger, pdu.errorIndex) ||
        !body.enter(SnmpSequence, list) || !body.atEnd())
        return false;
    pdu.type = type;
    pdu.bindings.clear();
    while (!list.atEnd()) {
        ber::Reader element;
        SnmpVarBind b;
        if (!list.enter(SnmpSequence, element) || !element.readOid(b.oid) || !element.readValue(b) || !element.atEnd())
            return false;
        pdu.bindings.push_back(std::move(b));
    }
    return true;
}

} // namespace tw
