#pragma once
// A reader of ESC/Page-S streams for tests: the EJL header and trailer, the
// binary commands, and every band's plane read back into bytes.
//
// Stream: ESC 01 "@EJL " CR LF, "@EJL ..." lines up to "@EJL EN
// LA=ESC/PAGES03" CR LF; then commands GS, a decimal count n, "eps{I" and
// (for every command but band data) n bytes, the first the command code:
//   40 start document, 41 end document, 42 start job, 43 end job,
//   46 start page (35 bytes), 47 end page, 4D "M" table data (16 bytes of
//   head, then n - 16 table bytes).
//   4C "L" band: 00, flag, plane, band number (2), 00 00, size (4), all
//   big-endian. Flag 01: size bytes follow, a 128-byte row table (64 rows,
//   16-bit lengths) and the rows coded with the predictive band code (one
//   component, literal prefix 6 bits), each row padded to 8 bytes.
//   Flag 00: a dummy, unless the next byte starts neither a command nor the
//   trailer; then a 128-byte row table and rows of the lengths it gives,
//   each padded to 8 bytes: raw bytes when the length is the page's line
//   length, one bit a pixel (most significant first) when it is an eighth.
// Trailer: ESC 01 "@EJL " CR LF "@EJL EJ" CR LF ESC 01.
//
// Rejected with an error naming the offset: unknown commands and EJL
// lines, counts that disagree with a command, bands outside a page, tables
// that promise more than the stream holds, band codes that do not decode.
#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <optional>
#include <vector>

namespace tw::decoders {

struct EscPageSBand {
    enum class Kind { Dummy, Coded, Packed, Raw };
    Kind kind = Kind::Dummy;
    int band = 0;
    int plane = 0;
    std::vector<uint8_t> samples; // 64 rows of the line length (packed: 0 or 1), in the order sent
};

struct EscPageSPage {
    QByteArray start; // the start-page command's 35 bytes after its code
    bool dummy = false; // a blank page inserted for duplex
    int lineLength = 0, lines = 0;
    std::vector<EscPageSBand> bands;
};

struct EscPageSJob {
    QByteArrayList ejl; // the EJL lines without their line ends
    QByteArray startDocument, startJob; // bytes after the code
    QByteArrayList tables; // table data after its 16-byte head
    std::vector<EscPageSPage> pages;
    QByteArray codes; // every command code in order
};

std::optional<EscPageSJob> decodeEscPageS(const QByteArray &stream, QString *error);

} // namespace tw::decoders
