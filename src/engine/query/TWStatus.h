#pragma once
// The ink and toner supplies of a printer, read from its Printer MIB supplies
// table by SNMP.
#include "engine/query/Snmp.h"

#include <QVariantList>

namespace tw {

// Keys of a supply entry: the Printer MIB column names.
inline constexpr QLatin1StringView prtMarkerSuppliesClass{"prtMarkerSuppliesClass"};
inline constexpr QLatin1StringView prtMarkerSuppliesDescription{"prtMarkerSuppliesDescription"};
inline constexpr QLatin1StringView prtMarkerSuppliesMaxCapacity{"prtMarkerSuppliesMaxCapacity"};
inline constexpr QLatin1StringView prtMarkerSuppliesLevel{"prtMarkerSuppliesLevel"};
inline constexpr QLatin1StringView prtMarkerSuppliesType{"prtMarkerSuppliesType"};
inline constexpr QLatin1StringView prtMarkerSuppliesSupplyUnit{"prtMarkerSuppliesSupplyUnit"};
inline constexpr QLatin1StringView prtMarkerSuppliesColorantIndex{"prtMarkerSuppliesColorantIndex"};
inline constexpr QLatin1StringView prtMarkerColorantValue{"prtMarkerColorantValue"};

class TWStatus {
public:
    // One dictionary per supply, in the printer's table order; empty when the
    // address is null or empty, no handle opens, or nothing answers.
    static QVariantList getSupply(const QString &address, const SnmpOptions &snmp = {});
    static QVariantList getSupplyOfAgent(SnmpAgent &agent);
};

} // namespace tw
