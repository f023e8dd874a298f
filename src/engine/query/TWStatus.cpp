/*
 * Asks a printer over SNMP for its supplies and turns each table row into a dictionary. getSupply
 * opens a handle for the address and passes it on to getSupplyOfAgent, which walks the columns
 * together and looks up the colorant's name for each row with a request of its own. The handle
 * lives until that walk has ended.
 */
#include "engine/query/TWStatus.h"

#include <QVariantMap>

namespace tw {

namespace {

const SnmpOid kSuppliesEntry = snmpOid("1.3.6.1.2.1.43.11.1.1");
const SnmpOid kColorantValue = snmpOid("1.3.6.1.2.1.43.12.1.1.4");

// The request's columns of the supplies table, and the keys they fill.
struct Column {
    quint32 number;
    QLatin1StringView key;
};
const Column kColumns[] = {
    {4, prtMarkerSuppliesClass},         {6, prtMarkerSuppliesDescription}, {8, prtMarkerSuppliesMaxCapacity},
    {9, prtMarkerSuppliesLevel},         {5, prtMarkerSuppliesType},        {7, prtMarkerSuppliesSupplyUnit},
    {3, prtMarkerSuppliesColorantIndex},
};

QString colorantName(SnmpAgent &agent, int colorantIndex)
{
    // Index 0 is asked for like the positive ones. A negative index or a failed request ends in an
    // empty string, so the entry still gets its colorant key.
    if (colorantIndex >= 0) {
        const SnmpOid oid = snmpOidAppending(snmpOidAppending(kColorantValue, 1), quint32(colorantIndex));
        if (const auto name = snmpGet(agent, oid))
            return snmpText(*name);
    }
    return QLatin1StringView("");
}

} // namespace

QVariantList TWStatus::getSupply(const QString &address, const SnmpOptions &snmp)
{
    if (address.isEmpty())
        return {};
    const auto handle = SnmpHandle::open(address, snmp);
    return handle ? getSupplyOfAgent(*handle) : QVariantList();
}

QVariantList TWStatus::getSupplyOfAgent(SnmpAgent &agent)
{
    std::vector<SnmpOid> columns;
    // Keep this in the order of kColumns: row[i] is read back below as the value of kColumns[i].
    for (const Column &c : kColumns)
        columns.push_back(snmpOidAppending(kSuppliesEntry, c.number));
    QVariantList supplies;
    snmpWalkDeviceColumns(agent, columns, [&](const std::vector<SnmpVarBind> &row) {
        QVariantMap entry;
        for (size_t i = 0; i < std::size(kColumns); ++i) {
            if (kColumns[i].key == prtMarkerSuppliesDescription)
                entry.insert(kColumns[i].key, snmpText(row[i]));
            else
                entry.insert(kColumns[i].key, snmpInt(row[i]));
        }
        entry.insert(prtMarkerColorantValue, colorantName(agent, entry.value(prtMarkerSuppliesColorantIndex).toInt()));
        supplies.append(entry);
        return true;
    });
    return supplies;
}

} // namespace tw
