/*
 * Checks that cformat and cformatString write numbers with a point even when both the C locale and
 * Qt's default locale use a comma, and that long output is not cut.
 */
#include "platform/core/CFormat.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>

using namespace tw;

TEST(CFormat, IgnoresACommaDecimalLocale)
{
    // Copied, because the next setlocale call may overwrite the string returned here.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    ASSERT_TRUE(german) << "the de_DE.UTF-8 locale is missing (scripts/install-deps generates it)";
    char plain[32];
    // Proves the comma is in force; without it the checks below would pass untested.
    std::snprintf(plain, sizeof plain, "%f", 595.0);
    EXPECT_STREQ(plain, "595,000000") << "the locale did not take effect";
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

    EXPECT_EQ(cformat("%f %f", 595.0, 842.0), "595.000000 842.000000");
    EXPECT_EQ(cformatString("%d %03d %.31s %06d %02X", 12, 7, "queue", 42, 0xab), "12 007 queue 000042 AB");

    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(CFormat, LongOutputIsComplete)
{
    const std::string longText(1000, 'x');
    EXPECT_EQ(cformat("[%s]", longText.c_str()).size(), 1002);
}
