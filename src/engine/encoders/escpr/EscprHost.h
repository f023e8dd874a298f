#pragma once
// The operations the ink-jet library reaches the system through: the heap,
// sleeps, a millisecond clock, the local time and one process-wide mutex;
// and IPv4 sockets whose connects and writes wait with poll() in slices,
// give up after a limit and stop on the library's cancel flag.
#include "engine/encoders/escpr/Escpr.h"

namespace tw {

// The system operations with the given printer-found callback.
EscprSystemOperations escprHostSystemOperations(int (*printerFound)(EscprPrinter));
EscprPortOperations escprHostPortOperations();

// Waits of the socket operations (tests shorten them).
struct EscprSocketTimeouts {
    int connectSliceMs = 1000;
    int connectLimitMs = 5000;
    int writeSliceMs = 3000;
    int writeStallMs = 120000; // a write that could not go on for this long fails
};
EscprSocketTimeouts &escprSocketTimeouts();

} // namespace tw
