/*
 * Checks the lookup of localized texts and the wording of the English string tables. A missing key
 * comes back as itself from localizedString and as an empty text from localizedStringOrEmpty. The
 * second test reads the .strings files straight from the source tree, without the lookup.
 */
#include "platform/core/LocalizedStrings.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace tw;

TEST(LocalizedStrings, LookUpAndMissingKeys)
{
    EXPECT_EQ(localizedString("AppName"), "Tidewren");
    EXPECT_EQ(localizedString("No_Such_Key"), "No_Such_Key");
    EXPECT_EQ(localizedStringOrEmpty("No_Such_Key"), "");
    // The key exists in the default table, yet asking for another table does not fall back to it.
    EXPECT_EQ(localizedString("AppName", "QPLocalizable"), "AppName");
}

// The texts a person reads write an ellipsis as one character ("Printing…"),
// as every screen does, never as three dots; the keys stay as they are.
TEST(LocalizedStrings, EnglishTextsWriteAnEllipsisAsOneCharacter)
{
    const QDir tables(test::sourceDir() + QStringLiteral("/resources/strings/en"));
    // Group 1 is the key and group 2 the text; the \\. branch keeps an escaped quote from ending
    // either one.
    const QRegularExpression entry(QString::fromLatin1(R"re(^\s*"((?:[^"\\]|\\.)*)"\s*=\s*"((?:[^"\\]|\\.)*)"\s*;)re"),
                                   QRegularExpression::MultilineOption);
    int entries = 0;
    for (const QString &name : tables.entryList({QStringLiteral("*.strings")})) {
        const QString text = QString::fromUtf8(test::readFile(tables.filePath(name)));
        for (auto it = entry.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            ++entries;
            EXPECT_FALSE(m.captured(2).contains(QStringLiteral("...")))
                << name.toStdString() << ": " << m.captured(1).toStdString();
        }
    }
    // Guards against a wrong directory or pattern, with which the loop would check nothing and
    // pass.
    EXPECT_GT(entries, 100);
}
