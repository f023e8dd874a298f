// The feed client's JSON codec: one error per failure (wrapping only where
// the outer error names the inner one), no nesting limit on writing, and
// output that python3's json reads back to the same value.
#include "GDataTestSupport.h"
#include "gdata/SBJSON.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

// Follows the underlying errors down to the one that has none. The result refers into the error
// passed in, so it is valid only as long as that error lives.
const Error &innermost(const Error &error)
{
    const Error *e = &error;
    while (e->underlying)
        e = e->underlying.get();
    return *e;
}

TEST(SBJSONTest, OneErrorPerFailure)
{
    SBJSON json;
    Error error;
    // The trailing comma is reported by the array itself, with nothing beneath it. In "[x]" below,
    // the array's error wraps that of the value, and both carry code 3.
    EXPECT_FALSE(json.objectWithString(QStringLiteral("[1,]"), false, &error));
    EXPECT_EQ(error.code, 9);
    EXPECT_FALSE(error.underlying);
    EXPECT_TRUE(error.domain.endsWith(QStringLiteral(".JSON.ErrorDomain")));

    EXPECT_FALSE(json.objectWithString(QStringLiteral("[x]"), false, &error));
    EXPECT_EQ(error.code, 3);
    EXPECT_EQ(error.localizedDescription, "Expected value while parsing array");
    ASSERT_TRUE(error.underlying);
    EXPECT_EQ(error.underlying->code, 3);
    EXPECT_EQ(error.underlying->localizedDescription, "Unrecognised leading character");

    // "Missing hex quad" stands alone beneath the broken character.
    EXPECT_FALSE(json.objectWithString(QStringLiteral("\"\\u12\""), true, &error));
    EXPECT_EQ(error.localizedDescription, "Broken unicode character");
    ASSERT_TRUE(error.underlying);
    EXPECT_FALSE(error.underlying->underlying) << error.underlying->description().toStdString();

    // A null string has its own code, 12. Well-formed text whose top level is no array or object
    // gives 4, though the same text is accepted as a fragment.
    EXPECT_FALSE(json.objectWithString(QString(), false, &error));
    EXPECT_EQ(error.code, 12);
    EXPECT_FALSE(json.objectWithString(QStringLiteral("\"text\""), false, &error));
    EXPECT_EQ(error.code, 4);
    EXPECT_TRUE(json.fragmentWithString(QStringLiteral("\"text\"")));
}

TEST(SBJSONTest, WritingHasNoNestingLimitReadingHas)
{
    SBJSON json;
    // The loop wraps an empty array 600 times, giving 601 levels. The writer must manage them all,
    // while the reader gives up with code 7, buried beneath the errors of the enclosing arrays.
    // That is why the innermost one is checked.
    JsonValue nested = JsonValue::array();
    for (int i = 0; i < 600; ++i)
        nested = JsonValue::array({nested});
    const auto text = json.stringWithObject(nested);
    ASSERT_TRUE(text);
    Error error;
    EXPECT_FALSE(json.objectWithString(*text, false, &error));
    EXPECT_EQ(innermost(error).code, 7);

    Error scalar;
    EXPECT_FALSE(json.stringWithObject(JsonValue::string(QStringLiteral("x")), false, &scalar));
    EXPECT_EQ(scalar.code, 4);
    EXPECT_EQ(json.stringWithFragment(JsonValue::string(QStringLiteral("x"))), "\"x\"");
}

TEST(SBJSONTest, OutputReadsBackInPython)
{
    SBJSON json;
    // Indenting and sorting change the text but not its meaning, so the script compares parsed
    // values and not bytes.
    json.setHumanReadable(true);
    json.setSortKeys(true);
    // In a raw string the escapes reach the JSON parser undecoded, among them a control character
    // and a surrogate pair.
    const QString source = QStringLiteral(
        R"({"token_type":"Bearer","expires_in":3600,"scope":"a b","list":[1,-2.5e3,true,false,null,"caf\u00e9 \"q\" \\ \/ \u0001 \ud83d\ude00"],"nested":{"z":{},"a":[]}})");
    const auto value = json.objectWithString(source);
    ASSERT_TRUE(value);
    const auto written = json.stringWithObject(*value);
    ASSERT_TRUE(written);
    const QString path = test::writeTemporary(QStringLiteral("sbjson.json"), written->toUtf8());
    const QString reference = test::writeTemporary(QStringLiteral("reference.json"), source.toUtf8());
    const QByteArray same = test::runOracle(QStringLiteral("json_equal.py"), {path, reference});
    EXPECT_EQ(same.trimmed(), "equal") << written->toStdString();
}

} // namespace
} // namespace tw
