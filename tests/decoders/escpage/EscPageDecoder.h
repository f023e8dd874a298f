#pragma once
// A reader of the ESC/Page and ESC/Page-Color raster subset our page
// printers are sent, bare behind EJL or wrapped in the CPDL control layer,
// for tests: it turns a captured stream back into page rasters.
//
// Stream structure. Three modes, switched by these bytes anywhere:
//   ESC 01                 EJL: lines "@EJL" + text, ending in LF (CR LF too):
//                          "@EJL" alone, SJ, SE, SET (KEY=VALUE items), EJ and
//                          EN LA=ESC/PAGE or LA=ESC/PAGE-COLOR, which enters
//                          ESC/Page
//   ESC "z" a b            CPDL mode switches, only in a stream that starts
//                          with one: 00 80 (job start), 00 01 (to ESC/Page),
//                          B0 00 (job end), D0 01 (to control commands)
// ESC/Page commands: GS, parameters (digits ; . -), lower-case letters or "{",
// and an upper-case final. A "{" command carries as many data bytes as its
// first parameter says. Set-up commands understood (recorded as sent):
//   rhE pmE mmE muE alfP affP drE csE loE htmE ccr{E cmE pddO cmmE ccmE cam{E
//   raE wfE tsE clfP coO poE psE
// Bands:
//   GS x "X", GS y "Y"        position of the next band, in dots
//   GS "1;1;1;0;10;W;H;W;H;0scrI"   grey band of W x H, then
//       GS "N;Hcu{I" + N = W x H bytes, rows top down, 255 white
//   GS "2;102;0;30;W;H;W;H;0scrI"   colour band of W x H, then
//       GS "L;Hcr{I" + L bytes of the predictive band code (R, G, B;
//       PredictiveBandDecoder.h)
//   GS "ecrI"                 end of the band
//   FF                        end of page (an empty page too)
// Control commands (after the control lead-in): an upper-case and a
// lower-case letter, parameters (digits , -), "*". Understood: Ii Ie Ip Il Ga
// Ch Co Cn Im Ij, recorded as sent; Ip and Ie with parameters carry as many
// bytes as their first parameter (Ie's 32 bytes: "e-", the 18-character job
// control data, "-00001" and the page number in 6 digits); and the bands
//   "Cq" N,0,x,y,w,h,W,H "*" + N = W x H bytes: grey, 0 white (inverted)
//   "Ck" N,0,x,y,w,h,W,H "*" + N = W x H x 3 bytes: R, G, B
// where x, y, w, h are 1/7200 inch and w/W = h/H dots (7200 / (w/W) dpi).
//
// Page geometry: canvas dots at the resolution of GS "0;R;R drE" (ESC/Page)
// or of the band commands (CPDL); stream position (0, 0) is band position
// (0, 0); bands are opaque.
//
// Rejected, with an error naming the offset and the command: any other
// command, EJL line, switch or byte, a band command out of order or before
// the resolution, sizes and counts that disagree, band codes that run past
// a row or do not fill the block, truncated commands and data, and a stream
// that ends inside a band, with a page not ended, or outside EJL (and, in
// CPDL, before the job-end switch). Bounds: parameters 64 bytes, bands 65535
// dots a side, pages RasterComposer::maxBytes.
#include "common/DecodedRaster.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>
#include <vector>

namespace tw::decoders {

struct EscPageBand {
    qsizetype offset = 0; // of the band's first command
    int x = 0, y = 0; // top-left, in dots
    int width = 0, rows = 0;
    bool colour = false;
    int dataBytes = 0; // as sent (coded size for colour ESC/Page bands)
};

struct EscPagePage : DecodedRaster {
    int number = 0; // 1-based
    int pageField = -1; // CPDL: the page number of the "Ie" field before it
    std::vector<EscPageBand> bands;
};

struct EscPageJob {
    bool cpdl = false; // wrapped in the CPDL control layer
    QByteArrayList ejl; // EJL lines without their line end
    QList<QPair<QByteArray, QByteArray>> set; // items of the SET lines, in order
    QByteArray language; // of EN LA=
    QByteArrayList commands; // ESC/Page set-up commands without GS, data included
    QByteArrayList control; // CPDL control commands without the bands, data included
    QByteArrayList switches; // CPDL switches: "A", "B", "C", "lead-in"
    QByteArray jobControlData; // CPDL: the 18 characters of the first page field
    std::vector<EscPagePage> pages;
};

// literalPrefixBits: the state-4 literal prefix of the band code.
std::optional<EscPageJob> decodeEscPage(const QByteArray &stream, QString *error, int literalPrefixBits = 5);

} // namespace tw::decoders
