#include "platform/core/LocalizedStrings.h"

#include <gtest/gtest.h>

using namespace tw;

TEST(LocalizedStrings, LookUpAndMissingKeys)
{
    EXPECT_EQ(localizedString("AppName"), "Tidewren");
    EXPECT_EQ(localizedString("No_Such_Key"), "No_Such_Key");
    EXPECT_EQ(localizedStringOrEmpty("No_Such_Key"), "");
    EXPECT_EQ(localizedString("AppName", "QPLocalizable"), "AppName");
}
