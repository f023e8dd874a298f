#pragma once
// An independent reader of ESC/P-R command streams, for tests: it turns the
// bytes an ink-jet job sends back into the job's settings and page rasters.
//
// What is understood (anything else is an error, never skipped):
// - A job: the optional 27-byte exit from IEEE 1284.4 packet mode, ESC "@",
//   a remote-mode block (ESC "(R" ... "REMOTE1", then "TI", "JS", "JH", "HD",
//   "PP", closed by ESC 0 0 0), entry into ESC/P-R mode (ESC "(R" ... "ESCPR",
//   or "ESCPRJ" for JPEG data), "setq", then "setj" (raster planes) or
//   "seta" and "sets" (JPEG plane), pages ("sttp", rows, "endp"), and the
//   trailer: "endj", ESC "@", a remote-mode block holding only "JE", ESC 0 0 0.
// - Raster rows ("dsnd"), uncompressed or run-length coded, for full-colour
//   RGB (3 bytes a pixel) and palette (1 byte a pixel) planes. JPEG blocks
//   ("jsnd") are kept as bytes, not decoded.
// - Numbers inside commands are big-endian; the lengths of the two-letter
//   remote commands (2 bytes) and of ESC/P-R commands (4 bytes) are
//   little-endian.
// - Several jobs back to back (printers that take every page as a job of its
//   own): decodeEscprJobs.
// - Transport wrappers a capture may contain: the LPR receive-job commands
//   ahead of the data file, and the USB-sharing frames.
//
// The raster of a page covers the printable area announced by "setj":
// printableWidth x printableHeight pixels at 360 dpi. Its origin (x 0, y 0,
// the first byte of rgb) is the top-left corner of that area, which lies
// leftOffset and topOffset (1/360 inch, negative when borderless) from the
// top-left corner of the paper. Rows run top to bottom, pixels left to right,
// 3 bytes (R, G, B) each. Pixels no row covered are white (255, 255, 255);
// so is every pixel of a page that got no rows.
//
// Everything read is bounded: truncated commands, lengths beyond the data,
// rows outside the page, pages larger than 10000 pixels a side, and
// run-length groups that overrun their row are errors. An error names the
// byte offset and the command where decoding stopped.
#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace tw::decoders {

// One raster command as it appeared in the stream.
struct EscprRow {
    qsizetype offset = 0; // of its ESC byte
    int x = 0; // first pixel, in raster coordinates
    int y = 0; // raster row
    int pixels = 0; // pixels the row carried after decompression
    int compression = 0; // 0 none, 1 run-length
    int dataLength = 0; // bytes of row data as sent
};

struct EscprPage {
    int width = 0; // raster width (printable width); 0 for JPEG pages
    int height = 0; // raster height (printable height)
    std::vector<std::uint8_t> rgb; // width * height * 3, row-major, white 255
    std::vector<EscprRow> rows; // raster commands in stream order
    std::vector<QByteArray> jpegBlocks; // JPEG plane: the data of each block
    bool nextPageFollows = false; // the flag byte of "endp"

    std::array<std::uint8_t, 3> pixel(int x, int y) const;
    bool isWhite() const;
};

struct EscprTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// "seta" and "sets" of the JPEG plane.
struct EscprJpegSettings {
    int colourMode = 0;
    int photoCorrection = 0;
    int sharpness = 0; // the two bytes, big-endian
    int paperSize = 0;
    int layout = 0;
    int discInner = 0;
    int discOuter = 0;
    int printDirection = 0;
};

struct EscprJob {
    qsizetype offset = 0; // where the job starts in the stream
    qsizetype length = 0; // bytes from its start to the end of its trailer
    bool packetModeExit = false; // the 27-byte sequence came first

    // Remote-mode header.
    std::optional<EscprTime> time; // "TI"
    int hdValue = -1; // last byte of "HD"; -1 when absent
    std::optional<std::array<std::uint8_t, 2>> paperSource; // the two bytes of "PP"

    bool jpegMode = false; // ESC/P-R mode entered as "ESCPRJ"

    // "setq"
    int mediaType = 0;
    int quality = 0; // 0 draft, 1 normal, 2 high
    int colourMode = 0;
    int brightness = 0, contrast = 0, saturation = 0; // signed
    int colourPlane = 0; // 0 RGB, 1 palette, 2 JPEG
    QByteArray palette; // palette plane: R, G, B entries

    // "setj" (raster planes), lengths in 1/360 inch.
    int paperWidth = 0, paperHeight = 0;
    int topOffset = 0, leftOffset = 0; // signed
    int printableWidth = 0, printableHeight = 0;
    int inputResolution = 0;
    int printDirection = 0;

    std::optional<EscprJpegSettings> jpeg;

    std::vector<EscprPage> pages;
};

// Decodes a stream holding exactly one job.
std::optional<EscprJob> decodeEscpr(const QByteArray &stream, QString *error);

// Decodes a stream of one or more jobs back to back.
std::optional<std::vector<EscprJob>> decodeEscprJobs(const QByteArray &stream, QString *error);

// What a client sent to an LPR daemon: the receive-job command, the control
// file and the data file (the rest of the capture after its command).
struct LprCapture {
    QByteArray queue;
    QByteArray controlFileName;
    QByteArray controlFile; // without its terminating zero byte
    QByteArray dataFileName;
    qint64 announcedLength = 0; // of the data file; 0 means "until the end"
    QByteArray data;
};
std::optional<LprCapture> unwrapLprCapture(const QByteArray &capture, QString *error);

// What a client sent to a USB-sharing device: an opening frame with the
// resource path, data frames, a closing frame that repeats its own header.
struct UsbSharingCapture {
    QByteArray rp; // payload of the opening frame
    std::uint32_t linkId = 0; // carried by every frame after the opening one
    std::vector<int> dataFrameLengths; // payload length of each data frame, in order
    QByteArray data; // the data payloads joined
};
std::optional<UsbSharingCapture> unwrapUsbSharingCapture(const QByteArray &capture, QString *error);

} // namespace tw::decoders
