#pragma once
// When memory runs short. Where a program allocates in proportion to an
// input (a file read whole, a picture decoded, a memo's text, a mail), an
// allocation that fails ends that input's work, not the process: the place
// that met it (a std::bad_alloc caught, a block that was not there) notes it
// here, in words that name the input; whoever reports the outcome (printjob,
// the desktop program's alert) asks for the note and says that memory ran
// short instead of what the failure looked like further on ("cannot open
// the document"). Safe from any thread.
#include <QString>

#include <sys/types.h>

#include <cstdint>
#include <optional>

namespace tw {

// Notes that memory ran short doing `what` ("reading big.pdf (306 MB)");
// the first note stands until it is taken.
void noteMemoryShort(const QString &what);
// The words of the note, "memory ran short reading big.pdf (306 MB)", and
// clears it; empty when memory did not run short since the last take.
QString takeMemoryShort();
// The note without clearing it.
QString memoryShort();
// The note, cleared, when this thread made one since it last asked; empty
// otherwise (what another thread noted is for that thread's reporter: the
// print job's, say).
QString takeMemoryShortNotedHere();

// "306 MB": a count of bytes in megabytes, rounded up.
QString megabytes(qint64 bytes);

// The limits this process runs under, in bytes; none where there is none.
struct MemoryLimits {
    std::optional<uint64_t> addressSpace; // RLIMIT_AS
    std::optional<uint64_t> data; // RLIMIT_DATA
    std::optional<uint64_t> cgroupLeft; // the cgroup's memory.max less its memory.current
};
MemoryLimits memoryLimits();

// What the process holds now: its address space (VmSize) and its data
// (VmData, what RLIMIT_DATA counts), in bytes.
struct MemoryInUse {
    uint64_t addressSpace = 0;
    uint64_t data = 0;
};
MemoryInUse memoryInUse();

} // namespace tw
