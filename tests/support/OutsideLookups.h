#pragma once
// Every test talks to loopback peers only. The guard (OutsideLookupGuard.cpp,
// linked into every test program and preloaded into the programs they start)
// refuses a name lookup, connection or datagram outside loopback and
// reports it; a test during which one was reported fails with the report's
// lines, and one reported before the first test or after the last fails the
// program.
#include <QByteArray>

namespace tw::test {

// Reads the guard's report after each test from now on (what it held before
// belongs to another program: a test program's parent). The tests' main
// calls it once.
void failOnOutsideLookups();

// The report's lines since the last read, which then fail no test: for the
// tests of the guard itself, which reach outside on purpose.
QByteArray takeOutsideLookupReports();

} // namespace tw::test
