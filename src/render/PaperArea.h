#pragma once
// The printable area and the paper size of each paper code, from the
// "PaperAreaList" of the bundled Info.xml.
#include <QByteArray>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace tw {

struct PaperArea {
    int pageRight = 0; // printable width, portrait, in dots at 300 dpi
    int pageBottom = 0; // printable height, portrait, in dots at 300 dpi
    float paperWidth = 0; // paper width, portrait, in points
    float paperHeight = 0; // paper height, portrait, in points
};

// The whole Info.xml resource (an empty map when it cannot be read).
QVariantMap infoResource();

// The entry of a paper code; a code beyond the list is never read and gets
// the first entry (A4) instead.
PaperArea paperAreaForCode(unsigned paperCode);

// The "PaperAreaList" of Info.xml's bytes, read from its key to the end of
// the file inside a dictionary of its own: a job reads only this list, and
// parsing the formats before it took a third of a photo job's start-up.
// None when the key is missing or stands anywhere but in the top dictionary
// (that text then does not read as a property list).
std::optional<QVariantList> paperAreaListFrom(const QByteArray &infoXml);

} // namespace tw
