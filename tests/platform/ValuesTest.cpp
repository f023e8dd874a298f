/*
 * Pins down how loosely typed values are read as an int, a double or a boolean. A table runs each
 * value through the three readers, then lookups by key in a dictionary are checked, and last the
 * predicates that tell booleans, integers and reals apart. The readers convert freely, whereas the
 * predicates go by the stored type.
 */
#include "platform/core/Values.h"

#include <gtest/gtest.h>

using namespace tw;

TEST(Values, ReadingRulesTable)
{
    struct Case {
        const char *what;
        QVariant value;
        // For a string this is not the double cut short: "1.5e3x" gives 1, since reading stops at
        // the point, while the double is 1500. Values out of range stop at the limits of int.
        int asInt;
        double asDouble;
        // Does not follow from the two numbers: "YES" reads as 0 yet is true, the real 0.25 is
        // true although its int is 0, and the string " -.5" is false although its double is -0.5.
        bool asBool;
    };
    // The lowest int is spelled -2147483647 - 1 because 2147483648 by itself does not fit an int.
    const Case cases[] = {
        {"absent", QVariant(), 0, 0.0, false},
        {"integer", QVariant(42), 42, 42.0, true},
        {"zero", QVariant(0), 0, 0.0, false},
        {"real truncates", QVariant(3.9), 3, 3.9, true},
        {"negative real truncates toward zero", QVariant(-3.9), -3, -3.9, true},
        {"small real is YES", QVariant(0.25), 0, 0.25, true},
        {"true", QVariant(true), 1, 1.0, true},
        {"false", QVariant(false), 0, 0.0, false},
        {"string digits", QVariant(QStringLiteral("0")), 0, 0.0, false},
        {"leading blanks and sign", QVariant(QStringLiteral("  -17abc")), -17, -17.0, true},
        {"leading digits then text", QVariant(QStringLiteral("12px")), 12, 12.0, true},
        {"no digits", QVariant(QStringLiteral("abc")), 0, 0.0, false},
        {"decimal string", QVariant(QStringLiteral("2.5")), 2, 2.5, true},
        {"YES", QVariant(QStringLiteral("YES")), 0, 0.0, true},
        {"yes lower", QVariant(QStringLiteral("yes")), 0, 0.0, true},
        {"true text", QVariant(QStringLiteral("true")), 0, 0.0, true},
        {"True text", QVariant(QStringLiteral("True")), 0, 0.0, true},
        {"NO", QVariant(QStringLiteral("NO")), 0, 0.0, false},
        {"false text", QVariant(QStringLiteral("false")), 0, 0.0, false},
        {"leading zeros then 7", QVariant(QStringLiteral("007")), 7, 7.0, true},
        {"empty string", QVariant(QStringLiteral("")), 0, 0.0, false},
        {"overflow saturates", QVariant(QStringLiteral("99999999999")), 2147483647, 99999999999.0, true},
        {"negative overflow saturates", QVariant(QStringLiteral("-99999999999")), -2147483647 - 1, -99999999999.0, true},
        {"large real saturates like the string", QVariant(1e20), 2147483647, 1e20, true},
        {"large negative real saturates", QVariant(-1e20), -2147483647 - 1, -1e20, true},
        {"large integer saturates", QVariant(qlonglong(5000000000)), 2147483647, 5000000000.0, true},
        {"exponent", QVariant(QStringLiteral("1.5e3x")), 1, 1500.0, true},
        {"exponent without digits", QVariant(QStringLiteral("2e+")), 2, 2.0, true},
        {"leading point", QVariant(QStringLiteral(" -.5")), 0, -0.5, false},
        {"hexadecimal reads its leading zero", QVariant(QStringLiteral("0x10")), 0, 0.0, false},
        {"inf is no number", QVariant(QStringLiteral("inf")), 0, 0.0, false},
        {"infinity is no number", QVariant(QStringLiteral("-Infinity")), 0, 0.0, false},
        {"nan is no number", QVariant(QStringLiteral("nan")), 0, 0.0, false},
        {"dictionary", QVariant(QVariantMap{{"a", 1}}), 0, 0.0, false},
    };
    for (const Case &c : cases) {
        // Names the row in a failure message, as all rows share the same three checks.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(intValue(c.value), c.asInt);
        EXPECT_DOUBLE_EQ(doubleValue(c.value), c.asDouble);
        EXPECT_EQ(boolValue(c.value), c.asBool);
    }
}

TEST(Values, DictionaryReadsOfAbsentKeysAreZeroAndNil)
{
    const QVariantMap m{{"Code", QStringLiteral("3")}, {"Flag", true}};
    // The stored value is the string "3", so lookups by key convert just as the plain readers do.
    EXPECT_EQ(intForKey(m, "Code"), 3);
    EXPECT_TRUE(boolForKey(m, "Flag"));
    EXPECT_EQ(intForKey(m, "Missing"), 0);
    EXPECT_FALSE(boolForKey(m, "Missing"));
    // Checks for null, not merely empty, so a caller can tell an absent key from an empty string.
    EXPECT_TRUE(stringForKey(m, "Missing").isNull());
    EXPECT_TRUE(mapForKey(m, "Missing").isEmpty());
}

TEST(Values, NumberKindsStayApart)
{
    EXPECT_TRUE(isBoolean(QVariant(true)));
    // true reads as 1 through intValue() but must not count as an integer, or its type would be
    // lost. Likewise the string "5" is readable as a number without being one.
    EXPECT_FALSE(isInteger(QVariant(true)));
    EXPECT_TRUE(isInteger(QVariant(qlonglong(5))));
    EXPECT_FALSE(isReal(QVariant(5)));
    EXPECT_TRUE(isReal(QVariant(5.0)));
    EXPECT_FALSE(isNumber(QVariant(QStringLiteral("5"))));
}
