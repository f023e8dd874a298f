#pragma once
// A reader of the LIPS raster subset our printers are sent, for tests: it
// turns a captured stream back into page rasters. The control syntax is that
// of ECMA-48 (ISO 6429), which LIPS follows: control sequences ESC "["
// parameters (digits, ";", a leading private "?") intermediates (0x20-0x2F)
// and a final byte; device control strings ESC "P" ... final, ended by ST
// (ESC "\"). The meaning of the LIPS-specific sequences is that of our
// encoders' byte tables.
//
// Stream structure. As for PCL: the universal exit ESC "%-12345X", then
// job-control lines ("@PJL" alone, CJLMODE, JOB, EOJ, COMMENT, SET) until
// "@PJL ENTER LANGUAGE=LIPS". In LIPS:
//   ESC "%@"                 return to the ISO 2022 code (recorded)
//   ESC "P" 41;<r>;0 "J" ST  start of a LIPS job at r dpi; ESC "P0J" ST ends it
//   ESC "<"                  soft reset (recorded)
//   ESC "[" 0/1 "\"p"        monochrome (0) or colour (1) job
//   ESC "[11h"               positioning unit mode: positions in size units
//   ESC "[?7;" u " I"        size unit 1/u inch
//   ESC "[" n "p"            paper size number (table below; an odd number
//                            is the landscape form of the even one before)
//   ESC "[80;" a ";" b "p"   custom size (80, 81 landscape), a and b as sent
//   ESC "[2;0#x"             duplex
//   ESC "[" l ";" c "f"      position: line l, column c (1-based size units)
//   ESC "[" n "e" / "k"      move down / up n size units (default 1)
//   ESC "[" n "a" / "j"      move right / left n size units (default 1)
//   ESC "[" 10 values ".r" + data   raster image (below)
//   FF                       end of page (an empty page too)
// Paper size numbers: 12 A3, 14 A4, 16 A5, 24 B4, 26 B5, 30 Letter,
// 32 Legal, 80 custom.
//
// Raster image ESC "[" v1;...;v10 ".r": v1 data bytes that follow, v2 width
// in pixels, v3 resolution (must equal the size unit), v4 0 (no compression),
// v5 rows, v6 width again, v7 8 bits a component, v8 0 (grey) or 10 (RGB),
// v9 0, v10 1. v1 must be v5 x v6 (grey) or v5 x v6 x 3 (RGB). Grey bytes
// count ink: 0 is white, 255 full black; the decoded grey is 255 - byte.
// RGB bytes are copied. The image's top-left corner is the current position;
// the image does not move the position (a band left out and a band sent are
// both followed by the same move).
//
// Rejected, with an error naming the offset and the command: any other
// escape sequence, control sequence or parameter value, text bytes, 8-bit
// controls, other job-control lines, a colour image in a monochrome job, an
// image before the size unit and a position, a position or move outside an
// open LIPS job or before the size unit and positioning unit mode, relative
// moves before an absolute position on the page, a universal exit or the end
// of the stream inside an open LIPS job, and a marked page never ended.
// Sizes are bounded: 16 parameters of 9 digits, device strings of 256
// bytes, image width 65535 pixels and rows 65535, images and canvas
// RasterComposer::maxBytes.
//
// Page geometry. Canvas dots are size units. Stream position (0, 0) is the
// point that ESC "[1;1f" addresses (line 1, column 1); y grows downwards.
// An image sent after ESC "[1;1f", ESC "[60k" and k moves of B rows
// appears at page.at(column, k * B - 60 + row).
#include "common/DecodedRaster.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <optional>
#include <vector>

namespace tw::decoders {

struct LipsSettings {
    QByteArrayList pjl; // job-control lines so far, without "@PJL "
    int jobs = 0; // LIPS jobs started so far (ESC P41;r;0J ST)
    int jobResolution = 0; // r of the job start
    int softResets = 0; // ESC < seen in this job
    int colourMode = -1; // ESC [ n "p: 0 monochrome, 1 colour (-1 unset)
    bool positioningUnits = false; // ESC [11h
    int sizeUnit = 0; // u of ESC [?7;u I (dots per inch)
    int paperSize = -1; // size number as sent (-1 unset)
    QString paperName; // "A4", "Letter", ..., "Custom"
    bool landscape = false; // the size number is odd
    int customA = 0, customB = 0; // the two extra values of size 80/81
    bool duplex = false; // ESC [2;0#x
};

struct LipsImage {
    int x = 0, y = 0; // top-left in size units from position (0, 0)
    int width = 0, rows = 0;
    bool colour = false;
};

struct LipsPage : DecodedRaster {
    int number = 0; // 1-based, in order
    LipsSettings settings;
    std::vector<LipsImage> images;
};

struct LipsJob {
    std::vector<LipsPage> pages;
    QByteArrayList pjl; // every job-control line, without "@PJL "
    int jobsEnded = 0; // ESC P0J ST seen
    bool endsInJobControl = false; // the stream ends after a universal exit
};

std::optional<LipsJob> decodeLipsJob(const QByteArray &stream, QString *error);
std::optional<std::vector<LipsPage>> decodeLips(const QByteArray &stream, QString *error);

} // namespace tw::decoders
