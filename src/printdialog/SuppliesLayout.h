#pragma once
// Where the supplies view draws each line and level bar, from the supplies
// list (Printer MIB columns). A bar shows a level only when the maximum
// (-2, "unknown", counted as 100) is positive and the level is not negative;
// its width stays within the 200-point bar, and the low-level mark is
// tested on the same values. A level of -3 ("some remaining") says the
// supply is there in an amount the printer does not know: no level, but
// not an empty bar either.
#include "platform/graphics/Geometry.h"

#include <QString>
#include <QVariantList>
#include <vector>

namespace tw {

struct SupplyLine {
    QString description;
    QString colorant;
    CGPoint descriptionAt;
    CGPoint barAt; // the empty bar
    bool hasLevel = false; // the caps below are drawn
    bool someRemaining = false; // level -3: present, amount unknown
    float width = 0; // W, 0-200
    CGPoint leftCapAt;
    CGRect centre = CGRectZero; // empty unless W > 8
    CGPoint rightCapAt;
    bool low = false;
    CGPoint lowMarkAt;
};

struct SuppliesLayout {
    float gap1 = 20, gap2 = 20; // 10 and 14 from ten supplies on
    std::vector<CGPoint> statusLines; // "Latest" (or "Fail", "Fail2"), then the date line
    std::vector<SupplyLine> supplies;
};

SuppliesLayout suppliesLayout(const QVariantList &supplies, bool isNew, CGPoint offset);

} // namespace tw
