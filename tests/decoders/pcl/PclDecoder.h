#pragma once
// A reader of PCL 5 raster jobs, written from the public PCL 5 / PCL 5 colour
// definitions, for tests: it turns a captured stream back into page rasters.
//
// Stream structure. The stream may start in PCL (a printer's default
// language) or with the universal exit ESC "%-12345X". After a universal exit
// only job-control lines ("@PJL ..." ending in LF, CR LF allowed) and further
// universal exits may follow until "@PJL ENTER LANGUAGE=PCL" switches to PCL.
// Understood job-control lines: "@PJL" alone, ENTER LANGUAGE=PCL, JOB, EOJ,
// COMMENT, SET. A universal exit inside PCL ends the PCL part like ESC E.
//
// PCL commands understood (parameterized sequences may be combined, as in
// ESC "&l1x26a0o0S"):
//   ESC E                reset: ejects a marked page, restores the defaults
//   ESC & l # X/A/O/S    copies, page size, orientation (0-3), duplex (0-2);
//                        a page size or orientation ejects a marked page and
//                        resets top margin (1/2 inch) and line spacing (6 lpi)
//   ESC & l # C / # E    line spacing in 1/48 inch, top margin in lines
//   ESC & u # D          unit of measure (units per inch, a divisor of 7200)
//   ESC & a # L / # M    left / right margin (columns; recorded only)
//   ESC & a # H / # V    cursor position in decipoints (+/- relative)
//   ESC * p # X / # Y    cursor position in PCL units (+/- relative)
//   ESC & b # M          monochrome print mode (0 mixed, 1 monochrome)
//   ESC * t # R          raster resolution (75, 100, 150, 200, 300, 600, 1200)
//   ESC * r # F          raster presentation (0; 3 in portrait only)
//   ESC * r # S / # T    raster width in pixels / height in rows
//   ESC * r 1 U          one plane, one bit a pixel, 1 = black (the default)
//   ESC * v 6 W + 6 bytes  configure image data: colour space 0 or 2 (RGB),
//                        pixel encoding 3 (direct by pixel), 8, 8, 8 bits a
//                        primary: rows of R, G, B bytes, 255 = full intensity
//   ESC * r # A          start raster graphics: 0 at x = 0, 1 at the cursor x;
//                        at the cursor y
//   ESC * b # M          compression 0 (none), 2 (TIFF PackBits), 3 (delta row)
//   ESC * b # W + data   one raster row
//   ESC * b # Y          skip rows (left blank; the seed row becomes zero)
//   ESC * r C / ESC * r B  end raster graphics
//   FF                   eject the page (an empty page too)
//
// Everything else is rejected with an error naming the offset and the
// command: other escape sequences, text bytes, other PCL or PJL commands,
// other colour set-ups, scaled raster (ESC * r 2/3 A), compression 1 and 4
// up. The reader is stricter than a printer where that shows faults:
//   - inside raster graphics only ESC * b # M/W/Y and the end are accepted
//     (a printer would end raster graphics implicitly);
//   - raster data outside raster graphics, and raster graphics started on a
//     page before any absolute cursor position, are rejected;
//   - a delta-row or PackBits run that needs more bytes than the row command
//     carries, or a delta-row run past the declared row width, is rejected;
//   - the stream must not end inside a command, inside raster graphics, or
//     with a marked page that was never ejected.
// Sizes are bounded: numbers 10 digits, row data 65535 bytes, raster width
// 21845 pixels, height 65535 rows, page canvas and images RasterComposer::maxBytes.
//
// Raster meaning. Clipping follows PCL: rows past the declared raster height
// and bytes past the declared raster width are not printed; rows and pixels
// the data leaves unspecified are white. A one-bit pixel 1 is black (0), 0
// white (255); colour rows are copied as R, G, B. White pixels are
// transparent (the PCL default source transparency): they do not cover
// earlier images.
//
// Page geometry. Canvas dots are raster-resolution dots. Stream position
// (0, 0) is the PCL origin: the left edge of the logical page at the top
// margin in effect when the page is ejected (set by ESC & l # C and # E; the
// logical page's own offset from the paper edge is the printer's). A block
// placed with ESC * p <X>x<Y>Y and ESC * r 1 A therefore appears at
// page.at(X + column, Y + row) when the unit of measure equals the raster
// resolution. A value with an explicit sign is a relative move in PCL:
// ESC * p -60x moves 60 units left of the cursor; it does not go to x = -60
// (and is refused before the first absolute position of a page).
#include "common/DecodedRaster.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <optional>
#include <vector>

namespace tw::decoders {

// The settings the stream declared, as they stood when the page was ejected.
struct PclSettings {
    QByteArrayList pjl; // job-control lines of the job so far, without "@PJL "
    int copies = 1; // ESC & l # X
    int pageSize = -1; // ESC & l # A (PCL page size number; -1 unset)
    int orientation = 0; // ESC & l # O
    int duplex = 0; // ESC & l # S: 0 simplex, 1 long edge, 2 short edge
    int monochromeMode = -1; // ESC & b # M (-1 unset)
    int rasterResolution = 75; // ESC * t # R
    int unitsPerInch = 300; // ESC & u # D
    int presentation = 0; // ESC * r # F
    int leftMargin = 0; // ESC & a # L, columns
    int rightMargin = -1; // ESC & a # M, columns (-1 unset)
    int lineSpacing48 = 8; // ESC & l # C, in 1/48 inch
    int topMarginLines = -1; // ESC & l # E (-1: the default 1/2 inch)
    int topMarginDots = 0; // the top margin in raster dots (rounded down)
    bool colour = false; // true after ESC * v 6 W (24-bit RGB), false after ESC * r 1 U
};

// One raster graphic (ESC * r # A ... ESC * r C).
struct PclRasterBlock {
    int x = 0, y = 0; // top-left in dots from the PCL origin
    int declaredWidth = -1; // ESC * r # S, pixels (-1 unset)
    int declaredHeight = -1; // ESC * r # T, rows (-1 unset)
    int rowsSent = 0; // rows transferred, Y-offset rows included
    int rowsPrinted = 0; // of those, rows within the declared height
    int longestRowBytes = 0; // the longest row after decompression
    unsigned methods = 0; // bit m set when compression method m was used
    bool colour = false;
};

struct PclPage : DecodedRaster {
    int number = 0; // 1-based, in the order ejected
    PclSettings settings;
    std::vector<PclRasterBlock> blocks;
};

struct PclJob {
    std::vector<PclPage> pages;
    QByteArrayList pjl; // every job-control line, without "@PJL "
    bool endsInJobControl = false; // the stream ends after a universal exit
};

std::optional<PclJob> decodePclJob(const QByteArray &stream, QString *error);
std::optional<std::vector<PclPage>> decodePcl(const QByteArray &stream, QString *error);

} // namespace tw::decoders
