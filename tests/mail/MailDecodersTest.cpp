// The mail text decoders and the header record: the edge cases as tables,
// then random texts encoded by Python's email.header, quopri and base64.
#include "mail/IMAPMessageHeader.h"
#include "mail/IMAPUtils.h"
#include "support/TestSupport.h"

#include <QJsonDocument>
#include <algorithm>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace tw;

// gtest finds PrintTo by argument-dependent lookup, so it must live in the namespace of QString,
// which these macros open when Qt is built inside one. Without it a failed comparison would not
// print as readable text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

using test::u8;

TEST(MailDecoders, Base64)
{
    EXPECT_EQ(IMAPUtils::decodeBase64("Y2Fmw6k="), QByteArray("caf\xc3\xa9"));
    // Line breaks and blanks inside the data are skipped, even between groups of four: "Y2Fm"
    // gives "caf" and "w6k=" the two UTF-8 bytes of the accented letter.
    EXPECT_EQ(IMAPUtils::decodeBase64("Y2Fm\r\nw6k="), QByteArray("caf\xc3\xa9"));
    EXPECT_EQ(IMAPUtils::decodeBase64("Y2Fm w6k="), QByteArray("caf\xc3\xa9"));
    EXPECT_TRUE(IMAPUtils::decodeBase64("").isEmpty());
    // The length comes from the character count alone, three bytes for four characters, rounded
    // up: 5 characters make 3.75, so 4.
    for (auto [count, length] : {std::pair{4, 3}, {5, 4}, {8, 6}, {1200, 900}})
        EXPECT_EQ(base64DecodedLength(size_t(count)), uint32_t(length)) << count;
    // Without an output buffer nothing is decoded and the result is 0, although "QQ==" holds one
    // byte.
    EXPECT_EQ(base64DecodeStandard("QQ==", 4, nullptr), 0u);
}

TEST(MailDecoders, ModifiedUTF7)
{
    // Between "&" and "-" stands base64 of UTF-16BE. "AOk" is 18 bits: 00 E9 and two spare bits.
    // "AOkA" is 24 bits, 00 E9 00, which leaves the odd byte of the last row. "&-" is a plain
    // ampersand.
    const std::pair<const char *, const char *> rows[] = {
        {"INBOX", "INBOX"},
        {"&ZeVnLIqe-", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"},
        {"&AOk-", "\xc3\xa9"},
        {"Tom &- Jerry", "Tom & Jerry"},
        {"&ZeVnLIqe- Box", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e Box"},
        {"&AOkA-", "\xc3\xa9"}, // an odd trailing byte has no partner and is dropped
    };
    for (auto [in, want] : rows)
        EXPECT_EQ(IMAPUtils::decodeModifiedUTF7(u8(in)), u8(want)) << in;
    // A null string stays null; isEmpty() would not tell it from an empty one.
    EXPECT_TRUE(IMAPUtils::decodeModifiedUTF7(QString()).isNull());
}

TEST(MailDecoders, EncodedWords)
{
    // Blanks vanish only between two encoded words; with the "x" between them both blanks stay. In
    // Q encoding an underscore is a blank. "/w==" decodes to 0xFF, which is not UTF-8, so that
    // word is kept undecoded.
    const std::pair<const char *, const char *> rows[] = {
        {"=?ISO-8859-1?Q?caf=E9?=", "caf\xc3\xa9"},
        {"=?UTF-8?Q?a_b?=", "a b"},
        {"Re: =?UTF-8?B?Y2Fmw6k=?=", "Re: caf\xc3\xa9"},
        {"=?UTF-8?B?YQ==?= =?UTF-8?B?Yg==?=", "ab"}, // blank between words dropped
        {"=?UTF-8?B?YQ==?=\r\n =?UTF-8?B?Yg==?=", "ab"}, // also across a fold
        {"=?UTF-8?B?YQ==?= x =?UTF-8?B?Yg==?=", "a x b"},
        {"=?iso-2022-jp?B?GyRCRnxLXDhsGyhC?=", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"},
        {"=?utf-8*en?Q?hi?=", "hi"}, // RFC 2231 language
        // Changed rows: malformed or unknown words stay as written, the rest goes on.
        {"=?X-UNKNOWN?B?QUI=?= tail", "=?X-UNKNOWN?B?QUI=?= tail"},
        {"Is 2+2=? yes", "Is 2+2=? yes"},
        {"=?UTF-8?Z?abc?= end", "=?UTF-8?Z?abc?= end"},
        {"=?UTF-8?B?/w==?= bad byte", "=?UTF-8?B?/w==?= bad byte"},
    };
    for (auto [in, want] : rows)
        EXPECT_EQ(IMAPUtils::decodeHeaderString(u8(in)), u8(want)) << in;
    // The expected literal is split because a hex escape takes in every hex digit that follows:
    // the "be" of "bersicht" would otherwise become part of \x9c.
    EXPECT_EQ(IMAPUtils::decodeRFC2231Value(u8("utf-8''%C3%9Cbersicht.pdf")),
              u8("\xc3\x9c"
                 "bersicht.pdf"));
    // A value without the charset and language prefix comes back unchanged.
    EXPECT_EQ(IMAPUtils::decodeRFC2231Value(u8("plain.pdf")), u8("plain.pdf"));
}

TEST(MailDecoders, QuotedPrintable)
{
    // An "=" at the end of a line or of the data joins lines and disappears, also with blanks
    // between it and the line break. Blanks before a hard line break are dropped, but the break
    // itself stays.
    const std::pair<const char *, const char *> rows[] = {
        {"a=3Db", "a=b"},
        {"line=\r\nnext", "linenext"},
        {"line=\nnext", "linenext"},
        {"end=", "end"},
        {"pad=  \r\nnext", "padnext"},
        {"trailing  \r\nx", "trailing\r\nx"},
        // Changed rows: an "=" that is no escape stays, and a NUL ends nothing.
        {"a = b", "a = b"},
        {"x=zzy", "x=zzy"},
        {"a=00b", "a\0b"},
    };
    for (auto [in, want] : rows) {
        // A QByteArray made from a char pointer ends at the first NUL, so the row with the NUL
        // needs its length of 3 given by hand.
        const QByteArray expected = qstrcmp(in, "a=00b") == 0 ? QByteArray("a\0b", 3) : QByteArray(want);
        EXPECT_EQ(IMAPUtils::decodeQuotedPrintableBytes(in), expected) << in;
    }
    EXPECT_EQ(IMAPUtils::decodeQuotedPrintable("caf=E9", TextEncoding::fromIANAName("iso-8859-1")), u8("caf\xc3\xa9"));
    // 0xE9 alone is not valid UTF-8. The whole text comes back null, with no replacement
    // character, so a caller can tell the failure from an empty text.
    EXPECT_TRUE(IMAPUtils::decodeQuotedPrintable("caf=E9", StringEncoding::UTF8).isNull());
}

// Pieces of any size decode to what the whole decodes to.
TEST(MailDecoders, StreamsInPieces)
{
    // Both inputs put escapes, soft breaks, padding and CRLF where the piece sizes cut through
    // them. With pieces of one byte, "=3D" arrives in three calls, so a stream has to keep its
    // state between feeds.
    const QByteArray qp = "Soft=\r\nbreak a=3Db x =\r\n  tail  \r\nend=41=";
    const QByteArray b64 = "SGVsbG8s\r\nIHdvcmxk\r\nIQ==\r\n";
    for (int piece = 1; piece <= 7; ++piece) {
        // The streams carry state, so each piece size starts with new ones.
        QuotedPrintableStream q;
        Base64Stream b;
        QByteArray qOut, bOut;
        for (qsizetype i = 0; i < qp.size(); i += piece)
            qOut += q.feed(qp.mid(i, piece));
        for (qsizetype i = 0; i < b64.size(); i += piece)
            bOut += b.feed(b64.mid(i, piece));
        // finish() comes after the last feed, since a stream may still hold an incomplete piece,
        // such as the lone "=" at the end of the input.
        EXPECT_EQ(qOut + q.finish(), IMAPUtils::decodeQuotedPrintableBytes(qp)) << piece;
        EXPECT_EQ(bOut + b.finish(), QByteArray("Hello, world!")) << piece;
    }
}

TEST(MailDecoders, TextEncodings)
{
    EXPECT_EQ(TextEncoding::fromIANAName("utf-8").number(), 4);
    EXPECT_EQ(TextEncoding::fromIANAName("Shift_JIS").number(), 8);
    EXPECT_EQ(TextEncoding::fromIANAName("ISO-2022-JP").number(), 21);
    EXPECT_EQ(TextEncoding::fromIANAName("euc-jp").number(), 3);
    EXPECT_EQ(TextEncoding::fromIANAName("us-ascii").number(), 1);
    // Only validity is checked here: the encoding must be known, whatever its number is.
    EXPECT_TRUE(TextEncoding::fromIANAName("EUC-KR").isValid());
    // "flowed" is a value of the format parameter of text/plain, not a charset, so it must not
    // pass for one.
    EXPECT_FALSE(TextEncoding::fromIANAName("flowed").isValid());
    EXPECT_FALSE(TextEncoding::fromIANAName("").isValid());
    // A byte above 0x7F makes strict ASCII decoding fail as a whole; decodeHeaderBytes below does
    // not fail on such a byte but falls back.
    EXPECT_TRUE(TextEncoding(StringEncoding::ASCII).decode("caf\xe9").isNull());
    EXPECT_EQ(TextEncoding(StringEncoding::ShiftJIS).decode("\x93\xfa\x96\x7b"), u8("\xe6\x97\xa5\xe6\x9c\xac"));
    EXPECT_EQ(decodeHeaderBytes("Subject: caf\xe9"), u8("Subject: caf\xc3\xa9")); // Latin-1 fallback
}

// Unlabelled 8-bit bytes: Japanese code pages are tried before one
// character a byte, and no C1 control character comes out.
TEST(MailDecoders, UnlabelledBytes)
{
    // Some Latin texts are also valid Shift_JIS: in "\xe9lan" the bytes E9 and 6C would form one
    // kanji, C4 alone a half-width katakana. These rows pin down which reading wins. The last row
    // is valid UTF-8 for U+0085, yet comes out as the ellipsis that code page 1252 has at 0x85.
    const struct {
        const char *bytes;
        const char *text;
    } rows[] = {
        {"Subject: \x93\xfa\x96\x7b\x8c\xea\x82\xcc\x8c\x8f\x96\xbc",
         "Subject: \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe4\xbb\xb6\xe5\x90\x8d"}, // Shift_JIS
        {"From: \xbb\xb3\xc5\xc4 <y@example.jp>", "From: \xe5\xb1\xb1\xe7\x94\xb0 <y@example.jp>"}, // EUC-JP
        {"To: \x93Quoted\x94 <q@x>", "To: \xe2\x80\x9cQuoted\xe2\x80\x9d <q@x>"}, // code page 1252
        {"Subject: 5 \x80 \x81", "Subject: 5 \xe2\x82\xac \xef\xbf\xbd"}, // the euro; 0x81 is nothing
        {"Subject: \xe9lan", "Subject: \xc3\xa9lan"}, // no C1 byte: not read as Shift_JIS
        {"Subject: \xc4rger", "Subject: \xc3\x84rger"}, // not half-width katakana
        {"Subject: J\xf6rg", "Subject: J\xc3\xb6rg"}, // not the user-defined area
        {"Subject: \xc2\x85", "Subject: \xe2\x80\xa6"}, // a C1 control in UTF-8 too
    };
    for (const auto &r : rows) {
        const QString text = decodeHeaderBytes(r.bytes);
        EXPECT_EQ(text, u8(r.text)) << r.bytes;
        // Checked apart from the expected text, so that a new row cannot let a C1 control through
        // by expecting one.
        EXPECT_FALSE(std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x80 && c.unicode() <= 0x9f; }));
    }
    // Encoded words that call code page 1252 bytes ISO-8859-1.
    const IMAPMessageHeader h =
        IMAPMessageHeader::fromHeaderBytes("Subject: =?iso-8859-1?Q?=93Hi=94?=\r\nFrom: =?iso-8859-1?Q?A=96B?= <a@x>\r\n");
    // In real ISO-8859-1 the bytes 0x93 and 0x94 are C1 controls; read as code page 1252 they are
    // curly quotes, and 0x96 in the From field is an en dash.
    EXPECT_EQ(h.subject(), u8("\xe2\x80\x9cHi\xe2\x80\x9d"));
    EXPECT_EQ(h.from(),
              QStringList{u8("A\xe2\x80\x93"
                             "B <a@x>")});
}

struct DateRow {
    const char *value;
    const char *utc; // ISO form, or "" for no date
};

TEST(MailHeader, Dates)
{
    // Results are in UTC: 10:00 at +0900 is 01:00, and 10:00 EST is 15:00. Second 60 is read as
    // 59, so 23:59:60 at -0130 becomes 01:29:59 on the next day. A two-digit year 12 means 2012,
    // seconds may be missing, and an offset of 99 hours gives no date.
    const DateRow rows[] = {
        {"Mon, 12 Mar 2012 10:00:00 +0900", "2012-03-12T01:00:00Z"},
        {"12 Mar 2012 10:00:00 +0900", "2012-03-12T01:00:00Z"},
        {"Mon, 12 Mar 2012 10:00:00 +0900 (JST)", "2012-03-12T01:00:00Z"}, // changed: comment dropped
        {"Mon, 12 Mar 2012 10:00 GMT", "2012-03-12T10:00:00Z"},
        {"Mon, 2 Jan 12 10:00:00 EST", "2012-01-02T15:00:00Z"},
        {"2 jan 1999 23:59:60 -0130", "1999-01-03T01:29:59Z"},
        {"Mon, 12 Mar 2012 10:00:00 +9900", ""},
        {"not a date", ""},
        {"", ""},
    };
    for (const auto &r : rows) {
        const QDateTime d = IMAPMessageHeader::parseDate(u8(r.value));
        // An invalid date is turned into an empty string here, which matches the "" of its row.
        EXPECT_EQ(d.isValid() ? d.toString(Qt::ISODate) : QString(), QString::fromLatin1(r.utc)) << r.value;
    }
}

TEST(MailHeader, Fields)
{
    // The FETCH line in front is no header field and must not disturb the search. The literal size
    // of 400 is larger than the text that follows, and the fields are found all the same.
    const QString header = u8("* 3 FETCH (BODY[HEADER] {400}\r\n"
                              "Subject: Hello\r\n"
                              " World\r\n"
                              "From: \"Doe, John\" <j@example.org>, b@example.org (Bee, B)\r\n"
                              "CC: =?UTF-8?Q?Caf=C3=A9_Owner?= <c@example.org>\r\n"
                              "Date: Mon, 12 Mar 2012 10:00:00 +0900 (JST)\r\n"
                              "\r\n"
                              "To: body@example.org\r\n");
    const IMAPMessageHeader h = IMAPMessageHeader::fromResponseString(header);
    EXPECT_EQ(h.subject(), u8("Hello World")); // changed: the fold keeps its blank
    // Commas inside quotes or inside a parenthesised comment do not separate addresses, so this
    // line gives two entries, not four.
    EXPECT_EQ(h.from(), (QStringList{u8("\"Doe, John\" <j@example.org>"), u8("b@example.org (Bee, B)")}));
    EXPECT_EQ(h.cc(), QStringList{u8("Caf\xc3\xa9 Owner <c@example.org>")}); // changed: "CC" is found
    EXPECT_TRUE(h.to().isEmpty()); // after the blank line
    EXPECT_TRUE(h.bcc().isEmpty());
    EXPECT_EQ(h.date().toString(Qt::ISODate), u8("2012-03-12T01:00:00Z"));

    // The field name is matched without regard to case, and no blank is needed after the colon.
    EXPECT_EQ(IMAPMessageHeader::pickFieldValue(u8("subject"), u8("Subject:Hello\r\n")), u8("Hello"));
    EXPECT_EQ(IMAPMessageHeader::pickFieldValue(u8("Subject"), u8("Subject: =?UTF-8?B?YQ==?=\r\n =?UTF-8?B?Yg==?=\r\n")),
              u8("ab"));
    EXPECT_EQ(IMAPMessageHeader::arrayFromFieldValue(u8("a@x, b@y")), (QStringList{u8("a@x"), u8("b@y")}));
    // The list is split before the words are decoded. The other way round, the comma from "=2C"
    // would cut "Doe, J" in two.
    EXPECT_EQ(IMAPMessageHeader::arrayFromFieldValue(u8("=?UTF-8?Q?Doe=2C_J?= <j@x>, k@y")),
              (QStringList{u8("Doe, J <j@x>"), u8("k@y")}));
}

// Random texts that Python encodes must come back as they were.
TEST(MailDecoders, AgreeWithPython)
{
    QByteArray output;
    // The script must end with 0, as its output is the only source of the rows below.
    ASSERT_EQ(test::run(u8("python3"), {test::sourceDir() + u8("/tests/mail/decoder-oracle.py"), u8("7")}, &output), 0);
    int rows = 0;
    // Each line is one JSON object; the newline at the end leaves an empty last piece, which is
    // skipped.
    for (const QByteArray &line : output.split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        const QString kind = o[u8("kind")].toString();
        const QString input = o[u8("input")].toString();
        const QString expected = o[u8("expected")].toString();
        ++rows;
        // Header texts are compared as they are. The other two kinds give raw bytes, which a JSON
        // string cannot carry, so both sides are compared in hex. Any kind other than "header" and
        // "qp" counts as base64.
        if (kind == u8("header"))
            EXPECT_EQ(IMAPUtils::decodeHeaderString(input), expected) << input.toStdString();
        else if (kind == u8("qp"))
            EXPECT_EQ(IMAPUtils::decodeQuotedPrintableBytes(input.toLatin1()).toHex(), expected.toLatin1())
                << input.toStdString();
        else
            EXPECT_EQ(IMAPUtils::decodeBase64(input.toLatin1()).toHex(), expected.toLatin1());
    }
    // The exact count keeps a script that wrote too few rows from passing unnoticed.
    EXPECT_EQ(rows, 400);
}

} // namespace
