#pragma once
// The rows of the PCL3GUI colour ink-jets (KindPcl3Gui), apart from any page
// source: pixel packing, the raw row with its count bytes, the run coding
// and the band coder that picks raw, coded or repeated rows.
//
// A packed pixel is 3 bytes: a zero bit, 8 bits of red, 8 of green and the
// top 7 of blue, that is the 24-bit R G B value shifted right by one.
//
// Raw row data: the prefix P (1F 0F, or 07 in layout 2), the first 8
// pixels, then groups of pixels each led by a count byte telling how many
// pixels of the group follow: 255 while 255 or more remain (another group
// follows), else the number that remain, 0 when none; a row under 8 pixels
// ends with one count byte 0. A row of W pixels so holds (W - 8) / 255 + 1
// count bytes for every width.
//
// Coded row: per run of j equal pixels, 00 + pixel (j = 1), j + 126 + pixel
// (j = 2 to 8), or 87 + pixel + counts of u = j - 9 (bytes 255 while u is
// 255 or more, then u mod 255). Outside layout 2 the first command byte b
// goes out as b + 18, 0F.
#include <QByteArray>

#include <cstdint>
#include <memory>

namespace tw::pcl3gui {

// The pixel 0xRRGGBB (any byte above ignored) packed into out[0..2].
inline void packPixel(uint32_t rgb, uint8_t *out)
{
    const uint32_t v = (rgb & 0xFFFFFFu) >> 1;
    out[0] = uint8_t(v >> 16);
    out[1] = uint8_t(v >> 8);
    out[2] = uint8_t(v);
}

int countBytes(int width);
// Bytes of raw row data: P, the pixels and their count bytes.
int rawDataLength(int width, bool layoutTwo);
// Raw row data of `width` packed pixels into out (rawDataLength bytes).
void rawRowData(const uint8_t *packed, int width, bool layoutTwo, uint8_t *out);
// The run commands of `width` packed pixels into out (at least 4 width
// bytes). Answers the bytes written.
int codeRow(const uint8_t *packed, int width, uint8_t *out);

// The rows of one band as commands inside the page's open ESC "*b"
// sequence. Each row goes out as the shorter of its raw data and its coded
// form, or as a repeat ("0w") when its coded form equals the previous row's
// over the same length. The previous row is forgotten at the start of each
// band. With printModeOne every row command is led by an empty plane "0v".
class BandCoder {
public:
    BandCoder(int width, bool printModeOne, bool layoutTwo);
    // The work buffers (a coded row and the previous one); false when the
    // memory is not there, and compressBand then answers -1.
    bool allocate();

    // Appends the commands of `rows` packed rows (3 width bytes apart) to
    // out. Answers the bytes appended, or -1 without work buffers.
    int compressBand(const uint8_t *packed, int rows, QByteArray &out);
    // Appends the rows as raw rows.
    void rawBand(const uint8_t *packed, int rows, QByteArray &out);

private:
    void appendRaw(const uint8_t *row, QByteArray &out);

    int m_width;
    bool m_layoutTwo;
    QByteArray m_plane; // "0v" or nothing
    QByteArray m_rawCommand; // "0v%dw" / "%dw" with the raw data length
    std::unique_ptr<uint8_t[]> m_coded, m_previous;
    int m_previousLength = -1;
};

} // namespace tw::pcl3gui
