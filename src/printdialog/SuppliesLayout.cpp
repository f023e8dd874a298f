/*
 * Turns a supplies list into drawing positions without drawing anything. One y runs down from the
 * offset through the status lines, the date line and then a description and a bar for each supply,
 * while placeLevel fills in the level parts of each bar.
 */
#include "printdialog/SuppliesLayout.h"

#include "engine/query/TWStatus.h"
#include "platform/core/Values.h"

#include <algorithm>

namespace tw {

namespace {

constexpr float kBarWidth = 200;
constexpr int kConsumedClass = 3; // a supply that is used up, in the Printer MIB's sense
constexpr float kLowRatio = 0.2f;
constexpr float kSomeRemaining = -3; // the Printer MIB's "at least one unit remains"

void placeLevel(SupplyLine &line, const QVariantMap &supply, CGPoint offset, float y)
{
    float max = floatForKey(supply, prtMarkerSuppliesMaxCapacity);
    if (max == -2)
        max = 100;
    const float level = floatForKey(supply, prtMarkerSuppliesLevel);
    // Noted before the return below, which a level of -3 takes as a negative value.
    line.someRemaining = level == kSomeRemaining;
    if (max <= 0 || level < 0)
        return;
    line.hasLevel = true;
    // A level above the maximum is cut to the full bar. With level 25 of 100 the width is 25 * 200
    // / 100 = 50, the centre runs from 105 to 145 and the right cap starts at 145, all from
    // offset.x.
    line.width = std::clamp(level * kBarWidth / max, 0.0f, kBarWidth);
    line.leftCapAt = CGPointMake(offset.x + 101, y + 1);
    if (line.width > 8) {
        line.centre = CGRectMake(offset.x + 105, y + 1, line.width - 10, 8);
        line.rightCapAt = CGPointMake(offset.x + line.width + 95, y + 1);
    } else {
        line.rightCapAt = CGPointMake(offset.x + 105, y + 1);
    }
    line.low = intForKey(supply, prtMarkerSuppliesClass) == kConsumedClass && level / max < kLowRatio;
    line.lowMarkAt = CGPointMake(offset.x + 84, y - 1);
}

} // namespace

SuppliesLayout suppliesLayout(const QVariantList &supplies, bool isNew, CGPoint offset)
{
    SuppliesLayout layout;
    if (supplies.size() >= 10) {
        layout.gap1 = 10;
        layout.gap2 = 14;
    }
    float y = offset.y + 10 + layout.gap1;
    layout.statusLines.push_back(CGPointMake(offset.x + 14, y));
    if (!isNew) {
        y += 14;
        layout.statusLines.push_back(CGPointMake(offset.x + 14, y));
    }
    // The date line comes last in either case, and the drawing code finds it with back(). With
    // offset 0, a new reading and three supplies, the status is at 30, the date at 44, the first
    // description at 68 and its bar at 88; the next supply follows 40 lower.
    y += 14;
    layout.statusLines.push_back(CGPointMake(offset.x + 14, y));
    y += 4;
    for (const QVariant &entry : supplies) {
        const QVariantMap supply = entry.toMap();
        SupplyLine line;
        line.description = stringForKey(supply, prtMarkerSuppliesDescription);
        line.colorant = stringForKey(supply, prtMarkerColorantValue);
        y += layout.gap1;
        line.descriptionAt = CGPointMake(offset.x + 14, y);
        y += layout.gap2;
        line.barAt = CGPointMake(offset.x + 100, y);
        placeLevel(line, supply, offset, y);
        layout.supplies.push_back(line);
    }
    return layout;
}

} // namespace tw
