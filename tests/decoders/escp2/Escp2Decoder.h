#pragma once
// A reader of the ESC/P2 raster subset our ink-jets are sent, for tests: it
// turns a captured stream back into the dots of each ink plane.
//
// Stream structure:
//   the 27-byte exit from IEEE 1284.4 packet mode (00 00 00 ESC 01
//       "@EJL 1284.4" LF "@EJL" five blanks LF), only as the first bytes
//   ESC "@"                      reset: forgets the settings below
//   ESC "(G" 01 00 01            graphics mode
//   ESC "(U" 05 00 P V H b b     units: page P/B, vertical V/B, horizontal
//                                H/B inch, B the 16-bit base (low byte first)
//   ESC "(e" 02 00 00 d          dot size d
//   ESC "(D" 04 00 r r v h       raster base r (16 bits): nozzles v/r inch
//                                apart, dots h/r inch wide
//   ESC "(V" 02 00 m m           absolute vertical position m (vertical units)
//   ESC "(v" 02 00 m m           move down m vertical units
//   ESC "$" n n                  absolute horizontal position n (horizontal units)
//   ESC "i" c 0 2 b b l l + data raster: colour c (0 black, 1 magenta, 2 cyan,
//                                4 yellow), no compression, 2 bits a dot, b
//                                bytes a line, l lines, then l x b bytes
//   FF                           end of page (an empty page too)
// All 16-bit numbers are sent low byte first.
//
// Raster meaning. Line k of an ESC "i" goes to the vertical position plus k
// nozzle spacings (v/r inch; 8 rows of 1/720 inch for the usual set-up), so
// eight transfers with a move of one row between them fill every row. Each
// line holds 4 dots a byte, the first dot in the two high bits; 01 prints a
// dot, 00 leaves it empty. The line starts at the horizontal position and
// moves it to the right of its last dot. Dots, vertical units and horizontal
// units must make one square grid (the same fraction of an inch); the planes
// are in that grid, position (0, 0) being vertical position 0 and horizontal
// position 0 of the page.
//
// Rejected, with an error naming the offset and the command: any other
// command, text and control bytes, units or raster base values that do not
// fit the grid, a raster before graphics mode, units and raster base, other
// colours, compressions, bit depths and dot values (10, 11), truncated
// commands and data, a reset or the end of the stream with a page that got
// dots but no FF. Lines are at most 16384 bytes, positions at most 10^6
// rows; the planes at most DotCanvas::maxBytes.
#include "common/DotCanvas.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace tw::decoders {

struct Escp2Settings {
    bool graphics = false; // ESC (G 1
    int pageUnit = 0, verticalUnit = 0, horizontalUnit = 0, unitBase = 0; // ESC (U
    int dotSize = -1; // ESC (e
    int rasterBase = 0, nozzleSpacing = 0, dotWidth = 0; // ESC (D
};

// One ESC "i" as it appeared in the stream.
struct Escp2Transfer {
    qsizetype offset = 0;
    int ink = Black; // plane index (Ink)
    int x = 0; // first dot, in grid dots
    int y = 0; // row of line 0, in grid rows
    int bytesPerLine = 0;
    int lines = 0;
};

struct Escp2Page : InkPlanes {
    int number = 0; // 1-based
    int resolution = 0; // dots per inch of the grid
    std::vector<Escp2Transfer> transfers;
    std::vector<int> absolutePositions; // values of ESC (V, in order
    std::vector<int> moves; // values of ESC (v, in order
};

struct Escp2Job {
    bool packetModeExit = false;
    int resets = 0; // ESC @ seen
    Escp2Settings settings; // as they stood at the last page end
    std::vector<Escp2Page> pages;
};

std::optional<Escp2Job> decodeEscp2(const QByteArray &stream, QString *error);

} // namespace tw::decoders
