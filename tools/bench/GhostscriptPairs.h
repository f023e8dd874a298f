#pragma once
// Each raster encoder beside the Ghostscript device that makes a stream for
// the same kind of printer, as the speed comparisons pair them.
#include <functional>
#include <span>

namespace tw::bench {

// Prints one page of the benchmarks' photo page; answers false when the encoder failed.
using PagePrinter = std::function<bool()>;

struct GhostscriptPair {
    const char *name;
    int kind; // printjob's --kind
    bool colour;
    int dpi; // of the drawn page
    std::function<PagePrinter(int dpi)> make; // a fresh encoder on the photo page at dpi
    const char *device; // null: Ghostscript has none for this language
    int deviceDpi;
    // Why the device's work is not ours (null when it does the same raster work).
    const char *differentWork;
};

std::span<const GhostscriptPair> ghostscriptPairs();

} // namespace tw::bench
