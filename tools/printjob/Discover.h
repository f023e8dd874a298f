#pragma once
// printjob --discover [SECONDS]: browses the four printer service types for
// SECONDS (3 when absent), then resolves each service found and prints one
// line per service: name, type, address:port, the printer kind its TXT
// values name (100 for a computer sharing a PDF printer over IPP), and its
// "rp" when it has a usable one.
#include <QStringList>
#include <QVariantMap>
#include <QTextStream>

namespace tw {

// arguments start with "--discover"; answers the exit code (2 for bad arguments).
int runDiscover(const QStringList &arguments, QTextStream &out, QTextStream &err);

// The Bonjour information of the first printer service with that name, found
// by browsing for up to seconds; empty when none appears.
QVariantMap findBonjourService(const QString &name, double seconds = 5.0);

} // namespace tw
