#pragma once
// A reader of the MPrint raster streams our mobile printers are sent, for
// tests: it turns a captured stream back into page rasters.
//
// Stream structure:
//   ESC "ia" 01        raster mode
//   ESC "@"            initialise
//   "M" 00             start of a page's raster lines, no compression
//   "Z"                a blank line
//   "G" m m + data     a line of m bytes (16 bits, low byte first): one bit a
//                      dot, the first dot in the high bit of the first byte,
//                      1 printing black
//   FF                 end of page (an empty page too)
// Every line of a page has the same length, and lines come only after the
// page's "M" 00.
//
// Page geometry. Row 0 is the page's first line ("Z" or "G"); rows follow
// one a line. The lines are sent mirrored: decoded with the content width W,
// dot i of a line is page column W - 1 - i, and dots from W on must be empty;
// with W 0 the columns are the dots as sent. The page raster is grey, 0 for a
// dot and 255 for none, W (or 8 m) columns wide and as high as the page's
// lines; the stream declares no resolution (0).
//
// Rejected, with an error naming the offset and the command: any other
// command or byte, other modes, lines before "M" 00 or of another length
// than the page's first, a dot past the content width, truncated commands
// and data, and lines never ended by FF. Lines are at most 8192 bytes, pages
// at most RasterComposer::maxBytes.
#include "common/DecodedRaster.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace tw::decoders {

struct MPrintPage : DecodedRaster {
    int number = 0; // 1-based
    int lineBytes = 0; // m of the page's "G" lines (0: none)
    int printedLines = 0; // "G"
    int blankLines = 0; // "Z"
    int leadingBlankLines = 0; // "Z" before the first "G"
};

struct MPrintJob {
    bool rasterMode = false; // ESC "ia" 01 seen
    int resets = 0; // ESC "@" seen
    std::vector<MPrintPage> pages;
};

std::optional<MPrintJob> decodeMPrint(const QByteArray &stream, int contentWidth, QString *error);

} // namespace tw::decoders
