// Mailbox lists, selection counts, the response reader's values and message
// structures, from reply bytes as Dovecot writes them.
#include "mail/IMAPMailbox.h"
#include "mail/IMAPMessageStructure.h"
#include "mail/IMAPResponse.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace tw;

namespace {

using test::u8;

// Takes reply lines through the same steps as a real listing: parse to dictionaries, work out the
// hierarchy in place, then wrap each one. The hierarchy step needs the whole list, since a
// mailbox's depth depends on which parents were listed.
QList<IMAPMailbox> mailboxes(const QList<QByteArray> &lines)
{
    QList<QVariantMap> dicts = IMAPMailboxUtils::parseListResponse(lines);
    IMAPMailboxUtils::reconstructMailboxList(dicts);
    QList<IMAPMailbox> out;
    for (const QVariantMap &d : dicts)
        out << IMAPMailbox(d);
    return out;
}

TEST(MailRecords, MailboxNamesAndDepths)
{
    // Names come as quoted strings, as a bare atom (Lists/Home) and as a literal whose {8} counts
    // the bytes of Say "hi", quotes included. NIL as separator means a flat name. The tagged OK
    // line must yield no mailbox: eleven lines give ten rows.
    const QList<IMAPMailbox> m = mailboxes({
        "* LIST (\\HasChildren) \"/\" \"INBOX\"\r\n",
        "* LIST (\\HasChildren \\Noselect) \"/\" \"Lists\"\r\n",
        "* LIST () \"/\" \"Lists/Work\"\r\n",
        "* LIST () \"/\" Lists/Home\r\n",
        "* LIST () \"/\" \"Lists/Work/2012\"\r\n",
        "* LIST () \"/\" \"Lists/Work/2012/Q1\"\r\n",
        "* LIST () \"/\" \"a/b\"\r\n", // parent not listed
        "* LIST (\\Sent) \"/\" \"&ZeVnLIqe-\"\r\n",
        "* LIST () \"/\" {8}\r\nSay \"hi\"\r\n", // a name sent as a literal
        "* LIST () NIL \"Flat\"\r\n",
        "M0002 OK List completed.\r\n",
    });
    // display is decoded and cut to the last component; internal is the name as the server sent
    // it, still encoded, which later commands have to use.
    struct Row {
        const char *display;
        int depth;
        const char *internal;
    };
    // Depth counts listed parents, not separators: "Lists/Work/2012" has two, whereas "a/b" stays
    // at 0 because "a" was not listed.
    const Row rows[] = {
        {"INBOX", 0, "INBOX"},
        {"Lists", 0, "Lists"},
        {"Work", 1, "Lists/Work"},
        {"Home", 1, "Lists/Home"},
        {"2012", 2, "Lists/Work/2012"},
        {"Q1", 3, "Lists/Work/2012/Q1"}, // changed: deeper than three levels
        {"b", 0, "a/b"}, // changed: the last component
        {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", 0, "&ZeVnLIqe-"},
        {"Say \"hi\"", 0, "Say \"hi\""},
        {"Flat", 0, "Flat"},
    };
    // The loop indexes rows by m's size, so a different count must end the test here.
    ASSERT_EQ(m.size(), qsizetype(std::size(rows)));
    for (qsizetype i = 0; i < m.size(); ++i) {
        EXPECT_EQ(m[i].displayName(), u8(rows[i].display)) << i;
        EXPECT_EQ(m[i].depth(), rows[i].depth) << i;
        EXPECT_EQ(m[i].internalName(), u8(rows[i].internal)) << i;
    }
    // These follow from the attributes \Noselect and \Sent, not from the names.
    EXPECT_FALSE(m[1].isSelectable());
    EXPECT_TRUE(m[7].isSent());
    EXPECT_FALSE(m[0].isSent());
}

TEST(MailRecords, SelectCounts)
{
    // The number stands before its keyword, so each line has to be told apart by the word after
    // it.
    const IMAPSelectInfo s({"* FLAGS (\\Seen)\r\n", "* 172 EXISTS\r\n", "* 1 RECENT\r\n", "M0002 OK [READ-WRITE] Select\r\n"});
    EXPECT_EQ(s.mailCount(), 172);
    EXPECT_EQ(s.recentMailCount(), 1);
    // Without an EXISTS line the count is 0; the 3 of RECENT must not be taken for it.
    EXPECT_EQ(IMAPSelectInfo({"* 3 RECENT\r\n"}).mailCount(), 0);
}

TEST(MailRecords, ParserValuesAndBounds)
{
    // {5} covers the bytes "ab", CR, LF and "c", so a line break inside a literal does not end the
    // reply, and FLAGS is read right after it. In the quoted string the backslash is dropped and
    // the quote after it kept.
    const auto v = IMAPParser::parse("* 3 FETCH (UID 9 BODY[HEADER] {5}\r\nab\r\nc FLAGS (\\Seen) X \"q\\\"x\")\r\n");
    ASSERT_TRUE(v);
    const IMAPValue *body = IMAPParser::fetchItem(*v, "BODY[HEADER]");
    ASSERT_TRUE(body);
    EXPECT_EQ(body->text, QByteArray("ab\r\nc"));
    EXPECT_EQ(IMAPParser::fetchItem(*v, "UID")->text, QByteArray("9"));
    EXPECT_EQ(IMAPParser::fetchItem(*v, "X")->text, QByteArray("q\"x"));
    // In order: a literal that announces more bytes than follow, an unclosed list, an unclosed
    // string, a closing bracket without an opening one, and lists nested 40 deep.
    const QByteArray malformed[] = {
        "* 1 FETCH (BODY[1] {99}\r\nshort)\r\n",   "* (unclosed\r\n", "* \"open\r\n", "* x)\r\n",
        QByteArray(40, '(') + QByteArray(40, ')'),
    };
    for (const QByteArray &m : malformed)
        EXPECT_FALSE(IMAPParser::parse(m)) << m.constData();
    // The other side of the depth bound: 32 levels are still read, while the 40 above are refused.
    EXPECT_TRUE(IMAPParser::parse(QByteArray(32, '(') + QByteArray(32, ')')));
    // One more than a signed 32-bit integer holds, so the size must be carried in 64 bits.
    EXPECT_EQ(announcedLiteral("* 1 FETCH (BODY[] {2147483648}\r\n"), 2147483648LL);
    // -1 means that no literal is announced, which leaves 0 free as a real size.
    EXPECT_EQ(announcedLiteral("* OK {x}\r\n"), -1);
}

// One BODYSTRUCTURE and what is expected of it. The strings are UTF-8 and are read through u8().
struct StructureRow {
    const char *name;
    const char *body;
    const char *plain, *html; // specifiers, "" when none
    const char *attachments; // "spec=name;..." in order
};

// Flattens the list to one string such as "2=my report.pdf", so a single comparison checks count,
// order, specifiers and names. An empty list gives "".
QString describe(const QList<QVariantMap> &list)
{
    QStringList out;
    for (const QVariantMap &a : list)
        out << a[IMAPStructurePartSpecifierKey].toString() + u'=' + a[IMAPStructureFileNameKey].toString();
    return out.join(u';');
}

TEST(MailRecords, Structures)
{
    // A lone part is "1"; children of a multipart count from 1, with nested ones dotted, as in
    // 1.1. The first text of a kind is the body and a second one becomes an attachment. A nameless
    // attachment takes its part number, so the gif in "long name" is attachment-3 although it is
    // the second attachment. A message/rfc822 part is one attachment, its inner text not searched.
    // Literals are split after \x9c because the "be" that follows would be read as more hex
    // digits.
    const StructureRow rows[] = {
        {"single", "(\"TEXT\" \"PLAIN\" (\"CHARSET\" \"UTF-8\") NIL NIL \"7BIT\" 1234 56)", "1", "", ""},
        {"alternative",
         "((\"text\" \"plain\" (\"charset\" \"us-ascii\") NIL NIL \"7bit\" 5 1)"
         "(\"text\" \"html\" (\"charset\" \"us-ascii\") NIL NIL \"7bit\" 9 1) \"alternative\")",
         "1", "2", ""},
        {"mixed",
         "(((\"text\" \"plain\" NIL NIL NIL \"7bit\" 5 1)(\"text\" \"html\" NIL NIL NIL \"7bit\" 9 1) \"alternative\")"
         "(\"APPLICATION\" \"PDF\" (\"NAME\" \"my report.pdf\") NIL NIL \"BASE64\" 400) \"mixed\")",
         "1.1", "1.2", "2=my report.pdf"},
        {"second text", "((\"text\" \"plain\" NIL NIL NIL \"7bit\" 5 1)(\"text\" \"plain\" NIL NIL NIL \"7bit\" 5 1) \"mixed\")",
         "1", "", "2=attachment-2"},
        {"disposition",
         "((\"text\" \"plain\" (\"format\" \"flowed\" \"charset\" \"iso-2022-jp\") NIL NIL \"7bit\" 5 1 NIL NIL)"
         "(\"application\" \"octet-stream\" NIL NIL NIL \"base64\" 8 NIL (\"attachment\" "
         "(\"filename*\" \"utf-8''%C3%9Cbersicht.pdf\")) NIL) \"mixed\")",
         "1", "",
         "2=\xc3\x9c"
         "bersicht.pdf"},
        {"rfc2231 pieces",
         "((\"text\" \"plain\" NIL NIL NIL \"7bit\" 5 1)(\"image\" \"png\" (\"name*0\" \"long\" \"name*1\" \".png\") "
         "NIL NIL \"base64\" 8) \"mixed\")",
         "1", "", "2=long.png"},
        {"attached text",
         "((\"text\" \"plain\" NIL NIL NIL \"7bit\" 5 1)(\"text\" \"html\" NIL NIL NIL \"quoted-printable\" 5 1 "
         "NIL (\"attachment\" (\"filename\" \"=?UTF-8?Q?p=C3=A4ge.html?=\")) NIL NIL) \"mixed\")",
         "1", "", "2=p\xc3\xa4ge.html"},
        {"literal name",
         "((\"text\" \"plain\" NIL NIL NIL \"7bit\" 5 1)(\"application\" \"pdf\" (\"name\" {14}\r\n\xc3\x9c"
         "bersicht.pdf) "
         "NIL NIL \"base64\" 8) \"mixed\")",
         "1", "",
         "2=\xc3\x9c"
         "bersicht.pdf"},
        {"message",
         "((\"text\" \"plain\" NIL NIL NIL \"7bit\" 5 1)(\"message\" \"rfc822\" NIL NIL NIL \"7bit\" 300 "
         "(NIL \"Inner\" NIL NIL NIL NIL NIL NIL NIL NIL) (\"text\" \"plain\" NIL NIL NIL \"7bit\" 4 1) 9) \"mixed\")",
         "1", "", "2=attachment-2"},
        {"long name",
         "((\"text\" \"plain\" NIL NIL NIL \"7bit\" 5 1)(\"application\" \"pdf\" (\"name\" "
         "\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.pdf\") NIL NIL \"base64\" 8)"
         "(\"image\" \"gif\" NIL NIL NIL \"base64\" 8) \"mixed\")",
         "1", "", "2=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.pdf;3=attachment-3"},
    };
    for (const auto &r : rows) {
        const QByteArray response = QByteArray("* 1 FETCH (UID 7 BODYSTRUCTURE ") + r.body + ")\r\n";
        const auto s = IMAPMessageStructure::fromResponse(response, 7);
        ASSERT_TRUE(s) << r.name;
        EXPECT_EQ(s->plainTextDict().value(IMAPStructurePartSpecifierKey).toString(), u8(r.plain)) << r.name;
        EXPECT_EQ(s->HTMLTextDict().value(IMAPStructurePartSpecifierKey).toString(), u8(r.html)) << r.name;
        EXPECT_EQ(describe(s->attachmentsList()), u8(r.attachments)) << r.name;
        // The index is the 7 passed in; the reply's own sequence number is 1.
        EXPECT_EQ(s->index(), 7);
    }
    // This reply has no UID item, so the structure must be readable without one.
    const auto single = IMAPMessageStructure::fromResponse(QByteArray("* 1 FETCH (BODYSTRUCTURE ") + rows[0].body + ")\r\n", 1);
    const QVariantMap plain = single->plainTextDict();
    EXPECT_EQ(plain[IMAPStructureMimeTypeKey].toString(), u8("text/plain"));
    // The two 4s in this block are unrelated: this one stands for 7BIT, the later one for UTF-8.
    // The 1234 between them is the size in bytes; the 56 behind it in the reply counts lines.
    EXPECT_EQ(plain[IMAPStructureEncodingKey].toInt(), 4);
    EXPECT_EQ(plain[IMAPStructureContentLengthKey].toInt(), 1234);
    EXPECT_EQ(plain[IMAPStructureCharSetKey].toInt(), 4);
    // rows[4] is the "disposition" row; a row inserted before it shifts this index. Its "format"
    // pair precedes "charset", so taking the first parameter value would fail.
    const auto flowed = IMAPMessageStructure::fromResponse(QByteArray("* 1 FETCH (BODYSTRUCTURE ") + rows[4].body + ")\r\n", 1);
    EXPECT_EQ(flowed->plainTextDict()[IMAPStructureCharSetKey].toInt(), 21); // "charset" by name
    // "binary" is the bytes as they stand, as 8bit; an unknown encoding has no number.
    const auto binary =
        IMAPMessageStructure::fromResponse("* 1 FETCH (BODYSTRUCTURE (\"text\" \"plain\" NIL NIL NIL \"BINARY\" 5 1))\r\n", 1);
    EXPECT_EQ(binary->plainTextDict()[IMAPStructureEncodingKey].toInt(), int(TransferEncoding::EightBit));
    const auto unknown = IMAPMessageStructure::fromResponse(
        "* 1 FETCH (BODYSTRUCTURE (\"text\" \"plain\" NIL NIL NIL \"X-UUENCODE\" 5 1))\r\n", 1);
    // The key must be absent: a number here would pass for a known encoding.
    EXPECT_FALSE(unknown->plainTextDict().contains(IMAPStructureEncodingKey));
    // Too many parts or too deep: refused, not read halfway.
    QByteArray many = "* 1 FETCH (BODYSTRUCTURE (";
    for (int i = 0; i < 1001; ++i)
        many += "(\"image\" \"gif\" NIL NIL NIL \"base64\" 8)";
    // The closing text completes the list, so the reply is well formed and the number of parts is
    // what gets it refused.
    EXPECT_FALSE(IMAPMessageStructure::fromResponse(many + " \"mixed\"))\r\n", 1));
}

} // namespace
