// The JSON reader and writer: error chains, leniencies, limits, and random
// documents read the same as Python's json module reads them.
#include "platform/json/DBJson.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

namespace tw {
namespace {

// The two parts of an error that the table of bad texts checks.
struct Failure {
    long long code;
    QString message;
};

// The outermost error of a failed fragment read.
std::optional<Failure> readFailure(const QString &text, bool object = false)
{
    // A new parser for each call keeps errors of earlier texts out. With object set, the top level
    // must be an array or object; otherwise a bare scalar is accepted too.
    DBJsonParser parser;
    const auto value = object ? parser.objectWithString(text) : parser.fragmentWithString(text);
    if (value)
        return std::nullopt;
    // The trace runs from the innermost error to the outermost, so back() is the one that a caller
    // sees first. It is read only after a failure, when the trace has entries.
    const Error &last = parser.errorTrace().back();
    return Failure{last.code, last.localizedDescription};
}

TEST(DBJson, ReaderFailures)
{
    // These are outermost errors, so a bad element inside an array shows the array's message and
    // not its own cause. An unclosed string has two outcomes: "abc reports its end as control
    // character 0x0 with code 5, while a text that stops right after an escape gives code 11.
    const struct {
        const char *text;
        long long code;
        const char *message;
    } cases[] = {
        {"[1,]", 9, "Trailing comma disallowed in array"},
        {"{\"a\":1,}", 9, "Trailing comma disallowed in object"},
        {"[1,,2]", 3, "Expected value while parsing array"},
        {"01", 2, "Leading 0 disallowed in number"},
        {"-", 2, "No digits after initial minus"},
        {"1.", 2, "No digits after decimal point"},
        {"1e", 2, "No digits after exponent"},
        {"+1", 2, "Leading + disallowed in number"},
        {"\"\\udc00\"", 6, "Broken unicode character"},
        {"\"\\x\"", 8, "Illegal escape sequence '0x78'"},
        {"{} x", 10, "Garbage after JSON"},
        {"", 11, "Unexpected end of string"},
        {"[1", 11, "End of input while parsing array"},
        {"{", 11, "End of input while parsing object"},
        {"\"abc", 5, "Unescaped control character '0x0'"},
        {"\"abc\\n", 11, "Unexpected EOF while parsing string"},
        {"\"a\tb\"", 5, "Unescaped control character '0x9'"},
        {"tru", 3, "Expected 'true'"},
        {"fals", 3, "Expected 'false'"},
        {"nul", 3, "Expected 'null'"},
        {"{1:2}", 3, "Object key string expected"},
        {"{\"a\" 1}", 3, "Expected ':' separating key and value"},
        {"{\"k\":}", 3, "Object value expected for key: k"},
        {"'x'", 3, "Unrecognised leading character"},
    };
    for (const auto &c : cases) {
        const auto failure = readFailure(QString::fromLatin1(c.text));
        ASSERT_TRUE(failure) << c.text;
        EXPECT_EQ(failure->code, c.code) << c.text;
        EXPECT_EQ(failure->message, QString::fromLatin1(c.message)) << c.text;
    }
}

TEST(DBJson, BytesThatAreNotUtf8AreRefused)
{
    DBJsonParser parser;
    // In order: a byte that UTF-8 never uses, an overlong zero, an encoded surrogate, a code point
    // above U+10FFFF, and a sequence cut after two of its three bytes.
    for (const char *bytes : {"[\"\xff\"]", "[\"\xC0\x80\"]", "[\"\xED\xA0\x80\"]", "[\"\xF4\x90\x80\x80\"]", "[\"\xE4\xB8\"]"}) {
        EXPECT_FALSE(parser.objectWithUtf8(QByteArray(bytes))) << bytes;
        // front() is the innermost error, which names the bad bytes whatever the enclosing array
        // adds.
        EXPECT_EQ(parser.errorTrace().front().localizedDescription, QStringLiteral("Invalid UTF-8 in string"));
    }
    // The cut sequence from the list, now with its third byte, must be accepted by the same
    // parser.
    EXPECT_TRUE(parser.objectWithUtf8(QByteArray("[\"\xE4\xB8\xAD\"]")));
}

TEST(DBJson, ErrorsChainInnermostFirstAndANewCallClearsTheTrace)
{
    DBJsonParser parser;
    EXPECT_FALSE(parser.objectWithString(QStringLiteral("[1,,2]")));
    const auto &trace = parser.errorTrace();
    // The second comma fails as a leading character, and the array then wraps that error in its
    // own. The inner entry has nothing underlying; the outer one points to an error with the inner
    // text.
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(trace[0].localizedDescription, QStringLiteral("Unrecognised leading character"));
    EXPECT_EQ(trace[0].underlying, nullptr);
    ASSERT_NE(trace[1].underlying, nullptr);
    EXPECT_EQ(trace[1].underlying->localizedDescription, trace[0].localizedDescription);
    EXPECT_TRUE(trace[1].domain.endsWith(QStringLiteral("JSON.ErrorDomain")));
    // The same order holds for strings: the detail about the surrogate pair comes first, and the
    // general "Broken unicode character" wraps it.
    const auto surrogate = parser.fragmentWithString(QStringLiteral("\"\\udc00\""));
    EXPECT_FALSE(surrogate);
    ASSERT_EQ(parser.errorTrace().size(), 2u);
    EXPECT_EQ(parser.errorTrace()[0].localizedDescription, QStringLiteral("Invalid high character in surrogate pair"));
    EXPECT_TRUE(parser.objectWithString(QStringLiteral("[]")));
    // A successful read must clear the trace as well, not only a failing one.
    EXPECT_TRUE(parser.errorTrace().empty());
    // A null string has its own code, 12, unlike the empty but non-null text in the failure table,
    // which gives 11.
    EXPECT_EQ(parser.fragmentWithString(QString()), std::nullopt);
    EXPECT_EQ(parser.errorTrace().back().code, 12);
}

TEST(DBJson, Leniencies)
{
    DBJsonParser parser;
    // A missing comma between elements or members is accepted, although a doubled or trailing one
    // is an error.
    const auto list = parser.objectWithString(QStringLiteral("[1 2]"));
    ASSERT_TRUE(list);
    EXPECT_EQ(*list, JsonValue::array({JsonValue::integer(1), JsonValue::integer(2)}));
    const auto object = parser.objectWithString(QStringLiteral("{\"a\":1 \"b\":2, \"a\":3}"));
    ASSERT_TRUE(object);
    // The repeated key "a" keeps its first place but takes the last value, 3, so two members
    // remain.
    ASSERT_EQ(object->toObject().size(), 2u);
    EXPECT_EQ(object->toObject().members()[0].first, QStringLiteral("a"));
    EXPECT_EQ(object->toObject().members()[0].second.numberText(), QByteArray("3"));
}

TEST(DBJson, ScalarsNumbersAndEscapes)
{
    DBJsonParser parser;
    // Numbers keep their source text, so the sign of -0, the spelling of 1E+2 and 30 digits
    // survive, which a double would not preserve.
    EXPECT_EQ(parser.fragmentWithString(QStringLiteral("-0"))->numberText(), QByteArray("-0"));
    EXPECT_EQ(parser.fragmentWithString(QStringLiteral("1E+2"))->numberText(), QByteArray("1E+2"));
    EXPECT_EQ(parser.fragmentWithString(QStringLiteral("9223372036854775807"))->int64Value(), 9223372036854775807LL);
    EXPECT_EQ(parser.fragmentWithString(QStringLiteral("123456789012345678901234567890"))->numberText(),
              QByteArray("123456789012345678901234567890"));
    EXPECT_EQ(parser.fragmentWithString(QStringLiteral("\"\\u00e9\""))->toString(), QString::fromUtf8("\xC3\xA9"));
    const QString astral = parser.fragmentWithString(QStringLiteral("\"\\ud83d\\ude00\""))->toString();
    // A character outside the basic plane takes two UTF-16 units, so the escaped pair is one
    // character of size 2.
    EXPECT_EQ(astral.size(), 2);
    EXPECT_EQ(astral, QString::fromUtf8("\xF0\x9F\x98\x80"));
    EXPECT_TRUE(parser.fragmentWithString(QStringLiteral("3")));
    // The same text "3" that was just read as a fragment is refused when an array or object is
    // required.
    const auto refused = readFailure(QStringLiteral("3"), true);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, 4);
    EXPECT_EQ(refused->message, QStringLiteral("Valid fragment, but not JSON"));
}

TEST(DBJson, DepthLimit)
{
    // One level more than the default limit of 512. The depth error, code 7, arises at the
    // innermost bracket and each enclosing array wraps it with code 3, so the two codes are looked
    // for at opposite ends of the trace.
    const QString deep = QString(513, u'[') + QString(513, u']');
    const auto failure = readFailure(deep);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, 3); // wrapped by the enclosing arrays
    DBJsonParser parser;
    EXPECT_FALSE(parser.objectWithString(deep));
    EXPECT_EQ(parser.errorTrace().front().code, 7);
    EXPECT_TRUE(parser.objectWithString(QString(512, u'[') + QString(512, u']')));
    // Zero turns the limit off, for the reader here and for the writer below.
    parser.setMaxDepth(0);
    EXPECT_TRUE(parser.objectWithString(deep));

    DBJsonWriter writer;
    JsonValue nested = JsonValue::array();
    // Each pass wraps the value once more: 600 passes around an empty array make 601 levels, above
    // the writer's default limit.
    for (int i = 0; i < 600; ++i)
        nested = JsonValue::array({nested});
    EXPECT_FALSE(writer.stringWithObject(nested));
    EXPECT_EQ(writer.errorTrace().front().code, 7);
    writer.setMaxDepth(0);
    writer.setHumanReadable(true);
    const auto text = writer.stringWithObject(nested);
    ASSERT_TRUE(text);
    // Two spaces per level on the opening and closing lines of 600 arrays, plus the innermost
    // "[]", come to roughly 722,000 characters. An indent that grew faster than the depth would
    // pass the bound.
    EXPECT_LT(text->size(), 1'000'000); // the indent follows the real depth
}

TEST(DBJson, WriterSortedHumanReadable)
{
    JsonObject members;
    // "b" goes in before "a" so that sorted and unsorted output differ: the first result below
    // must reorder the members, the last must keep insertion order.
    members.insert(QStringLiteral("b"), JsonValue::integer(1));
    members.insert(QStringLiteral("a"), JsonValue::array({JsonValue::boolean(true), JsonValue::null()}));
    DBJsonWriter writer;
    writer.setSortKeys(true);
    writer.setHumanReadable(true);
    EXPECT_EQ(*writer.stringWithObject(JsonValue::object(members)),
              QStringLiteral("{\n  \"a\" : [\n    true,\n    null\n  ],\n  \"b\" : 1\n}"));
    // An empty array stays on one line even in the readable layout.
    EXPECT_EQ(*writer.stringWithObject(JsonValue::array()), QStringLiteral("[]"));
    writer.setSortKeys(false);
    writer.setHumanReadable(false);
    EXPECT_EQ(*writer.stringWithObject(JsonValue::object(members)), QStringLiteral("{\"b\":1,\"a\":[true,null]}"));
}

TEST(DBJson, WriterEscapesAndRefusals)
{
    DBJsonWriter writer;
    const QString text = QString::fromUtf8("q\"b\\/\x01\b\t\n\f\r\x1f\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(*writer.stringWithFragment(JsonValue::string(text)),
              QString::fromUtf8("\"q\\\"b\\\\/\\u0001\\b\\t\\n\\f\\r\\u001f\xC3\xA9\xF0\x9F\x98\x80\""));
    // As in the reader, a bare scalar is refused at the top level here but accepted by
    // stringWithFragment.
    EXPECT_FALSE(writer.stringWithObject(JsonValue::string(QStringLiteral("x"))));
    EXPECT_EQ(writer.errorTrace().back().code, 4);
    EXPECT_EQ(writer.errorTrace().back().localizedDescription, QStringLiteral("Not valid type for JSON"));
    // JSON has no spelling for infinities or NaN, so the writer must fail. The number's own error,
    // code 1, comes first, then the object's error, which names the key.
    for (double bad : {INFINITY, -INFINITY, NAN}) {
        JsonObject members;
        members.insert(QStringLiteral("n"), JsonValue::real(bad));
        EXPECT_FALSE(writer.stringWithObject(JsonValue::object(members)));
        ASSERT_EQ(writer.errorTrace().size(), 2u);
        EXPECT_EQ(writer.errorTrace()[0].code, 1);
        EXPECT_EQ(writer.errorTrace()[1].localizedDescription, QStringLiteral("Unsupported value for key n in object"));
    }
    EXPECT_EQ(*writer.stringWithFragment(JsonValue::real(0.5)), QStringLiteral("0.5"));
}

TEST(DBJson, FacadeCopiesTraceAndOutermostError)
{
    DBJSON json;
    Error error;
    // The second argument says whether a bare scalar is allowed, which is why "7" passes with true
    // further down. The Error receives the outermost entry of the trace, not the cause.
    EXPECT_FALSE(json.objectWithString(QStringLiteral("[1,,2]"), false, &error));
    EXPECT_EQ(json.errorTrace().size(), 2u);
    EXPECT_EQ(error.localizedDescription, QStringLiteral("Expected value while parsing array"));
    EXPECT_TRUE(json.objectWithString(QStringLiteral("7"), true));
    EXPECT_EQ(json.maxDepth(), 512u);
}

// A random JSON text with astral characters, escapes, long numbers and odd spacing.
class RandomJson {
public:
    explicit RandomJson(quint32 seed) : m_random(seed) {}

    // The top level is always an array or object, since objectWithString refuses scalars.
    QString document() { return m_random.bounded(2) ? array(0) : object(0); }

private:
    // Gives 0 to n - 1, so n must be above zero and, for a table, equal to its length.
    int pick(int n) { return int(m_random.bounded(n)); }
    QString space()
    {
        // The empty entry stands twice to make no space more likely. Line feed is left out, so
        // that each document stays on one line of the file that the test writes.
        static const char *const spaces[] = {"", "", " ", "\t", "\r", "  "};
        return QString::fromLatin1(spaces[pick(6)]);
    }
    QString value(int depth)
    {
        // Above depth 5 only cases 3 to 7 can be drawn, all scalars, which ends the recursion. A
        // value at depth 5 can still open an array at depth 6, so at most seven containers nest,
        // far below the parser's limit.
        switch (depth > 5 ? 3 + pick(5) : pick(8)) {
        case 0:
            return array(depth + 1);
        case 1:
        case 2:
            return object(depth + 1);
        case 3:
            return string();
        case 4:
            return number();
        case 5:
            return QStringLiteral("true");
        case 6:
            return QStringLiteral("false");
        default:
            return QStringLiteral("null");
        }
    }
    QString array(int depth)
    {
        QStringList items;
        for (int i = pick(5); i > 0; --i)
            items << space() + value(depth) + space();
        return u'[' + items.join(u',') + u']';
    }
    QString object(int depth)
    {
        QStringList members;
        for (int i = pick(6); i > 0; --i)
            members << space() + (pick(4) ? string() : QStringLiteral("\"dup\"")) + space() + u':' + space() + value(depth);
        return u'{' + members.join(u',') + u'}';
    }
    QString number()
    {
        QString n = pick(3) ? QString() : QStringLiteral("-");
        // A quarter of the numbers get 20 to 59 digits, too long for 64 bits. The first digit is
        // never 0, because the reader refuses leading zeros.
        const int digits = pick(4) ? 1 + pick(6) : 20 + pick(40);
        n += QString::number(1 + pick(9));
        for (int i = 1; i < digits; ++i)
            n += QString::number(pick(10));
        if (pick(4) == 0)
            n = n.startsWith(u'-') ? QStringLiteral("-0") : QStringLiteral("0");
        if (pick(3) == 0) {
            n += u'.';
            for (int i = 1 + pick(25); i > 0; --i)
                n += QString::number(pick(10));
        }
        if (pick(4) == 0)
            n += QString::fromLatin1(pick(2) ? "e" : "E") + QString::fromLatin1(pick(2) ? "+" : "-") + QString::number(pick(300));
        return n;
    }
    QString string()
    {
        // Surrogate escapes stand here only as complete pairs, because the reader refuses a lone
        // one and each generated document must be valid.
        static const char *const escapes[] = {
            "\\\"",    "\\\\",           "\\/",           "\\b", "\\f", "\\n", "\\r", "\\t", "\\u0000", "\\u001f", "\\u00e9",
            "\\uFFFF", "\\ud83d\\ude00", "\\uDBFF\\uDFFF"};
        static const char *const kPlain[] = {"\xF0\x9F\x98\x80", "\xF0\x90\x8D\x88", "\xC3\xA9", "\xE4\xB8\xAD", "e\xCC\x81"};
        QString s = QStringLiteral("\"");
        for (int i = pick(12); i > 0; --i) {
            switch (pick(5)) {
            case 0:
                s += QString::fromLatin1(escapes[pick(14)]);
                break;
            case 1:
                s += QString::fromUtf8(kPlain[pick(5)]);
                break;
            default: {
                // Covers 0x20 to 0x7E. A raw quote would end the string and a raw backslash would
                // start an escape, so both become x.
                const char16_t c = char16_t(0x20 + pick(0x5f));
                s += (c == u'"' || c == u'\\') ? QChar(u'x') : QChar(c);
            }
            }
        }
        return s + u'"';
    }

    QRandomGenerator m_random;
};

TEST(DBJson, RandomDocumentsReadEqualToPythonJson)
{
    QTemporaryDir dir;
    QFile originals(dir.filePath(QStringLiteral("in.jsonl")));
    QFile ours(dir.filePath(QStringLiteral("out.jsonl")));
    ASSERT_TRUE(originals.open(QIODevice::WriteOnly));
    ASSERT_TRUE(ours.open(QIODevice::WriteOnly));
    // The fixed seed replays the same random draws, so a failure can be repeated.
    RandomJson random(20261212);
    DBJsonParser parser;
    DBJsonWriter writer;
    const int count = 2000;
    // Each document is read, written and read again, and both values must match. Source and
    // rewritten text then go to the same line number of the two files, for the script to compare.
    for (int i = 0; i < count; ++i) {
        const QString text = random.document();
        const auto value = parser.objectWithString(text);
        ASSERT_TRUE(value) << text.toStdString() << "\n" << parser.errorTraceDescription().toStdString();
        const auto written = writer.stringWithObject(*value);
        ASSERT_TRUE(written);
        const auto reread = parser.objectWithString(*written);
        ASSERT_TRUE(reread);
        EXPECT_EQ(*reread, *value) << written->toStdString();
        originals.write(text.toUtf8() + '\n');
        ours.write(written->toUtf8() + '\n');
    }
    // Both files must be closed before the script runs, or text still in Qt's buffers would be
    // missing.
    originals.close();
    ours.close();
    QByteArray output;
    ASSERT_EQ(
        test::run(QStringLiteral("python3"),
                  {test::sourceDir() + QStringLiteral("/tests/dropbox/json_oracle.py"), originals.fileName(), ours.fileName()},
                  &output),
        0)
        << output.toStdString();
    // The count in the reply shows that the script saw all 2000 documents and did not stop early.
    EXPECT_EQ(output.trimmed(), QByteArray("OK ") + QByteArray::number(count));
}

} // namespace
} // namespace tw
