#pragma once
// printjob --query ADDRESS [--snmp-port P]: asks a printer over SNMP what it
// is and prints the printer-information dictionary, its language table and
// its supplies list as the printer screens receive them.
#include <QStringList>
#include <QTextStream>

namespace tw {

// arguments start with "--query"; answers the exit code (2 for bad arguments).
int runQuery(const QStringList &arguments, QTextStream &out, QTextStream &err);

} // namespace tw
