// BER encoding and decoding of SNMP messages: vectors, and malformed input.
#include "engine/query/SnmpBer.h"

#include <gtest/gtest.h>

#include <QByteArrayList>
#include <QRandomGenerator>

using namespace tw;

namespace {

// Vectors are written as spaced hex. The tests compare both sides through toHex(' '), so a
// mismatch prints as readable bytes.
QByteArray hex(const char *text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

// Builds an OCTET STRING binding from a dotted OID. toUInt() gives 0 for a part that is not a
// number, so a typo in the OID becomes a 0 arc instead of an error.
SnmpVarBind textBinding(const char *oid, const QByteArray &text)
{
    SnmpVarBind b;
    b.oid = SnmpOid();
    for (const QByteArray &part : QByteArray(oid).split('.'))
        b.oid.push_back(part.toUInt());
    b.type = SnmpOctetString;
    b.bytes = text;
    return b;
}

// The response that the round-trip and damage tests share. Request id 128 needs a leading zero
// byte and -3 is negative, so both sign cases are in it. MalformedMessagesAreErrors finds its
// places by searching for "public" and "ACME", so those texts must stay.
SnmpPdu sampleResponse()
{
    SnmpPdu pdu;
    pdu.community = "public";
    pdu.type = SnmpGetResponse;
    pdu.requestId = 128;
    pdu.bindings.push_back(textBinding("1.3.6.1.2.1.25.3.2.1.3.1", "ACME Laser 9"));
    SnmpVarBind level;
    level.oid = {1, 3, 6, 1, 2, 1, 43, 11, 1, 1, 9, 1, 3};
    level.type = SnmpInteger;
    level.intValue = -3;
    pdu.bindings.push_back(level);
    return pdu;
}

} // namespace

// An INTEGER is two's complement in the fewest bytes that keep its sign. 128 is 00 80, because 80
// alone reads as -128, while -129 no longer fits one byte and becomes ff 7f.
TEST(SnmpBer, IntegersKeepTheirSignByte)
{
    struct Case {
        qint64 value;
        const char *bytes;
    };
    const Case cases[] = {
        {0, "02 01 00"},
        {1, "02 01 01"},
        {127, "02 01 7f"},
        {128, "02 02 00 80"},
        {255, "02 02 00 ff"},
        {256, "02 02 01 00"},
        {1000, "02 02 03 e8"},
        {32768, "02 03 00 80 00"},
        {65535, "02 03 00 ff ff"},
        {-1, "02 01 ff"},
        {-128, "02 01 80"},
        {-129, "02 02 ff 7f"},
        {-3, "02 01 fd"},
        {INT32_MAX, "02 04 7f ff ff ff"},
        {INT32_MIN, "02 04 80 00 00 00"},
    };
    for (const Case &c : cases) {
        QByteArray out;
        ber::appendInteger(out, SnmpInteger, c.value);
        EXPECT_EQ(out.toHex(' '), hex(c.bytes).toHex(' ')) << c.value;
        SnmpVarBind b;
        ber::Reader reader(out);
        ASSERT_TRUE(reader.readValue(b)) << c.value;
        EXPECT_EQ(b.intValue, c.value);
        EXPECT_TRUE(reader.atEnd());
    }
}

// Unsigned types share the INTEGER layout, so a value with its top bit set gets a zero byte in
// front: 200 is 00 c8, and 2^63 takes nine bytes instead of eight.
TEST(SnmpBer, UnsignedTypesNeverReadAsNegative)
{
    struct Case {
        quint8 tag;
        quint64 value;
        const char *bytes;
    };
    const Case cases[] = {
        {SnmpCounter, 0, "41 01 00"},
        {SnmpGauge, 200, "42 02 00 c8"},
        {SnmpTimeTicks, 4294967295u, "43 05 00 ff ff ff ff"},
        {SnmpCounter64, 1ull << 63, "50 09 00 80 00 00 00 00 00 00 00"},
    };
    for (const Case &c : cases) {
        QByteArray out;
        ber::appendUnsigned(out, c.tag, c.value);
        EXPECT_EQ(out.toHex(' '), hex(c.bytes).toHex(' '));
        SnmpVarBind b;
        ASSERT_TRUE(ber::Reader(out).readValue(b));
        // A Counter64 is read into value64, the 32-bit types into uintValue.
        EXPECT_EQ(c.tag == SnmpCounter64 ? b.value64 : b.uintValue, c.value);
    }
    // Agents that send an unsigned value without its leading zero byte.
    SnmpVarBind b;
    // Read with a sign, these four bytes would be -1. The tag decides that they are unsigned.
    ASSERT_TRUE(ber::Reader(hex("41 04 ff ff ff ff")).readValue(b));
    EXPECT_EQ(b.uintValue, 4294967295u);
}

TEST(SnmpBer, ValuesThatDoNotFitAreErrors)
{
    // Each entry breaks one rule. The first oversized INTEGER is 2^31, one above INT32_MAX. The
    // nine-byte one holds just 1, so it is its size that is refused, not its value. Likewise the
    // five length bytes spell a length of 1, which the byte after them would satisfy.
    const char *bad[] = {
        "02 00", // empty INTEGER
        "02 05 00 80 00 00 00", // above the signed 32-bit range
        "02 09 00 00 00 00 00 00 00 00 01",
        "41 05 01 00 00 00 00", // a Counter above 32 bits
        "40 03 7f 00 01", // IpAddress of 3 bytes
        "05 01 00", // NULL with content
        "04 05 41 42", // longer than what follows
        "04 80", // indefinite length
        "04 85 00 00 00 00 01 41", // five length bytes
        "04 84 7f ff ff ff 41", // a huge length
        "1f 01 00", // multi-byte tag
        "04", // no length
    };
    for (const char *bytes : bad) {
        SnmpVarBind b;
        EXPECT_FALSE(ber::Reader(hex(bytes)).readValue(b)) << bytes;
    }
}

// Lengths up to 127 take one byte. Above that, the first byte is 80 plus the number of length
// bytes that follow, most significant first: 70000 is 0x011170, hence 83 01 11 70.
TEST(SnmpBer, LengthsInShortAndLongForm)
{
    struct Case {
        quint32 length;
        const char *bytes;
    };
    const Case cases[] = {{0, "00"}, {127, "7f"}, {128, "81 80"}, {255, "81 ff"}, {256, "82 01 00"}, {70000, "83 01 11 70"}};
    for (const Case &c : cases) {
        QByteArray out;
        ber::appendLength(out, c.length);
        EXPECT_EQ(out.toHex(' '), hex(c.bytes).toHex(' '));
    }
    // A 300-byte string in the two-byte and the four-byte long forms.
    for (const char *header : {"04 82 01 2c", "04 84 00 00 01 2c"}) {
        // Both headers say 300 (0x012c). The second pads it with two zero bytes, which BER allows,
        // so the reader must not insist on the shortest form.
        const QByteArray element = hex(header) + QByteArray(300, 'x');
        SnmpVarBind b;
        ber::Reader reader(element);
        ASSERT_TRUE(reader.readValue(b)) << header;
        EXPECT_EQ(b.bytes, QByteArray(300, 'x'));
        EXPECT_TRUE(reader.atEnd());
    }
}

TEST(SnmpBer, ObjectIdentifiers)
{
    struct Case {
        SnmpOid oid;
        const char *bytes;
    };
    const Case cases[] = {
        {{1, 3, 6, 1, 2, 1, 1, 5, 0}, "2b 06 01 02 01 01 05 00"},
        {{1, 3, 6, 1, 4, 1, 2699, 1}, "2b 06 01 04 01 95 0b 01"},
        {{1, 3, 127, 128, 16383, 16384}, "2b 7f 81 00 ff 7f 81 80 00"},
        {{1, 3, 4294967295u}, "2b 8f ff ff ff 7f"},
        {{2, 999, 1}, "88 37 01"},
        {{0, 39}, "27"},
    };
    for (const Case &c : cases) {
        QByteArray out;
        ASSERT_TRUE(ber::appendOidContent(out, c.oid));
        EXPECT_EQ(out.toHex(' '), hex(c.bytes).toHex(' '));
        const QByteArray content = hex(c.bytes);
        SnmpOid decoded;
        ASSERT_TRUE(ber::decodeOidContent(content.constData(), quint32(content.size()), decoded)) << c.bytes;
        EXPECT_EQ(decoded, c.oid);
    }
    // Refused are a single arc, a first arc above 2, a second arc above 39 under 1, and more than
    // 128 arcs. The last two calls differ only in length, so they pin the limit exactly.
    QByteArray out;
    EXPECT_FALSE(ber::appendOidContent(out, {1}));
    EXPECT_FALSE(ber::appendOidContent(out, {3, 1}));
    EXPECT_FALSE(ber::appendOidContent(out, {1, 40}));
    EXPECT_FALSE(ber::appendOidContent(out, SnmpOid(129, 1)));
    EXPECT_TRUE(ber::appendOidContent(out, SnmpOid(128, 1)));
}

TEST(SnmpBer, MalformedObjectIdentifiersAreErrors)
{
    // The 2^32 entry is one above the largest arc, which ObjectIdentifiers encodes as 8f ff ff ff
    // 7f. It also has five bytes, so counting bytes alone would not catch it.
    const char *bad[] = {
        "", // empty
        "2b 86", // ends inside a sub-identifier
        "2b 80 01", // a leading empty group
        "2b 90 80 80 80 00", // 2^32
        "2b 81 80 80 80 80 00", // six bytes
    };
    for (const char *bytes : bad) {
        const QByteArray content = hex(bytes);
        SnmpOid oid;
        EXPECT_FALSE(ber::decodeOidContent(content.constData(), quint32(content.size()), oid)) << bytes;
    }
    // The first byte decodes to two arcs, 1 and 3, so 127 more bytes make 129, one over the limit.
    const QByteArray tooLong = hex("2b") + QByteArray(127, '\x01'); // 129 sub-identifiers
    SnmpOid oid;
    EXPECT_FALSE(ber::decodeOidContent(tooLong.constData(), quint32(tooLong.size()), oid));
}

// Pins the exact layout: the message, PDU, binding list, binding and OID carry their lengths in
// the 81 form even where one byte would do, while the community and the integers use the short
// form. The binding's type is left at its default, which goes out as NULL (05 00).
TEST(SnmpBer, GetRequestBytes)
{
    SnmpPdu pdu;
    pdu.community = "public";
    pdu.type = SnmpGetRequest;
    pdu.requestId = 1;
    SnmpVarBind b;
    b.oid = {1, 3, 6, 1, 2, 1, 1, 5, 0};
    pdu.bindings.push_back(b);
    EXPECT_EQ(snmpEncode(pdu).toHex(' '),
              hex("30 81 2a 02 01 00 04 06 70 75 62 6c 69 63 a0 81 1c 02 01 01 02 01 00 02 01 00"
                  " 30 81 10 30 81 0d 06 81 08 2b 06 01 02 01 01 05 00 05 00")
                  .toHex(' '));
}

TEST(SnmpBer, EveryValueTypeRoundTrips)
{
    SnmpPdu pdu = sampleResponse();
    const quint8 types[] = {SnmpIpAddress, SnmpCounter, SnmpGauge, SnmpTimeTicks, SnmpOpaque, SnmpCounter64, SnmpNull};
    for (quint8 type : types) {
        SnmpVarBind b;
        b.oid = {1, 3, 6, 1, 4, 1, type};
        b.type = type;
        // Above INT32_MAX, so a decoder that went through a signed 32-bit value would show.
        b.uintValue = 3000000000u;
        b.value64 = 0x123456789abcdefull;
        // The explicit sizes matter: the address contains zero bytes, at which a plain C string
        // would end.
        b.bytes = type == SnmpIpAddress ? QByteArray("\x7f\x00\x00\x01", 4)
            : type == SnmpOpaque        ? QByteArray("\x9f\x78", 2)
                                        : QByteArray();
        pdu.bindings.push_back(b);
    }
    SnmpPdu decoded;
    ASSERT_TRUE(snmpDecode(snmpEncode(pdu), decoded));
    EXPECT_EQ(decoded.community, "public");
    EXPECT_EQ(decoded.type, SnmpGetResponse);
    EXPECT_EQ(decoded.requestId, 128);
    ASSERT_EQ(decoded.bindings.size(), pdu.bindings.size());
    for (size_t i = 0; i < pdu.bindings.size(); ++i) {
        const SnmpVarBind &a = pdu.bindings[i];
        const SnmpVarBind &d = decoded.bindings[i];
        EXPECT_EQ(d.oid, a.oid);
        EXPECT_EQ(d.type, a.type);
        // Every binding above has all its value fields filled in, but only the one belonging to
        // its type is encoded, so only that one is compared.
        if (a.type == SnmpInteger)
            EXPECT_EQ(d.intValue, a.intValue);
        else if (a.type == SnmpCounter64)
            EXPECT_EQ(d.value64, a.value64);
        else if (a.type == SnmpCounter || a.type == SnmpGauge || a.type == SnmpTimeTicks)
            EXPECT_EQ(d.uintValue, a.uintValue);
        else
            EXPECT_EQ(d.bytes, a.bytes);
    }
}

TEST(SnmpBer, MalformedMessagesAreErrors)
{
    const QByteArray good = snmpEncode(sampleResponse());
    SnmpPdu pdu;
    ASSERT_TRUE(snmpDecode(good, pdu));
    ASSERT_TRUE(snmpDecode(good + "trailing", pdu)); // bytes after the message are not read
    // Every proper prefix must fail, down to the empty message, so no cut may pass for a shorter
    // valid message.
    for (int n = 0; n < good.size(); ++n)
        EXPECT_FALSE(snmpDecode(good.left(n), pdu)) << "truncated to " << n;

    QByteArray wrongOuter = good;
    wrongOuter[0] = 0x31;
    EXPECT_FALSE(snmpDecode(wrongOuter, pdu));
    QByteArray wrongPdu = good;
    // The byte after the six letters of the community is the PDU's tag. 0x30 is a SEQUENCE, not a
    // PDU type.
    wrongPdu[good.indexOf("public") + 6] = 0x30;
    EXPECT_FALSE(snmpDecode(wrongPdu, pdu));
    QByteArray hugeString = good;
    const int text = int(good.indexOf("ACME"));
    // The byte before the text ends its length (12). The replacement claims nearly 2 GB, which
    // must be refused against the bytes actually left.
    hugeString.replace(text - 1, 1, hex("84 7f ff ff ff"));
    EXPECT_FALSE(snmpDecode(hugeString, pdu));
}

TEST(SnmpBer, DamagedMessagesNeverCrash)
{
    const QByteArray good = snmpEncode(sampleResponse());
    // The fixed seed gives the same damage on every run, so a failure can be repeated.
    QRandomGenerator random(7);
    for (int round = 0; round < 20000; ++round) {
        QByteArray damaged = good;
        const int flips = 1 + int(random.bounded(4));
        for (int i = 0; i < flips; ++i)
            damaged[int(random.bounded(damaged.size()))] = char(random.bounded(256));
        SnmpPdu pdu;
        // Some damaged messages still decode, since a change may hit only text or write the byte
        // already there. Success is therefore allowed, and only the OID limit is checked on it.
        if (snmpDecode(damaged, pdu)) {
            for (const SnmpVarBind &b : pdu.bindings)
                EXPECT_LE(b.oid.size(), size_t(kSnmpMaxOidLength));
        }
    }
}
