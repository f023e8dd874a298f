// Where the supplies view puts its lines and level bars.
#include "printdialog/SuppliesLayout.h"

#include "engine/query/TWStatus.h"

#include <gtest/gtest.h>

using namespace tw;

namespace {

// Level and maximum are QVariants so that a test can pass an invalid one for a value the printer
// did not report. Class 3 is a supply that is consumed, class 4 a container that fills.
QVariantMap supply(QVariant level, QVariant max, int supplyClass = 3)
{
    return {{prtMarkerSuppliesDescription, "Ink"},
            {prtMarkerSuppliesLevel, level},
            {prtMarkerSuppliesMaxCapacity, max},
            {prtMarkerSuppliesClass, supplyClass}};
}

} // namespace

TEST(SuppliesLayout, SpacingTightensFromTenSupplies)
{
    const struct {
        int count;
        float gap1, gap2;
    } cases[] = {{9, 20, 20}, {10, 10, 14}, {11, 10, 14}};
    for (const auto &c : cases) {
        const QVariantList list(c.count, supply(50, 100));
        const SuppliesLayout layout = suppliesLayout(list, true, CGPointZero);
        EXPECT_EQ(layout.gap1, c.gap1) << c.count;
        EXPECT_EQ(layout.gap2, c.gap2) << c.count;
        // Stops the test here if supplies are missing, since the lines below index the first two.
        ASSERT_EQ(layout.supplies.size(), size_t(c.count));
        // Status line at 10 + g1, the date line 14 lower, then per supply g1 to its name and g2 to its bar.
        EXPECT_EQ(layout.statusLines.front().y, 10 + c.gap1);
        // With 9 supplies: 10 + 20 + 14 + 4 + 20 = 68 for the first name, 88 for its bar and 108
        // for the next name. With 10 these are 48, 62 and 72.
        const float first = 10 + c.gap1 + 14 + 4 + c.gap1;
        EXPECT_EQ(layout.supplies[0].descriptionAt.y, first);
        EXPECT_EQ(layout.supplies[0].barAt.y, first + c.gap2);
        EXPECT_EQ(layout.supplies[1].descriptionAt.y, first + c.gap2 + c.gap1);
    }
}

TEST(SuppliesLayout, StaleReadingHasTwoStatusLinesAndAllMovesByTheOffset)
{
    const SuppliesLayout fresh = suppliesLayout({supply(50, 100)}, true, CGPointZero);
    // A reading that is not fresh adds one status line, which pushes the bars down by 14. The
    // offset is added on top: x is 110 + 14 = 124 for the lines and 110 + 100 = 210 for the bars.
    const SuppliesLayout stale = suppliesLayout({supply(50, 100)}, false, CGPointMake(110, 5));
    EXPECT_EQ(fresh.statusLines.size(), 2u);
    EXPECT_EQ(stale.statusLines.size(), 3u);
    EXPECT_EQ(stale.statusLines[1].y - stale.statusLines[0].y, 14);
    EXPECT_EQ(stale.statusLines[0].x, 124);
    EXPECT_EQ(stale.supplies[0].barAt.x, 210);
    EXPECT_EQ(stale.supplies[0].barAt.y, fresh.supplies[0].barAt.y + 14 + 5);
}

TEST(SuppliesLayout, LevelBarsAndLowMarks)
{
    // A full bar is 200 wide, so 50 of 100 gives 100, and 150 of 100 stops at 200 instead of 300.
    // Ten per cent already counts as low, but only for a consumed supply. A maximum of -2 is taken
    // as 100, while 0 and -1 give no level at all.
    const struct {
        const char *what;
        QVariant level, max;
        int supplyClass;
        bool hasLevel;
        float width;
        bool low;
        bool someRemaining = false;
    } cases[] = {
        {"half", 50, 100, 3, true, 100, false},
        {"ten of a hundred, consumed", 10, 100, 3, true, 20, true},
        {"ten of a hundred, a container", 10, 100, 4, true, 20, false},
        {"some remaining, amount unknown", -3, 100, 3, false, 0, false, true},
        {"unknown maximum counts as 100", 50, -2, 3, true, 100, false},
        {"unknown maximum, low", 5, -2, 3, true, 10, true},
        {"some remaining, unknown maximum", -3, -2, 4, false, 0, false, true},
        {"level unknown", -2, 100, 3, false, 0, false},
        {"no maximum", 10, 0, 3, false, 0, false},
        {"maximum -1", 10, -1, 3, false, 0, false},
        {"level above the maximum", 150, 100, 3, true, 200, false},
        {"empty", 0, 100, 3, true, 0, true},
        {"absent values", QVariant(), QVariant(), 3, false, 0, false},
    };
    for (const auto &c : cases) {
        const SupplyLine line = suppliesLayout({supply(c.level, c.max, c.supplyClass)}, true, CGPointZero).supplies[0];
        EXPECT_EQ(line.hasLevel, c.hasLevel) << c.what;
        EXPECT_FLOAT_EQ(line.width, c.width) << c.what;
        EXPECT_EQ(line.low, c.low) << c.what;
        EXPECT_EQ(line.someRemaining, c.someRemaining) << c.what;
    }
}

TEST(SuppliesLayout, CapsAroundTheCentre)
{
    // The bar is 100 wide and starts at x 100. The centre loses 5 at each end: it starts at 105,
    // is 100 - 10 = 90 wide, and the right cap follows at 195.
    const SupplyLine wide = suppliesLayout({supply(50, 100)}, true, CGPointZero).supplies[0];
    const float y = wide.barAt.y;
    EXPECT_EQ(wide.leftCapAt.x, 101);
    EXPECT_EQ(wide.leftCapAt.y, y + 1);
    EXPECT_EQ(wide.centre.origin.x, 105);
    EXPECT_EQ(wide.centre.size.width, 90);
    EXPECT_EQ(wide.rightCapAt.x, 195);
    EXPECT_EQ(wide.lowMarkAt.x, 84);
    EXPECT_EQ(wide.lowMarkAt.y, y - 1);

    // Level 4 gives a bar of 8, less than the 10 the ends take. The centre stops at 0 instead of
    // going negative, and the right cap stands where the centre would begin, at 105.
    const SupplyLine narrow = suppliesLayout({supply(4, 100)}, true, CGPointZero).supplies[0];
    EXPECT_TRUE(narrow.centre.size.width == 0);
    EXPECT_EQ(narrow.rightCapAt.x, 105);
}
