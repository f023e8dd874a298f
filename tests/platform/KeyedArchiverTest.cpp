/*
 * Checks that values put into a KeyedArchiver come back from a KeyedUnarchiver with the same keys
 * and kinds, by way of the bytes of archivedData() and fromData(). It also fixes the reading
 * rules: a missing key or a value of another kind reads as zero or false, and data without a
 * dictionary at its root gives no unarchiver.
 */
#include "platform/core/KeyedArchiver.h"

#include <gtest/gtest.h>

using namespace tw;

TEST(KeyedArchiver, StoredArchivesKeepKeysKindsAndEmptyObjects)
{
    KeyedArchiver coder;
    coder.encodeBool(QStringLiteral("flag"), true);
    coder.encodeInt(QStringLiteral("small"), -3);
    coder.encodeInt64(QStringLiteral("big"), qint64(1) << 40);
    coder.encodeDouble(QStringLiteral("real"), 0.5);
    coder.encodeObject(QStringLiteral("nothing"), QVariant());
    coder.encodeObject(QStringLiteral("nested"),
                       QVariantMap{{QStringLiteral("inner"), QVariant()}, {QStringLiteral("list"), QVariantList{QVariant(), 1}}});
    const std::optional<KeyedUnarchiver> back = KeyedUnarchiver::fromData(coder.archivedData());
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->decodeBool(QStringLiteral("flag")));
    EXPECT_EQ(back->decodeInt(QStringLiteral("small")), -3);
    EXPECT_EQ(back->decodeInt64(QStringLiteral("big")), qint64(1) << 40);
    EXPECT_EQ(back->decodeDouble(QStringLiteral("real")), 0.5);
    // A stored null object still counts as present, though it decodes to an invalid QVariant;
    // containsValueForKey is what tells it from an absent key.
    EXPECT_TRUE(back->containsValueForKey(QStringLiteral("nothing")));
    EXPECT_FALSE(back->decodeObject(QStringLiteral("nothing")).isValid());
    EXPECT_FALSE(back->containsValueForKey(QStringLiteral("absent")));
    EXPECT_EQ(back->values(), coder.values());
}

TEST(KeyedArchiver, AbsentKeysAndOtherKindsDecodeAsZero)
{
    // QVariant itself would convert the text "12" to 12, so the zero below shows that the stored
    // kind decides.
    const KeyedUnarchiver coder(QVariantMap{{QStringLiteral("text"), QStringLiteral("12")}});
    EXPECT_EQ(coder.decodeInt32(QStringLiteral("text")), 0);
    EXPECT_FALSE(coder.decodeBool(QStringLiteral("text")));
    EXPECT_EQ(coder.decodeInt64(QStringLiteral("absent")), 0);
    EXPECT_FALSE(KeyedUnarchiver::fromData("<plist><array/></plist>"));
    EXPECT_FALSE(KeyedUnarchiver::fromData("garbage"));
}
