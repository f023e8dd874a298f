#pragma once
// The printable area and the paper size of each paper code, from the
// "PaperAreaList" of the bundled Info.xml.
#include <QVariantMap>

namespace tw {

struct PaperArea {
    int pageRight = 0;      // printable width, portrait, in dots at 300 dpi
    int pageBottom = 0;     // printable height, portrait, in dots at 300 dpi
    float paperWidth = 0;   // paper width, portrait, in points
    float paperHeight = 0;  // paper height, portrait, in points
};

// The whole Info.xml resource (an empty map when it cannot be read).
QVariantMap infoResource();

// The entry of a paper code; a code beyond the list is never read and gets
// the first entry (A4) instead.
PaperArea paperAreaForCode(unsigned paperCode);

} // namespace tw
