#pragma once
// A reader of the PCL3GUI raster streams our colour ink-jets are sent, for
// tests: it turns a captured stream back into page rasters.
//
// Stream structure. PCL (ESC "E" resets) and, after the universal exit
// ESC "%-12345X", job-control lines ("@PJL" alone, JOB, EOJ, COMMENT, SET)
// until "@PJL ENTER LANGUAGE=PCL3GUI". PCL parameterized commands (ESC, a
// character 21-2F, a group character 60-7E, then value and parameter
// character pairs, lower-case continuing the sequence) understood:
//   &l#H &l#S &l#M &l#E &l#L &l#A &l#O &u#D *r#S *o#M   recorded
//   *o#W + # bytes       driver configuration block, recorded
//   *g#W + # bytes       raster configuration: 06, a byte, 00, N components,
//                        then 8 bytes a component (horizontal and vertical
//                        resolution, 16 bits high byte first, then 4 bytes);
//                        the last component is the RGB rows, the others are
//                        sent empty
//   *r#A                 start raster (row 0); *rC ends it
//   *b#Y / *b#y          move down # rows
//   *b0V / *b0v          the empty plane before each row when N is 2
//   *b#W / *b#w + data   one row (below); 0 bytes repeats the row before
//   *b0M                 compression 0 (the encoders close their open row
//                        sequence with it; the text "0M" right after it is
//                        taken as part of that close)
//   FF                   end of page (an empty page too)
//
// Rows. A row starts with a prefix that tells its form: 1F 0F (raw) or a
// first command byte plus 18 followed by 0F (coded), in the layout that is
// not 2; 07 (raw) or the bare command bytes (coded) in layout 2; every row
// of a page in one layout.
//   raw: the pixels, 3 bytes each, with count bytes: after the first 8
//     pixels a count byte tells how many pixels of its group follow, 255
//     while more than 255 remain (another count then follows), else the
//     number that remain (0 when none); a row under 8 pixels ends with one 0.
//   coded: commands 00 + pixel (one pixel), 80-86 + pixel (2 to 8 equal
//     pixels), 87 + pixel + counts (9 + the counts' sum, the counts being
//     bytes 255 up to a last one below 255).
//   A pixel is 0, 8 bits of red, 8 of green and the top 7 of blue; the
//   decoded blue repeats its top bit below them (127 -> 255, 0 -> 0).
// Every row of a page has the same number of pixels.
//
// Page geometry: the rows at the raster configuration's resolution; stream
// position (0, 0) is row 0 of the raster, its first pixel.
//
// Rejected, with an error naming the offset and the command: any other
// command, job-control line or byte; rows outside raster graphics or before
// the raster configuration; a missing or extra empty plane; rows whose
// counts or commands run past their data, with pixels whose top bit is set,
// or of another width or layout than the page's; a repeat with nothing
// before it; truncation; and a page never ended. Values have at most 10
// digits; data blocks are at most 65535 bytes; pages at most
// RasterComposer::maxBytes.
#include "common/DecodedRaster.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QMap>
#include <QString>

#include <optional>
#include <vector>

namespace tw::decoders {

struct Pcl3guiRow {
    enum Form { Raw, Coded, Repeat };
    qsizetype offset = 0; // of its value
    int y = 0;
    Form form = Raw;
    int dataBytes = 0;
};

struct Pcl3guiPage : DecodedRaster {
    int number = 0; // 1-based
    int rowWidth = 0; // pixels a row
    bool layoutTwo = false; // rows in the prefix forms of layout 2
    std::vector<Pcl3guiRow> rows;
    std::vector<int> moves; // values of *b#Y / *b#y, in order
    QByteArray closingText; // "0M" after the closing *b0M
};

struct Pcl3guiJob {
    QByteArrayList pjl; // job-control lines, without "@PJL "
    int resets = 0; // ESC E
    QByteArrayList commands; // recorded commands as "&l26A", in order
    QMap<QByteArray, long long> values; // last value of each, keyed "&lA"
    QByteArrayList configurations; // *o#W data blocks, in order
    QByteArray rasterConfiguration; // the last *g#W data block
    int components = 0;
    int resolution = 0;
    bool endsInJobControl = false;
    std::vector<Pcl3guiPage> pages;
};

std::optional<Pcl3guiJob> decodePcl3gui(const QByteArray &stream, QString *error);

} // namespace tw::decoders
