#pragma once
// A reader of the ESC/P bit-image subset our 24-pin printers are sent, for
// tests: it turns a captured stream back into the dots of each ink plane.
//
// Stream structure:
//   ESC "@"              reset: black ink, horizontal position 0
//   ESC "J" n            feed the paper n/180 inch
//   ESC "$" n n          absolute horizontal position n/60 inch (16 bits, low
//                        byte first)
//   ESC "r" c            ink: 0 black, 1 magenta, 2 cyan, 4 yellow
//   ESC "*" 39 n n + data  24-dot bit image at 180 dpi: n columns (16 bits,
//                        low byte first) of 3 bytes each, covering rows 0-7,
//                        8-15 and 16-23 below the current position, the top
//                        row in the high bit; a set bit prints a dot
//   FF                   end of page (an empty page too); the next page
//                        starts at the top
//
// Dot meaning. The planes are in the 180-dpi grid; position (0, 0) is the
// top of the page at horizontal position 0. An image starts at the current
// position and moves the horizontal position to the right of its last
// column; ESC "J" moves down. Horizontal positions land on every third
// column (1/60 inch).
//
// Rejected, with an error naming the offset and the command: any other
// command (other bit-image densities included), text and control bytes,
// other inks, truncated commands and data, and the end of the stream with
// a page that got dots but no FF. Positions are bounded by 10^6 dots, the
// planes by DotCanvas::maxBytes.
#include "common/DotCanvas.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace tw::decoders {

// One ESC "*" image as it appeared in the stream.
struct EscpStrip {
    qsizetype offset = 0;
    int ink = Black; // plane index (Ink)
    int x = 0, y = 0; // top-left dot
    int columns = 0;
};

struct EscpPage : InkPlanes {
    int number = 0; // 1-based
    std::vector<EscpStrip> strips;
    std::vector<int> feeds; // the values of ESC J, in order
};

struct EscpJob {
    int resets = 0; // ESC @ seen
    std::vector<EscpPage> pages;
};

constexpr int escpResolution = 180;

std::optional<EscpJob> decodeEscp(const QByteArray &stream, QString *error);

} // namespace tw::decoders
